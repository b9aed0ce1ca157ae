// Settings file and full initialisation, presets and the QO-100 panel, memories and station
// messages, reference-crystal calibration. The start-up calls these; they are filled by the
// settings and presets work.
#pragma once

#include <map>
#include <string>

#include "receiver/WidgetFactory.h"

namespace receiver {

class TfrmMain;

class SettingsPresets {
public:
    SettingsPresets(TfrmMain& frm, QWidget* panel) : frm_(frm) {
        OscarPanel2 = makePanel(panel, "OscarPanel2", new QHBoxLayout);
        OscarPanel2->setVisible(false);
        QO100SR1Btn = makeButton(OscarPanel2, "QO100SR1Btn", "SR1");
    }

    QFrame* OscarPanel2;
    controls::TzGradBtn* QO100SR1Btn;

    // The text of a setting ("" while the settings have not been read).
    std::string Setting(const std::string& key) const {
        auto it = Values.find(key);
        return it == Values.end() ? std::string() : it->second;
    }
    std::map<std::string, std::string> Values;

    // Filled by the settings and presets work (each does nothing yet).
    void FullInitialisation() {}
    void btnConfigureSR1Click() {}
    void btnConfigureSR3Click() {}
    void btnConfigureSROscarClick() {}
    void btnConfigureF1Click() {}
    void btnConfigureF3Click() {}
    void StationList() {}
    void SetUDPClientmulticast() {}

private:
    [[maybe_unused]] TfrmMain& frm_;
};

}  // namespace receiver
