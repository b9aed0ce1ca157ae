/*
 * Wraps a GStreamer-backed GraphTools behind the MediaGraph interface. The factory owns one shared
 * GraphTools, and each graph it creates shares it and records the tools' graph generation at
 * creation. Every call forwards to the tools; destroying a wrapper frees the pipeline only while
 * that generation is still the current one, so an older wrapper dying after a newer graph was
 * built leaves the newer graph running.
 */
#include "receiver/GraphRenderer.h"

namespace receiver {

namespace {

// The graph the factory built; freeing it frees the pipeline unless a newer graph replaced it.
class GstMediaGraph final : public MediaGraph {
public:
    GstMediaGraph(std::shared_ptr<mediagraph::GraphTools> tools, std::uint64_t generation)
        : tools_(std::move(tools)), generation_(generation) {}
    ~GstMediaGraph() override {
        if (mine()) tools_->FreeDirectShowGraph();
    }
    // The byte count is narrowed to int for the tools' interface.
    void UniversalSourceSetBuffer(std::size_t bytes) override {
        tools_->UniversalSourceSetBuffer(static_cast<int>(bytes));
    }
    void UniversalSourceSendData(const std::uint8_t* data, std::size_t length) override {
        tools_->UniversalSourceSendData(data, static_cast<int>(length));
    }
    void Mpeg2DemultiplexerSetNewPids(int videoPid, int audioPid) override {
        tools_->Mpeg2DemultiplexerSetNewPids(videoPid, audioPid);
    }
    bool ResizeDirectShowVideo(int& width, int& height) override {
        return tools_->ResizeDirectShowVideo(width, height, true);
    }
    QImage GetDirectShowCurrentImage() override { return tools_->GetDirectShowCurrentImage(); }
    std::string GetDirectShowFilterName(int index) override {
        std::string name;
        tools_->GetDirectShowFilterName(index, name);
        return name;
    }
    // Volume comes in as 0..65535 and goes out as a fraction: 65535 gives 1.0 and 32768 about 0.5.
    void SetVolume(int volume) override { tools_->SetVolume(volume / 65535.0); }
    void SetMute(bool mute) override { tools_->SetMute(mute); }

private:
    // False when the tools hold no graph at all, as well as when a newer graph replaced this one.
    bool mine() const { return tools_->Graph() && tools_->Graph()->Generation == generation_; }
    std::shared_ptr<mediagraph::GraphTools> tools_;
    std::uint64_t generation_;
};

}  // namespace

GstMediaGraphFactory::GstMediaGraphFactory(platform::MessageSink& messages, mediagraph::GraphOptions options)
    : tools_(std::make_shared<mediagraph::GraphTools>(messages, std::move(options))) {}

std::unique_ptr<MediaGraph> GstMediaGraphFactory::CreateDirectShowGraph(QWidget* owner, const std::string& graphName,
                                                                        std::string& error) {
    // On failure returns no graph and leaves the tools' message in `error`.
    if (!tools_->CreateDirectShowGraph(owner, false, false, graphName, true, error)) return nullptr;
    return std::make_unique<GstMediaGraph>(tools_, tools_->Graph()->Generation);
}

}  // namespace receiver
