#include "scanner/PresetPanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "scanner/FormControls.h"
#include "scanner/Presets.h"
#include "scanner/ReceivePanel.h"
#include "scanner/SweepPanel.h"

namespace scanner {

namespace {
controls::TzGradBtn* small(const QString& caption, QWidget* parent) {
    auto* b = FormButton(parent, caption);
    // The preset rows are dense: as high as a caption's line needs, no higher than a button.
    b->setMinimumSize(10, 0);
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    b->setMaximumHeight(kButtonHeight);
    return b;
}
QString q(const std::string& s) { return QString::fromStdString(s); }

// An operator's caption takes the width it needs, up to three times that of the widest caption
// the presets have built in; a longer one goes on more lines of that width.
constexpr const char* kWidestPresetCaption = "10496500kHz";
constexpr int kWidestCaptions = 3;

// `caption` in lines no wider than `widest` pixels of `font`: broken between words, and within a
// word that is wider on its own.
QStringList CaptionLines(const QString& caption, const QFont& font, int widest) {
    if (QFontMetrics(font).horizontalAdvance(caption) <= widest) return {caption};
    QTextLayout layout(caption, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(widest);
        lines << caption.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.isEmpty()) lines << QString();
    return lines;
}
}  // namespace

PresetPanel::PresetPanel(const Wiring& w, QWidget* parent) : QFrame(parent), w_(w) {
    setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);

    scanQO100_Panel = new QFrame(this);
    auto* qo = new QHBoxLayout(scanQO100_Panel);
    qo->setContentsMargins(0, 0, 0, 0);
    qo->setSpacing(2);
    qo->addWidget(new QLabel("QO-100", scanQO100_Panel));
    for (std::size_t i = 0; i < QO100Btn.size(); ++i) {
        QO100Btn[i] = small(kQO100Presets[i].caption, scanQO100_Panel);
        qo->addWidget(QO100Btn[i]);
        connect(QO100Btn[i], &controls::TzGradBtn::OnClick, this, [this, i] { QO100PresetClick(static_cast<int>(i)); });
    }
    grid->addWidget(scanQO100_Panel, 0, 0);

    auto* scanRow = new QHBoxLayout;
    scanRow->setSpacing(2);
    scanRow->addWidget(new QLabel("Scan", this));
    for (std::size_t i = 0; i < ScanFreqBtn.size(); ++i) {
        ScanFreqBtn[i] = small(QString("S%1").arg(i + 1), this);
        scanRow->addWidget(ScanFreqBtn[i]);
        connect(ScanFreqBtn[i], &controls::TzGradBtn::OnClick, this,
                [this, i] { btnConfigureScanFreqClick(static_cast<int>(i) + 1); });
    }
    grid->addLayout(scanRow, 1, 0);

    PanelVortlexPresets = new QFrame(this);
    auto* pv = new QGridLayout(PanelVortlexPresets);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(2);
    pv->addWidget(new QLabel("Freq", PanelVortlexPresets), 0, 0);
    pv->addWidget(new QLabel("SR", PanelVortlexPresets), 1, 0);
    for (std::size_t i = 0; i < 8; ++i) {
        FreqBtn[i] = small(QString("F%1").arg(i + 1), PanelVortlexPresets);
        SRBtn[i] = small(QString("SR%1").arg(i + 1), PanelVortlexPresets);
        pv->addWidget(FreqBtn[i], 0, static_cast<int>(i) + 1);
        pv->addWidget(SRBtn[i], 1, static_cast<int>(i) + 1);
        connect(FreqBtn[i], &controls::TzGradBtn::OnClick, this, [this, i] { btnConfigureFreqClick(static_cast<int>(i) + 1); });
        connect(SRBtn[i], &controls::TzGradBtn::OnClick, this, [this, i] { btnConfigureSRClick(static_cast<int>(i) + 1); });
    }
    grid->addWidget(PanelVortlexPresets, 2, 0);

    PanelSRchange = new QFrame(this);
    auto* sr = new QHBoxLayout(PanelSRchange);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->setSpacing(2);
    for (std::size_t i = 0; i < QuickSRBtn.size(); ++i) {
        const int v = kQuickSymbolRates[i];
        QuickSRBtn[i] = small(QString::number(v), PanelSRchange);
        sr->addWidget(QuickSRBtn[i]);
        connect(QuickSRBtn[i], &controls::TzGradBtn::OnClick, this, [this, v] { QuickSymbolRateClick(v); });
    }
    grid->addWidget(PanelSRchange, 3, 0);

