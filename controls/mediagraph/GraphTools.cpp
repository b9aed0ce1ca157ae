#include "controls/mediagraph/GraphTools.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <unistd.h>

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace mediagraph {

namespace {

constexpr GstClockTime kStateWait = 5 * GST_SECOND;

// A renderer's sample with its buffer mapped for reading, kept while an image shows it.
struct MappedSample {
    GstSample* sample;
    GstMapInfo map;
    static void Release(void* info) {
        auto* self = static_cast<MappedSample*>(info);
        gst_buffer_unmap(gst_sample_get_buffer(self->sample), &self->map);
        gst_sample_unref(self->sample);
        delete self;
    }
};

bool GstReady() {
    static const bool ok = [] {
        GError* err = nullptr;
        const bool r = gst_init_check(nullptr, nullptr, &err);
        if (err) g_error_free(err);
        return r;
    }();
    return ok;
}

bool FactoryExists(const std::string& name) {
    GstElementFactory* f = gst_element_factory_find(name.c_str());
    if (!f) return false;
    gst_object_unref(f);
    return true;
}

// A decoder entry of the codec keys' choice: one element, or several joined by '+' of which the
// stream's own format picks one (AC-3 and E-AC-3 under the one key "AC3").
std::vector<std::string> DecoderParts(const std::string& entry) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= entry.size()) {
        const std::size_t plus = std::min(entry.find('+', from), entry.size());
        parts.push_back(entry.substr(from, plus - from));
        from = plus + 1;
    }
    return parts;
}

bool DecoderPresent(const std::string& entry) {
    const std::vector<std::string> parts = DecoderParts(entry);
    if (parts.size() > 1 && !FactoryExists("autoconvert")) return false;
    return std::all_of(parts.begin(), parts.end(), [](const std::string& p) { return !p.empty() && FactoryExists(p); });
}

// The decoder of an entry; several parts go into an element that takes the one whose input
// fits the stream (and changes it when the stream's format changes).
GstElement* MakeDecoder(const std::string& entry) {
    const std::vector<std::string> parts = DecoderParts(entry);
    if (parts.size() == 1) return gst_element_factory_make(entry.c_str(), nullptr);
    GstElement* chooser = gst_element_factory_make("autoconvert", nullptr);
    if (!chooser) return nullptr;
    GList* factories = nullptr;
    for (const std::string& p : parts)
        if (GstElementFactory* f = gst_element_factory_find(p.c_str())) factories = g_list_append(factories, f);
    g_object_set(chooser, "factories", factories, nullptr);  // the element keeps its own copy
    gst_plugin_feature_list_free(factories);
    return chooser;
}

// How a saved graph file names the decoder: a choice among several is the decoding bin, which
// picks by the stream's format as well.
std::string DecoderDescription(const std::string& entry) {
    return DecoderParts(entry).size() > 1 ? "decodebin" : entry;
}

// Sets a property only where the element has it (bins such as autoaudiosink lack some).
void SetBoolIfAny(GstElement* e, const char* prop, bool value) {
    if (e && g_object_class_find_property(G_OBJECT_GET_CLASS(e), prop)) g_object_set(e, prop, value ? TRUE : FALSE, nullptr);
}

void SetIntIfAny(GstElement* e, const char* prop, int value) {
    if (e && g_object_class_find_property(G_OBJECT_GET_CLASS(e), prop)) g_object_set(e, prop, value, nullptr);
}

// Streaming thread, before the demultiplexer reads the buffer: its tables may decide the program.
void ReadTables(TDirectShowGraph& g, GstBuffer* buf) {
    GstMapInfo map;
    if (!buf || !gst_buffer_map(buf, &map, GST_MAP_READ)) return;
    const bool decided = g.Program.Feed(map.data, map.size);
    gst_buffer_unmap(buf, &map);
    if (decided) SetIntIfAny(g.FMpeg2DeMultiplexerFilter, "program-number", g.Program.Program());
}

// The PID at the end of a demultiplexer pad name ("video_0_0100": hexadecimal).
int PidOfPad(GstPad* pad) {
    gchar* name = gst_pad_get_name(pad);
    std::string n = name ? name : "";
    g_free(name);
    const auto cut = n.rfind('_');
    if (cut == std::string::npos || cut + 1 >= n.size()) return -1;
    try {
        return static_cast<int>(std::stoul(n.substr(cut + 1), nullptr, 16));
    } catch (...) {
        return -1;
    }
}

