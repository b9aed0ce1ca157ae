// The insides of the window's panels: each panel a grid of captioned groups (on pages where a panel
// holds more than its size), sized so that the expert layout fits a 1366 x 768 screen. Controls not
// placed here stay in their panel's flow (on a last page of a paged panel). The colour scheme and
// the English captions go over the same controls of every view.
#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QTabWidget>

#include <optional>
#include <vector>

#include "receiver/Layout.h"
#include "receiver/PanelSizes.h"

class QWidget;

namespace controls {
class TzGradBtn;
}

namespace receiver {

class BoxIdentification;
class DemodDetection;
class ExpertPanel;
class Measurement;
class Playback;
class Reports;
class ServiceTables;
class SettingsPresets;
class Stations;
class StreamIntake;
class Tuning;

// The views whose controls stand on the window's panels: what the arrangement, the colour scheme
// and the captions go over (the window hands them, as it knows them all).
struct PanelViews {
    QWidget* window = nullptr;
    WindowPanels panels;
    BoxIdentification& box;
    DemodDetection& detection;
    Tuning& tuning;
    Measurement& measurement;
    StreamIntake& stream;
    Playback& playback;
    ServiceTables& serviceTables;
    SettingsPresets& settings;
    Reports& reports;
    Layout& layout;
    ExpertPanel& expert;
    Stations& stations;
    controls::TzGradBtn* reconfigButton = nullptr;  // ReconfigBtn of the start-up
};

// The panels' tab widgets. Their pages paint their own background, in the colour the frame gives the
// page area, and a value changing on a page (a label's new text) repaints the page where it stands,
// not the tab widget's frame, which would otherwise be laid out and painted whole again at every
// measurement (its lines drawn by the painter's worker threads, woken each time). A page
// or a tab that needs another size is laid out as before.
class OpaquePages final : public QTabWidget {
public:
    using QTabWidget::QTabWidget;

    bool event(QEvent* e) override;

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    // The colour of the page area as the style draws the frame (invalid if it leaves it clear).
    QColor paneColour();
    struct Needs {
        QSize hint, least, tabs;
        bool operator==(const Needs&) const = default;
    };
    std::optional<Needs> needs_;  // what the last layout was made for
};

// Run once, after every concern has made its controls on the panels.
void ArrangePanels(const PanelViews& v);

// The colour scheme: each control of the panels with its colour.
std::vector<SchemeEntry> ColourScheme(const PanelViews& v);

// The English captions of the controls the layout does not hold itself.
void EnglishCaptions(const PanelViews& v);

// The controls still in a panel's flow besides those kept, moved onto a last page "More" of the tab
// widget (flowed in columns of that height), so that a control made on the panel and placed in no
// group still shows and covers nothing. No page is added when there is none.
void MoveUnplacedToPage(QWidget* panel, const QList<QWidget*>& keep, QTabWidget* tabs, int height);

}  // namespace receiver
