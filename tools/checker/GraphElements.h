// The GStreamer elements that the receiver's media graph is built from, each with the Debian
// package that provides it. A need may be met by one of several elements (the first present is
// used); it is missing only when none of them is found.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace checker {

// The checker's groups of the graph's elements, in the order it checks them.
enum class ElementGroup { Source, Demultiplexer, Splitter, VideoDecoder, AudioDecoder };

struct GraphElementNeed {
    ElementGroup group;
    std::string role;                   // what the element does in the graph
    std::vector<std::string> elements;  // one of these
    std::string package;                // Debian package of the first one
};

// Every element of the receiver's graph: source, demultiplexer, parsers, decoders, converters,
// volume and sinks.
const std::vector<GraphElementNeed>& ReceiverGraphElements();

// The needs none of whose elements `exists` finds.
std::vector<GraphElementNeed> MissingElements(const std::function<bool(const std::string&)>& exists);

// "element \"tsdemux\" (MPEG-2 demultiplexer) not found: install the Debian package gstreamer1.0-plugins-bad"
std::string MissingElementText(const GraphElementNeed& need);

// Starts GStreamer once (false when it cannot start) and looks an element factory up.
bool GstStart();
bool GstElementExists(const std::string& name);

}  // namespace checker
