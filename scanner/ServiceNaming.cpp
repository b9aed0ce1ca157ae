#include "scanner/ServiceNaming.h"

#include <QGridLayout>

#include <algorithm>

#include "common/display/StreamStatistics.h"
#include "controls/SizedTexts.h"
#include "scanner/FormControls.h"

namespace scanner {

namespace {
constexpr const char* kNoName = "- - - - -";
constexpr const char* kNoCodec = "- - - -";
constexpr int kAttemptsBeforeListing = 20;
// The room kept for a program's or a provider's name: the longest names the stations send.
constexpr const char* kWidestName = "Deutsche Welle HD 1080p";
}  // namespace

QString StationButtonText(const QString& name, const QString& foundSymbolRate) {
    return "\r" + name.left(8) + "\rSR" + foundSymbolRate;
}

QString StationLabel(const QString& name, int station) {
    const QString six = name.left(6);
    return six == "Digita" ? "D" + QString::number(station) : six;
}

ServiceNaming::ServiceNaming(vortle::stream::AnalysisRing& ring, ScannerState& state, QWidget* parent)
    : QObject(parent), ring_(ring), st_(state), panel_(new QFrame(parent)) {
    panel_->setObjectName("PanelServices");
    auto* g = new QGridLayout(panel_);
    // A read-out as wide as the widest text it shows, so that nothing moves when its text changes.
    auto label = [this](const char* name, const char* text, const QString& widest) {
        auto* l = new controls::TReadoutLabel(widest, panel_, QString::fromUtf8(text));
        l->setObjectName(name);
        return l;
    };
    TmrAnalyseDVB = new QTimer(this);
    TmrAnalyseDVB->setObjectName("TmrAnalyseDVB");
    TmrAnalyseDVB->setInterval(250);
    Memo1 = new controls::TzcMemo(panel_);
    Memo1->setObjectName("Memo1");
    txtPacketCount = label("txtPacketCount", "0", QString::fromStdString(vortle::display::PacketCountText(0xFFFFFFFFull)));
    // The codecs a program's streams name, or none.
    const QString codec =
        controls::TReadoutLabel::Widest(panel_->font(), {kNoCodec, "Mpeg1", "Mpeg2", "H264", "H265", "MPA", "AAC", "AC3"});
    CodecVideoTxt = label("CodecVideoTxt", "", codec);
    CodecaudioTxt = label("CodecaudioTxt", "", codec);
    ProgramCALLtxt = label("ProgramCALLtxt", kNoName, kWidestName);
    ProviderTxt = label("ProviderTxt", kNoName, kWidestName);
    AutoPIDbtn = FormButton(panel_, "Auto PID", "AutoPIDbtn");
    static const char* const names[6] = {"program1Btn", "program2Btn", "program3btn",
                                         "program4btn", "program5btn", "program6btn"};
    // Each as wide as the longest caption a program gives it (ten characters of its name).
    const int captionWidth = panel_->fontMetrics().horizontalAdvance(QString(10, QChar('M')));
    for (std::size_t k = 0; k < programButtons.size(); ++k) {
        programButtons[k] = FormButton(panel_, QString(), names[k], vortle::psi::kColourEmptySlot);
        programButtons[k]->setMinimumSize(std::min(captionWidth, 90) + 10, 25);
        g->addWidget(programButtons[k], 0, static_cast<int>(k));
    }
    g->addWidget(AutoPIDbtn, 1, 0);
    g->addWidget(txtPacketCount, 1, 1);
    g->addWidget(ProgramCALLtxt, 1, 2);
    g->addWidget(ProviderTxt, 1, 3);
    g->addWidget(CodecVideoTxt, 1, 4);
    g->addWidget(CodecaudioTxt, 1, 5);
    g->addWidget(Memo1, 2, 0, 1, 6);
    connect(TmrAnalyseDVB, &QTimer::timeout, this, &ServiceNaming::AnalyseDVBTimer);
    connect(AutoPIDbtn, &controls::TzGradBtn::OnClick, this, &ServiceNaming::BasculeAutoPID);
    for (std::size_t k = 0; k < programButtons.size(); ++k)
        connect(programButtons[k], &controls::TzGradBtn::OnClick, this, [this, k] {
            if (serviceNumbers_[k] != 0) emit programChosen(serviceNumbers_[k]);
        });
}

void ServiceNaming::TabloBtnStationCreate() {
    for (controls::TzGradBtn* b : programButtons) {
        b->setEnabled(false);
        b->setEndColor(vortle::psi::kColourEmptySlot);
    }
}

void ServiceNaming::BasculeAutoPID() { SetAutoPid(!autoPid_); }

void ServiceNaming::SetAutoPid(bool on) {
    const bool changed = autoPid_ != on;
    autoPid_ = on;
    if (changed) emit autoPidChanged(on);
    ButtonGetPidSwitched();
}

void ServiceNaming::ButtonGetPidSwitched() {
    TmrAnalyseDVB->stop();
    if (!autoPid_) {
        ring_.SetCapture(false);
        return;
    }
    attempts_ = 0;
    serviceNumbers_ = {};
    emit programsCleared();
    Memo1->Lines().Clear();
    BlankNames();
    // InitAnalyseTS: empty ring and tables, the ring open to the thread again.
    startAnew();
    emit videoCaptionChanged(hook(hooks.french) ? QString::fromUtf8("Pas de vidéo ou mauvais PID/codec")
                                                : QStringLiteral("No Video or bad codec/PID"));
    ring_.SetCapture(true);
}

void ServiceNaming::RequestReset() {
    // At once, not at the next tick: the blocks the stream thread stores from now on are the new
    // tuning's, and the first of them may hold the only service description within the ring's
    // reach (at a low symbol rate the ring fills before the next one comes).
    startAnew();
    txtPacketCount->setText("0");
}

void ServiceNaming::startAnew() {
    ring_.Reset();
    analysis_.ResetDvbTables();
    reportDone_ = false;
    ring_.SetAnalysisDone(false);
}

void ServiceNaming::ClearStreamReadouts() {
    CodecVideoTxt->setText(kNoCodec);
    CodecaudioTxt->setText(kNoCodec);
    BlankNames();
}

void ServiceNaming::BlankNames() {
    ProviderTxt->setText(kNoName);
    ProgramCALLtxt->setText(kNoName);
}

void ServiceNaming::AnalyseDVBTimer() {
    // Nothing to analyse without a running thread and a locked stream.
    if (!hook(hooks.streamThreadOn) || !hook(hooks.streamLocked)) {
        ring_.Reset();
        return;
    }
    // Parse what the ring holds. The blocks below the count are complete; the thread only
    // writes above it.
    const std::uint16_t count = ring_.Count();
    const std::uint16_t capacity = ring_.TargetCount();
    if (hook(hooks.fecLocked) && count > 1 && (count <= capacity || attempts_ <= kAttemptsBeforeListing) &&
        !reportDone_) {
        analysis_.AnalyseTS(ring_.Block(0), count);
        txtPacketCount->setText(QString::number(count * 7));
    }
    // The programs can be listed (the tables are complete, the ring is full or the wait has run
    // out): list them and stop the analysis.
    if (!reportDone_ && analysis_.ListingDue(count >= capacity, static_cast<std::uint32_t>(attempts_))) {
        report();
        finish();
        return;
    }
    // Nothing listed yet: wait for the PAT and PMT a few more ticks, then give up.
    ++attempts_;
    if (attempts_ <= kAttemptsBeforeListing + 1) {
        log("waiting for PAT or PMT ....");
        return;
    }
    log("We don't have found all programs");
    finish();
}

void ServiceNaming::report() {
    reportDone_ = true;
    // The thread stores no more blocks until the next analysis.
    ring_.SetAnalysisDone(true);
    const vortle::psi::ProgramListing listing = analysis_.ListPrograms(hook(hooks.french), false);
    for (const std::string& l : listing.lines) log(l);
    for (std::size_t k = 0; k < listing.slotList.size() && k < programButtons.size(); ++k) {
        const vortle::psi::ProgramSlot& s = listing.slotList[k];
        programButtons[k]->setCaption(QString::fromStdString(s.caption));
        programButtons[k]->setEndColor(s.colour);
        programButtons[k]->setEnabled(true);
        programTable_[k] = s.entry;
        serviceNumbers_[k] = s.serviceNumber;
    }
    // The station is named after the first program kept.
    const vortle::psi::ProgramEntry first = listing.slotList.empty() ? vortle::psi::ProgramEntry{} : programTable_[0];
    CodecVideoTxt->setText(QString::fromStdString(first.videoCodec));
    CodecaudioTxt->setText(QString::fromStdString(first.audioCodec));
    ProgramCALLtxt->setText(QString::fromStdString(first.name));
    const int station = st_.CurrentStation;
    const QString call = ProgramCALLtxt->text();
    if (station >= 1 && station <= 8) {
        const QString sr = hooks.foundSymbolRate ? QString::fromStdString(hooks.foundSymbolRate()) : QString();
        emit stationNamed(station, call.left(8), StationButtonText(call, sr), StationLabel(call, station));
    } else {
        if (!hook(hooks.sweepPanelsShown))
            emit stationLine(st_.BeaconPending ? QStringLiteral("QO-100 Beacon detected")
                                               : "unknown station detected = " + QString::number(station));
        // No table station (9): its record is named and detected too, without a button.
        emit stationNamed(station, call.left(8), QString(), QString());
    }
    ProviderTxt->setText(QString::fromStdString(first.provider));
}

void ServiceNaming::finish() {
    // Auto PID off until the next re-tuning switches it on.
    SetAutoPid(false);
}

}  // namespace scanner
