#include "receiver/PanelArrangement.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

#include "receiver/BoxIdentification.h"
#include "receiver/DemodDetection.h"
#include "receiver/ExpertCarrierPanel.h"
#include "receiver/ExpertFecPanel.h"
#include "receiver/ExpertPanel.h"
#include "receiver/ExpertTunerPanel.h"
#include "receiver/Measurement.h"
#include "receiver/PanelFlowLayout.h"
#include "receiver/Playback.h"
#include "receiver/PlaybackControl.h"
#include "receiver/Reports.h"
#include "receiver/ServiceTables.h"
#include "receiver/SettingsPresets.h"
#include "receiver/Stations.h"
#include "receiver/StreamIntake.h"
#include "receiver/StreamRate.h"
#include "receiver/Tuning.h"

namespace receiver {

// ------------------------------------------------------------------ OpaquePages

bool OpaquePages::event(QEvent* e) {
    if (e->type() == QEvent::LayoutRequest) {
        // A value on a page that changed its text asks the tab widget to lay itself out again,
        // which repaints it whole; only a change of what the pages and tabs need takes that.
        const Needs now{sizeHint(), minimumSizeHint(), tabBar()->sizeHint()};
        if (needs_ && *needs_ == now) return true;
        needs_ = now;
    }
    return QTabWidget::event(e);
}

void OpaquePages::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    needs_.reset();
    QWidget* w = widget(index);
    const QColor pane = paneColour();
    if (!w || !pane.isValid()) return;
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, pane);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

void OpaquePages::tabRemoved(int index) {
    QTabWidget::tabRemoved(index);
    needs_.reset();
}

QColor OpaquePages::paneColour() {
    QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QStyleOptionTabWidgetFrame opt;
    opt.initFrom(this);
    opt.rect = img.rect();
    QPainter p(&img);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, this);
    p.end();
    const QColor c = img.pixelColor(24, 24);
    return c.alpha() == 255 ? c : QColor();
}

