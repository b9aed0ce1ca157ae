#include "receiver/BoxIdentification.h"

#include <cstdio>

#include "receiver/Tuning.h"
#include "receiver/TfrmMain.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

BoxIdentification::BoxIdentification(TfrmMain& frm, QWidget* panel, QWidget* debugPanel) : frm_(frm) {
    NimNameTxt = makeLabel(panel, "NimNameTxt");
    MiniVortlexNameTxt = makeLabel(panel, "MiniVortlexNameTxt");
    MasterAC_GPIOtxt = makeLabel(debugPanel, "MasterAC_GPIOtxt");
}

std::optional<ChannelSelection> BoxIdentification::selection() {
    if (!frm_.hardware()) return std::nullopt;
    return ChannelSelection(*frm_.hardware(), frm_.state(), [this](const std::string& s) { frm_.log(s); });
}

bool BoxIdentification::CheckLibrary() {
    auto sel = selection();
    return sel && sel->CheckLibrary();
}

ChannelSelection::Listing BoxIdentification::ListDevices() {
    auto sel = selection();
    return sel ? sel->ListDevices() : ChannelSelection::Listing::NoDevice;
}

bool BoxIdentification::OpenA() {
    auto sel = selection();
    return sel && sel->OpenA();
}

bool BoxIdentification::OpenB() {
    auto sel = selection();
    return sel && sel->OpenB();
}

bool BoxIdentification::InitI2C() {
    auto sel = selection();
    return sel && sel->InitI2C();
}

void BoxIdentification::CheckMpsseQueue() {
    if (auto sel = selection()) sel->CheckMpsseQueue();
}

BoxModelFlags BoxIdentification::ReadBoxModel() {
    auto sel = selection();
    if (!sel) return {};
    return sel->ReadBoxModel([this](std::uint8_t high) {
        if (!frm_.debugPanelVisible()) return;
        char buf[8];
        std::snprintf(buf, sizeof buf, "$%.2X", high);
        MasterAC_GPIOtxt->setText(buf);
    });
}

int BoxIdentification::CountInstances() {
    const platform::ProcessList* list = frm_.services().processes;
    const int n = list ? CountRunningInstances(list->processNames(), kReceiverExecutableName) : 1;
    frm_.state().InstanceCount = n;
    return n;
}

NimReport BoxIdentification::ReportNim() {
    ReceiverState& st = frm_.state();
    NimReport r = MakeNimReport(st.NimState, st.BoxModel);
    if (r.LogLine) frm_.log(*r.LogLine);
    if (r.NimName) NimNameTxt->setText(QString::fromStdString(*r.NimName));
    if (r.HardwareIncompatible) return r;
    if (r.BoxName) MiniVortlexNameTxt->setText(QString::fromStdString(*r.BoxName));
    if (r.SetV1) st.BoxModel.V1 = true;
    if (r.RgLNBEnabled) frm_.tuning().RgLNB->setEnabled(*r.RgLNBEnabled);
    if (r.Rg22kHzEnabled) frm_.tuning().Rg22kHz->setEnabled(*r.Rg22kHzEnabled);
    return r;
}

}  // namespace receiver
