// Window layout, panels, colour scheme and languages; the constellation and the derotator trace.
// The geometry itself is a pure function (WindowGeometry.h); this concern gathers its inputs from
// the panels and the screens and applies the result.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "common/receiver/PlaybackChoices.h"
#include "controls/MovablePanelPlace.h"
#include "controls/zCompCanvas.h"
#include "controls/zMovePanel.h"
#include "hwaccess/demod/DemodStatus.h"
#include "receiver/AuthorMark.h"
#include "receiver/Constellation.h"
#include "receiver/WidgetFactory.h"
#include "receiver/WindowGeometry.h"

class QPlainTextEdit;
class QTimer;

namespace controls {
class TzcMemo;
}
namespace vortle::rx {
class ReceiverCore;
}

namespace receiver {

class Measurement;
class Playback;
class TConstellThread;

// The window's own panels, which the layout places (the concerns' controls are made on them).
struct WindowPanels {
    QFrame* PanelCommandesTuner = nullptr;
    QFrame* PanelReglages = nullptr;
    QFrame* PanelDecodage = nullptr;
    QFrame* PanelInstruments = nullptr;
    QFrame* PanelDebug = nullptr;
};

// A control and its colour in the window's colour scheme (a window-system colour value
// 0x00BBGGRR).
struct SchemeEntry {
    QWidget* widget;
    std::uint32_t colour;
    // The background of a switch with lamp (its BackColor) rather than its face.
    bool back = false;
};

// What the layout works with: the core, the window and its panels, the views whose controls it
// places and reads, and the few things of other concerns it asks for (wired by the window).
struct LayoutContext {
    vortle::rx::ReceiverCore& core;
    QWidget* window = nullptr;
    WindowPanels panels;
    controls::TzcMemo* memo = nullptr;  // the log (Memo1)
    QTimer* tmrUpdate = nullptr;
    QTimer* TmrConstell = nullptr;
    // The bus thread that reads the constellation's samples (null: they are read on this thread).
    std::unique_ptr<TConstellThread>& constellThread;
    Playback& playback;
    Measurement& measurement;
    QWidget* expertSwitch = nullptr;  // ExpertOnOff
    // The settings side: the QO-100 panel, whether it is to be shown, its toggle (Ctrl+Q) and the
    // screen area the settings chose (empty when none).
    QFrame* oscarPanel = nullptr;
    std::function<bool()> oscarPanelWanted;
    std::function<void()> toggleOscarPanel;
    std::function<QSize()> chosenScreenArea;
    // The window's key handlers are attached (a start-up quit detaches them).
    std::function<bool()> keyDownAttached;
    std::function<bool()> keyPressAttached;
    // The colour scheme of every panel's controls, and the English captions of the controls of
    // other concerns (the window's panel arrangement knows them all).
    std::function<std::vector<SchemeEntry>()> colourScheme;
    std::function<void()> otherCaptions;
    // The photo panel of the reports, which lies over the video where it is shown.
    QWidget* photoPanel = nullptr;
};

class Layout : public QObject {
    Q_OBJECT
public:
    explicit Layout(LayoutContext context);
    ~Layout() override;

    // The derotator trace panel shown or hidden.
    void ShowTrace(bool shown) { TracePanel->setVisible(shown); }
    // The video glass panel: whether it is shown, and its background fill dropped.
    bool VideoGlassShown() const { return VideoGlassPanel->isVisibleTo(VideoGlassPanel->parentWidget()); }
    void DropVideoGlassFill() {
        if (VideoGlassShown()) VideoGlassPanel->setAutoFillBackground(false);
    }
    // Whether the extra panel is shown (its own flag: the window may not be visible itself).
    bool ExtraShown() const { return ExtraPanel->isVisibleTo(ExtraPanel->parentWidget()); }
    bool ExternalShown() const { return ExternalPanel->isVisibleTo(ExternalPanel->parentWidget()); }
    bool MemoShown() const { return PanelMemo1->isVisibleTo(PanelMemo1->parentWidget()); }

    // ---- panels ----
    QFrame* PanelQuit;
    controls::TzMovePanel* ExtraPanel;  // the operator drags it, as the log and licence panels
    QFrame* TracePanel;
    QFrame* ExternalPanel;
    QFrame* VideoGlassPanel;
    controls::TzMovePanel* PanelMemo1;
    controls::TzMovePanel* LicensePanel;
    QLabel* byQAZLOpicture;
    QImage VideoGlassBackground;
    QImage FondVideoGris;

    // ---- controls ----
    controls::TRadioGroup* RgAffichage;
    controls::TzcCheckBox* CheckInfo;
    controls::TzcCheckBox* ShowExtraPanelChk;
    controls::TzcCheckBox* ShowExternalPanelChk;
    controls::TzGradBtn* FermeExtraPanelBtn;
    controls::TzGradBtn* FermeExternalPanelBtn;
    controls::TzGradBtn* ChangeTransparenceBtn;
    controls::TzGradBtn* ClearMemoBtn;
    controls::TzGradBtn* SeeLicenseBtn;
    controls::TzGradBtn* FermePanelMemo1Btn;
    controls::TzGradBtn* Button2;
    QPlainTextEdit* LicenseMemo;
    QLabel* KaffichageTxt;
    // The constellation square, which the operator drags anywhere in the window; until then it
    // lies on its place among the settings panel's controls (ConstellPlace, which the settings'
    // arrangement places). Drawn on through zCompCanvas1.
    controls::TzMovePanel* zConstell;
    controls::MovablePanelPlace* ConstellPlace;
    controls::TzCompCanvas* zCompCanvas1;
    QLabel* ImageTrace;  // the derotator trace