    auto* checks = new QHBoxLayout;
    checks->setSpacing(4);
    // Ticked or not by the settings (PresetsView, RHelpView).
    SRFreqPresetsChk = FormCheckBox(this, "Presets", "SRFreqPresetsChk");
    SRhelpChk = FormCheckBox(this, "SR Help", "SRhelpChk");
    KeepItcheckbox = FormCheckBox(this, "Keep offset", "KeepItcheckbox");
    OscarBtn = small("OSCAR-100", this);
    checks->addWidget(SRFreqPresetsChk);
    checks->addWidget(SRhelpChk);
    checks->addWidget(KeepItcheckbox);
    checks->addWidget(OscarBtn);
    grid->addLayout(checks, 4, 0);
    connect(SRFreqPresetsChk, &controls::TzcCheckBox::OnClick, this, [this] { SRFreqPresetsChkClick(); });
    connect(SRhelpChk, &controls::TzcCheckBox::OnClick, this, [this] { SRhelpChkClick(); });

    // The OSCAR-100 grid: its own panel over the window, hidden until asked for.
    OscarPanel = new QFrame(parent ? parent : this);
    OscarPanel->setObjectName("OscarPanel");
    OscarPanel->setFrameShape(QFrame::Panel);
    OscarPanel->setAutoFillBackground(true);
    auto* og = new QGridLayout(OscarPanel);
    og->setSpacing(1);
    og->addWidget(new QLabel("OSCAR-100", OscarPanel), 0, 0, 1, 4);
    auto* closeBtn = FormButton(OscarPanel, "x");
    og->addWidget(closeBtn, 0, 14);
    for (std::size_t i = 0; i < OscarFreqBtn.size(); ++i) {
        OscarFreqBtn[i] = FormButton(OscarPanel, QString::number(kOscarFrequencies[i]));
        og->addWidget(OscarFreqBtn[i], 1 + static_cast<int>(i) % 5, static_cast<int>(i) / 5);
        connect(OscarFreqBtn[i], &controls::TzGradBtn::OnClick, this, [this, i] { btnConfigureFreqOscarClick(OscarFreqBtn[i]); });
    }
    for (std::size_t i = 0; i < OscarSRBtn.size(); ++i) {
        OscarSRBtn[i] = FormButton(OscarPanel, QString::number(kOscarSymbolRates[i]));
        og->addWidget(OscarSRBtn[i], 6, static_cast<int>(i));
        connect(OscarSRBtn[i], &controls::TzGradBtn::OnClick, this, [this, i] { btnConfigureSROscarClick(OscarSRBtn[i]); });
    }
    OscarPanel->adjustSize();
    OscarPanel->hide();
    connect(OscarBtn, &controls::TzGradBtn::OnClick, this, [this] {
        OscarPanel->setVisible(OscarPanel->isHidden());
        if (OscarPanel->isVisible()) OscarPanel->raise();
    });
    connect(closeBtn, &controls::TzGradBtn::OnClick, OscarPanel, &QWidget::hide);
    // The built-in captions until the settings file is read.
    ShowSettingsCaptions();
}

void PresetPanel::showCaption(controls::TzGradBtn* b, const char* section, const std::string& key) const {
    const QStringList lines = CaptionLines(q(value(section, key)), b->font(),
                                           kWidestCaptions * b->fontMetrics().horizontalAdvance(kWidestPresetCaption));
    // An ampersand of the caption is shown, not taken as a shortcut's mark.
    b->setMultipleLines(lines.size() > 1);
    b->setCaption(lines.join('\n').replace('&', "&&"));
    // The row gives it the room its caption needs: a caption of several lines is drawn inside the
    // face's caption rectangle, 5 pixels below the top and 4 above the bottom, and cut there.
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    const int linesHigh = static_cast<int>(lines.size()) * b->fontMetrics().lineSpacing();
    const int high = std::max(b->sizeHint().height(), linesHigh + 10);
    b->setMinimumSize(0, lines.size() > 1 ? high : 0);
    b->setMaximumHeight(std::max(kButtonHeight, high));
    // The button's size follows its new caption (a caption of its own does not tell the layout).
    b->updateGeometry();
}

void PresetPanel::ShowSettingsCaptions() {
    for (std::size_t i = 0; i < ScanFreqBtn.size(); ++i)
        showCaption(ScanFreqBtn[i], "ScannerFreqPresetButtons", "scanFreq" + std::to_string(i + 1) + "Text");
    for (std::size_t i = 0; i < FreqBtn.size(); ++i) {
        showCaption(FreqBtn[i], "VortlexFreqPresetButtons", "Freq" + std::to_string(i + 1) + "Text");
        showCaption(SRBtn[i], "VortlexSRPresetButtons", "SR" + std::to_string(i + 1) + "Text");
    }
}

std::string PresetPanel::value(const char* section, const std::string& key) const {
    return w_.settings ? w_.settings->Value(section, key) : std::string();
}

