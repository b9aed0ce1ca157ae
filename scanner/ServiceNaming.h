// Service analysis and station naming on the receive path: every 250 ms (`TmrAnalyseDVB`)
// AnalyseDVBTimer has the analysis ring parsed by the service-table parsers, waits until the
// tables are complete enough, lists the programs in Memo1, fills the six program buttons and the
// program table for the player, and names the found station being received (its button and label
// through the sweep, which marks it detected and ends its lock wait). Auto PID (AutoPIDbtn) feeds
// the ring or stops feeding it.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/psi/ServiceAnalysis.h"
#include "common/stream/AnalysisRing.h"
#include "controls/zGradBtn.h"
#include "controls/zcMemo.h"
#include "scanner/ScannerState.h"

namespace scanner {

// The station button's text once named: a carriage return, the first 8 characters of the name, a
// carriage return, "SR" and the found symbol rate.
QString StationButtonText(const QString& name, const QString& foundSymbolRate);
// The station label: the first 6 characters of the name, or "D" + the station number when they
// are "Digita".
QString StationLabel(const QString& name, int station);

class ServiceNaming : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The stream thread runs (LedGetTSthreadON) and the stream is locked (measurement loop).
        std::function<bool()> streamThreadOn;
        std::function<bool()> streamLocked;
        // The Viterbi / LDPC lock lamp is on.
        std::function<bool()> fecLocked;
        // The found symbol rate as SRtrouveTxt shows it.
        std::function<std::string()> foundSymbolRate;
        // The sweep's frequency-and-width or QO-100 panel is shown.
        std::function<bool()> sweepPanelsShown;
        std::function<bool()> french;
    };

    ServiceNaming(vortle::stream::AnalysisRing& ring, ScannerState& state, QWidget* parent);

    Hooks hooks;
    QFrame* panel() const { return panel_; }
    QTimer* TmrAnalyseDVB;

    controls::TzcMemo* Memo1;
    QLabel* txtPacketCount;
    QLabel* CodecVideoTxt;
    QLabel* CodecaudioTxt;
    QLabel* ProgramCALLtxt;
    QLabel* ProviderTxt;
    controls::TzGradBtn* AutoPIDbtn;
    std::array<controls::TzGradBtn*, 6> programButtons{};

    // Entries 1..6 (index 0..5): the program table of the player.
    const std::array<vortle::psi::ProgramEntry, 6>& ProgramTable() const { return programTable_; }
    bool AutoPid() const { return autoPid_; }
    bool ReportDone() const { return reportDone_; }
    int AnalysisAttempts() const { return attempts_; }

    // One tick of TmrAnalyseDVB.
    void AnalyseDVBTimer();
    // Every re-tuning of path 2: the analysis starts anew from empty tables and ring, keeping
    // what the stream brings from then on.
    void RequestReset();
    // `TabloBtnStationCreate`: the six program buttons disabled, end colour 0xA4A0A0.
    void TabloBtnStationCreate();
    // `BasculeAutoPID`: toggles Auto PID and applies it.
    void BasculeAutoPID();
    // `ButtonGetPidSwitched`: on, the analysis starts anew and the ring is fed; off, it is not.
    void ButtonGetPidSwitched();
    // The same with Auto PID set as given (the receive path switches it on when it re-tunes).
    void SetAutoPid(bool on);
    // The stream's data is gone: the codecs back to "- - - -", the name and provider to "- - - - -".
    void ClearStreamReadouts();
    // The name and provider back to "- - - - -" (a new frequency is entered).
    void BlankNames();
    // Packets without payload the analysis counted.
    std::uint16_t PacketsWithoutPayload() const { return analysis_.NoPayloadCount(); }

signals:
    // The station being received (1..8, or 9 for no table station) is named after its first
    // program: its record takes the name (8 characters), and stations 1..8 their button and
    // label the texts.
    void stationNamed(int station, const QString& name, const QString& buttonText, const QString& labelText);
    // Auto PID switched (by its button, by the end of an analysis).
    void autoPidChanged(bool on);
    // A line for scanMemo4 (beacon or unknown station).
    void stationLine(const QString& line);
    void videoCaptionChanged(const QString& caption);

private:
    void report();
    void finish();
    // Empty ring and tables, no report done, the ring open to the thread again.
    void startAnew();
    void log(const std::string& line) { Memo1->Lines().Add(QString::fromStdString(line)); }
    bool hook(const std::function<bool()>& f) const { return f && f(); }

    vortle::stream::AnalysisRing& ring_;
    ScannerState& st_;
    QFrame* panel_;
    vortle::psi::ServiceAnalysis analysis_;
    std::array<vortle::psi::ProgramEntry, 6> programTable_{};
    bool autoPid_ = false;
    bool reportDone_ = false;
    int attempts_ = 0;
};

}  // namespace scanner
