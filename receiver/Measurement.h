// The measurement panels of the receiver's window: the lock lamps and status texts, the RF level,
// carrier, symbol-rate and timing read-outs, the signal quality, the stream rate and packet
// statistics, the debug mirrors and the constellation's choices. A view of the core's measurement:
// each tick of tmrUpdate asks the core for a tick and draws the snapshot it publishes; the
// operator's choices go to the core.
#pragma once

#include <QLabel>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "receiver/Core.h"
#include "receiver/MeasurementControls.h"
#include "receiver/WidgetFactory.h"

class QFrame;

namespace receiver {

class TConstellThread;

// What the measurement panels are placed on and the timers they serve.
struct MeasurementContext {
    ReceiverCore& core;
    QWidget& window;          // the picture holders, the window's position
    QWidget* debugPanel;      // where the debug read-outs go
    QTimer* tmrUpdate;
    QTimer* TimerLedTS_OK;
    QTimer* rateMeasureTimer;  // TmrfaitMesureTSrate
    std::unique_ptr<TConstellThread>& constellThread;
    // The settings panel, beside the constellation: the constellation's choices go there (on the
    // measurement panel when none is given).
    QWidget* settingsPanel = nullptr;
};

// The stream-rate controls beside the measurement panels (source choice, measured and computed
// rate, rate scope); null ones are left alone.
struct StreamRateControls {
    controls::TRadioGroup* source = nullptr;
    QLabel* measured = nullptr;
    QLabel* computed = nullptr;
    controls::TzScope* scope = nullptr;
};

// What the window reads before each tick: the picture of the video panel. Each function may be
// empty.
struct PictureProbe {
    std::function<bool()> videoGlassShown;
    std::function<std::optional<std::uint32_t>()> graphPixel;   // while the graph's lamp is lit
    std::function<std::optional<std::uint32_t>()> playerPixel;  // while the player's lamp is lit
    // The picture's size and format are unknown: the renderer is asked for them.
    std::function<bool()> formatUnknown;
    std::function<void()> askPictureSize;
};

class Measurement {
public:
    Measurement(MeasurementContext context, QWidget* panel);
    ~Measurement();

    // ---- constellation switch and choices, scope scale (start-up reads them) ----
    controls::TzcLightOnOff* ConstellOnOffButton;
    controls::TzcCheckBox* CBoxOscilloScale;
    // What the constellation shows: mode, point of the demodulator's chain, averaging speed.
    controls::TRadioGroup* RgConstellMode;
    controls::TRadioGroup* RgPointMeasure;
    controls::TRadioGroup* RgNOSspeed;

    // ---- lock status ----
    controls::TRadioGroup* RefreshTimingRg;
    ImageLed* LedCar_lock;
    ImageLed* LedTimingLock;
    ImageLed* LedLockDefinitif;
    ImageLed* LedTS_OK;
    ImageLed* LedTSDataPresent;
    ImageLed* LedGetTSthreadON;
    ImageLed* LedBytesReceived;
    ImageLed* ledFEC;
    ImageLed* LedViterbiOuLDPC;
    controls::TzLed* zLedCarrier;
    controls::TzLed* zLedSync;
    controls::TzLed* zLedTSdataStatus;
    QLabel* DemodStateTxt;
    QLabel* StVber;
    QLabel* SearchAlgo;
    QLabel* P2_LockTimeTxt;
    controls::TRadioGroup* ErrTypeGroupDVBS;
    controls::TRadioGroup* ErrTypeGroupDVBS2;
    // Signal-quality texts the lock logic sets or hides.
    QLabel* FecTxt;
    QLabel* CNneededTxt;
    QLabel* CNmustbeTxt;
    QLabel* ReportTxt;
    QLabel* CNbadIcon;
    QLabel* GvberTxt;
    Gauge* GgVber;
    Gauge* MeterNoise;
    // Tick switches and the I/Q power scope.
    controls::TzcCheckBox* StopNoiseChk;
    controls::TzcCheckBox* StopIQchk;
    controls::TzcCheckBox* StopDerotTraceChk;
    QLabel* IValTxt;
    QLabel* QvalTxt;
    controls::TzScope* zScope1;
    // Debug panel.
    QLabel* DSTATUS3txt;
    QLabel* TimingstatusTxt;
    QLabel* TSstatusTxt;
    QLabel* TSSTATELtxt;
    QLabel* TSstatus2Txt;
    QLabel* TSDEBUGLtxt;

    // ---- RF level, carrier, symbol rate, timing, equaliser ----
    QLabel* StAGC1Unit;
    QLabel* StGainAGC1;
    QLabel* StAGC2Unit;
    QLabel* StmaxAGC2unit;
    QLabel* StminiAGC2unit;
    QLabel* StGainAGC2;
    QLabel* StNiveaudBm;
    Gauge* MeterLevel1;
    controls::TzcCheckBox* CboxBBgain;
    Gauge* PanelCarrierLock;
    QLabel* StFreqReal;
    QLabel* Label15;              // DeviationTrouveeTxt's caption
    QLabel* DeviationTrouveeTxt;  // object name "DeviationTrouvéeTxt"
    QLabel* stSRlu;
    QLabel* SRtrouveTxt;
    QLabel* CarrierWidthTxt;
    QLabel* stDeviationSymbolrate;
    QLabel* SRHexatxt;
    QLabel* SRhexaP2Txt;
    Gauge* TimingLock;
    QLabel* TimingLockTxt;
    controls::TzcSpectrum* zcSpectrum1;
    controls::TzcSpectrum* zcSpectrum2;
    QLabel* CFRinitTxt;
    QLabel* CFRIBASEtxt;
    QLabel* DecalCFRTxt;
    QLabel* decal2CFRtxt;
    QLabel* DemodTxt;
    controls::TRadioGroup* IQmode;
    QLabel* StIDCoffsetStatus;
    QLabel* StQDCOffsetStatus;
    QLabel* StIQComp;
    QLabel* StIQQuadra;
    QLabel* ViterbiStatusTxt;
    QLabel* TSspeedTxt;
    QLabel* FIFOtsBitRateTxt;
    // Delineator and timing read-backs of the debug panel (with BCHerrTxt below); the loop and
    // LDPC read-backs go to the expert panel's bars and texts.
    QLabel* PdelStatus1Txt;
    QLabel* PdelStatus2Txt;
    QLabel* DMDPlhStatTxt;
    QLabel* PLHMODCODtxt;
    QLabel* DMDmodcodTxt;
    QLabel* TMGOBStxt;
    QLabel* HYSTTHRESHtxt;
    QLabel* RTCS2txt;
    QLabel* CorrelMantTxt;
    QLabel* DSTATUS4txt;
    QLabel* GENCFGtxt;

