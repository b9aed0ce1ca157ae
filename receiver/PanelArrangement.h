// The insides of the window's panels: each panel a grid of captioned groups (on pages where a panel
// holds more than its size), sized so that the expert layout fits a 1366 x 768 screen. Controls not
// placed here stay in their panel's flow (on a last page of a paged panel).
#pragma once

#include <QList>

class QTabWidget;
class QWidget;

namespace receiver {

class TfrmMain;

// Widths of the panels' contents (their frames included).
constexpr int kTunerPanelWidth = 436;
constexpr int kSettingsPanelWidth = 600;
constexpr int kDecodingPanelWidth = 312;
// Height of the tuning, settings and decoding panels; of the meters panel.
constexpr int kMainPanelHeight = 566;
constexpr int kMetersPanelHeight = 158;

// Run once, after every concern has made its controls on the panels.
void ArrangePanels(TfrmMain& frm);

// The controls still in a panel's flow besides those kept, moved onto a last page "More" of the tab
// widget (flowed in columns of that height), so that a control made on the panel and placed in no
// group still shows and covers nothing. No page is added when there is none.
void MoveUnplacedToPage(QWidget* panel, const QList<QWidget*>& keep, QTabWidget* tabs, int height);

}  // namespace receiver