std::optional<std::int32_t> PresetPanel::frequency(const char* section, const std::string& key) const {
    return w_.settings ? w_.settings->FrequencyKHz(section, key) : std::nullopt;
}

std::optional<std::int32_t> PresetPanel::offset(const char* section, const std::string& key) const {
    return w_.settings ? w_.settings->OffsetKHz(section, key) : std::nullopt;
}

namespace {
// A preset's inputs of the receive path or of the scan path: their items into the path's
// controls, each applied by its handler.
void ApplyInputs(const InputItems& in, bool scan, TunerLnb& t) { t.ChooseInputs(scan, in.fplug, in.lnb, in.tone); }
}  // namespace

void PresetPanel::scanInputs(const std::string& fplug, const std::string& volts, const std::string& tone,
                             bool readBandWidth, std::function<void()> after) {
    if (!receive_) {
        if (after) after();
        return;
    }
    const InputItems in = InputRule(fplug, volts, tone);
    receive_->tuning().InputsChanged(
        [in, readBandWidth](ReceiveControls&, TunerLnb& t) {
            ApplyInputs(in, true, t);
            if (readBandWidth) t.getBandWidth();
        },
        std::move(after));
}

// The scan presets' steps each follow the one before once its work is shown: the sweep's band
// changes and the scan path's inputs go to the bus thread in the order they are made here.
void PresetPanel::QO100PresetClick(int index) {
    if (index < 0 || index >= static_cast<int>(kQO100Presets.size()) || !w_.sweep) return;
    const QO100Preset& p = kQO100Presets[static_cast<std::size_t>(index)];
    for (std::size_t i = 0; i < QO100Btn.size(); ++i)
        QO100Btn[i]->setCaption(QString(kQO100Presets[i].caption) + (static_cast<int>(i) == index ? "*" : ""));
    SweepPanel& s = *w_.sweep;
    if (s.sweep()) s.AskScanWidth(p.widthKHz);
    s.ScanmskFrequency->setText(q(Format8(p.centreKHz)));
    // The test station's inputs, then the width and the spectrum's place.
    auto inputs = [this, &s, p] {
        scanInputs(value("TestStation", "TestFplug"), value("TestStation", "TestLNBvoltage"),
                   value("TestStation", "Test_22kHz"), false, [&s, p] {
                       s.SetScanWidthPosition([&s, p] {
                           if (!p.positionFirst) s.ScanSpectrumPositionBar->setValue(p.spectrumPosition);
                       });
                   });
    };
    s.ScanmskFrequencyChangeP1([this, &s, p, inputs] {
        if (p.positionFirst) s.ScanSpectrumPositionBar->setValue(p.spectrumPosition);
        const auto v = offset("TestStation", "TestOffset");
        if (!v) return inputs();
        const OffsetShown o = OffsetRule(*v);
        s.SetOffsetSign(o.minus);
        s.ScanMskLNBOffset->setText(q(o.text));
        s.ScanmskFrequencyChangeP1(inputs);
    });
}

void PresetPanel::btnConfigureScanFreqClick(int n) {
    if (n < 1 || n > 6 || !w_.sweep) return;
    if (w_.ScanFreqModeRg && w_.ScanFreqModeRg->ItemIndex() != 0) return;
    SweepPanel& s = *w_.sweep;
    const std::string key = "scanFreq" + std::to_string(n);
    // The spectrum's place last.
    auto position = [this, &s, key] {
        if (const auto y = ParsePresetNumber(value("ScannerFreqPresetButtons", key + "_YScanPosition")))
            s.ScanSpectrumPositionBar->setValue(SpectrumPositionFor(*y));
    };
    // The centre, then the inputs and the bandwidth's read-back.
    auto centre = [this, &s, key, position] {
        const auto f = frequency("ScannerFreqPresetButtons", key + "Value");
        if (!f) return position();
        s.ScanmskFrequency->setText(q(Format8(*f)));
        s.ScanmskFrequencyChangeP1([this, key, position] {
            scanInputs(value("ScannerFreqPresetButtons", key + "Fplug"),
                       value("ScannerFreqPresetButtons", key + "LNBvoltage"),
                       value("ScannerFreqPresetButtons", key + "_22kHz"), true, position);
        });
    };
    const auto v = offset("ScannerFreqPresetButtons", key + "Offset");
    if (!v) return centre();
    const OffsetShown o = OffsetRule(*v);
    s.SetOffsetSign(o.minus);
    s.ScanMskLNBOffset->setText(q(o.text));
    s.ScanmskFrequencyChangeP1(centre);
}

void PresetPanel::applyReceiveFrequency(long long kHz) {
    ReceiveControls& c = receive_->controlValues();
    c.frequencyText = Format8(kHz);
    receive_->mskFrequency->setText(q(c.frequencyText));
    // The tuning, then the tuner's bandwidth read back: one retune on the bus thread while it runs.
    receive_->tuning().PresetChosen([](ReceiveTuning& t) {
        t.mskFrequencyChangeP2();
        t.tunerLnb().getBandWidth();
    });
}

