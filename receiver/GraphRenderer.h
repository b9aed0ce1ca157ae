// The receiver's media graphs on GStreamer: the factory the program's services offer.
#pragma once

#include <memory>

#include "controls/mediagraph/GraphTools.h"
#include "receiver/MediaGraph.h"

namespace receiver {

class GstMediaGraphFactory final : public MediaGraphFactory {
public:
    explicit GstMediaGraphFactory(platform::MessageSink& messages, mediagraph::GraphOptions options = {});
    std::unique_ptr<MediaGraph> CreateDirectShowGraph(QWidget* owner, const std::string& graphName,
                                                      std::string& error) override;
    mediagraph::GraphTools& tools() { return *tools_; }

private:
    std::shared_ptr<mediagraph::GraphTools> tools_;
};

}  // namespace receiver