// Whether an element's factory is a decoder of the given kind ("Audio" or "Video").
bool IsDecoder(GstElement* e, const char* kind) {
    GstElementFactory* f = gst_element_get_factory(e);
    if (!f) return false;
    const gchar* klass = gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS);
    if (!klass) return false;
    const std::string k = klass;
    return k.find("Decoder") != std::string::npos && k.find(kind) != std::string::npos;
}

std::string DecoderName(GstElement* e) {
    GstElementFactory* f = gst_element_get_factory(e);
    const gchar* ln = f ? gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_LONGNAME) : nullptr;
    return ln ? ln : "";
}

const char* kSourceCaps = "video/mpegts,systemstream=(boolean)true,packetsize=(int)188";

// How far ahead of the graph's clock a demultiplexed buffer may lie: the demultiplexer's own
// latency (700 ms) and more. A live stream's buffers never come further ahead.
constexpr GstClockTime kFarAhead = 2 * GST_SECOND;

// Streaming thread of the demultiplexer, a buffer on its way into a branch. Where the stream's
// clock jumps (an encoder restarted, its clock moved on or back, over the 33-bit wrap or not), the
// demultiplexer times the first PES packets of the new clock from the old clock reference until
// the new one comes, which puts them seconds or hours ahead of the graph's clock: a clocked sink
// would hold them, and the whole branch behind them, until then. Such a buffer loses its time
// stamps (the parser and decoder time it from the buffers before, its picture or sound is kept);
// the demultiplexer times the buffers after the new reference right again.
GstPadProbeReturn ClearStampsFarAhead(GstPad* pad, GstPadProbeInfo* info, gpointer pipeline) {
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buf || !GST_BUFFER_PTS_IS_VALID(buf)) return GST_PAD_PROBE_OK;
    auto* graph = static_cast<GstElement*>(pipeline);
    GstClock* clock = gst_element_get_clock(graph);
    if (!clock) return GST_PAD_PROBE_OK;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(graph);
    GstEvent* seg = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!seg) return GST_PAD_PROBE_OK;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(seg, &segment);
    const GstClockTime at = segment->format == GST_FORMAT_TIME
                                ? gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buf))
                                : GST_CLOCK_TIME_NONE;
    gst_event_unref(seg);
    if (!GST_CLOCK_TIME_IS_VALID(at) || now < base || at <= now - base + kFarAhead) return GST_PAD_PROBE_OK;
    buf = gst_buffer_make_writable(buf);
    GST_BUFFER_PTS(buf) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(buf) = GST_CLOCK_TIME_NONE;
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    return GST_PAD_PROBE_OK;
}

}  // namespace

// ---------------------------------------------------------------- running object table

RunningObjectTable& RunningObjectTable::Instance() {
    static RunningObjectTable rot;
    return rot;
}

int RunningObjectTable::Register(const void* graph) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (refuse_) return -1;
    char item[96];
    std::snprintf(item, sizeof item, "FilterGraph %p pid %8.8x", graph, static_cast<unsigned>(::getpid()));
    const int entry = next_++;
    items_[entry] = item;
    return entry;
}

void RunningObjectTable::Revoke(int entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.erase(entry);
}

std::vector<std::string> RunningObjectTable::Items() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, v] : items_) out.push_back(v);
    return out;
}

void RunningObjectTable::SetRefuse(bool refuse) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuse_ = refuse;
}

// ---------------------------------------------------------------- the graph object

// What the intake thread holds while it hands a batch over.
struct GraphTools::Source {
    GstAppSrc* appsrc = nullptr;
    std::uint64_t generation = 0;
    std::atomic<int> bufferSize{0};
    std::atomic<bool> stopReported{false};
    ~Source() {
        if (appsrc) gst_object_unref(appsrc);
    }
};

TDirectShowGraph::TDirectShowGraph(GraphTools& tools, QWidget* owner) : FOwner(owner), tools_(tools) {}

TDirectShowGraph::~TDirectShowGraph() {
    if (FRotEntry != -1) RunningObjectTable::Instance().Revoke(FRotEntry);
    if (FGraphBuilder) {
        gst_element_set_state(FGraphBuilder, GST_STATE_NULL);
        gst_element_get_state(FGraphBuilder, nullptr, nullptr, kStateWait);
        if (GstBus* bus = gst_element_get_bus(FGraphBuilder)) {
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
        }
        gst_object_unref(FGraphBuilder);
    }
    delete FVideoWindow.data();
}