namespace {

using controls::TRadioGroup;

// A radio group with its items side by side (at most `columns` to a row).
TRadioGroup* across(TRadioGroup* r, int columns = 16) {
    if (r) r->setColumns(std::clamp(std::min(static_cast<int>(r->Items().size()), columns), 1, 16));
    return r;
}

PanelFlowLayout* flowOf(QWidget* panel) { return dynamic_cast<PanelFlowLayout*>(panel->layout()); }

// The room inside a panel of that outer size: its frame and the flow's margins taken off.
QSize inner(QWidget* panel, QSize outer) {
    const int frame = 2 * static_cast<QFrame*>(panel)->frameWidth();
    const QMargins m = panel->layout()->contentsMargins();
    return {outer.width() - frame - m.left() - m.right(), outer.height() - frame - m.top() - m.bottom()};
}

QTabWidget* pages(QWidget* parent, const char* name) {
    auto* t = new OpaquePages(parent);
    t->setObjectName(name);
    t->setUsesScrollButtons(true);
    // Dense tabs: every page title shows in the panel's width.
    t->setStyleSheet("QTabBar::tab { padding: 2px 5px; }");
    return t;
}

// A column that starts with a tab widget of pages taking the height left by the rows added below it.
QTabWidget* pagesAtop(QWidget* column, const char* name, int spacing, QVBoxLayout*& box) {
    box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    QTabWidget* tabs = pages(column, name);
    box->addWidget(tabs, 1);
    return tabs;
}

// A page of a tab widget: a grid whose cells hold groups.
QWidget* page(QTabWidget* tabs, const QString& title, PanelGrid& grid) {
    QWidget* w = grid.done();
    w->layout()->setContentsMargins(3, 3, 3, 3);
    tabs->addTab(w, title);
    return w;
}

// The panel's flow holds `content` alone at its start, at that size.
void fill(QWidget* panel, QWidget* content, QSize size) {
    content->setFixedSize(size);
    if (PanelFlowLayout* flow = flowOf(panel)) {
        if (content->parentWidget() != panel) content->setParent(panel);
        flow->insertBefore(flow->widgets().value(0), content);
    }
}

// A frame's own layout replaced by a grid of its child controls, `columns` to a row.
void regrid(QWidget* frame, const QList<QWidget*>& controls, int columns) {
    if (!frame) return;
    delete frame->layout();
    auto* g = new QGridLayout(frame);
    g->setContentsMargins(3, 2, 3, 2);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(1);
    int n = 0;
    for (QWidget* w : controls) {
        if (!w) continue;
        const bool hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
        g->addWidget(w, n / columns, n % columns);
        if (hidden) w->hide();
        ++n;
    }
    g->setColumnStretch(columns, 1);
}

// A small grid of controls, `columns` to a row (a block of LEDs, a pair of spectra).
QWidget* block(const QList<QWidget*>& controls, int columns) {
    auto* w = new QWidget;
    auto* g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(3);
    int n = 0;
    for (QWidget* c : controls) {
        if (!c) continue;
        g->addWidget(c, n / columns, n % columns);
        ++n;
    }
    g->setColumnStretch(columns, 1);
    return w;
}

// A button of a dense row: as wide as its caption, no wider.
void compact(controls::TzGradBtn* b, int minWidth = 30) {
    if (!b) return;
    b->FitCaption(minWidth, QWIDGETSIZE_MAX);
    b->setMaximumWidth(QWIDGETSIZE_MAX);
}

// A read-out as wide as its widest value needs: a narrower value moves nothing beside it.
void asWideAs(QLabel* l, const char* widest) {
    const QString shown = l->text();
    l->setText(widest);
    l->setMinimumWidth(l->sizeHint().width());
    l->setText(shown);
}

// ---------------------------------------------------------------- tuning

void arrangeTuning(const PanelViews& views) {
    Tuning& t = views.tuning;
    SettingsPresets& s = views.settings;
    Layout& l = views.layout;
    QWidget* panel = views.panels.PanelCommandesTuner;
    const QSize room = inner(panel, {kTunerPanelWidth, kMainPanelHeight});
    QTabWidget* tabs = pages(panel, "TunerPages");

    // The FEC choices in compact grids (all rates, or the manual choice in their place).
    QList<QWidget*> fecBoxes{t.ISSCheckBox};
    for (auto* b : t.ModulationBoxes) fecBoxes.append(b);
    for (auto* b : t.CodeRateBoxes) fecBoxes.append(b);
    QWidget* fecGroups = views.expert.fec().FecGroupsPanel;
    regrid(t.AllFECPanel, fecBoxes, 5);
    if (fecGroups && fecGroups->parentWidget() == t.AllFECPanel)
        static_cast<QGridLayout*>(t.AllFECPanel->layout())->addWidget(fecGroups, 4, 0, 1, 5);
    // The manual choice: modulation, frame and pilots over the code rates of each modulation.
    for (TRadioGroup* r : {t.FecSQPSKrg, t.FecS2QPSKrg, t.Fec8PSKrg, t.FEC16APSKrg, t.FEC32APSKrg}) across(r, 2);
    across(t.ModulationRg, 2);
    regrid(t.ManualFECPanel, {}, 4);
    if (auto* g = static_cast<QGridLayout*>(t.ManualFECPanel->layout())) {
        g->addWidget(t.ModulationRg, 0, 0, 1, 2);
        g->addWidget(t.FrameRg, 0, 2);
        g->addWidget(t.PilotsRg, 0, 3);
        // DVB-S's rates in the place of DVB-S2's QPSK rates: one of them is shown at a time.
        g->addWidget(t.FecSQPSKrg, 1, 0);
        g->addWidget(t.FecS2QPSKrg, 1, 0);
        g->addWidget(t.Fec8PSKrg, 1, 1);
        g->addWidget(t.FEC16APSKrg, 1, 2);
        g->addWidget(t.FEC32APSKrg, 1, 3);
        for (TRadioGroup* r : {t.ModulationRg, t.FrameRg, t.PilotsRg, t.FecSQPSKrg, t.FecS2QPSKrg, t.Fec8PSKrg,
                               t.FEC16APSKrg, t.FEC32APSKrg})
            g->setAlignment(r, Qt::AlignTop);
    }

    // The LNB offset's sign: one character.
    compact(t.OffsetSignBtn, 28);
    // The frequencies asked: an IF of up to seven digits, an RF (the LNB's offset added) of eight.
    asWideAs(t.FrequenceIFDemandeeTxt, "9999999kHz");
    asWideAs(t.FreqWithLNBAsked, "99999999kHz");
    PanelGrid tuning(nullptr);
    {
        PanelGrid g(nullptr, "Frequency and symbol rate");
        g.caption("Frequency", "StaticText3", &l.StaticText3).add(t.mskFrequency).skip();
        g.caption("LNB offset").add(t.MskLNBOffset).add(t.OffsetSignBtn).next();
        g.caption("IF asked").add(t.FrequenceIFDemandeeTxt).skip().caption("RF asked").add(t.FreqWithLNBAsked).next();
        g.caption("Offset").add(t.OffsetFreqBar).add(t.FreqOffsetTxt);
        g.caption("Target dev.", "Label14", &l.Label14).add(t.DeviationCibleTxt).next();
        g.caption("LNA gain").add(t.LNAgainTxt).add(t.ColdWarmTxt).add(t.DopplerCheckbox).add(t.KeepItcheckbox).next();
        g.add(t.CopyFreqBtn, 2).skip().add(t.CorrectLNBFreqBtn, 2).next();
        g.caption("SR").add(t.mskSymbolRate).add(block({t.WideSRScan, t.LowSRcheck, t.DXmodeChk}, 3), 4);
        tuning.add(g.done(), 3).next();
    }
    {
        PanelGrid g(nullptr, "DVB mode and FEC");
        g.add(across(t.DVBmodeRg)).add(across(t.SelectModRg)).next();
        g.add(across(t.Select2ModRgOld), 2).next();
        // Both FEC frames share one place: one of them is shown at a time.
        g.grid()->addWidget(t.AllFECPanel, 2, 0, 1, 2);
        g.grid()->addWidget(t.ManualFECPanel, 2, 0, 1, 2);
        g.next();
        tuning.add(g.done(), 3);
    }
    page(tabs, "Tuning", tuning);

    PanelGrid presets(nullptr);
    {
        PanelGrid g(nullptr, "LNB supply");
        g.add(across(t.RgLNB), 2).next();
        g.add(across(t.Rg22kHz)).add(across(t.FplugChoiceRg));
        presets.add(g.done()).next();
    }
    {
        PanelGrid g(nullptr, "Frequency and symbol-rate presets");
        // A preset's frequency button as wide as its caption from the settings needs.
        for (std::size_t i = 0; i < s.FreqBtn.size(); ++i) g.add(s.FreqBtn[i]).add(s.SRBtn[i]).next();
        g.add(views.stations.Oscar100Btn, 2);
        QWidget* box = g.done();
        g.grid()->setColumnStretch(0, 1);
        presets.add(box).next();
    }
    {
        PanelGrid g(nullptr, "Station and calibration");
        g.add(s.zGradBtn2).caption("Calibration (ppm)").add(s.calibration_ppmTxt).next();
        g.add(s.AutoMsgConfigChk).add(s.ILSegmentCALL, 2);
        presets.add(g.done());
    }
    page(tabs, "LNB, presets", presets);

    PanelGrid search(nullptr);
    // The search buttons over the algorithm (a captioned group of its own).
    search.add(block({t.Onesearch, t.Button3, t.ResetColdBtn, t.WarmScanCheck}, 4), 2).next();
    search.add(across(t.AlgoDeRecherche, 2), 2).next();
    {
        PanelGrid g(nullptr, "Carrier loops");
        g.add(t.RgAlgo).add(t.RgDerotAlgo).add(t.Rgloop1).add(t.rgLoop2);
        search.add(g.done(), 2).next();
    }
    {
        PanelGrid g(nullptr, "Search range");
        g.add(t.SRmaxTuningRange).add(across(t.FreqScanWidthRg, 3));
        search.add(g.done(), 2).next();
    }
    {
        PanelGrid g(nullptr, "PLL correction, counters, read-backs");
        g.caption("QPSK").add(t.autoPllCorrQPSK).caption("QPSK S2").add(t.AutoPllCorrQPSK2);
        g.caption("8PSK").add(t.Autopllcorr8PSK).next();
        g.caption("APSK").add(t.AutopllcorrAPSK).caption("Searches").add(t.nbSSCTxt);
        g.caption("One-shot").add(t.NbOneSearchTxt).next();
        g.caption("Offset").add(t.offsetparametreTxt).caption("DMDCFG2").add(t.DMDCFG2txt);
        g.caption("CFR init 1").add(t.verifCFRinit1Txt).next();
        g.caption("CFR init 0").add(t.verifCFRinit0Txt).caption("VITSCALE").add(t.VITSCALEtxt);
        search.add(g.done(), 2);
    }
    page(tabs, "Search", search);

    MoveUnplacedToPage(panel, {}, tabs, room.height() - 40);
    fill(panel, tabs, room);
}

// -------------------------------------------------------------- settings

void arrangeSettings(const PanelViews& views) {
    ExpertPanel& x = views.expert;
    ExpertTunerPanel& tuner = x.tuner();
    DemodDetection& d = views.detection;
    Layout& l = views.layout;
    QWidget* panel = views.panels.PanelReglages;
    // The panel's controls fill its upper band; below it lie the derotator trace (left) and the
    // small video, which the side panels cover when they open at the trace's top.
    const QSize room = inner(panel, {kSettingsPanelWidth, kSettingsBandHeight});
    if (PanelFlowLayout* flow = flowOf(panel))
        flow->setReserved(QRect(0, kSettingsBandHeight, kSettingsPanelWidth, kMainPanelHeight));

    auto* top = new QWidget(panel);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    // The pages over the side panels' switches.
    auto* pagesColumn = new QWidget(top);
    QVBoxLayout* column = nullptr;
    QTabWidget* tabs = pagesAtop(pagesColumn, "SettingsPages", 1, column);
    // The LNA's read with them: the side column has no room for it.
    compact(x.Read_LNA_btn, 60);
    column->addWidget(block({l.ShowExtraPanelChk, l.ShowExternalPanelChk, x.Read_LNA_btn}, 3));
    row->addWidget(pagesColumn, 1);

    // The RF inputs' choices side by side, the registers read back on a page of their own: the
    // pages are as low as the band.
    across(tuner.RFinputPath1Rg, 2);
    across(tuner.RFinputPath2Rg, 2);
    PanelGrid inputs(nullptr);
    inputs.add(tuner.STV0910Panel, 2).next();
    page(tabs, "Tuner and LNA", inputs);
    PanelGrid readBack(nullptr);
    readBack.add(tuner.VGLNAPanel).add(tuner.SRmodePanel).next();
    readBack.add(tuner.TunerReadPanel, 2).next();
    page(tabs, "Registers", readBack);

    PanelGrid agc(nullptr);
    agc.add(x.AGC1RefBar ? x.AGC1RefBar->parentWidget() : nullptr);
    page(tabs, "AGC", agc);

    Measurement& m = views.measurement;
    PanelGrid demod(nullptr);
    {
        PanelGrid g(nullptr, "Stream output registers");
        int n = 0;
        for (const char* name : {"TSCFGMtxt", "TSCFGLtxt", "TSCFG4txt", "TSSYNCtxt", "TSDIVNtxt", "TSStatemTxt"}) {
            auto it = x.TsTexts.find(name);
            if (it == x.TsTexts.end()) continue;
            QString caption = QString(name);
            caption.chop(3);
            g.caption(caption).add(it->second);
            if (++n % 3 == 0) g.next();
        }
        demod.add(g.done());
    }
    demod.grid()->addWidget(x.fec().FecValuesPanel, 0, 1, Qt::AlignTop);
    demod.next();
    // The symbol averaging of the constellation's points is the demodulator's.
    demod.add(across(m.RgNOSspeed, 4), 2);
    page(tabs, "Demodulator", demod);

    // The constellation's choices in rows: the page is as low as the band.
    PanelGrid constell(nullptr);
    constell.add(across(m.RgPointMeasure, 3)).next();
    constell.add(across(m.RgConstellMode, 4));
    page(tabs, "Constellation", constell);

    // The constellation over the resets: the column is as low as the band.
    PanelGrid side(top);
    side.add(l.ConstellPlace).next();
    side.add(d.ResetNIM).next();
    side.add(d.zGradBtn3);
    QWidget* sideColumn = side.done();
    side.grid()->setRowStretch(3, 1);
    row->addWidget(sideColumn);

    MoveUnplacedToPage(panel, {}, tabs, room.height() - 40);
    fill(panel, top, room);
}

// -------------------------------------------------------------- decoding

void arrangeDecoding(const PanelViews& views) {
    Playback& p = views.playback;
    PlaybackControl& pc = p.control();
    StreamIntake& si = views.stream;
    StreamRate& rate = si.rate();
    ServiceTables& st = views.serviceTables;
    Reports& r = views.reports;
    Layout& l = views.layout;
    QWidget* panel = views.panels.PanelDecodage;
    const QSize room = inner(panel, {kDecodingPanelWidth, kMainPanelHeight});

    auto* column = new QWidget(panel);
    QVBoxLayout* box = nullptr;
    QTabWidget* tabs = pagesAtop(column, "DecodingPages", 3, box);

    PanelGrid player(nullptr);
    {
        PanelGrid g(nullptr, "Player");
        // The renderer's items have the row's room; its two lamps stand one above the other.
        g.add(across(p.RendererTypeRg), 3).add(block({p.LedGraphe, p.LedVLC}, 1)).next();
        g.add(p.OuvrirBtn).add(p.PlayBtn).add(p.PauseBtn).next();
        g.add(p.RewindBtn).add(p.StopBtn).add(p.HardwareAcceleratorChk, 2).next();
        g.caption("VIDEO", "StaticText48", &l.StaticText48).add(p.mskVideoPid, 2).add(p.AutoPIDbtn).next();
        g.caption("AUDIO", "StaticText49", &l.StaticText49).add(p.mskAudioPid, 2).add(p.VLC_AudioMuteChk, 2).next();
        // The application's sound with the player's controls: the page has no height for a group of its own.
        g.caption("Audio level", "StaticText45", &l.StaticText45).add(pc.tbAppVolume).add(pc.BtnSound).add(pc.AppMuteChk);
        player.add(g.done()).next();
    }
    {
        PanelGrid g(nullptr, "Codecs");
        g.add(across(pc.ChoixCodecVideo), 4).next();
        g.add(across(pc.ChoixCodecAudio), 4).next();
        // Each codec with its decoder's name (a long name shortened to the room, whole in its tip).
        for (QLabel* name : {pc.VideoDecoderCodectxt, pc.AudioDecoderCodectxt})
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        g.add(pc.V_CodecTxt).add(pc.VideoDecoderCodectxt, 3).next();
        g.add(pc.A_CodecTxt).add(pc.AudioDecoderCodectxt, 3).next();
        g.add(pc.Button1, 3).add(pc.ResetGraphBtn);
        player.add(g.done()).next();
    }
    page(tabs, "Player", player);

    PanelGrid picture(nullptr);
    {
        PanelGrid g(nullptr, "Picture");
        g.add(across(p.VLCAspectRatioRg), 4).next();
        g.add(across(p.ScaleRg), 4).next();
        // One read-out to a row: a long value never squeezes another's caption.
        g.caption("Width :", "StaticText51", &l.StaticText51).add(p.largeurTxt).next();
        g.caption("Height :", "StaticText52", &l.StaticText52).add(p.hauteurTxt).next();
        g.caption("PIDs", "StaticText64", &l.StaticText64).add(p.VLC_PIDvideoTxt).add(p.VLC_PIDaudioTxt).next();
        g.caption("State").add(p.is_playingTxt, 2).next();
        g.caption("Input").add(p.Input_bitrateTxt, 2).next();
        g.caption("Demux").add(p.demux_bitrateTxt, 2).next();
        g.caption("Plays").add(p.NBVLCPlayClickTxt).next();
        g.caption("Instances").add(p.NbVLCinstancesTxt).next();
        g.caption("Graph starts").add(p.NbGraphStartTxt);
        picture.add(g.done());
    }
    page(tabs, "Picture", picture);

    PanelGrid stream(nullptr);
    {
        PanelGrid g(nullptr, "Transport stream");
        g.caption("Buffer").add(si.NbBufferTxt, 3).next();
        g.caption("UDP").add(si.UDPOnOff).caption("Record", "REcordOnOffTxt", &l.REcordOnOffTxt).add(si.RecordOnOffBtn).add(si.LedRecord).next();
        g.add(si.TS_IPTxt, 6).next();
        g.add(si.RestartGetTSbtn, 2).add(si.StopPacketsCountChk, 3);
        stream.add(g.done()).next();
    }
    {
        PanelGrid g(nullptr, "Stream rate");
        g.add(rate.TSdisplayModeRg, 1, 3).add(rate.zScopeTSbitrate, 1, 3).next();
        g.skip(2).caption("Measured").add(rate.TSbitrateTxt).next();
        g.skip(2).caption("Computed").add(rate.ComputedTSBitrateTxt).next();
        g.add(rate.zGradBtn1, 4);
        // The rates as wide as their widest texts (none measured yet, or several Mbit/s).
        for (QLabel* r : {rate.TSbitrateTxt, rate.ComputedTSBitrateTxt})
            r->setMinimumWidth(std::max(r->fontMetrics().horizontalAdvance("- - - - - - - - kb/s"),
                                        r->fontMetrics().horizontalAdvance("99,999.999kb/s")) + 6);
        stream.add(g.done());
    }
    page(tabs, "Stream", stream);

    PanelGrid programs(nullptr);
    {
        PanelGrid g(nullptr, "Programs");
        // Two to a row: a service's name has room.
        for (std::size_t i = 0; i < st.ProgramButtons.size(); ++i) {
            g.add(st.ProgramButtons[i], 2);
            if (i % 2 == 1) g.next();
        }
        g.next().add(st.GetInfoIni, 3).next();
        g.caption("Program", "Label4", &l.Label4).add(st.ProgramRcvTxt, 2).next();
        g.caption("infos :", "Label5", &l.Label5).add(st.ProviderTxt, 2).next();
        g.add(st.Memo2, 4);
        programs.add(g.done());
    }
    page(tabs, "Programs", programs);

    PanelGrid web(nullptr);
    {
        PanelGrid g(nullptr, "Web report");
        g.add(r.ClickPhoto).caption("Save XML").add(r.SaveXMLdata).next();
        g.skip().caption("with picture").add(r.SavePictureXML).next();
        g.add(r.VoirPhoto, 4).next();
        g.add(r.StaticText42, 2).add(r.Station_IDTxt).add(r.LocatorTxt).add(r.VilleTxt).next();
        g.caption("Ant. Dir.", "DirAntenneTxt", &l.DirAntenneTxt).add(r.DirAntenne, 2).next();
        g.caption("Gain", "StaticText76", &l.StaticText76).add(r.GainAntenne, 2).next();
        g.caption("Preamp", "StaticText77", &l.StaticText77).add(r.GainPreampli, 2).next();
        // The sizes of the last status report ("Lg Msg") and of the last picture report ("Lg Pic").
        g.caption("Lg Msg", "StaticText78", &l.StaticText78).add(r.SizeMemStream);
        g.caption("Lg Pic", "Label6", &l.Label6).add(r.SizeString).next();
        g.caption("Errors").add(r.NbWebErrTxt).caption("Last").add(r.TxtErrorNumber).next();
        g.add(across(r.ChoixImage, 2), 3).add(r.VitesseCaptureTxt).text("sec", "Label9", &l.Label9);
        web.add(g.done());
    }
    page(tabs, "Web", web);

    {
        PanelGrid g(column, "Display");
        g.add(across(p.RgFormat)).add(p.FormatTxt).next();
        g.add(across(l.RgAffichage)).add(l.CheckInfo).add(l.ChangeTransparenceBtn);
        box->addWidget(g.done());
    }

    MoveUnplacedToPage(panel, {}, tabs, room.height() - 40);
    fill(panel, column, room);
}

// ----------------------------------------------------------- side panels

// A side panel laid out afresh on a dense grid.
QGridLayout* freshGrid(QWidget* panel, int left, int spacing) {
    delete panel->layout();
    auto* g = new QGridLayout(panel);
    g->setContentsMargins(left, 2, left, 2);
    g->setSpacing(spacing);
    return g;
}

// The QO-100 panel: the band's leading digits and the close button on a first line, then the MHz
// digit buttons, the kHz buttons and the symbol-rate presets in three rows of nine, the last two
// named at their left. Dense (a pixel between buttons), so that the panel stays over the expert
// layout's small video with its buttons as wide as their captions need in bold.
void arrangeOscarPanel(const PanelViews& views) {
    Stations& st = views.stations;
    SettingsPresets& s = views.settings;
    QWidget* panel = s.OscarPanel2;
    QGridLayout* g = freshGrid(panel, 1, 1);
    g->addWidget(st.FreqEnteteTxt, 0, 0, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
    auto* khz = new QLabel("kHz", panel);
    auto* sr = new QLabel("SR", panel);
    g->addWidget(khz, 2, 0);
    g->addWidget(sr, 3, 0);
    for (int i = 0; i < 9; ++i) {
        const auto k = static_cast<std::size_t>(i);
        for (auto* b : {st.OscarFHBtn[k], st.OscarFLBtn[k], s.QO100SRBtn[k]}) compact(b);
        g->addWidget(st.OscarFHBtn[k], 1, i + 1);
        g->addWidget(st.OscarFLBtn[k], 2, i + 1);
        g->addWidget(s.QO100SRBtn[k], 3, i + 1);
    }
    compact(st.CloseOscar100Btn, 22);
    g->addWidget(st.CloseOscar100Btn, 0, 9, Qt::AlignRight);
    // Sized again as it is laid out (the presets' captions come from the settings).
    panel->resize(g->sizeHint());
}

// The set-up panel: the memories (one row to store, one to recall) and the station messages.
void arrangeExternalPanel(const PanelViews& views) {
    Stations& st = views.stations;
    Layout& l = views.layout;
    QWidget* panel = l.ExternalPanel;
    QGridLayout* g = freshGrid(panel, 3, 3);
    {
        PanelGrid m(nullptr, "Memories");
        m.text("Store");
        for (auto* b : st.MwriteBtn) m.add(b);
        m.next().text("Recall");
        for (auto* b : st.MsetupBtn) m.add(b);
        for (auto* b : st.MwriteBtn) compact(b, 36);
        for (auto* b : st.MsetupBtn) compact(b, 36);
        g->addWidget(m.done(), 0, 0);
    }
    compact(l.FermeExternalPanelBtn, 22);
    g->addWidget(l.FermeExternalPanelBtn, 0, 1, Qt::AlignTop | Qt::AlignRight);
    {
        PanelGrid m(nullptr, "Extern. Request");
        st.MemoStation->setFixedSize(300, 76);
        m.add(st.MemoStation, 4).next();
        m.caption("Lines").add(st.NblignesStation).add(st.ConfigStationBtn).next();
        m.caption("Group").add(st.RXMulticastGroupTxt, 3);
        g->addWidget(m.done(), 1, 0, 1, 2);
    }
    // Sized again as it is shown (with the window's fonts and style).
    panel->resize(g->sizeHint());
}

// The extra panel, as wide and as high as the trace and the small video it covers, so that it
// leaves the meters below them (the read-outs it feeds among them) in sight: the I/Q group, the
// equaliser group, the refresh with the events counted, and the error counter's choices, each on a
// page.
void arrangeExtraPanel(const PanelViews& views) {
    Measurement& m = views.measurement;
    Layout& l = views.layout;
    QWidget* panel = l.ExtraPanel;
    QGridLayout* v = freshGrid(panel, 1, 2);
    QTabWidget* tabs = pages(panel, "ExtraPages");
    const auto addPage = [tabs](QWidget* group, const char* title) {
        if (!group) return;
        auto* page = new QWidget;
        auto* g = new QVBoxLayout(page);
        g->setContentsMargins(2, 2, 2, 2);
        g->addWidget(group, 0, Qt::AlignTop | Qt::AlignLeft);
        tabs->addTab(page, title);
    };
    addPage(views.expert.IqPanel, "I/Q");
    addPage(views.expert.EqualizerTsPanel, "Equaliser, TS");
    // The refresh beside the events counted; the error counter's choices on a page of their own (one
    // of the two shows at a time, by the standard received).
    auto* counting = new QWidget;
    auto* g = new QHBoxLayout(counting);
    g->setContentsMargins(2, 2, 2, 2);
    g->setSpacing(3);
    g->addWidget(m.RefreshTimingRg, 0, Qt::AlignTop);
    g->addWidget(across(m.NbrOfEventGrp, 3), 0, Qt::AlignTop);
    g->addStretch(1);
    tabs->addTab(counting, "Refresh, events");
    auto* errors = new QWidget;
    auto* e = new QGridLayout(errors);
    e->setContentsMargins(2, 2, 2, 2);
    for (TRadioGroup* choices : {m.ErrTypeGroupDVBS, m.ErrTypeGroupDVBS2})
        e->addWidget(across(choices, 2), 0, 0, Qt::AlignTop);
    tabs->addTab(errors, "Error counter");
    compact(l.FermeExtraPanelBtn, 22);
    v->addWidget(tabs, 0, 0);
    v->addWidget(l.FermeExtraPanelBtn, 0, 1, Qt::AlignTop | Qt::AlignRight);
    // Sized again as it is shown (with the window's fonts and style).
    panel->resize(v->sizeHint());
}

// ---------------------------------------------------------------- meters

// One captioned read-out (or a meter without caption) of a column of a meter group.
struct Cell {
    QWidget* w;
    const char* caption = nullptr;
    const char* name = nullptr;  // the caption's object name
    QLabel** out = nullptr;      // where the caption is kept
    QWidget* extra = nullptr;    // a second read-out on the same row
};

// Keeps the read-outs of a column of meters as wide as the widest value they have shown: a value
// that narrows (the lock lost, a rate gone) moves nothing beside or after it.
class WidestValues final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest)
            if (auto* column = qobject_cast<QWidget*>(watched))
                for (QLabel* value : column->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                    if (value->sizeHint().width() > value->minimumWidth()) value->setMinimumWidth(value->sizeHint().width());
        return false;
    }
};