void PresetPanel::applyReceiveSymbolRate(const std::string& text) {
    ReceiveControls& c = receive_->controlValues();
    c.symbolRateText = text;
    receive_->mskSymbolRate->setText(q(text));
    // The preset's last step: a retune job on the bus thread while it runs.
    receive_->tuning().SymbolRateEntered();
}

void PresetPanel::btnConfigureFreqClick(int n) {
    const auto p = freqPreset(n);
    if (!p) return;
    // Without a frequency only the offset's fields change (no bus work); otherwise one retune.
    if (!p->frequencyKHz) return ApplyFreqPreset(*p, receive_->tuning());
    receive_->tuning().PresetChosen([p = *p](ReceiveTuning& t) { ApplyFreqPreset(p, t); });
}

std::optional<PresetPanel::FreqPreset> PresetPanel::freqPreset(int n) const {
    if (n < 1 || n > 8 || !receive_) return std::nullopt;
    FreqPreset p;
    const std::string key = "Freq" + std::to_string(n);
    if (!KeepItcheckbox->Checked())
        if (const auto v = offset("VortlexFreqPresetButtons", key + "Offset")) p.offset = OffsetRule(*v);
    p.frequencyKHz = frequency("VortlexFreqPresetButtons", key + "Value");
    p.doppler = value("VortlexFreqPresetButtons", key + "Doppler") == "yes";
    p.inputs = InputRule(value("VortlexFreqPresetButtons", key + "Fplug"),
                         value("VortlexFreqPresetButtons", key + "LNBvoltage"),
                         value("VortlexFreqPresetButtons", key + "_22kHz"));
    return p;
}

void PresetPanel::ApplyFreqPreset(const FreqPreset& p, ReceiveTuning& t) {
    const ReceiveTuning::Path path = t.path();
    ReceiveControls& c = path.c;
    path.st.FirstLockPending = true;
    if (p.offset) {
        c.minusSign = p.offset->minus;
        c.offsetText = p.offset->text;
        path.view.Refresh();
    }
    if (!p.frequencyKHz) return;
    c.frequencyText = Format8(*p.frequencyKHz);
    path.view.Refresh();
    t.mskFrequencyChangeP2();
    c.doppler = p.doppler;
    path.view.Refresh();
    // The preset's inputs, then the tuner's bandwidth read back.
    ApplyInputs(p.inputs, false, t.tunerLnb());
    t.tunerLnb().getBandWidth();
}

void PresetPanel::btnConfigureSRClick(int n) {
    if (n < 1 || n > 8 || !receive_) return;
    if (w_.state) w_.state->CurrentStation = 9;
    std::string text = receive_->mskSymbolRate->text().toStdString();
    if (const auto v = w_.settings ? w_.settings->SymbolRateKs("VortlexSRPresetButtons", "SR" + std::to_string(n) + "Value")
                                   : std::nullopt)
        text = Format5(*v);
    applyReceiveSymbolRate(text);
}

void PresetPanel::QuickSymbolRateClick(int kS) {
    if (receive_) applyReceiveSymbolRate(Format5(kS));
}

void PresetPanel::btnConfigureFreqOscarClick(controls::TzGradBtn* pressed) {
    if (!receive_) return;
    receive_->receiveState().FirstLockPending = true;
    long long v = 0;
    if (pressed) v = ParsePresetNumber(pressed->Caption().toStdString()).value_or(0);
    applyReceiveFrequency(v + kOscarBaseKHz);
}

void PresetPanel::btnConfigureSROscarClick(controls::TzGradBtn* pressed) {
    if (!receive_) return;
    const auto v = pressed ? ParsePresetNumber(pressed->Caption().toStdString()) : std::optional<long long>(0);
    if (!v) {
        if (w_.debugVisible && w_.debugVisible() && w_.debugLog) w_.debugLog("mauvais SR");
        return;
    }
    applyReceiveSymbolRate(Format5(*v));
}

void PresetPanel::SRFreqPresetsChkClick() {
    const bool debug = w_.debugVisible && w_.debugVisible();
    PanelVortlexPresets->setVisible(SRFreqPresetsChk->Checked() || debug);
}

void PresetPanel::SRhelpChkClick() { PanelSRchange->setVisible(SRhelpChk->Checked()); }

void PresetPanel::QO100modeBtn2Click() {
    const bool on = w_.scanDebugVisible && w_.scanDebugVisible();
    if (w_.state) w_.state->QO100PanelShown = on;
    scanQO100_Panel->setVisible(on);
}

}  // namespace scanner
