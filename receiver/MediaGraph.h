// The media graph the receiver plays the stream through when the graph renderer is chosen. Only
// the interface lives here; the graph itself is built elsewhere (GStreamer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace receiver {

class MediaGraph {
public:
    virtual ~MediaGraph() = default;
    // Gives the source the byte count of every later hand-over.
    virtual void UniversalSourceSetBuffer(std::size_t bytes) = 0;
    virtual void UniversalSourceSendData(const std::uint8_t* data, std::size_t length) = 0;
    virtual void Mpeg2DemultiplexerSetNewPids(int videoPid, int audioPid) = 0;
};

class MediaGraphFactory {
public:
    virtual ~MediaGraphFactory() = default;
    // Builds and runs the graph drawing into owner; null with the error text on failure.
    virtual std::unique_ptr<MediaGraph> CreateDirectShowGraph(QWidget* owner, const std::string& graphName,
                                                              std::string& error) = 0;
};

}  // namespace receiver