void TDirectShowGraph::Attach() {
    if (FVideoRenderer) {
        GstAppSinkCallbacks cb{};
        cb.new_sample = [](GstAppSink* sink, gpointer self) -> GstFlowReturn {
            auto* g = static_cast<TDirectShowGraph*>(self);
            GstSample* sample = gst_app_sink_pull_sample(sink);
            if (!sample) return GST_FLOW_OK;
            GstVideoInfo info;
            GstBuffer* buf = gst_sample_get_buffer(sample);
            GstCaps* caps = gst_sample_get_caps(sample);
            auto* held = new MappedSample{sample, {}};
            if (buf && caps && gst_video_info_from_caps(&info, caps) && gst_buffer_map(buf, &held->map, GST_MAP_READ)) {
                const int w = GST_VIDEO_INFO_WIDTH(&info);
                const int h = GST_VIDEO_INFO_HEIGHT(&info);
                const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
                if (w > 0 && h > 0 && held->map.size >= static_cast<gsize>(stride) * static_cast<gsize>(h)) {
                    // The picture stays in the sample's buffer (no copy per frame); the buffer goes
                    // back to the graph when the last image of it is dropped.
                    g->Frames->Put(QImage(static_cast<const uchar*>(held->map.data), w, h, stride,
                                          QImage::Format_RGB32, &MappedSample::Release, held));
                } else {
                    MappedSample::Release(held);
                }
                g->tools_.FrameArrived(g->Generation);
                return GST_FLOW_OK;
            }
            delete held;
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(FVideoRenderer), &cb, this, nullptr);
    }
    if (FMpeg2DeMultiplexerFilter) {
        g_signal_connect(FMpeg2DeMultiplexerFilter, "pad-added", G_CALLBACK(&TDirectShowGraph::OnPadAdded), this);
        // The stream's tables on their way in choose the program the demultiplexer starts.
        if (GstPad* in = gst_element_get_static_pad(FMpeg2DeMultiplexerFilter, "sink")) {
            gst_pad_add_probe(
                in, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                [](GstPad*, GstPadProbeInfo* info, gpointer self) -> GstPadProbeReturn {
                    auto& g = *static_cast<TDirectShowGraph*>(self);
                    if (g.Program.Decided()) return GST_PAD_PROBE_OK;
                    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
                        ReadTables(g, GST_PAD_PROBE_INFO_BUFFER(info));
                    } else if (GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info)) {
                        for (guint i = 0; i < gst_buffer_list_length(list); ++i) ReadTables(g, gst_buffer_list_get(list, i));
                    }
                    return GST_PAD_PROBE_OK;
                },
                this, nullptr);
            gst_object_unref(in);
        }
    }
    // Clocked sinks wait for each buffer's time: a buffer timed far ahead of the clock (a jump of
    // the stream's clock) is timed by the branch instead.
    if (tools_.options_.sync) {
        for (GstElement* head : {FVideoPin, FAudioPin}) {
            GstPad* in = head ? gst_element_get_static_pad(head, "sink") : nullptr;
            if (!in) continue;
            gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, &ClearStampsFarAhead, FGraphBuilder, nullptr);
            gst_object_unref(in);
        }
    }
    if (GstBus* bus = gst_element_get_bus(FGraphBuilder)) {
        gst_bus_set_sync_handler(
            bus,
            [](GstBus*, GstMessage* msg, gpointer self) -> GstBusSyncReply {
                auto* g = static_cast<TDirectShowGraph*>(self);
                if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
                    GError* err = nullptr;
                    gst_message_parse_error(msg, &err, nullptr);
                    const QString text = QString::fromUtf8(err ? err->message : "error");
                    if (err) g_error_free(err);
                    GraphTools* tools = &g->tools_;
                    tools->PostToMain(g->Generation, [tools, text] { emit tools->GraphError(text); });
                }
                // A dropped message is the handler's to release; each one holds its source (the
                // pipeline or one of its elements), so one kept would keep the whole graph.
                gst_message_unref(msg);
                return GST_BUS_DROP;
            },
            this, nullptr);
        gst_object_unref(bus);
    }
}

void TDirectShowGraph::OnPadAdded(GstElement*, GstPad* pad, void* self) {
    static_cast<TDirectShowGraph*>(self)->LinkStream(pad);
}

