/*
 * Lists the GStreamer elements the receiver's graph needs, finds the needs that no present element
 * meets, and words each missing one for the user. MissingElements walks the static table with a
 * lookup the caller passes in, so any predicate can stand in for GStreamer. GstElementExists is
 * the real lookup, and it starts GStreamer through GstStart on its first use.
 */
#include "tools/checker/GraphElements.h"

#include <gst/gst.h>

namespace checker {

const std::vector<GraphElementNeed>& ReceiverGraphElements() {
    // A need with several elements lists them in order of preference, for example mpg123audiodec
    // before avdec_mp2float, and its package is the one for the first. The table's order is the
    // order in which MissingElements reports missing needs.
    static const std::vector<GraphElementNeed> needs = {
        {ElementGroup::Source, "stream source", {"appsrc"}, "gstreamer1.0-plugins-base"},
        {ElementGroup::Demultiplexer, "MPEG-2 demultiplexer", {"tsdemux"}, "gstreamer1.0-plugins-bad"},
        {ElementGroup::Splitter, "queue", {"queue"}, "libgstreamer1.0-0"},
        {ElementGroup::Splitter, "Mpeg2 video parser", {"mpegvideoparse"}, "gstreamer1.0-plugins-bad"},
        {ElementGroup::Splitter, "H264 video parser", {"h264parse"}, "gstreamer1.0-plugins-bad"},
        {ElementGroup::Splitter, "H265 video parser", {"h265parse"}, "gstreamer1.0-plugins-bad"},
        {ElementGroup::Splitter, "Mpeg audio parser", {"mpegaudioparse"}, "gstreamer1.0-plugins-good"},
        {ElementGroup::Splitter, "AAC audio parser", {"aacparse"}, "gstreamer1.0-plugins-good"},
        {ElementGroup::Splitter, "AC3 audio parser", {"ac3parse"}, "gstreamer1.0-plugins-good"},
        {ElementGroup::VideoDecoder, "Mpeg2 video decoder", {"avdec_mpeg2video"}, "gstreamer1.0-libav"},
        {ElementGroup::VideoDecoder, "H264 video decoder", {"avdec_h264"}, "gstreamer1.0-libav"},
        {ElementGroup::VideoDecoder, "H265 video decoder", {"avdec_h265"}, "gstreamer1.0-libav"},
        {ElementGroup::AudioDecoder, "Mpeg audio decoder", {"mpg123audiodec", "avdec_mp2float"}, "gstreamer1.0-plugins-good"},
        {ElementGroup::AudioDecoder, "AAC audio decoder", {"avdec_aac"}, "gstreamer1.0-libav"},
        {ElementGroup::AudioDecoder, "AC3 audio decoder", {"avdec_ac3", "a52dec"}, "gstreamer1.0-libav"},
        {ElementGroup::AudioDecoder, "E-AC3 audio decoder", {"avdec_eac3"}, "gstreamer1.0-libav"},
        {ElementGroup::AudioDecoder, "AC3 or E-AC3 decoder choice", {"autoconvert"}, "gstreamer1.0-plugins-bad"},
        {ElementGroup::VideoDecoder, "video converter", {"videoconvert"}, "gstreamer1.0-plugins-base"},
        {ElementGroup::VideoDecoder, "video renderer", {"appsink"}, "gstreamer1.0-plugins-base"},
        {ElementGroup::AudioDecoder, "audio converter", {"audioconvert"}, "gstreamer1.0-plugins-base"},
        {ElementGroup::AudioDecoder, "audio resampler", {"audioresample"}, "gstreamer1.0-plugins-base"},
        {ElementGroup::AudioDecoder, "volume", {"volume"}, "gstreamer1.0-plugins-base"},
        {ElementGroup::AudioDecoder, "audio renderer", {"autoaudiosink"}, "gstreamer1.0-plugins-good"},
    };
    return needs;
}

std::vector<GraphElementNeed> MissingElements(const std::function<bool(const std::string&)>& exists) {
    std::vector<GraphElementNeed> missing;
    for (const GraphElementNeed& need : ReceiverGraphElements()) {
        bool found = false;
        // The || stops calling exists once one element is found. A need with an empty elements
        // list stays not found and is always reported.
        for (const std::string& e : need.elements) found = found || exists(e);
        if (!found) missing.push_back(need);
    }
    return missing;
}

std::string MissingElementText(const GraphElementNeed& need) {
    std::string names;
    // For {"avdec_ac3", "a52dec"} this builds "avdec_ac3" or "a52dec", each name in double quotes
    // and joined by " or ".
    for (const std::string& e : need.elements) names += (names.empty() ? "\"" : " or \"") + e + "\"";
    return "element " + names + " (" + need.role + ") not found: install the Debian package " + need.package;
}

bool GstStart() {
    // gst_init_check runs once per process and its result is cached, so a failed start is never
    // retried. The error is freed because only the flag is kept.
    static const bool ok = [] {
        GError* err = nullptr;
        const bool r = gst_init_check(nullptr, nullptr, &err);
        if (err) g_error_free(err);
        return r;
    }();
    return ok;
}

bool GstElementExists(const std::string& name) {
    if (!GstStart()) return false;
    // The factory comes back with a reference that is dropped at once, since only its presence
    // matters.
    GstElementFactory* f = gst_element_factory_find(name.c_str());
    if (!f) return false;
    gst_object_unref(f);
    return true;
}

}  // namespace checker