// A meter group's own flow replaced by columns of captioned read-outs, side by side.
void meterColumns(QWidget* frame, const std::vector<std::vector<Cell>>& columns) {
    if (!frame) return;
    delete frame->layout();
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(4);
    for (const std::vector<Cell>& column : columns) {
        PanelGrid g(nullptr);
        for (const Cell& c : column) {
            if (!c.w) continue;
            // A read-out shown at first and hidden with the state keeps its room: the others stay
            // where they are.
            for (QWidget* w : {c.w, c.extra})
                if (w) {
                    QSizePolicy keep = w->sizePolicy();
                    keep.setRetainSizeWhenHidden(true);
                    w->setSizePolicy(keep);
                }
            // A read-out without a second value takes that value's column too.
            if (c.caption) g.caption(c.caption, c.name, c.out).add(c.w, c.extra ? 1 : 2).add(c.extra);
            else g.add(c.w, c.extra ? 1 : 2).add(c.extra);
            g.next();
        }
        g.grid()->setVerticalSpacing(1);
        QWidget* done = g.done();
        done->installEventFilter(new WidestValues(done));
        row->addWidget(done, 0, Qt::AlignTop);
    }
}

void arrangeMeters(const PanelViews& views) {
    Measurement& m = views.measurement;
    Layout& l = views.layout;
    QWidget* panel = views.panels.PanelInstruments;
    const int height = inner(panel, {0, kMetersPanelHeight}).height();
    PanelFlowLayout* flow = flowOf(panel);
    if (flow) flow->setMaxHeight(height);
    QWidget* lock = m.DemodStateTxt->parentWidget();
    QWidget* values = m.StFreqReal->parentWidget();
    QWidget* stream = m.TS_bitrateTxt->parentWidget();
    // The box's names and the constellation's switches in a first column.
    BoxIdentification& box = views.box;
    PanelGrid first(nullptr);
    first.add(box.NimNameTxt, 2).next();
    first.add(box.MiniVortlexNameTxt, 2).next();
    first.add(m.ConstellOnOffButton).add(m.CBoxOscilloScale);
    QWidget* firstColumn = first.done();
    if (flow) flow->insertBefore(lock, firstColumn);
    QWidget* leds = block({m.LedCar_lock, m.LedTimingLock, m.LedLockDefinitif, m.LedTS_OK, m.LedTSDataPresent,
                           m.LedGetTSthreadON, m.LedBytesReceived, m.ledFEC, m.LedViterbiOuLDPC, m.zLedCarrier,
                           m.zLedSync, m.zLedTSdataStatus},
                          3);
    meterColumns(lock, {{{leds},
                         {m.DemodStateTxt, "TV mode:", "StaticText9", &l.StaticText9},
                         {m.StVber},
                         {m.SearchAlgo},
                         {m.P2_LockTimeTxt, nullptr, nullptr, nullptr, m.FecTxt}},
                        {{m.GgVber}, {m.GvberTxt}, {m.MeterNoise}, {m.CNneededTxt}, {m.CNmustbeTxt}, {m.CNbadIcon}},
                        {{m.zScope1}, {m.IValTxt, "I"}, {m.QvalTxt, "Q"}, {m.StNoise, "C/N"}},
                        {{m.StopNoiseChk},
                         {m.StopIQchk},
                         {m.StopDerotTraceChk},
                         {m.optimizeChk},
                         {m.NbErr1Txt, "Error counter", "StaticText29", &l.StaticText29},
                         {m.NbErr2Txt, "2nd counter"},
                         {m.NbErr3Txt, "3rd counter"},
                         {m.Error1Text},
                         {m.ReportTxt}}});

    // The error counters as wide as "--------" (shown while the demodulator measures the stream's
    // rate): the meters keep their places when it shows.
    // The name of the first counter's events as wide as the longest ("TS packet bitrate", which
    // the stream's rate from the demodulator counts).
    for (QLabel* count : {m.NbErr1Txt, m.NbErr2Txt, m.NbErr3Txt}) asWideAs(count, "--------");
    asWideAs(m.Error1Text, "TS packet bitrate");
    // The error rate under its gauge keeps its room while no rate is shown: the C/N meter below
    // stays where it is.
    QSizePolicy keep = m.GvberTxt->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m.GvberTxt->setSizePolicy(keep);

    // The values: their meters in a row over three columns of read-outs.
    delete values->layout();
    auto* v = new QVBoxLayout(values);
    v->setContentsMargins(3, 3, 3, 3);
    v->setSpacing(3);
    {
        PanelGrid meters(nullptr);
        meters.add(m.MeterLevel1).add(m.CboxBBgain).caption("Carrier", "StaticText21", &l.StaticText21);
        meters.add(m.PanelCarrierLock).caption("Timing").add(m.TimingLock).add(block({m.zcSpectrum1, m.zcSpectrum2}, 2));
        v->addWidget(meters.done());
    }
    auto* readouts = new QWidget;
    v->addWidget(readouts);
    v->addStretch(1);
    meterColumns(readouts, {{{m.StAGC1Unit, "AGC1 =", "StaticText61", &l.StaticText61},
                             {m.StGainAGC2, "AGC2 =", "StaticText62", &l.StaticText62},
                             {m.StNiveaudBm, "Level"},
                             {m.StFreqReal, "Freq --->", "StaticText83", &l.StaticText83},
                             {m.stSRlu, "SR set:", "StaticText89", &l.StaticText89},
                             {m.SRtrouveTxt, "SR --->", "StaticText91", &l.StaticText91}},
                            {{m.CarrierWidthTxt, "Carrier Width:", "StaticText101", &l.StaticText101},
                             {m.stDeviationSymbolrate, "Deviation:", "StaticText7", &l.StaticText7},
                             {m.CFRinitTxt, "CFR init"},
                             {m.CFRIBASEtxt, "CFR base"},
                             {m.DecalCFRTxt, "Offset 1"},
                             {m.decal2CFRtxt, "Offset 2"}},
                            {{m.DemodTxt, "DEMOD"},
                             {m.StIDCoffsetStatus, "DC I"},
                             {m.StQDCOffsetStatus, "DC Q"},
                             {m.StIQComp, "Imbal=", "StaticText17", &l.StaticText17},
                             {m.StIQQuadra, "Quadrature"},
                             {across(m.IQmode), "I/Q mode"}}});
    readouts->layout()->setContentsMargins(0, 0, 0, 0);

    // The stream's rates and its payload chart on two pages.
    auto* tabs = pages(nullptr, "MeterPages");
    auto* rates = new QWidget;
    meterColumns(rates, {{{m.TS_bitrateTxt, "TS rate"},
                          {m.ByteReceivedTxt, "Bytes", "BytesReceivedTitle", &l.BytesReceivedTitle},
                          {m.NullPacketsPourcentMoyenTxt, "Null, mean", nullptr, nullptr, m.NullPacketHappy},
                          {m.NullPacketsPourcentTxt, "Null", nullptr, nullptr, m.UnderLimitTxt},
                          {m.VideoPacketsPourcentMoyenTxt, "Video", nullptr, nullptr, m.VideoPacketsBitrateTxt},
                          {m.AudioPacketsPourcentMoyenTxt, "Audio", nullptr, nullptr, m.AudioPacketsBitrateTxt}},
                         {{m.zScope3},
                          {m.BitrateMoyenTxt, "Mean"},
                          {m.BitrateMaxTxt, "Max"},
                          {m.BitrateMinTxt, "Min"}}});
    tabs->addTab(rates, "Stream");
    // The rates as wide as a rate of several Mbit/s needs (the box keeps its size): over the
    // column of the faces and the packet rates.
    for (QLabel* rate : {m.TS_bitrateTxt, m.ByteReceivedTxt})
        rate->setMinimumWidth(rate->fontMetrics().horizontalAdvance("9,999.999kb/s") + 4);
    // The payload chart alone on its page, as large as the page: its title, its pie and the legend
    // that names the slices ("Video", "Audio", "Null Packet", "F_Null Packet", "Overhead") readable.
    m.Chart1->setMinimumSize(100, 100);
    auto* payload = new QWidget;
    auto* chart = new QVBoxLayout(payload);
    chart->setContentsMargins(1, 1, 1, 1);
    chart->addWidget(m.Chart1, 1);
    tabs->addTab(payload, "Payload");
    // The statistics' own switches and read-outs on a page beside it.
    auto* counting = new QWidget;
    meterColumns(counting, {{{m.refreshModcodChk}, {m.RestPurcentBtn}}, {{m.DeltaAfficheTimeTxt, "Tick"}, {m.couleurTxt, "Colour"}}});
    tabs->addTab(counting, "Counts");
    // Controls made on the panel and placed in no group go on a last page.
    MoveUnplacedToPage(panel, {firstColumn, lock, values, stream}, tabs, 100);
    // The stream group keeps its place in the panel and holds the pages.
    delete stream->layout();
    auto* sv = new QVBoxLayout(stream);
    sv->setContentsMargins(2, 2, 2, 2);
    sv->addWidget(tabs);
    // As high as the panel; as wide as its pages need, measured as shown.
    stream->setFixedHeight(height - 2);
}

}  // namespace

