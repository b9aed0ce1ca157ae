// The media graph that plays the received transport stream inside a window: a GStreamer pipeline
// of a byte source fed by the intake thread, the transport-stream demultiplexer, one video and one
// audio branch chosen by PID (parser, decoder, converter) and the renderers: frames for a widget
// that paints them, and sound through the application's volume into an audio sink.
//
// GraphTools holds the one graph of the program and offers the graph operations. Every operation
// runs on the main thread, except UniversalSourceSendData, which the intake thread calls; it reaches
// the graph's source through an atomic shared pointer, so a graph freed meanwhile is never fed.
// Failures that happen on other threads come back to the main thread as queued calls.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "controls/mediagraph/DemuxProgram.h"
#include "controls/mediagraph/GraphCodecKeys.h"
#include "controls/mediagraph/GraphVideoWidget.h"
#include "platform/MessageSink.h"

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace mediagraph {

struct GraphOptions {
    // Audio sink element: "autoaudiosink" on a desktop, "fakesink" in tests and benchmarks.
    std::string audioSink = "autoaudiosink";
    // Whether the sinks keep to the stream's clock (off to decode as fast as the data comes).
    bool sync = true;
    // Longest queue of the source; a hand-over waits at most sourceFullWaitMs for room (well
    // inside the 200 ms that callers wait after stopping the feed before they free the graph).
    std::size_t sourceQueueBytes = 4u * 1024u * 1024u;
    int sourceFullWaitMs = 100;
    // Decoder elements by codec key ("MPEG2", "H264", "H265", "MPA", "AAC", "AC3"), the first one
    // present wins; keys given here replace the built-in choice. An entry "a+b" is a decoder
    // that uses a or b, whichever takes the stream's format (the "AC3" key's AC-3 and E-AC-3).
    std::map<std::string, std::vector<std::string>> decoders;
};

// The in-process registry of built graphs (item name "FilterGraph %p pid %8.8x").
class RunningObjectTable {
public:
    static RunningObjectTable& Instance();
    // Returns the entry number, or -1 when the registry refuses.
    int Register(const void* graph);
    void Revoke(int entry);
    std::vector<std::string> Items() const;
    // Makes every later registration fail (a registry that cannot take entries).
    void SetRefuse(bool refuse);

private:
    mutable std::mutex mutex_;
    std::map<int, std::string> items_;
    int next_ = 1;
    bool refuse_ = false;
};

class GraphTools;

// One built pipeline. Created and destroyed by GraphTools on the main thread.
class TDirectShowGraph {
public:
    TDirectShowGraph(GraphTools& tools, QWidget* owner);
    ~TDirectShowGraph();
    TDirectShowGraph(const TDirectShowGraph&) = delete;
    TDirectShowGraph& operator=(const TDirectShowGraph&) = delete;

    QPointer<QWidget> FOwner;
    int FRotEntry = -1;
    GstElement* FGraphBuilder = nullptr;              // the pipeline
    GstElement* FUniversalSourceFilter = nullptr;     // appsrc
    GstElement* FMpeg2DeMultiplexerFilter = nullptr;  // tsdemux
    GstElement* FVideoPin = nullptr;                  // head of the video branch
    GstElement* FAudioPin = nullptr;                  // head of the audio branch
    GstElement* FVideoRenderer = nullptr;             // appsink of the frames
    GstElement* FDirectsoundAudioRendererFilter = nullptr;
    GstElement* FVolume = nullptr;
    std::atomic<int> FActiveAudioPid{-1};
    std::atomic<int> FActiveVideoPid{-1};
    std::shared_ptr<FrameStore> Frames = std::make_shared<FrameStore>();
    QPointer<GraphVideoWidget> FVideoWindow;
    // Pipeline description saved as the graph file.
    std::string Description;
    std::uint64_t Generation = 0;
    // The program the demultiplexer plays for the mapped PIDs, read from the stream at each run.
    DemuxProgram Program;

    // Stops the pipeline (bounded wait) and drops the sinks of unmapped streams.
    bool Stop();
    bool Run();
    // Hooks the frame sink, the demultiplexer's input and new streams, and the bus.
    void Attach();

private:
    static void OnPadAdded(GstElement* demux, GstPad* pad, void* self);
    void LinkStream(GstPad* pad);
    GraphTools& tools_;
    std::mutex spareMutex_;
    std::vector<GstElement*> spareSinks_;
};

class GraphTools final : public QObject {
    Q_OBJECT
public:
    explicit GraphTools(platform::MessageSink& messages, GraphOptions options = {});
    ~GraphTools() override;

    bool CreateDirectShowGraph(QWidget* owner, bool useGraphFile, bool saveGraph, const std::string& graphName,
                               bool addToRot, std::string& errorText);
    void FreeDirectShowGraph();
    // Width and Height get the native video size (720 x 540 while it is not known); false without
    // a graph.
    bool ResizeDirectShowVideo(int& width, int& height, bool useRenderer);
    // The last frame shown (null without a graph or before the first frame).
    QImage GetDirectShowCurrentImage();
    void Mpeg2DemultiplexerSetNewPids(int videoPid, int audioPid);
    void UniversalSourceSetBuffer(int size);
    // Any thread.
    void UniversalSourceSendData(const std::uint8_t* data, int length);
    void GetDirectShowFilterName(int index, std::string& name);

    // The application's volume (0..1) and mute, kept for every later graph.
    void SetVolume(double volume);
    void SetMute(bool mute);
    double Volume() const { return volume_; }
    bool Muted() const { return mute_; }

    bool HasGraph() const { return graph_ != nullptr; }
    TDirectShowGraph* Graph() { return graph_.get(); }
    std::optional<QSize> NativeVideoSize() const;
    std::uint64_t FramesShown() const;
    // Hand-overs dropped because the source stayed full.
    std::uint64_t DroppedBatches() const { return dropped_.load(); }

    static bool SaveGraphFile(const std::string& description, const std::string& fileName);

signals:
    // Main thread: a new frame reached the picture.
    void FrameShown();
    // Main thread: the pipeline reported an error (decoder, caps, sink).
    void GraphError(const QString& text);

private:
    friend class TDirectShowGraph;
    struct Source;
    bool Build(TDirectShowGraph& g, QWidget* owner, bool useGraphFile, bool saveGraph, const std::string& graphName,
               bool addToRot, std::string& errorText);
    bool BuildNew(TDirectShowGraph& g, const std::string& graphName, std::string& errorText);
    bool LoadGraphFile(TDirectShowGraph& g, const std::string& fileName);
    std::vector<std::string> DecoderChoice(const std::string& key) const;
    void Message(const std::string& text);
    // Streaming or intake thread: runs f on the main thread if the graph of generation gen is
    // still the current one.
    void PostToMain(std::uint64_t gen, std::function<void()> f);
    void FrameArrived(std::uint64_t gen);

    platform::MessageSink& messages_;
    GraphOptions options_;
    std::unique_ptr<TDirectShowGraph> graph_;
    std::atomic<std::shared_ptr<Source>> source_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> noGraphReported_{false};
    std::atomic<bool> framePending_{false};
    std::atomic<std::uint64_t> dropped_{0};
    double volume_ = 1.0;
    bool mute_ = false;
};

}  // namespace mediagraph