// Streaming thread: the PID map decides the branch; a stream of no mapped PID goes to a sink of
// its own that drops it, so that the demultiplexer never meets an unlinked stream.
void TDirectShowGraph::LinkStream(GstPad* pad) {
    const int pid = PidOfPad(pad);
    for (GstElement* head : {pid >= 0 && pid == FActiveVideoPid.load() ? FVideoPin : nullptr,
                             pid >= 0 && pid == FActiveAudioPid.load() ? FAudioPin : nullptr}) {
        if (!head) continue;
        GstPad* sinkPad = gst_element_get_static_pad(head, "sink");
        const bool linked = sinkPad && !gst_pad_is_linked(sinkPad) && gst_pad_link(pad, sinkPad) == GST_PAD_LINK_OK;
        if (sinkPad) gst_object_unref(sinkPad);
        if (linked) return;
    }
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink) return;
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(FGraphBuilder), sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_element_sync_state_with_parent(sink);
    std::lock_guard<std::mutex> lock(spareMutex_);
    spareSinks_.push_back(sink);
}

bool TDirectShowGraph::Stop() {
    if (!FGraphBuilder) return false;
    const bool ok = gst_element_set_state(FGraphBuilder, GST_STATE_NULL) != GST_STATE_CHANGE_FAILURE &&
                    gst_element_get_state(FGraphBuilder, nullptr, nullptr, kStateWait) == GST_STATE_CHANGE_SUCCESS;
    std::vector<GstElement*> spare;
    {
        std::lock_guard<std::mutex> lock(spareMutex_);
        spare.swap(spareSinks_);
    }
    for (GstElement* s : spare) {
        gst_element_set_state(s, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(FGraphBuilder), s);
    }
    return ok;
}

