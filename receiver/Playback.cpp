#include "receiver/Playback.h"

#include "receiver/TfrmMain.h"

namespace receiver {

Playback::Playback(TfrmMain& frm, QWidget* panel) : frm_(frm) {
    RendererTypeRg = makeRadio(panel, "RendererTypeRg", {"Graph", "VLC"});
    LedGraphe = makeLed(panel, "LedGraphe");
    AutoPIDbtn = makeSwitch(panel, "AutoPIDbtn");
    AutoPIDbtn->showPicture("BoutonOrangeOutCyan");
    mskVideoPid = makeEdit(panel, "mskVideoPid", "65535");
    mskAudioPid = makeEdit(panel, "mskAudioPid", "65535");
    NbGraphStartTxt = makeLabel(panel, "NbGraphStartTxt", "0");
    pnlVideo = named(new QWidget(panel), "pnlVideo");
    pnlVideo->setMinimumSize(160, 120);
    HardwareAcceleratorChk = makeCheck(panel, "HardwareAcceleratorChk", "HW acceleration");
    QObject::connect(RendererTypeRg, &controls::TRadioGroup::OnClick, [this] { RendererTypeRgClick(); });
}

bool Playback::VLC_LibraryInit() {
    const auto& load = frm_.services().loadPlayerLibrary;
    const bool ok = load && load(vlc_);
    if (!ok && vlc_.missing().empty()) {
        frm_.log("Load vlc library failed");
        frm_.messages().show("Load vlc library failed", platform::MessageKind::Error);
        return false;
    }
    frm_.log("Load vlc library succeeded");
    if (!ok) {
        std::string text = "Some VLC functions failed to load : \r\n";
        for (const std::string& name : vlc_.missing()) text += name + "\n";
        frm_.log(text);
        vlc_.unload();
        return false;
    }
    frm_.log("All functions succeeded to load");
    const char* version = vlc_.libvlc_get_version ? vlc_.libvlc_get_version() : "";
    frm_.log(std::string("VLC Version: ") + (version ? version : ""));
    frm_.log(HardwareAcceleratorChk->Checked() ? "Hardware acceleration is ON" : "Hardware acceleration is OFF");
    return true;
}

bool Playback::CreateDirectShowGraph(const std::string& graphName) {
    std::string error;
    MediaGraphFactory* factory = frm_.services().mediaGraphs;
    if (factory) graph_ = factory->CreateDirectShowGraph(pnlVideo, graphName, error);
    if (!graph_) {
        if (!factory) error = "Filter graph creation error.";
        frm_.messages().show(error, platform::MessageKind::Error);
        frm_.log("DirectShow error");
        return false;
    }
    return true;
}

}  // namespace receiver
