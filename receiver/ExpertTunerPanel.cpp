/*
 * Builds the tuner side of the expert panel as four framed grids added to `panel`'s layout:
 * amplifier and path switches with the GPIO read, the two amplifiers' gain registers, the
 * synthesiser read-outs and the symbol-rate search mode. Once the widgets exist, an
 * ExpertControlsView over the core's expert controls binds most of them by object name, so the
 * core's values draw them. The search-mode radio is the exception: it sends the operator's choice
 * to the core's tuning side and is redrawn from that side's `changed` signal. The two buttons
 * forward to the core's expert side, and the destructor drops the tuning listener.
 */
#include "receiver/ExpertTunerPanel.h"

#include <QGridLayout>

#include "receiver/ViewSync.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

namespace {
// Hands the new grid back through `grid`, so the caller keeps adding widgets to the latest
// sub-panel; the frame joins the parent's layout only when the parent has one.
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

ExpertTunerPanel::ExpertTunerPanel(ReceiverCore& core, QWidget* panel, QLabel* lnaGainText) : core_(core) {
    QGridLayout* g = nullptr;
    STV0910Panel = subPanel(panel, "STV0910Panel", g);
    auto box = [&](const char* name, const char* caption, int bit, int row, int col) {
        controls::TzcCheckBox* c = makeCheck(nullptr, name, caption);
        (void)bit;
        g->addWidget(c, row, col);
        return c;
    };
    // The row and column arguments place the four top boxes in row 0 and the amplifier switches in
    // row 1; the radio groups take row 0's columns 2 and 3.
    Path1 = box("Path1", "Path1", 0, 0, 0);
    Path2 = box("Path2", "Path2", 1, 0, 1);
    LNAAonoff = box("LNAAonoff", "LNB A", 2, 1, 0);
    LNABonoff = box("LNABonoff", "A=LNB B", 3, 1, 1);
    LNAConoff = box("LNAConoff", "B=LNB C", 4, 1, 2);
    LNADonOff = box("LNADonOff", "LNB D", 5, 1, 3);
    // Shown from registers 1 and 11; they follow the path boxes.
    SYN1 = makeCheck(nullptr, "SYN1", "SYN1");
    SD1off = makeCheck(nullptr, "SD1off", "SD1off");
    SYN2 = makeCheck(nullptr, "SYN2", "SYN2");
    SD2off = makeCheck(nullptr, "SD2off", "SD2off");
    g->addWidget(SYN1, 2, 0);
    g->addWidget(SD1off, 2, 1);
    g->addWidget(SYN2, 2, 2);
    g->addWidget(SD2off, 2, 3);
    RFinputPath1Rg = makeRadio(nullptr, "RFinputPath1Rg", {"LNA A", "LNA B"});
    RFinputPath1Rg->setCaption("RF input path1");
    RFinputPath2Rg = makeRadio(nullptr, "RFinputPath2Rg", {"LNA A", "LNA B"});
    RFinputPath2Rg->setCaption("RF input path2");
    g->addWidget(RFinputPath1Rg, 0, 2);
    g->addWidget(RFinputPath2Rg, 0, 3);
    // The gain text is the tuning panel's (it also shows the gain estimate of a tuning).
    LNAgainTxt = lnaGainText;
    LNAoverload = makeLabel(nullptr, "LNAoverload", "L");
    ReadGPIOHbtn = makeButton(nullptr, "ReadGPIOHbtn", "Read GPIOH");
    GPIOHvalue = makeLabel(nullptr, "GPIOHvalue");
    g->addWidget(LNAoverload, 3, 0);
    g->addWidget(ReadGPIOHbtn, 3, 2);
    g->addWidget(GPIOHvalue, 3, 3);

    // The amplifiers' gain registers of both paths under their initialisation.
    VGLNAPanel = subPanel(panel, "VGLNAPanel", g);
    VGLNAinitBtn = makeButton(nullptr, "VGLNAinitBtn", "VGLNA init");
    g->addWidget(VGLNAinitBtn, 0, 0, 1, 4);
    // Four register labels per amplifier, named VGLNA1reg0 to VGLNA1reg3 and VGLNA2reg0 to
    // VGLNA2reg3: path 1 on row 1, path 2 on row 2; "$00" shows until the view draws them.
    for (int i = 0; i < 4; ++i) {
        VGLNA1reg[i] = makeLabel(nullptr, QStringLiteral("VGLNA1reg%1").arg(i), "$00");
        VGLNA2reg[i] = makeLabel(nullptr, QStringLiteral("VGLNA2reg%1").arg(i), "$00");
        g->addWidget(VGLNA1reg[i], 1, i);
        g->addWidget(VGLNA2reg[i], 2, i);
    }

    TunerReadPanel = subPanel(panel, "TunerReadPanel", g);
    FreqMiseTxt = makeLabel(nullptr, "FreqMiseTxt");
    Freq2MiseTxt = makeLabel(nullptr, "Freq2MiseTxt");
    RegTunertxt = makeLabel(nullptr, "RegTunertxt");
    RegTunertxt->setWordWrap(true);
    StaticText82 = makeLabel(nullptr, "StaticText82", "Freq. set:");
    g->addWidget(StaticText82, 0, 0);
    g->addWidget(FreqMiseTxt, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Tuner 2")), 0, 2);
    g->addWidget(Freq2MiseTxt, 0, 3);
    g->addWidget(RegTunertxt, 1, 0, 1, 4);

    SRmodePanel = subPanel(panel, "SRmodePanel", g);
    RgSRfix = makeRadio(nullptr, "RgSRfix", {"fixed", "scan"});
    RgSRfix->setCaption("mode");
    RgSRfix->setColumns(2);
    g->addWidget(RgSRfix, 0, 0);

    // Every bind below is keyed by the object name given at creation, so renaming a widget changes
    // which core control it shows.
    view_ = std::make_unique<ExpertControlsView>(core.expert().controls());
    ExpertControlsView& v = *view_;
    for (controls::TzcCheckBox* c : {Path1, Path2, LNAAonoff, LNABonoff, LNAConoff, LNADonOff, SYN1, SD1off, SYN2, SD2off})
        v.bind(c, c->objectName().toStdString());
    v.bind(RFinputPath1Rg, "RFinputPath1Rg");
    v.bind(RFinputPath2Rg, "RFinputPath2Rg");
    for (std::size_t i = 0; i < 4; ++i) {
        v.bind(VGLNA1reg[i], VGLNA1reg[i]->objectName().toStdString());
        v.bind(VGLNA2reg[i], VGLNA2reg[i]->objectName().toStdString());
    }
    // The caller may pass no gain text, and then it is left unbound.
    if (LNAgainTxt) v.bind(LNAgainTxt, "LNAgainTxt");
    v.bindLook(LNAoverload, "LNAoverload");
    for (QLabel* l : {GPIOHvalue, FreqMiseTxt, Freq2MiseTxt, RegTunertxt}) v.bind(l, l->objectName().toStdString());

    // The symbol-rate search mode is the tuning's choice.
    onOperator(RgSRfix, &controls::TRadioGroup::OnClick, context_.get(),
               [this] { core_.tuning().chooseSrSearchMode(RgSRfix->ItemIndex(), rx::Change::Always); });
    // Sets both the chosen item and whether the radio shows from the tuning panel's srSearchMode.
    auto drawMode = [this](const rx::TuningPanel& p) {
        const Showing quiet;
        RgSRfix->setItemIndex(p.srSearchMode.item);
        RgSRfix->setVisible(p.srSearchMode.shown);
    };
    // Connected first and then drawn once from the current panel, so the radio starts out matching
    // the core before any change arrives.
    tuningListener_ = core.tuning().changed.connect(drawMode);
    drawMode(core.tuning().panel());
    QObject::connect(VGLNAinitBtn, &controls::TzGradBtn::OnClick, [this] { VGLNAinitBtnClick(); });
    QObject::connect(ReadGPIOHbtn, &controls::TzGradBtn::OnClick, [this] { ReadGPIOHbtnClick(); });
}

// Drops the listener id taken in the constructor, so the tuning signal cannot call into a
// destroyed panel.
ExpertTunerPanel::~ExpertTunerPanel() { core_.tuning().changed.disconnect(tuningListener_); }

void ExpertTunerPanel::VGLNAinitBtnClick() { core_.expert().VGLNAinitBtnClick(); }
void ExpertTunerPanel::ReadGPIOHbtnClick() { core_.expert().ReadGPIOHbtnClick(); }

}  // namespace receiver