bool TDirectShowGraph::Run() {
    if (!FGraphBuilder) return false;
    // The demultiplexer starts no program until the stream's tables name the one of the mapped
    // PIDs (a stopped graph reads them anew).
    Program.Start(FActiveVideoPid.load(), FActiveAudioPid.load());
    SetIntIfAny(FMpeg2DeMultiplexerFilter, "program-number", Program.Program());
    return gst_element_set_state(FGraphBuilder, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

// ---------------------------------------------------------------- the module operations

GraphTools::GraphTools(platform::MessageSink& messages, GraphOptions options)
    : messages_(messages), options_(std::move(options)) {}

GraphTools::~GraphTools() { FreeDirectShowGraph(); }

void GraphTools::Message(const std::string& text) { messages_.show(text, platform::MessageKind::Plain); }

void GraphTools::PostToMain(std::uint64_t gen, std::function<void()> f) {
    QMetaObject::invokeMethod(
        this,
        [this, gen, f = std::move(f)] {
            if (graph_ && graph_->Generation == gen) f();
        },
        Qt::QueuedConnection);
}

void GraphTools::FrameArrived(std::uint64_t gen) {
    if (framePending_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this, gen] {
            framePending_.store(false);
            if (!graph_ || graph_->Generation != gen) return;
            if (graph_->FVideoWindow) graph_->FVideoWindow->update();
            emit FrameShown();
        },
        Qt::QueuedConnection);
}

std::vector<std::string> GraphTools::DecoderChoice(const std::string& key) const {
    if (auto it = options_.decoders.find(key); it != options_.decoders.end()) return it->second;
    static const std::map<std::string, std::vector<std::string>> builtIn = {
        {"MPEG2", {"avdec_mpeg2video"}}, {"H264", {"avdec_h264"}},
        {"H265", {"avdec_h265"}},        {"MPA", {"mpg123audiodec", "avdec_mp2float"}},
        {"AAC", {"avdec_aac"}},          {"AC3", {"avdec_ac3+avdec_eac3", "avdec_ac3", "a52dec"}},
    };
    return builtIn.at(key);
}

bool GraphTools::CreateDirectShowGraph(QWidget* owner, bool useGraphFile, bool saveGraph, const std::string& graphName,
                                       bool addToRot, std::string& errorText) {
    FreeDirectShowGraph();
    errorText.clear();
    graph_ = std::make_unique<TDirectShowGraph>(*this, owner);
    graph_->Generation = ++generation_;
    bool success = false;
    try {
        success = Build(*graph_, owner, useGraphFile, saveGraph, graphName, addToRot, errorText);
    } catch (...) {
        if (!errorText.empty()) Message(errorText);
        FreeDirectShowGraph();
        Message("DirectShow Start error --> verify your video.grf file");
        return false;
    }
    if (!errorText.empty()) Message(errorText);
    if (!success) {
        FreeDirectShowGraph();
        return false;
    }
    auto src = std::make_shared<Source>();
    src->appsrc = GST_APP_SRC(gst_object_ref(graph_->FUniversalSourceFilter));
    src->generation = graph_->Generation;
    source_.store(std::move(src));
    noGraphReported_.store(false);
    return true;
}

bool GraphTools::Build(TDirectShowGraph& g, QWidget* owner, bool useGraphFile, bool saveGraph,
                       const std::string& graphName, bool addToRot, std::string& errorText) {
    auto fail = [&](const char* text) {
        errorText = text;
        return false;
    };
    if (!GstReady()) return fail("Filter graph creation error.");
    const bool fromFile = useGraphFile && std::filesystem::exists(graphName);
    if (!fromFile) {
        g.FGraphBuilder = gst_pipeline_new("FilterGraph");
        if (!g.FGraphBuilder) return fail("Filter graph creation error.");
        gst_object_ref_sink(g.FGraphBuilder);
    }
    if (addToRot) {
        g.FRotEntry = RunningObjectTable::Instance().Register(&g);
        if (g.FRotEntry == -1) errorText = "Filter graph could not be added to the ROT.";
    }
    if (fromFile) {
        if (!LoadGraphFile(g, graphName)) {
            errorText = graphName + " file not loaded (missing/invalid/incorrect).";
            return false;
        }
    } else if (!BuildNew(g, graphName, errorText)) {
        return false;
    }
    // The picture: a widget on the owner painting the frames the renderer keeps.
    if (owner) g.FVideoWindow = new GraphVideoWidget(owner, g.Frames);

    if (!g.FMpeg2DeMultiplexerFilter) return fail("Filter \"MPEG-2 Demultiplexer\" not found.");
    if (!g.FUniversalSourceFilter || !GST_IS_APP_SRC(g.FUniversalSourceFilter))
        return fail("Filter \"Universal Source\" not found.");
    if (!g.FVideoPin) return fail("Filter demultiplexer video pin not found.");
    if (!g.FAudioPin) return fail("Filter demultiplexer audio pin not found.");
    if (!g.FVideoRenderer || !GST_IS_APP_SINK(g.FVideoRenderer)) return fail("Impossible to render Video.");
    if (!g.FDirectsoundAudioRendererFilter) return fail("Impossible to render Audio.");

    // The stream is live: each batch is stamped with its arrival time, and the demultiplexer
    // plays the stream's clock against those stamps. A jump of the stream's time stamps (the end
    // of a looped stream, an encoder restart, a carrier that comes back) then only re-bases that
    // mapping instead of moving the sound away from the clock, and the sinks keep the latency the
    // graph reports, so sound that arrives in bursts is not late at the audio renderer.
    g_object_set(g.FUniversalSourceFilter, "max-bytes", static_cast<guint64>(options_.sourceQueueBytes), "block",
                 FALSE, "is-live", TRUE, "do-timestamp", TRUE, nullptr);
    gst_util_set_object_arg(G_OBJECT(g.FUniversalSourceFilter), "format", "time");
    SetBoolIfAny(g.FVideoRenderer, "sync", options_.sync);
    SetBoolIfAny(g.FVideoRenderer, "async", false);
    SetBoolIfAny(g.FDirectsoundAudioRendererFilter, "sync", options_.sync);
    SetBoolIfAny(g.FDirectsoundAudioRendererFilter, "async", false);
    if (g.FVolume) g_object_set(g.FVolume, "volume", volume_, "mute", mute_ ? TRUE : FALSE, nullptr);
    g.Attach();

    if (saveGraph && !SaveGraphFile(g.Description, "New" + graphName)) {
        Message("impossible to save the graph.");
        return false;
    }
    return true;
}

bool GraphTools::BuildNew(TDirectShowGraph& g, const std::string& graphName, std::string& errorText) {
    auto fail = [&](const char* text) {
        errorText = text;
        return false;
    };
    GstBin* bin = GST_BIN(g.FGraphBuilder);
    auto add = [&](GstElement* e) { return e && gst_bin_add(bin, e); };
    std::ostringstream desc;

    // The frame renderer.
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    g.FVideoRenderer = gst_element_factory_make("appsink", "Video Mixing Renderer");
    if (!convert || !g.FVideoRenderer) {
        if (convert) gst_object_unref(gst_object_ref_sink(convert));
        if (g.FVideoRenderer) gst_object_unref(gst_object_ref_sink(g.FVideoRenderer));
        g.FVideoRenderer = nullptr;
        return fail("Could not use the Video Mixing Renderer.");
    }
    if (!add(g.FVideoRenderer) || !add(convert)) return fail("Could not add \"Video Mixing Renderer\" filter.");
    GstCaps* bgrx = gst_caps_from_string("video/x-raw,format=BGRx");
    const bool rendererLinked = gst_element_link_filtered(convert, g.FVideoRenderer, bgrx);
    gst_caps_unref(bgrx);
    if (!rendererLinked) return fail("Could not add \"Video Mixing Renderer\" filter.");

    // Source, audio renderer, demultiplexer.
    g.FUniversalSourceFilter = gst_element_factory_make("appsrc", "Universal Source");
    if (!g.FUniversalSourceFilter) return fail("Could not use the Universal Source filter.");
    if (!add(g.FUniversalSourceFilter)) return fail("Could not add \"Universal Source\" filter.");
    GstCaps* ts = gst_caps_from_string(kSourceCaps);
    g_object_set(g.FUniversalSourceFilter, "caps", ts, nullptr);
    gst_caps_unref(ts);

    g.FDirectsoundAudioRendererFilter =
        gst_element_factory_make(options_.audioSink.c_str(), "Default DirectSound Device");
    if (!g.FDirectsoundAudioRendererFilter) return fail("Could not use the AudioRenderer filter.");
    if (!add(g.FDirectsoundAudioRendererFilter)) return fail("Could not add \"DirectSound Audio Renderer\" filter.");

    g.FMpeg2DeMultiplexerFilter = gst_element_factory_make("tsdemux", "MPEG-2 Demultiplexer");
    if (!g.FMpeg2DeMultiplexerFilter) return fail("Could not use the MPEG-2 Demultiplexer filter.");
    if (!add(g.FMpeg2DeMultiplexerFilter)) return fail("Could not add \"MPEG-2 Demultiplexer\" filter.");

    desc << "appsrc name=\"Universal Source\" caps=\"" << kSourceCaps
         << "\" ! tsdemux name=\"MPEG-2 Demultiplexer\"  ";

    // A branch: queue (its head, named for the pin) ! parser ! decoder ! the given tail elements,
    // then linked to target. False when an element is missing or a link fails.
    auto branch = [&](const char* pinName, const char* parser, const std::string& key,
                      std::vector<const char*> tail, GstElement* target, GstElement** volume) -> GstElement* {
        std::string decoder;
        for (const std::string& d : DecoderChoice(key)) {
            if (DecoderPresent(d)) {
                decoder = d;
                break;
            }
        }
        if (decoder.empty() || !FactoryExists(parser)) return nullptr;
        for (const char* t : tail)
            if (!FactoryExists(t)) return nullptr;
        std::vector<GstElement*> chain;
        GstElement* head = gst_element_factory_make("queue", pinName);
        if (!head) return nullptr;
        g_object_set(head, "max-size-buffers", 0u, "max-size-time", static_cast<guint64>(0), "max-size-bytes",
                     16u * 1024u * 1024u, nullptr);
        chain.push_back(head);
        chain.push_back(gst_element_factory_make(parser, nullptr));
        chain.push_back(MakeDecoder(decoder));
        desc << "queue name=" << pinName << " ! " << parser << " ! " << DecoderDescription(decoder);
        for (const char* t : tail) {
            GstElement* e = gst_element_factory_make(t, std::string(t) == "volume" ? "AppVolume" : nullptr);
            if (volume && std::string(t) == "volume") *volume = e;
            chain.push_back(e);
            desc << " ! " << t << (std::string(t) == "volume" ? " name=AppVolume" : "");
        }
        for (GstElement* e : chain) gst_bin_add(bin, e);
        for (std::size_t i = 0; i + 1 < chain.size(); ++i)
            if (!gst_element_link(chain[i], chain[i + 1])) return nullptr;
        if (!gst_element_link(chain.back(), target)) return nullptr;
        return head;
    };

    // Audio pin.
    const AudioKey audio = AudioKeyFromGraphName(graphName);
    if (audio != AudioKey::Unknown) {
        static const std::map<AudioKey, std::pair<const char*, const char*>> audioChoice = {
            {AudioKey::Mpa, {"mpegaudioparse", "Could not create the audio output pin for the MPEG-2 Demultiplexer."}},
            {AudioKey::Aac, {"aacparse", "Could not create the AAC audio output pin for the MPEG-2 Demultiplexer."}},
            {AudioKey::Ac3, {"ac3parse", "Could not create the AC3 audio output pin for the MPEG-2 Demultiplexer."}},
        };
        const auto& [parser, text] = audioChoice.at(audio);
        g.FAudioPin = branch("Audio", parser, AudioKeyText(audio), {"audioconvert", "audioresample", "volume"},
                             g.FDirectsoundAudioRendererFilter, &g.FVolume);
        if (!g.FAudioPin) return fail(text);
        desc << " ! " << options_.audioSink << " name=\"Default DirectSound Device\"  ";
    }

    // Video pin: its failures are shown at once and leave the error text alone.
    const VideoKey video = VideoKeyFromGraphName(graphName);
    if (video != VideoKey::Unknown) {
        static const std::map<VideoKey, std::pair<const char*, const char*>> videoChoice = {
            {VideoKey::Mpeg2,
             {"mpegvideoparse", "Could not create the Mpeg2 video output pin for the MPEG-2 Demultiplexer."}},
            {VideoKey::H264, {"h264parse", "Could not create the H264 video output pin for the MPEG-2 Demultiplexer."}},
            {VideoKey::H265, {"h265parse", "Could not create the H265 video output pin for the MPEG-2 Demultiplexer."}},
        };
        const auto& [parser, text] = videoChoice.at(video);
        g.FVideoPin = branch("Video", parser, VideoKeyText(video), {}, convert, nullptr);
        if (!g.FVideoPin) {
            Message(text);
            return false;
        }
        desc << " ! videoconvert ! video/x-raw,format=BGRx ! appsink name=\"Video Mixing Renderer\"";
    }

    if (!gst_element_link(g.FUniversalSourceFilter, g.FMpeg2DeMultiplexerFilter))
        return fail("Could not connect pins Universal Source/MPEG-2 Demultiplexer.");
    g.Description = desc.str();
    return true;
}

bool GraphTools::LoadGraphFile(TDirectShowGraph& g, const std::string& fileName) {
    if (fileName.size() > 2048) return false;
    std::ifstream in(fileName);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    GError* err = nullptr;
    GstElement* e = gst_parse_launch_full(text.str().c_str(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &err);
    if (err) g_error_free(err);
    if (!e) return false;
    gst_object_ref_sink(e);
    if (!GST_IS_PIPELINE(e)) {
        gst_object_unref(e);
        return false;
    }
    g.FGraphBuilder = e;
    g.Description = text.str();
    GstBin* bin = GST_BIN(e);
    auto byName = [&](const char* name) {
        GstElement* found = gst_bin_get_by_name(bin, name);
        if (found) gst_object_unref(found);  // the pipeline keeps it
        return found;
    };
    for (const char* n : {"MPEG-2 Demultiplexer", "MPEG-2 Demultiplexer 0000"})
        if (GstElement* d = byName(n)) g.FMpeg2DeMultiplexerFilter = d;
    g.FUniversalSourceFilter = byName("Universal Source");
    g.FVideoPin = byName("2") ? byName("2") : byName("Video");
    g.FAudioPin = byName("3") ? byName("3") : byName("Audio");
    g.FVideoRenderer = byName("Video Mixing Renderer");
    g.FDirectsoundAudioRendererFilter = byName("Default DirectSound Device");
    g.FVolume = byName("AppVolume");
    return true;
}

bool GraphTools::SaveGraphFile(const std::string& description, const std::string& fileName) {
    std::ofstream out(fileName, std::ios::trunc);
    if (!out) return false;
    out << description << '\n';
    return static_cast<bool>(out.flush());
}

void GraphTools::FreeDirectShowGraph() {
    if (!graph_) return;
    source_.store(nullptr);
    std::unique_ptr<TDirectShowGraph> g = std::move(graph_);
    g.reset();
}

bool GraphTools::ResizeDirectShowVideo(int& width, int& height, bool useRenderer) {
    if (!graph_) return false;
    width = 720;
    height = 540;
    TDirectShowGraph& g = *graph_;
    if (useRenderer) {
        if (auto native = g.Frames->NativeSize()) {
            width = native->width();
            height = native->height();
            if (width == 21) {
                width = 720;
                height = 540;
            }
        }
        if (g.FVideoWindow && g.FOwner) g.FVideoWindow->setGeometry(g.FOwner->rect());
    } else if (g.FVideoWindow && g.FOwner) {
        g.FVideoWindow->setGeometry(g.FOwner->rect());
        width = g.FOwner->width();
        height = g.FOwner->height();
    }
    return true;
}

QImage GraphTools::GetDirectShowCurrentImage() {
    if (!graph_) return {};
    return graph_->Frames->Last();
}

std::optional<QSize> GraphTools::NativeVideoSize() const {
    if (!graph_) return std::nullopt;
    return graph_->Frames->NativeSize();
}

std::uint64_t GraphTools::FramesShown() const { return graph_ ? graph_->Frames->Count() : 0; }

void GraphTools::Mpeg2DemultiplexerSetNewPids(int videoPid, int audioPid) {
    if (!graph_) {
        Message("SetNewPids \"No Graph\"");
        return;
    }
    TDirectShowGraph& g = *graph_;
    bool ok = g.Stop();
    // The PID map: when the graph runs, the demultiplexer starts the program of these PIDs and
    // offers its streams anew, and each goes to the branch of its PID.
    g.FActiveVideoPid.store(videoPid);
    g.FActiveAudioPid.store(audioPid);
    ok = ok && g.Run();
    if (!ok) {
        FreeDirectShowGraph();
        Message("Mpeg2DemultiplexerSetNewPids error");
    }
}

void GraphTools::UniversalSourceSetBuffer(int size) {
    std::shared_ptr<Source> src = source_.load();
    if (!src) {
        Message("UniversalSourceSetBuffer \"No Graph\"");
        return;
    }
    if (size <= 0) {
        FreeDirectShowGraph();
        Message("UniversalSource Buffer issue => stop");
        return;
    }
    src->bufferSize.store(size);
}

void GraphTools::UniversalSourceSendData(const std::uint8_t* data, int length) {
    std::shared_ptr<Source> src = source_.load();
    if (!src) {
        // Once per episode without a graph; the next successful build starts a new one.
        if (!noGraphReported_.exchange(true))
            QMetaObject::invokeMethod(this, [this] { Message("UniversalSourceSendData \"No Graph\""); },
                                      Qt::QueuedConnection);
        return;
    }
    if (!data || length <= 0) return;
    // Room in the source's queue: wait a bounded time, then drop the batch.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.sourceFullWaitMs);
    while (gst_app_src_get_current_level_bytes(src->appsrc) >= options_.sourceQueueBytes) {
        if (std::chrono::steady_clock::now() >= deadline) {
            dropped_.fetch_add(1);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    GstBuffer* buf = gst_buffer_new_memdup(data, static_cast<gsize>(length));
    const GstFlowReturn r = gst_app_src_push_buffer(src->appsrc, buf);
    // Flushing: the graph is stopped (between PID changes); the batch is simply not played.
    if (r == GST_FLOW_OK || r == GST_FLOW_FLUSHING) return;
    if (!src->stopReported.exchange(true)) {
        PostToMain(src->generation, [this] {
            FreeDirectShowGraph();
            Message("UniversalSourceSendData stop");
        });
    }
}

void GraphTools::GetDirectShowFilterName(int index, std::string& name) {
    name.clear();
    if (!graph_ || index < 0) return;
    TDirectShowGraph& g = *graph_;
    std::vector<std::string> names;
    std::string audioDec, videoDec;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(g.FGraphBuilder));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* e = GST_ELEMENT(g_value_get_object(&item));
        if (audioDec.empty() && IsDecoder(e, "Audio")) audioDec = DecoderName(e);
        if (videoDec.empty() && IsDecoder(e, "Video")) videoDec = DecoderName(e);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    if (!audioDec.empty()) names.push_back(audioDec);
    if (!videoDec.empty()) names.push_back(videoDec);
    if (g.FVideoRenderer) names.push_back("Video Mixing Renderer");
    if (g.FDirectsoundAudioRendererFilter) names.push_back("Default DirectSound Device");
    if (g.FMpeg2DeMultiplexerFilter) names.push_back("MPEG-2 Demultiplexer");
    if (g.FUniversalSourceFilter) names.push_back("Universal Source");
    if (static_cast<std::size_t>(index) < names.size()) name = names[static_cast<std::size_t>(index)];
}

void GraphTools::SetVolume(double volume) {
    volume_ = std::clamp(volume, 0.0, 1.0);
    if (graph_ && graph_->FVolume) g_object_set(graph_->FVolume, "volume", volume_, nullptr);
}

void GraphTools::SetMute(bool mute) {
    mute_ = mute;
    if (graph_ && graph_->FVolume) g_object_set(graph_->FVolume, "mute", mute_ ? TRUE : FALSE, nullptr);
}

}  // namespace mediagraph
