// The FEC choice's frame and pilot boxes (in the "All FEC mode" panel) and the read-backs of the
// Viterbi punctures and of the times the FEC values were applied: a view of the core's tuning.
#pragma once

#include <QFrame>
#include <QLabel>

#include <memory>

#include "controls/zcCheckBox.h"
#include "receiver/Core.h"

namespace receiver {

class ExpertFecPanel {
public:
    // allFecPanel: the tuning panel's "All FEC mode" panel the boxes sit in.
    ExpertFecPanel(ReceiverCore& core, QWidget* panel, QWidget* allFecPanel);
    ~ExpertFecPanel();

    // Frame and pilot boxes of the "All FEC mode" panel (placed inside it).
    QFrame* FecGroupsPanel = nullptr;
    controls::TzcCheckBox *chkLongFrame = nullptr, *chkShortFrame = nullptr, *chkPilotON = nullptr,
                          *chkPilotOff = nullptr;
    // Read-backs (sub-panel FecValuesPanel).
    QFrame* FecValuesPanel = nullptr;
    QLabel *PRVITtxt = nullptr, *NbSetFECtxt = nullptr;

    void setSTV0903FECvalues() { core_.tuning().setSTV0903FECvalues(); }
    void getSTV0903FECvalues() { core_.tuning().getSTV0903FECvalues(); }
    // Times the FEC choice was applied.
    int FecApplications() const { return core_.tuning().panel().fecApplications; }

private:
    void draw(const rx::TuningPanel& p);
    ReceiverCore& core_;
    std::unique_ptr<QObject> context_;
    std::size_t listener_ = 0;
};

}  // namespace receiver
