// Service tables, program choice, the player binding and the media graph, playback and sound.
// The start-up loads the player library and may build the graph; the rest is filled by the
// playback work.
#pragma once

#include <QLabel>
#include <QLineEdit>

#include <memory>

#include "common/VlcLibrary.h"
#include "receiver/MediaGraph.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

class TfrmMain;

class Playback {
public:
    Playback(TfrmMain& frm, QWidget* panel);

    controls::TRadioGroup* RendererTypeRg;
    controls::TzLed* LedGraphe;
    TImageSwitch* AutoPIDbtn;
    QLineEdit* mskVideoPid;
    QLineEdit* mskAudioPid;
    QLabel* NbGraphStartTxt;
    QWidget* pnlVideo;
    controls::TzcCheckBox* HardwareAcceleratorChk;

    vortle::VlcLibrary& vlc() { return vlc_; }
    MediaGraph* graph() { return graph_.get(); }

    // Loads and binds the player library with its memo lines; false (after the message box) when
    // the program has to end.
    bool VLC_LibraryInit();
    void UnloadPlayerLibrary() { vlc_.unload(); }
    // Builds the graph on pnlVideo; false (with "DirectShow error" logged) on failure.
    bool CreateDirectShowGraph(const std::string& graphName);
    void FreeDirectShowGraph() { graph_.reset(); }

    // Filled by the playback work (each does nothing yet).
    void VLC_btnStopClick() {}
    void ApplyMuteState() {}
    void ApplyApplicationVolume() {}
    void TabloBtnStationCreate() {}
    void PidFromIni() {}
    void ButtonGetPidSwitched() {}
    void ChangeVideoCodec() {}
    void RendererTypeRgClick() {}
    void mskPidChange() {}
    void DestroyDvbTables() {}

private:
    TfrmMain& frm_;
    vortle::VlcLibrary vlc_;
    std::unique_ptr<MediaGraph> graph_;
};

}  // namespace receiver
