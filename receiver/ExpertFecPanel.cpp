/*
 * Builds two small panels: the four frame and pilot boxes inside the tuning panel's all-FEC panel,
 * and the PRVIT and FEC-application read-backs inside the given panel. Box clicks go to the core's
 * tuning. The tuning's changed signal redraws all six widgets, so the panel keeps no state of its
 * own.
 */
#include "receiver/ExpertFecPanel.h"

#include <QGridLayout>

#include "receiver/ViewSync.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

namespace {
// The grid comes back through the reference so the caller can fill it; the new frame joins the
// parent's layout only when the parent has one.
QFrame* subPanel(QWidget* parent, const char* name, QGridLayout*& grid) {
    grid = new QGridLayout;
    grid->setContentsMargins(3, 2, 3, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    QFrame* f = makePanel(parent, name, grid);
    if (parent && parent->layout()) parent->layout()->addWidget(f);
    return f;
}
}  // namespace

ExpertFecPanel::ExpertFecPanel(ReceiverCore& core, QWidget* panel, QWidget* allFecPanel)
    : core_(core), context_(std::make_unique<QObject>()) {
    QGridLayout* g = nullptr;
    FecGroupsPanel = subPanel(allFecPanel, "FecGroupsPanel", g);
    auto box = [&](const char* name, const char* caption, int row, int col) {
        // Boxes start checked and disabled; draw sets their checks from the tuning.
        controls::TzcCheckBox* c = makeCheck(nullptr, name, caption);
        c->setChecked(true);
        c->setEnabled(false);
        g->addWidget(c, row, col);
        return c;
    };
    chkLongFrame = box("chkLongFrame", "Long", 0, 0);
    chkShortFrame = box("chkShortFrame", "Short", 0, 1);
    chkPilotON = box("chkPilotON", "Pilot ON", 1, 0);
    chkPilotOff = box("chkPilotOff", "Pilot Off", 1, 1);

    // From here on, g is the read-back panel's grid.
    FecValuesPanel = subPanel(panel, "FecValuesPanel", g);
    PRVITtxt = makeLabel(nullptr, "PRVITtxt");
    NbSetFECtxt = makeLabel(nullptr, "NbSetFECtxt", "0");
    g->addWidget(new QLabel(QStringLiteral("PRVIT")), 0, 0);
    g->addWidget(PRVITtxt, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Set FEC")), 0, 2);
    g->addWidget(NbSetFECtxt, 0, 3);

    using controls::TzcCheckBox;
    // Each box with its group and index: frame 0 is long and 1 is short; pilots 0 is on and 1 is
    // off.
    const std::pair<TzcCheckBox*, std::pair<rx::FecBoxGroup, int>> boxes[] = {
        {chkLongFrame, {rx::FecBoxGroup::Frame, 0}},
        {chkShortFrame, {rx::FecBoxGroup::Frame, 1}},
        {chkPilotON, {rx::FecBoxGroup::Pilots, 0}},
        {chkPilotOff, {rx::FecBoxGroup::Pilots, 1}}};
    for (const auto& [c, where] : boxes)
        onOperator(c, &TzcCheckBox::OnClick, context_.get(), [this, c = c, where = where] {
            // A box set from code, not clicked, is only kept.
            if (c->hasFocus())
                core_.tuning().fecBoxClicked(where.first, where.second, c->Checked());
            else
                core_.tuning().setFecBox(where.first, where.second, c->Checked());
        });
    // Removed in the destructor, so the tuning never draws into a panel that is gone.
    listener_ = core.tuning().changed.connect([this](const rx::TuningPanel& p) { draw(p); });
}

ExpertFecPanel::~ExpertFecPanel() { core_.tuning().changed.disconnect(listener_); }

void ExpertFecPanel::draw(const rx::TuningPanel& p) {
    const Showing quiet;
    controls::TzcCheckBox* boxes[] = {chkLongFrame, chkShortFrame, chkPilotON, chkPilotOff};
    // framePilotBoxes is read in the same order as the table above: long, short, pilot on, pilot
    // off.
    for (std::size_t i = 0; i < 4; ++i) boxes[i]->setChecked(p.framePilotBoxes[i]);
    PRVITtxt->setText(QString::fromStdString(p.prvit));
    // The count shows while the debug panel is shown.
    if (core_.debugShown()) NbSetFECtxt->setText(QString::number(p.fecApplications));
}

}  // namespace receiver
