#include "receiver/ExpertFecPanel.h"

#include <QGridLayout>

#include <cstdio>

#include "common/session/LockMonitor.h"
#include "common/tuning/CarrierSearch.h"
#include "common/tuning/DvbMode.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodStatus.h"
#include "receiver/Measurement.h"
#include "receiver/SettingsPresets.h"
#include "receiver/TfrmMain.h"
#include "receiver/Tuning.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

namespace vt = vortle::tuning;

namespace {
QFrame* subPanel(QWidget* parent, const char* name, QGridLayout*& grid) {
    grid = new QGridLayout;
    grid->setContentsMargins(3, 2, 3, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    QFrame* f = makePanel(parent, name, grid);
    if (parent && parent->layout()) parent->layout()->addWidget(f);
    return f;
}

}  // namespace

ExpertFecPanel::ExpertFecPanel(TfrmMain& frm, QWidget* panel) : frm_(frm) {
    QGridLayout* g = nullptr;
    FecGroupsPanel = subPanel(frm.tuning().AllFECPanel, "FecGroupsPanel", g);
    auto box = [&](const char* name, const char* caption, int row, int col) {
        controls::TzcCheckBox* c = makeCheck(nullptr, name, caption);
        c->setChecked(true);
        c->setEnabled(false);
        g->addWidget(c, row, col);
        return c;
    };
    chkLongFrame = box("chkLongFrame", "Long", 0, 0);
    chkShortFrame = box("chkShortFrame", "Short", 0, 1);
    chkPilotON = box("chkPilotON", "Pilot ON", 1, 0);
    chkPilotOff = box("chkPilotOff", "Pilot Off", 1, 1);

    FecValuesPanel = subPanel(panel, "FecValuesPanel", g);
    PRVITtxt = makeLabel(nullptr, "PRVITtxt");
    NbSetFECtxt = makeLabel(nullptr, "NbSetFECtxt", "0");
    g->addWidget(new QLabel(QStringLiteral("PRVIT")), 0, 0);
    g->addWidget(PRVITtxt, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Set FEC")), 0, 2);
    g->addWidget(NbSetFECtxt, 0, 3);

    using controls::TzcCheckBox;
    QObject::connect(chkLongFrame, &TzcCheckBox::OnClick, [this] { chkLongFrameClick(); });
    QObject::connect(chkShortFrame, &TzcCheckBox::OnClick, [this] { chkShortFrameClick(); });
    QObject::connect(chkPilotON, &TzcCheckBox::OnClick, [this] { chkPilotONClick(); });
    QObject::connect(chkPilotOff, &TzcCheckBox::OnClick, [this] { chkPilotOffClick(); });
    Tuning& t = frm.tuning();
    QObject::connect(t.ModulationBoxes[0], &TzcCheckBox::OnClick, [this] { chkQPSKClick(); });
    QObject::connect(t.ModulationBoxes[1], &TzcCheckBox::OnClick, [this] { chk8PSKClick(); });
    QObject::connect(t.ModulationBoxes[2], &TzcCheckBox::OnClick, [this] { chk16APSKClick(); });
    QObject::connect(t.ModulationBoxes[3], &TzcCheckBox::OnClick, [this] { chk32APSKClick(); });
    for (TzcCheckBox* c : t.CodeRateBoxes)
        QObject::connect(c, &TzcCheckBox::OnClick, [this] { setSTV0903FECvalues(); });
}

ExpertFecPanel::Group ExpertFecPanel::modulationBoxes() const {
    const auto& m = frm_.tuning().ModulationBoxes;
    return {m[0], m[1], m[2], m[3]};
}
controls::TzcCheckBox* ExpertFecPanel::modulationBox(int i) const {
    return frm_.tuning().ModulationBoxes[static_cast<std::size_t>(i)];
}

bool ExpertFecPanel::demodShowsS2() const {
    const vortle::session::LockMonitor* lock = frm_.lockMonitor();
    return lock && lock->dvbs2Shown();
}
bool ExpertFecPanel::debugVisible() const { return frm_.debugPanelVisible(); }
void ExpertFecPanel::log(const std::string& line) { frm_.log(line); }

void ExpertFecPanel::groupClick(controls::TzcCheckBox* own, const Group& group) {
    if (!own->hasFocus()) return;  // set from code, not clicked
    for (controls::TzcCheckBox* c : group)
        if (c && c->Checked()) {
            setSTV0903FECvalues();
            return;
        }
    own->setChecked(true);  // runs this handler again, which applies the values
}

void ExpertFecPanel::setSTV0903FECvalues() {
    Tuning& t = frm_.tuning();
    rx::MeasurementCore& m = frm_.core().measurement();
    ReceiverState& st = frm_.state();
    ++applications_;
    if (t.AlgoDeRecherche->ItemIndex() != vt::AlgoColdStart)
        t.AlgoDeRecherche->setItemIndex(vt::AlgoColdStart);  // its handler changes the algorithm
    else
        t.ChangeAlgoRecherche();
    if (debugVisible()) {
        log(std::string(44, ':'));
        log("setSTV0903FECvalues a \xC3\xA9t\xC3\xA9 appel\xC3\xA9");
        log("Set registres des fec DVBS=PRVIT puis DVBS2=activate_modcod ");
        NbSetFECtxt->setText(QString::number(applications_));
    }
    const bool manual = t.SelectModRg->ItemIndex() == 1;
    const int k = t.FecSQPSKrg->ItemIndex();
    std::uint8_t mask = 0x3F;
    if (manual && k >= 1 && k <= 6) {
        m.ShowCnMustBe(true);
        const auto rate = vt::DvbsCodeRateText(k);
        m.ShowCodeRate(std::string(*rate));
        std::string cn = frm_.settings().Setting(*vt::DvbsCnSettingKey(k));
        if (cn.size() < 2 || cn.compare(cn.size() - 2, 2, "dB") != 0) cn += "dB";
        m.ShowCnNeeded(cn);
        if (const auto value = vt::CnNeededFromText(cn)) {
            st.CnNeeded = *value;
            m.ShowCnNeededVisible(true);
        } else {
            log("error CNneeded");
        }
        mask = static_cast<std::uint8_t>(1u << (k - 1));
    } else {
        m.ShowCnNeededVisible(false);
    }
    ReceiverHardware* hw = frm_.hardware();
    if (!hw || !hw::SetViterbiPunctures(hw->demod, static_cast<std::uint8_t>(mask + 0x40), st.PathOffset)) return;
    if (t.DVBmodeRg->ItemIndex() == vt::DvbModeS2 || demodShowsS2())
        m.SetLDPCmode();
    else if (manual)
        m.Activate_modcod_Single();
    else
        m.Activate_modcod_Full();
    t.mskFrequencyChange();
    if (debugVisible()) {
        log("FIN de setSTV0903FECvalues");
        log(std::string(44, ':'));
    }
}

void ExpertFecPanel::getSTV0903FECvalues() {
    Tuning& t = frm_.tuning();
    ReceiverHardware* hw = frm_.hardware();
    if (!hw || t.SelectModRg->ItemIndex() == 1) return;
    const std::uint16_t path = frm_.state().PathOffset;
    std::uint8_t prvit = 0;
    if (!hw::GetViterbiPunctures(hw->demod, prvit, path)) return;
    char line[80];
    if (debugVisible()) {
        log(std::string(57, '.'));
        log("lecture du registre PRVIT fait par GetSTV0903 fec values");
        std::snprintf(line, sizeof line, "$%.2X", static_cast<unsigned>(prvit & 0x3F));
        PRVITtxt->setText(QString::fromLatin1(line));
    }
    if (!demodShowsS2() && t.DVBmodeRg->ItemIndex() != vt::DvbModeS2) return;
    std::array<std::uint8_t, 16> list{};
    if (!hw::GetModcodList(hw->demod, list, path)) {
        log("problem reading fec DVBS2");
        return;
    }
    if (!debugVisible()) return;
    log(std::string(67, '-'));
    log("        Lecture des ModCod fait par GetSTV0903 fec values ");
    for (const vt::ModcodReadbackLabel& l : vt::kModcodReadbackLabels) {
        std::snprintf(line, sizeof line, "$%.2X", static_cast<unsigned>(list[static_cast<std::size_t>(l.index)]));
        log(std::string(l.text) + line);
    }
}

}  // namespace receiver
