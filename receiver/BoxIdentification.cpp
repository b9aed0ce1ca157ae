#include "receiver/BoxIdentification.h"

#include <cstdio>

#include "receiver/WidgetFactory.h"

namespace receiver {

BoxIdentification::BoxIdentification(BoxIdentificationContext context, QWidget* panel, QWidget* debugPanel)
    : ctx_(std::move(context)) {
    NimNameTxt = makeLabel(panel, "NimNameTxt");
    MiniVortlexNameTxt = makeLabel(panel, "MiniVortlexNameTxt");
    MasterAC_GPIOtxt = makeLabel(debugPanel, "MasterAC_GPIOtxt");
}

std::optional<ChannelSelection> BoxIdentification::selection() {
    if (!ctx_.hardware) return std::nullopt;
    return ChannelSelection(*ctx_.hardware, ctx_.state, [this](const std::string& s) { ctx_.log(s); });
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
        if (!ctx_.debugShown || !ctx_.debugShown()) return;
        char buf[8];
        std::snprintf(buf, sizeof buf, "$%.2X", high);
        MasterAC_GPIOtxt->setText(buf);
    });
}

int BoxIdentification::CountInstances() {
    const platform::ProcessList* list = ctx_.processes;
    const int n = list ? CountRunningInstances(list->processNames(), kReceiverExecutableName) : 1;
    ctx_.state.InstanceCount = n;
    return n;
}

NimReport BoxIdentification::ReportNim() {
    ReceiverState& st = ctx_.state;
    NimReport r = MakeNimReport(st.NimState, st.BoxModel);
    if (r.LogLine) ctx_.log(*r.LogLine);
    if (r.NimName) {
        st.NimName = *r.NimName;
        NimNameTxt->setText(QString::fromStdString(*r.NimName));
    }
    if (r.HardwareIncompatible) return r;
    if (r.BoxName) MiniVortlexNameTxt->setText(QString::fromStdString(*r.BoxName));
    if (r.SetV1) st.BoxModel.V1 = true;
    if (r.RgLNBEnabled) ctx_.tuning->setLnbEnabled(*r.RgLNBEnabled);
    if (r.Rg22kHzEnabled) ctx_.tuning->setToneEnabled(*r.Rg22kHzEnabled);
    return r;
}

}  // namespace receiver