    // ---- stream rate and packet statistics ----
    QLabel* TS_bitrateTxt;
    QLabel* ByteReceivedTxt;
    QLabel* NullPacketsPourcentMoyenTxt;
    QLabel* NullPacketHappy;
    QLabel* VideoPacketsPourcentMoyenTxt;
    QLabel* VideoPacketsBitrateTxt;
    QLabel* AudioPacketsPourcentMoyenTxt;
    QLabel* AudioPacketsBitrateTxt;
    QLabel* NullPacketsPourcentTxt;
    QLabel* NullPacketsPourcentCumulTxt;
    QLabel* UnderLimitTxt;
    PieChart* Chart1;
    controls::TzcCheckBox* refreshModcodChk;
    controls::TzGradBtn* RestPurcentBtn;
    QLabel* DeltaAfficheTimeTxt;
    QLabel* couleurTxt;
    QLabel* Compteur_mal_alignTxt;
    QLabel* Compteur_trop_courtTxt;
    QLabel* Compteur_trop_trop_courtTxt;
    QLabel* PacketInAnalyzeBufferTxt;
    QLabel* NbpacketsWithoutPayloadTxt;
    QLabel* txtPacketCount;

    // ---- signal quality ----
    QLabel* NoiseTxt;
    QLabel* StNoise;
    QLabel* NbErr1Txt;
    QLabel* NbErr2Txt;
    QLabel* NbErr3Txt;
    QLabel* Error1Text;
    controls::TRadioGroup* NbrOfEventGrp;
    controls::TzScope* zScope3;
    QLabel* BitrateMoyenTxt;
    QLabel* BitrateMaxTxt;
    QLabel* BitrateMinTxt;
    controls::TzcCheckBox* optimizeChk;
    instruments::TImage* CNchange;
    // Debug panel.
    QLabel* CountErr1txt;
    QLabel* CountErr2Txt;
    QLabel* ErrCtrl1txt;
    QLabel* ErrCtrl2txt;
    QLabel* LDPCERRtxt;
    QLabel* BCHerrTxt;
    QLabel* StopClk1txt;
    QLabel* StopClk2txt;

    // ---- the window's handlers ----
    // One tick of tmrUpdate: the window's position and picture, then the core's tick.
    void AfficheMesures();
    void RefreshTimingRgClick();
    void SetConstellModeAndPointOfMeasure();
    void SetConstellSpeed();
    void SetErrorTypeControl();
    void CNchangeClick();
    void ResetPurcentBtnClick();
    void TimerLedTS_OKTimer();
    // The I/Q scope's range: checked 0..128, unchecked 0..256 (the core's choice).
    void setOscilloScale();
    // The LED toggle of the cyan image LEDs.
    void ChangeCouleurLedCyan(ImageLed* led);

    // ---- collaborators ----
    void SetStreamRateControls(const StreamRateControls& c);
    void SetPictureProbe(PictureProbe probe) { picture_ = std::move(probe); }
    // The picture format the aspect check found, for the layout.
    std::function<void(int width, int height)> onPictureSize;
    // Start-up: the pie chart's radius, 75 px at a display scale of 1.
    void ApplyPieChartRadius(double displayScale);

    // ---- what the window's layout keeps here ----
    // Video display mode of the layout (0..5; set by the layout work from Video_mode).
    int VideoDisplayMode = 0;
    // Picture format chosen by the aspect detection, for the layout code.
    std::string FormatChoiceText;
    int FormatChoiceItem = -1;
    // Window position remembered for the layout code.
    int RememberedTop = 0;
    int RememberedLeft = 0;

    // What a display shows when its registers could not be read.
    static constexpr const char* kNothingMeasured = vortle::rx::kNothingMeasured;

private:
    void draw(const rx::MeasurementSnapshot& s, bool tick);
    void drawChoices();
    void pictureCheck();

    MeasurementContext ctx_;
    rx::MeasurementCore& m_;
    StreamRateControls rate_;
    PictureProbe picture_;
    instruments::TPicturePair cyan_;
    instruments::TPicturePair sky_;
    const instruments::TImage* arrowUp_ = nullptr;
    const instruments::TImage* arrowDown_ = nullptr;
    std::uint64_t drawnTick_ = 0;
    std::size_t publishedListener_ = 0;
    std::size_t clearedListener_ = 0;
    std::size_t intervalListener_ = 0;
    std::size_t watchdogListener_ = 0;
    std::size_t demodRateListener_ = 0;
    // The receiver of the controls' connections (they go with this view).
    std::unique_ptr<QObject> context_;
};

}  // namespace receiver