    // ---- captions of the panels' controls (made with the panels' grids) ----
    QLabel *StaticText3 = nullptr, *Label14 = nullptr, *StaticText48 = nullptr, *StaticText49 = nullptr,
           *StaticText45 = nullptr, *StaticText51 = nullptr, *StaticText52 = nullptr, *StaticText64 = nullptr,
           *REcordOnOffTxt = nullptr, *Label4 = nullptr, *Label5 = nullptr, *DirAntenneTxt = nullptr,
           *StaticText76 = nullptr, *StaticText77 = nullptr, *Label6 = nullptr, *StaticText78 = nullptr,
           *Label9 = nullptr, *StaticText9 = nullptr, *StaticText83 = nullptr, *StaticText89 = nullptr,
           *StaticText91 = nullptr, *StaticText7 = nullptr, *StaticText101 = nullptr, *StaticText61 = nullptr,
           *StaticText62 = nullptr, *StaticText17 = nullptr, *StaticText29 = nullptr, *StaticText21 = nullptr,
           *BytesReceivedTitle = nullptr;

    // ---- layout state ----
    int Z = 0;
    PictureDefinition Definition;
    QSize ScreenArea;
    QPoint RecordedPosition;
    QSize LastClientSize;
    int LayoutsDone = 0;
    // The last geometry applied.
    const LayoutResult& LastLayout() const { return last_; }

    // Display scale of the layout: 566 / the height of PanelCommandesTuner.
    double DisplayScale() const { return last_.S; }

    // ---- handlers ----
    void SetAffichage();
    // Where the window will stand, its frame included, once laid out as things are now (nothing
    // moved).
    QRect LaidOutFrame();
    void BtnAffichageChange();
    void PresetAffichage();
    void getHVdefinition();
    void ChangeFormatAffichage();
    void ExpertOnOffClick();
    // key: a Qt key code; ctrl: Ctrl held. True when the key was the window's.
    bool FormKeyDown(int key, bool ctrl);
    void FormKeyPress(int ch);
    // The title bar held (true) or any other message (false).
    void zMessage(bool titleBarPress);
    void ShowExtraPanelChkClick();
    void ShowExternalPanelChkClick();
    void FermeExtraPanelBtnClick();
    void FermeExternalPanelBtnClick();
    void VoirInfos();
    void FermePanelMemo1BtnClick();
    void ClearMemoBtnClick();
    void SeeLicenseBtnClick();
    void ChangeTransparenceBtnClick();
    void initInterfaceColor();
    void ApplyColourScheme() { initInterfaceColor(); }
    // The colour scheme: each control with its colour.
    using SchemeEntry = receiver::SchemeEntry;
    std::vector<SchemeEntry> ColourScheme() const { return ctx_.colourScheme ? ctx_.colourScheme() : std::vector<SchemeEntry>{}; }
    // The English captions and the window title (by the NIM type).
    void LangueChangeGB();
    // The author's mark on byQAZLOpicture starts playing (it stops when the program quits).
    void StartAuthorAnimation() { AuthorAnimation.Start(byQAZLOpicture); }
    AuthorMark AuthorAnimation;

    // ---- constellation and derotator trace ----
    // The core keeps the points and the trace; this shows them.
    const ConstellationRing& Ring;  // the core's ring, as drawn
    void ConstellOnOffButtonClick();
    // The constellation's sample clock.
    static constexpr int kConstellSampleMs = 20;
    // TmrConstell's tick. Without a bus thread: one sample read here and kept by the core. With
    // one: the samples read there since the last tick (one every kConstellSampleMs) kept, and the
    // next ones asked for (TfrmMain paces the timer with the measurement tick then). Then the
    // drawing the measurement tick opened, should it still be to make.
    void rempli_16val_TabloConstellations();
    void DrawConstellation();
    // The draw the measurement tick opened, made once (on the main thread); the end of each tick
    // asks for it.
    void DrawConstellationWhenWanted();
    // The trace set up anew (a black picture), or stepped and drawn.
    void InitTraceDerot();
    void dessineTraceDerot();
    // The trace as the core holds it: black when just set up (init), else drawn.
    void ShowTraceDerot(bool init);
    // Constellation pictures drawn so far.
    int ConstellDraws() const { return constellDraws_; }

    // Installs the application-wide key filter (keys of the window's controls reach the window's
    // key handlers first).
    void InstallKeyFilter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The memo panel shown (the info box ticked) or hidden.
    void showInfo(bool shown);
    void applyLayout(const LayoutResult& r);
    // What the layout is computed from; `record`: the screen area and the window's place are
    // recorded for the layouts to come (a layout made), or only read (one foreseen).
    LayoutInput layoutInput(bool record);
    void closeSidePanels();
    void updateGlass();
    void placeExtraPanel();
    void placeExternalPanel();
    void keepOverTraceAndVideo(QFrame* panel);
    QSize panelSize(QFrame* panel, int height) const;
    bool expertOn() const;
    bool debugShown() const;
    void setExpert(bool on);

    LayoutContext ctx_;
    vortle::rx::PlaybackChoices& choices();
    vortle::rx::ChoiceListeners shown_;
    vortle::rx::ReceiverCore& core_;
    const WindowPanels& panels_;
    QWidget* window_;
    LayoutResult last_;
    int constellDraws_ = 0;
    bool infoShown_ = false;  // the info box ticked: the memo panel is wanted
    bool keyFilterInstalled_ = false;
    bool titleBarHeld_ = false;
    bool positionTracked_ = true;
    bool relayingOut_ = false;
};

}  // namespace receiver
