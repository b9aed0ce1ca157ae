// The DVB-S2 MODCOD filter and the DVB-S code rates as the expert panel applies and reads them:
// the FEC choice of the "All FEC mode" boxes and of the manual choice written to PRVIT and the
// MODCOD list, and the read-back of both filters.
#pragma once

#include <QFrame>
#include <QLabel>

#include <array>

#include "controls/zcCheckBox.h"

namespace receiver {

class TfrmMain;

class ExpertFecPanel {
public:
    ExpertFecPanel(TfrmMain& frm, QWidget* panel);

    // Frame and pilot boxes of the "All FEC mode" panel (placed inside it).
    QFrame* FecGroupsPanel = nullptr;
    controls::TzcCheckBox *chkLongFrame = nullptr, *chkShortFrame = nullptr, *chkPilotON = nullptr,
                          *chkPilotOff = nullptr;
    // Read-backs (sub-panel FecValuesPanel).
    QFrame* FecValuesPanel = nullptr;
    QLabel *PRVITtxt = nullptr, *NbSetFECtxt = nullptr;

    void setSTV0903FECvalues();
    void getSTV0903FECvalues();
    void chkLongFrameClick() { groupClick(chkLongFrame, frameBoxes()); }
    void chkShortFrameClick() { groupClick(chkShortFrame, frameBoxes()); }
    void chkPilotONClick() { groupClick(chkPilotON, pilotBoxes()); }
    void chkPilotOffClick() { groupClick(chkPilotOff, pilotBoxes()); }
    void chkQPSKClick() { groupClick(modulationBox(0), modulationBoxes()); }
    void chk8PSKClick() { groupClick(modulationBox(1), modulationBoxes()); }
    void chk16APSKClick() { groupClick(modulationBox(2), modulationBoxes()); }
    void chk32APSKClick() { groupClick(modulationBox(3), modulationBoxes()); }

    // Times the FEC choice was applied.
    int FecApplications() const { return applications_; }

private:
    using Group = std::array<controls::TzcCheckBox*, 4>;
    Group frameBoxes() const { return {chkLongFrame, chkShortFrame, nullptr, nullptr}; }
    Group pilotBoxes() const { return {chkPilotON, chkPilotOff, nullptr, nullptr}; }
    Group modulationBoxes() const;
    controls::TzcCheckBox* modulationBox(int i) const;
    // An operator's click in a group: applies the FEC values, or checks the box again when the
    // click emptied its group (which applies them with the box checked).
    void groupClick(controls::TzcCheckBox* own, const Group& group);
    // The demodulator state shows a DVB-S2 reception.
    bool demodShowsS2() const;
    bool debugVisible() const;
    void log(const std::string& line);

    TfrmMain& frm_;
    int applications_ = 0;
};

}  // namespace receiver