void MoveUnplacedToPage(QWidget* panel, const QList<QWidget*>& keep, QTabWidget* tabs, int height) {
    PanelFlowLayout* flow = flowOf(panel);
    if (!flow) return;
    QList<QWidget*> rest;
    for (QWidget* w : flow->widgets())
        if (!keep.contains(w)) rest.append(w);
    if (rest.isEmpty()) return;
    auto* more = new QWidget;
    more->setObjectName(panel->objectName() + "More");
    auto* moreFlow = new PanelFlowLayout(std::max(40, height));
    more->setLayout(moreFlow);
    for (QWidget* w : rest) {
        const bool hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
        flow->removeWidget(w);
        w->setParent(more);
        moreFlow->addWidget(w);
        w->setVisible(!hidden);
    }
    tabs->addTab(more, "More");
}

// The image switches without a caption beside them: their name shows as their tooltip.
void nameSwitches(const PanelViews& views) {
    const std::pair<TImageSwitch*, const char*> names[] = {
        {views.expert.ExpertOnOff, "Expert: all settings and traces"},
        {views.reports.WebOnOffBtn, "Web report"},
        {views.stream.SaveOnOffBtn, "Save: measurement log"},
        {views.playback.AutoPIDbtn, "Automatic PIDs"},
        {views.playback.control().BtnSound, "Sound"},
    };
    for (const auto& [sw, name] : names)
        if (sw) sw->setToolTip(name);
}

