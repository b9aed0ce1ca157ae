// Window layout, panels, colour scheme and languages. The start-up and the first showing call
// these; the layout is filled by the layout work.
#pragma once

#include <QImage>

#include "receiver/WidgetFactory.h"

namespace receiver {

class TfrmMain;

class Layout {
public:
    Layout(TfrmMain& frm, QWidget* window) : frm_(frm) {
        ExtraPanel = makePanel(window, "ExtraPanel", new QHBoxLayout);
        TracePanel = makePanel(window, "TracePanel", new QHBoxLayout);
        ExternalPanel = makePanel(window, "ExternalPanel", new QHBoxLayout);
        VideoGlassPanel = makePanel(window, "VideoGlassPanel", new QHBoxLayout);
        VideoGlassPanel->setVisible(false);
        byQAZLOpicture = makeLabel(window, "byQAZLOpicture");
    }

    // The derotator trace panel shown or hidden.
    void ShowTrace(bool shown) { TracePanel->setVisible(shown); }
    // The video glass panel: whether it is shown, and its background fill dropped.
    bool VideoGlassShown() const { return VideoGlassPanel->isVisibleTo(VideoGlassPanel->parentWidget()); }
    void DropVideoGlassFill() {
        if (VideoGlassShown()) VideoGlassPanel->setAutoFillBackground(false);
    }
    // Whether the extra panel is shown (its own flag: the window may not be visible itself).
    bool ExtraShown() const { return ExtraPanel->isVisibleTo(ExtraPanel->parentWidget()); }

    QFrame* ExtraPanel;
    QFrame* TracePanel;
    QFrame* ExternalPanel;
    QFrame* VideoGlassPanel;
    QLabel* byQAZLOpicture;
    QImage VideoGlassBackground;
    QImage FondVideoGris;

    // Display scale of the layout (1 until the layout work computes it).
    double DisplayScale() const { return 1.0; }

    // Filled by the layout work (each does nothing yet).
    void ApplyColourScheme() {}
    void SetAffichage() {}
    void StartAuthorAnimation() {}

private:
    [[maybe_unused]] TfrmMain& frm_;
};

}  // namespace receiver
