// The media graph the receiver plays the stream through when the graph renderer is chosen. Only
// the interface lives here; the graph itself is built elsewhere (GStreamer).
#pragma once

#include <QImage>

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
    // The intake thread's hand-over of one batch.
    virtual void UniversalSourceSendData(const std::uint8_t* data, std::size_t length) = 0;
    // Maps the two PIDs (a negative one leaves its stream unmapped) and runs the graph.
    virtual void Mpeg2DemultiplexerSetNewPids(int videoPid, int audioPid) = 0;
    // Width and height of the video (720 x 540 while not known); false without a graph.
    virtual bool ResizeDirectShowVideo(int& /*width*/, int& /*height*/) { return false; }
    // The picture shown (null before the first frame).
    virtual QImage GetDirectShowCurrentImage() { return {}; }
    // Name of the graph's filter at index: the audio decoder, the video decoder, then the fixed
    // filters; empty past the end.
    virtual std::string GetDirectShowFilterName(int /*index*/) { return {}; }
    // The application's volume (0..65535 on both channels) and mute.
    virtual void SetVolume(int /*volume*/) {}
    virtual void SetMute(bool /*mute*/) {}
};

class MediaGraphFactory {
public:
    virtual ~MediaGraphFactory() = default;
    // Builds the graph drawing into owner (not yet running); null with the error text on failure
    // (the builder has reported it).
    virtual std::unique_ptr<MediaGraph> CreateDirectShowGraph(QWidget* owner, const std::string& graphName,
                                                              std::string& error) = 0;
};

}  // namespace receiver