void ArrangePanels(const PanelViews& views) {
    nameSwitches(views);
    arrangeTuning(views);
    arrangeSettings(views);
    arrangeDecoding(views);
    arrangeMeters(views);
    arrangeOscarPanel(views);
    arrangeExternalPanel(views);
    arrangeExtraPanel(views);
}

// ------------------------------------------------------- colours, captions

namespace {
// Window-system colour values: blue, green, red from the high byte down.
constexpr std::uint32_t kCream = 0xD8E9EC;
constexpr std::uint32_t kAqua = 0xFFFF00;
constexpr std::uint32_t kLightBlue = 0xDCDC5B;
constexpr std::uint32_t kMoneyGreen = 0xC0DCC0;
constexpr std::uint32_t kLime = 0x00FF00;
constexpr std::uint32_t kGrey = 0xA4A0A0;
}  // namespace

std::vector<SchemeEntry> ColourScheme(const PanelViews& views) {
    const Measurement& m = views.measurement;
    Playback& p = views.playback;
    const Tuning& t = views.tuning;
    ExpertPanel& x = views.expert;
    const Reports& r = views.reports;
    const Layout& l = views.layout;
    const WindowPanels& w = views.panels;
    std::vector<SchemeEntry> out;
    const auto add = [&out](std::uint32_t colour, std::initializer_list<QWidget*> widgets) {
        for (QWidget* c : widgets)
            if (c) out.push_back({c, colour});
    };
    // The backgrounds of the switches with lamp.
    const auto addBack = [&out](std::uint32_t colour, std::initializer_list<QWidget*> widgets) {
        for (QWidget* c : widgets)
            if (c) out.push_back({c, colour, true});
    };
    add(kCream, {views.window, w.PanelReglages, l.ShowExtraPanelChk, l.ShowExternalPanelChk, w.PanelDecodage,
                 w.PanelInstruments, l.ExtraPanel, m.SearchAlgo, views.box.NimNameTxt, views.box.MiniVortlexNameTxt,
                 views.settings.calibration_ppmTxt, p.NbVLCinstancesTxt, views.stream.NbBufferTxt, l.PanelQuit,
                 l.ExternalPanel});
    add(kAqua, {l.PanelMemo1, w.PanelCommandesTuner, x.TbarBaseBandGain, x.TBarBandWidth, t.OffsetFreqBar,
                x.AGC1betaBar, x.AGC1RefBar, x.AGC2coefBar, x.AGC2RefBar, p.control().tbAppVolume, x.StaticText37,
                x.StaticText40, x.Seuil, x.StaticText13, x.StaticText14,
                r.SavePictureXML, t.FreqOffsetTxt, t.LowSRcheck, t.WideSRScan, t.DVBmodeRg,
                t.Rgloop1, t.rgLoop2, t.RgAlgo, t.RgDerotAlgo, x.RgAGC1Speed, m.StGainAGC1, l.StaticText61,
                m.StAGC1Unit, m.StGainAGC2, l.StaticText62, m.StAGC2Unit, x.RgEquaCfg, l.StaticText17,
                x.RgDCoffsetComp, x.RgIQImbComp, x.RgQuadComp, m.StIDCoffsetStatus, m.StQDCOffsetStatus,
                m.RgNOSspeed, m.StIQComp, m.StIQQuadra, m.RgPointMeasure, m.NbrOfEventGrp, m.FecTxt,
                l.BytesReceivedTitle, m.ByteReceivedTxt, m.Error1Text, m.StVber, t.ISSCheckBox,
                p.control().AppMuteChk, l.CheckInfo});
    addBack(kAqua, {m.ConstellOnOffButton});
    add(kLightBlue, {x.carrier().TrackBarACLCe, x.TScroiseBtn, m.ConstellOnOffButton, l.StaticText3, x.tuner().StaticText82, l.StaticText83,
                     l.Label14, m.Label15,
                     x.tuner().FreqMiseTxt, m.DeviationTrouveeTxt, t.DeviationCibleTxt, t.FrequenceIFDemandeeTxt,
                     t.DopplerCheckbox, t.KeepItcheckbox, t.FreqScanWidthRg, m.stSRlu, l.StaticText89,
                     x.tuner().RgSRfix, views.stream.rate().TSdisplayModeRg, l.StaticText7, l.StaticText91,
                     m.stDeviationSymbolrate, l.StaticText101, m.CarrierWidthTxt, m.DemodStateTxt, l.StaticText9,
                     x.carrier().text("ACLCexpTxt"), t.autoPllCorrQPSK, t.AutoPllCorrQPSK2, t.Autopllcorr8PSK,
                     t.AutopllcorrAPSK, m.UnderLimitTxt, m.IValTxt, m.QvalTxt, x.EtatIQswapTxt,
                     m.CBoxOscilloScale, r.VoirPhoto});
    add(kMoneyGreen, {views.stations.RXMulticastGroupTxt, views.stations.NblignesStation,
                      views.settings.AutoMsgConfigChk, r.ChoixImage, l.Label9, l.Label6, r.TxtErrorNumber,
                      r.NbWebErrTxt, l.StaticText78, r.SizeString, r.SizeMemStream, r.VilleTxt, r.LocatorTxt,
                      r.StaticText42, r.Station_IDTxt});
    addBack(kMoneyGreen, {x.TScroiseBtn});
    add(kLime, {m.StFreqReal, m.SRtrouveTxt});
    add(kGrey, {p.pnlVideo});
    add(0x000000, {l.zConstell});
    return out;
}

void EnglishCaptions(const PanelViews& views) {
    ExpertPanel& x = views.expert;
    const std::pair<QLabel*, const char*> captions[] = {
        {x.StaticText37, "BaseBand Gain"},      {x.StaticText40, "Bandwidth"},
        {x.tuner().StaticText82, "Freq. set:"}, {views.measurement.Label15, "Deviation:"},
        {x.StaticText15, "compensation speed"}, {x.Seuil, "Referency"},
        {x.StaticText13, "compensation speed"}, {x.StaticText14, "post Nyquist Ref."},
        {views.reports.VilleTxt, "City"},       {views.reports.StaticText42, "Web Station ID:"},
    };
    for (const auto& [label, text] : captions)
        if (label) label->setText(text);
    if (views.reconfigButton) views.reconfigButton->setCaption("Reconfig!");
    views.serviceTables.GetInfoIni->setCaption("Pid from .ini");
    views.reports.ChoixImage->setCaption("Picture");
    views.reports.VoirPhoto->setCaption("Look at Web pictures");
    if (views.expert.RgIQImbComp) views.expert.RgIQImbComp->setCaption("Imbalance");
}

}  // namespace receiver
