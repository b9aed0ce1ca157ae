#include "scanner/ScannerStartup.h"

#include <cstdio>

#include "common/box/ChannelSelection.h"
#include "common/box/NimBringUp.h"
#include "hwaccess/regmaps/DefaultRegisterSequences.h"
#include "hwaccess/regmaps/Registers.h"

namespace scanner {

using vortle::box::BoxModelFlags;
using vortle::box::ChannelSelection;
using vortle::box::Repeat;

namespace {
bool dualPath(hw::NimType t) {
    return t == hw::NimType::STV0910At0xD2 || t == hw::NimType::STV0910WithAmplifier || t == hw::NimType::STV0910At0xD6;
}
}  // namespace

BoxModelFlags ScannerStartup::readBoxModel() {
    vortle::box::BoxModelInput in;
    in.FirstDescription = st_.FirstDescription;
    in.UserAreaSize = hw_.ft.GetFTUserAreaSize() == platform::FT_OK ? hw_.ft.userAreaCount() : 0;
    st_.UserAreaSize = in.UserAreaSize;
    std::uint8_t high = 0xFF;
    hw_.i2c.ReadGPIOHigh(high);
    in.GpioHigh = high;
    in.ReadGpioLow = [this] {
        std::uint8_t low = 0xFF;
        hw_.i2c.ReadGPIOLow(low);
        return low;
    };
    st_.BoxModel = DecideScannerBoxModel(in, log_);
    return st_.BoxModel;
}

StartupOutcome ScannerStartup::Run() {
    StartupOutcome out;
    auto fatal = [&](const std::string& m) {
        out.kind = StartupOutcome::Kind::Fatal;
        out.Message = m;
        return out;
    };
    ChannelSelection channels(hw_, st_, log_);

    // 1. FTDI library: a warning, the start-up goes on.
    log(Repeat('x', 18));
    if (!channels.CheckLibrary()) messages_.show("Driver FTDI or DLL not found", platform::MessageKind::Warning);

    // 2-5. Channels A and B, the driver check.
    log(Repeat('x', 36));
    log("        USB channels detection  ");
    log(Repeat('-', 35));
    switch (channels.ListDevices()) {
    case ChannelSelection::Listing::NoDevice:
        log("No USB device");
        return fatal("No USB device");
    case ChannelSelection::Listing::NoChannelA:
        return fatal("Device already used, No Handle for the device, we quit");
    case ChannelSelection::Listing::Ok:
        break;
    }

    // 6-7. The two-phase I2C bus.
    log(Repeat('x', 31));
    log("     I2C initialisation      ");
    log(Repeat('-', 30));
    if (!channels.InitI2C()) return fatal("I2C controler INIT FAILED");
    channels.CheckMpsseQueue();
    log(Repeat('*', 36));

    // 8. Box model.
    const BoxModelFlags flags = readBoxModel();
    log(Repeat('x', 36));

    // 9. Demodulator and the names of the box.
    st_.NimState = hw::NimType::None;
    vortle::box::NimBringUp nim(hw_.demod, hw_.tuners, st_, log_);
    if (!nim.DetectDemodulateur()) return fatal("NIM not detected, we quit");
    out.Naming = NameTheBox(st_.NimState, flags);
    if (out.Naming.SetV1) st_.BoxModel.V1 = true;
    if (!out.Naming.MemoLine.empty()) log(out.Naming.MemoLine);
    if (out.Naming.HardwareIncompatible) {
        out.kind = StartupOutcome::Kind::Incompatible;
        out.Message = "Hardware incompatible, we quit";
        return out;
    }

    // 10-11. The hardware gate.
    if (hw_.ft.GetFTUserAreaSize() == platform::FT_OK) st_.UserAreaSize = hw_.ft.userAreaCount();
    if (!BoardAccepted(st_.BoxModel, st_.UserAreaSize))
        return fatal(GateMessage(out.Naming.BoxName.value_or("")));

    // 12. The loading notice.
    out.Notice = "\n\r" + out.Naming.Notice + "\n" + "\r";

    // 13-15. Both paths, the tuners and the amplifiers.
    InitDemodP1P2(out);
    log("xxxxxxxxxxxxxxxxxxxxx");
    nim.detectsynthetiseur();
    if (st_.NimState == hw::NimType::STV0910At0xD2) {
        nim.InitTunerChips();
        nim.detectLNA();
        if (st_.NimState == hw::NimType::STV0910At0xD2) out.Naming.NimName = "Serit FTS-4335";
        if (st_.NimState == hw::NimType::STV0910WithAmplifier) {
            out.Naming.NimName = "Serit FTS-4334L";
            static const std::uint8_t start[4] = {0x20, 0x0F, 0x50, 0x20};
            for (std::uint8_t a : {hw::kLNAAddress1, hw::kLNAAddress2})
                if (!hw_.tuners.InitLNA(a, start)) log("error writing STVVGLNA");
        }
    } else if (st_.NimState == hw::NimType::STV0910At0xD6) {
        nim.InitTunerChips();
    }

    // 18.
    out.kind = st_.NimState == hw::NimType::None ? StartupOutcome::Kind::NoBox : StartupOutcome::Kind::Ready;
    if (out.kind == StartupOutcome::Kind::NoBox) out.Message = "no MiniVortlex detected!";
    return out;
}

void ScannerStartup::InitDemodP1P2(StartupOutcome& out) {
    log("initializing STV0910");
    if (!dualPath(st_.NimState)) return;
    hw::StvDemod& d = hw_.demod;
    if (hw::InitSTV0910Registers(d.bus(), d.DemodAddress)) log("STV0910 init OK");
    if (!d.WriteSTVRegister(hw::reg::GENCFG, kGencfgDualPath)) return;
    out.GencfgRead = d.ReadSTVRegister(hw::reg::GENCFG, out.Gencfg);
}

void ScannerStartup::Shutdown() {
    if (hw_.i2c.channelOpen(hw::Channel::A)) {
        hw_.i2c.SetGPIOHighBits(1, false, true);
        if (st_.BoxModel.Pro2 || st_.BoxModel.S) hw_.i2c.SetGPIOLowNibble(0);
    }
    hw_.i2c.CloseChannelAIfOpen();
    hw_.i2c.CloseChannelBIfOpen();
    st_.ChannelsReleased = true;
}

}  // namespace scanner
