/*
 * Builds the expert panel's carrier, timing and search group box from the core's carrier rows,
 * followed by a fixed set of read-backs, all laid out in one grid six cells wide. Each row becomes
 * a bar, check box, radio group or label. It is bound through an ExpertControlsView to the core's
 * expert control of the row's name, and recorded in controls_ so that bar, box, group and text can
 * find it by that name. The fields filled by those lookups at the end depend on the loop having
 * run first.
 */
#include "receiver/ExpertCarrierPanel.h"

#include <QGridLayout>
#include <QGroupBox>

#include "receiver/WidgetFactory.h"

namespace receiver {

using rx::ControlKind;

ExpertCarrierPanel::~ExpertCarrierPanel() = default;

ExpertCarrierPanel::ExpertCarrierPanel(ReceiverCore& core, QWidget* panel) : core_(core) {
    auto* frame = new QGroupBox(QStringLiteral("Carrier loop, timing, search"), panel);
    frame->setObjectName("DebugCarrierPanel");
    DebugCarrierPanel = frame;
    auto* g = new QGridLayout(frame);
    g->setContentsMargins(4, 2, 4, 2);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(1);
    if (panel->layout()) panel->layout()->addWidget(frame);
    constexpr int kCols = 6;
    int cellIndex = 0;
    // Each cell takes three grid columns (caption, control, extra), six cells to a row: cellIndex
    // 7 lands in row 1, grid columns 3 to 5. A cell with no caption still uses up its place and
    // leaves the caption column empty.
    auto place = [&](const QString& caption, QWidget* w, QWidget* extra = nullptr) {
        const int row = cellIndex / kCols, col = (cellIndex % kCols) * 3;
        ++cellIndex;
        if (!caption.isEmpty()) g->addWidget(new QLabel(caption), row, col);
        g->addWidget(w, row, col + 1);
        if (extra) g->addWidget(extra, row, col + 2);
    };
    rx::ExpertControls& model = core.expert().controls();
    view_ = std::make_unique<ExpertControlsView>(model);
    ExpertControlsView& v = *view_;
    // Rows flagged searchTab are left out of this panel; each other row takes the next cell, in
    // row order.
    for (const rx::CarrierControlRow& s : rx::ExpertCore::CarrierRows()) {
        if (s.searchTab) continue;
        Control c;
        c.name = std::string(s.field.control);
        const QString name = QString::fromStdString(c.name);
        switch (s.kind) {
        case ControlKind::Bar: {
            auto* b = makeTrackBar(nullptr, name, s.min, s.max);
            b->setMinimumWidth(60);
            // A row with a text name gets a read-out label beside its bar, bound under that text
            // name, so the bar and its read-out are drawn from two separate controls.
            if (s.text) {
                c.text = makeLabel(nullptr, s.text);
                v.bind(c.text, s.text);
            }
            c.widget = b;
            place(name, b, c.text);
            v.bind(b, c.name);
            break;
        }
        case ControlKind::Check: {
            auto* k = makeCheck(nullptr, name, s.items);
            c.widget = k;
            place({}, k);
            v.bind(k, c.name);
            break;
        }
        case ControlKind::Radio: {
            // The items string holds the caption and then the choices, split on '|': "Mode|a|b|c"
            // gives caption "Mode", three choices and three columns; five or more choices wrap at
            // four columns.
            const QStringList parts = QString::fromLatin1(s.items).split('|');
            auto* r = makeRadio(nullptr, name, parts.mid(1));
            r->setCaption(parts.first());
            r->setColumns(std::min<int>(4, static_cast<int>(parts.size()) - 1));
            c.widget = r;
            place({}, r);
            v.bind(r, c.name);
            break;
        }
        case ControlKind::Text: {
            auto* l = makeLabel(nullptr, name);
            c.widget = l;
            place(name, l);
            v.bind(l, c.name);
            break;
        }
        }
        // Recorded so the lookups below can reach the widget, and a bar's read-out, by name.
        controls_.push_back(c);
    }
    // The fixed widgets keep counting cells after the last row's cell. They are not recorded in
    // controls_, so bar, box, group and text never return them.
    TrackBarCFRINC = makeTrackBar(nullptr, "TrackBarCFRINC", 0, 256);
    CFRIncTxt = makeLabel(nullptr, "CFRIncTxt");
    place("CFRINC", TrackBarCFRINC, CFRIncTxt);
    CFRinc_Txt = makeLabel(nullptr, "CFRinc_Txt");
    place({}, CFRinc_Txt);
    SFRinitTxt = makeLabel(nullptr, "SFRinitTxt");
    place("SFRinit", SFRinitTxt);
    SFRUpTxt = makeLabel(nullptr, "SFRUpTxt");
    place("SFRUp", SFRUpTxt);
    SFRLowTxt = makeLabel(nullptr, "SFRLowTxt");
    place("SFRLow", SFRLowTxt);
    CFRupTxt = makeLabel(nullptr, "CFRupTxt");
    place("CFRup", CFRupTxt);
    CFRlowTxt = makeLabel(nullptr, "CFRlowTxt");
    place("CFRlow", CFRlowTxt);
    auto* readBtn = makeButton(nullptr, "readDMDCFGMDbtn", "read it");
    readDMDCFGMDbtn = readBtn;
    place({}, readBtn);
    MasterClockTxt = makeLabel(nullptr, "MasterClockTxt");
    place("Master clock", MasterClockTxt);
    TMGCFGtxt = makeLabel(nullptr, "TMGCFGtxt");
    place("TMGCFG", TMGCFGtxt);
    TMGCFG3txt = makeLabel(nullptr, "TMGCFG3txt");
    place("TMGCFG3", TMGCFG3txt);
    SRminiTuningRg = makeRadio(nullptr, "SRminiTuningRg", {"mclk/32000", "mclk/128000", "mclk/512000", "mclk/2048000"});
    SRminiTuningRg->setCaption("SRmini");
    SRminiTuningRg->setColumns(2);
    place({}, SRminiTuningRg);
    v.bind(TrackBarCFRINC, "TrackBarCFRINC");
    for (QLabel* l : {CFRIncTxt, CFRinc_Txt, SFRinitTxt, SFRUpTxt, SFRLowTxt, CFRupTxt, CFRlowTxt, MasterClockTxt,
                      TMGCFGtxt, TMGCFG3txt})
        v.bind(l, l->objectName().toStdString());
    v.bind(SRminiTuningRg, "SRminiTuningRg");

    // Each of these is null when no row carries that name, or when the row's widget is of another
    // type than the lookup casts to.
    DMDCFGMDtxt = text("DMDCFGMDtxt");
    SYNTCTRLtxt = text("SYNTCTRLtxt");
    TrackBarACLCe = bar("TrackBarACLCe");
    TrackBarBCLCe = bar("TrackBarBCLCe");
    TBarPllcorrQPSK = bar("TBarPllcorrQPSK");
    QObject::connect(readBtn, &controls::TzGradBtn::OnClick, [this] { readDMDCFGMDbtnClick(); });
}

// Hands the core's DMDCFGMD read step to the expert core's inTurn; nothing is read or written here
// directly.
void ExpertCarrierPanel::readDMDCFGMDbtnClick() {
    rx::ExpertCore& x = core_.expert();
    x.inTurn(x.ReadDmdcfgmdStep());
}

// Linear search in row order, where the first matching name wins; qobject_cast gives null when
// that row made a different kind of widget, for example box called with a bar's name.
QSlider* ExpertCarrierPanel::bar(std::string_view name) const {
    for (const auto& c : controls_)
        if (c.name == name) return qobject_cast<QSlider*>(c.widget);
    return nullptr;
}
controls::TzcCheckBox* ExpertCarrierPanel::box(std::string_view name) const {
    for (const auto& c : controls_)
        if (c.name == name) return qobject_cast<controls::TzcCheckBox*>(c.widget);
    return nullptr;
}
controls::TRadioGroup* ExpertCarrierPanel::group(std::string_view name) const {
    for (const auto& c : controls_)
        if (c.name == name) return qobject_cast<controls::TRadioGroup*>(c.widget);
    return nullptr;
}
QLabel* ExpertCarrierPanel::text(std::string_view name) const {
    // Within each row, the bar's read-out label, matched by object name, is checked before the
    // row's own name. A text name is therefore found as a read-out even though no row's control
    // has that name.
    for (const auto& c : controls_) {
        if (c.text && c.text->objectName() == QLatin1String(name.data(), static_cast<qsizetype>(name.size())))
            return c.text;
        if (c.name == name) return qobject_cast<QLabel*>(c.widget);
    }
    return nullptr;
}

}  // namespace receiver
