/*
 * Brings the box up in a fixed order: FTDI library, USB channels, I2C bus, box model, NIM
 * detection and naming, hardware gate, demodulator init, then synthesiser, tuners and amplifiers.
 * stepPassed is called after each step. Run returns a StartupOutcome whose kind is Fatal,
 * Incompatible, NoBox or Ready, carrying the message, names, notice and read-backs gathered so
 * far. Shutdown lowers the GPIOs and closes both channels. ReceivePathDefaults runs the receive
 * path's long initialisation sequences. Its start is split in two: InitModeMinivortleP2Start hands
 * a callback to the scan path's low-rate switch, and InitModeMinivortleP2Rest takes the optional
 * flag of that callback's type.
 */
#include "scanner/ScannerStartup.h"

#include <cstdio>

#include "common/box/ChannelSelection.h"
#include "common/box/NimBringUp.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/regmaps/DefaultRegisterSequences.h"
#include "hwaccess/regmaps/Registers.h"
#include "scanner/ReceivePath.h"

namespace scanner {

using vortle::box::BoxModelFlags;
using vortle::box::ChannelSelection;
using vortle::box::Repeat;

bool ScannerStartup::acceptedBoard(hw::NimType nimState, const BoxModelFlags& flags, std::uint32_t userAreaSize) {
    // A board passes only when the naming does not flag it as incompatible and the user-area gate
    // accepts it.
    return !NameTheBox(nimState, flags).HardwareIncompatible && BoardAccepted(flags, userAreaSize);
}

void ScannerStartup::sayRefusalCause() {
    // The shared routine is given a predicate that retries the flags as if the board had
    // kNewerBoardUserArea bytes. An empty cause means nothing is said.
    const std::string cause =
        vortle::box::UserAreaRefusalCause(st_, vortle::box::BoxModelRule::Scanner, [this](const BoxModelFlags& f) {
            return acceptedBoard(st_.NimState, f, vortle::box::kNewerBoardUserArea);
        });
    if (cause.empty()) return;
    log(cause);
    messages_.show(cause, platform::MessageKind::Error);
}

StartupOutcome ScannerStartup::Run() {
    StartupOutcome out;
    // The lambda returns a copy of out, so fields already filled in, such as Naming or
    // EepromUserSize, travel with the fatal outcome.
    auto fatal = [&](const std::string& m) {
        out.kind = StartupOutcome::Kind::Fatal;
        out.Message = m;
        return out;
    };
    ChannelSelection channels(hw_, st_, log_, vortle::box::kScannerListing);

    // FTDI library: a warning, the start-up goes on.
    log(Repeat('x', 18));
    // A missing library only warns; the step still passes.
    if (!channels.CheckLibrary()) messages_.show("Driver FTDI or DLL not found", platform::MessageKind::Warning);
    stepPassed();

    // Channels A and B, the driver check.
    log(Repeat('x', 36));
    log("        USB channels detection  ");
    log(Repeat('-', 35));
    switch (channels.ListDevices()) {
    case ChannelSelection::Listing::NoDevice:
        log("No USB device");
        // Only the no-device case writes a log line before quitting. The NoChannelA case quits
        // with its message alone.
        return fatal("No USB device");
    case ChannelSelection::Listing::NoChannelA:
        return fatal("Device already used, No Handle for the device, we quit");
    case ChannelSelection::Listing::Ok:
        break;
    }
    stepPassed();

    // The two-phase I2C bus.
    log(Repeat('x', 31));
    log("     I2C initialisation      ");
    log(Repeat('-', 30));
    if (!channels.InitI2C()) return fatal("I2C controler INIT FAILED");
    channels.CheckMpsseQueue();
    log(Repeat('*', 36));
    stepPassed();

    // Box model.
    const BoxModelFlags flags = channels.ReadBoxModel({}, vortle::box::BoxModelRule::Scanner);
    log(Repeat('x', 36));
    stepPassed();

    // Demodulator and the names of the box.
    st_.NimState = hw::NimType::None;
    vortle::box::NimBringUp nim(hw_.demod, hw_.tuners, st_, log_, vortle::box::kScannerDetection);
    if (!nim.DetectDemodulateur()) return fatal("NIM not detected, we quit");
    out.Naming = NameTheBox(st_.NimState, flags);
    // SetV1 marks the state's box model as V1 so that later steps see it.
    if (out.Naming.SetV1) st_.BoxModel.V1 = true;
    if (!out.Naming.MemoLine.empty()) log(out.Naming.MemoLine);
    // A refusal says its cause beside the message when it is the EEPROM's user area.
    if (out.Naming.HardwareIncompatible) {
        sayRefusalCause();
        out.kind = StartupOutcome::Kind::Incompatible;
        out.Message = "Hardware incompatible, we quit";
        return out;
    }
    stepPassed();

    // The hardware gate.
    if (hw_.ft.GetFTUserAreaSize() == platform::FT_OK) {
        st_.UserAreaSize = hw_.ft.userAreaCount();
        out.EepromUserSize = st_.UserAreaSize;
    }
    if (!BoardAccepted(st_.BoxModel, st_.UserAreaSize)) {
        sayRefusalCause();
        return fatal(GateMessage(out.Naming.BoxName.value_or("")));
    }
    stepPassed();

    // The loading notice.
    out.Notice = "\n\r" + out.Naming.Notice + "\n" + "\r";

    // Both paths, the tuners and the amplifiers.
    InitDemodP1P2(out);
    stepPassed();
    log("xxxxxxxxxxxxxxxxxxxxx");
    nim.detectsynthetiseur();
    stepPassed();
    // Tuner chips, amplifiers and the synthesiser name apply to dual-path NIMs only.
    if (hw::ProfileOf(st_.NimState).dualPath) {
        nim.InitTunerChips();
        if (hw::ProfileOf(st_.NimState).probesAmplifier) {
            nim.detectLNA();
            // The amplifier detection may have changed the type.
            const hw::NimProfile& now = hw::ProfileOf(st_.NimState);
            // The NIM name is replaced only when the possibly changed profile words a name for
            // after the tuners.
            if (const auto name = now.Wording(hw::Program::Scanner).nameAfterTuners) out.Naming.NimName = *name;
            static const std::uint8_t start[4] = {0x20, 0x0F, 0x50, 0x20};
            // Every amplifier the profile lists gets the same four start bytes. A failed write is
            // logged and start-up goes on.
            for (int i = 0; i < now.amplifierCount; ++i)
                if (!hw_.tuners.InitLNA(now.amplifiers[static_cast<std::size_t>(i)], start))
                    log("error writing STVVGLNA");
            // ReadLNAregisters: the debug view is not shown yet; the scan path's input is A.
            if (now.amplifierCount > 0) out.Amplifiers = vortle::rx::ReadLna(hw_.tuners, {false, 0});
        }
        const hw::NimProfile& nimFound = hw::ProfileOf(st_.NimState);
        // A name is set only when the tuner chip is known and the profile counts more than one
        // tuner. With tunerCount 2 it reads "2x " followed by chip->Name().
        if (const hw::TunerChip* chip = hw_.tuners.TunerOf(st_.NimState); chip && nimFound.tunerCount > 1)
            out.SynthesiserName = std::to_string(nimFound.tunerCount) + "x " + std::string(chip->Name());
    }
    stepPassed();

    // Ready, or no box found.
    out.kind = st_.NimState == hw::NimType::None ? StartupOutcome::Kind::NoBox : StartupOutcome::Kind::Ready;
    if (out.kind == StartupOutcome::Kind::NoBox) out.Message = "no MiniVortlex detected!";
    return out;
}

void ScannerStartup::InitDemodP1P2(StartupOutcome& out) {
    log("initializing STV0910");
    hw::StvDemod& d = hw_.demod;
    // A single-path chip only has its master clock read; it gets no register init and no GENCFG
    // write.
    if (!hw::ProfileOf(st_.NimState).dualPath) {
        hw::ReadMasterClock(d, st_.NimState);
        return;
    }
    // Only success is logged; a failed init does not stop the sequence.
    if (hw::InitSTV0910Registers(d.bus(), d.DemodAddress)) log("STV0910 init OK");
    // GENCFG is read back only after the write succeeds. GencfgRead records whether that read
    // worked.
    if (!d.WriteSTVRegister(hw::reg::GENCFG, kGencfgDualPath)) return;
    out.GencfgRead = d.ReadSTVRegister(hw::reg::GENCFG, out.Gencfg);
}

void ScannerStartup::Shutdown() {
    // GPIOs are touched only while channel A is open. The low nibble is cleared only on Pro2 and S
    // boards.
    if (hw_.i2c.channelOpen(hw::Channel::A)) {
        hw_.i2c.SetGPIOHighBits(1, false, true);
        if (st_.BoxModel.Pro2 || st_.BoxModel.S) hw_.i2c.SetGPIOLowNibble(0);
    }
    hw_.i2c.CloseChannelAIfOpen();
    hw_.i2c.CloseChannelBIfOpen();
    // The flag is set even when neither channel was open.
    st_.ChannelsReleased = true;
}

namespace {
// One of the two test frequencies of the STV6120's first synthesiser, with its own lines; only
// where the NIM's tuner is that chip.
bool WriteTestFrequency(vortle::box::BoxHardware& hw, std::uint32_t kHz, const std::string& ok,
                        const std::string& failed, const vortle::box::LogFunction& log) {
    std::uint32_t programmed = 0;
    const bool written = hw.tuners.WriteSTV6120Frequency(0xC0, kHz, programmed);
    // A null log function skips the line, but the write still happens.
    if (log) log(written ? ok : failed);
    return written;
}
}  // namespace

// True only when the NIM's tuner is the very object returned by stv6120().
bool ScannerStartup::HasTestSynthesiser() const { return hw_.tuners.TunerOf(st_.NimState) == &hw_.tuners.stv6120(); }

bool ScannerStartup::EcritSyntheFreq1255Mhz() {
    // Short-circuits: without that tuner nothing is written and the result is false.
    return HasTestSynthesiser() && WriteTestFrequency(hw_, 1255000, "  writing freq 1255000 in STV6120 P1 OK",
                              " PROBLEM writing freq STV6120 in P1", log_);
}

bool ScannerStartup::EcritSyntheFreq1337Mhz() {
    return HasTestSynthesiser() && WriteTestFrequency(hw_, 1337000, "  Ecriture freq 1337000 dans STV6120 P1 OK",
                              " PROBLEME Ecriture freq STV6120 dans P1", log_);
}

// ---------------- the receive path's defaults ----------------

void ReceivePathDefaults::initStreamOutput() {
    ReceivePath p2(p_.chip, p_.state);
    // A non-zero tsErrorBitItem turns on the error-bit option of path 2's stream output.
    p2.InitSTV0903TSP2(p_.c.tsErrorBitItem != 0);
    if (!debug()) return;
    // Each register constant is reduced by the chip's PathOffset before it is handed to
    // ReadSTVRegister.
    const auto at = [&chip = p_.chip](std::uint16_t r) { return static_cast<std::uint16_t>(r - chip.PathOffset); };
    std::uint8_t v = 0;
    // Each value is shown only if its own read succeeds.
    if (p_.chip.ReadSTVRegister(at(hw::reg::TSCFGM), v)) showOwn(FirstShowLabel::TSCFGMtxt, Hex(v));
    if (p_.chip.ReadSTVRegister(at(hw::reg::TSCFGH), v)) showOwn(FirstShowLabel::TSCFGHtxt, Hex(v));
}

void ReceivePathDefaults::InitModeMinivortleP2Start(vortle::BusWorker* bus, std::function<void(std::optional<bool>)> after) {
    call(h_.InitLed);
    // When the LNB item was not 0, it is reset and the voltage click runs twice: once here and
    // once unconditionally below.
    if (p_.c.lnbItem != 0) {
        p_.c.lnbItem = 0;
        p_.lnb.setVoltageLNBClick(bus);
    }
    p_.lnb.setVoltageLNBClick(bus);
    // The caller's callback moves on to the scan path's low-rate switch; nothing follows it in
    // this method.
    p_.tuning.LowSRonoffScanPath(std::move(after));
}

bool ReceivePathDefaults::InitModeMinivortleP2Rest(std::optional<bool> lowSR) {
    const hw::NimType nim = p_.state.Box.NimState;
    ReceiveControls& c = p_.c;
    ReceiveDemod& d = p_.demod;
    TunerLnb& lnb = p_.lnb;
    // The receive path's low-rate switch runs only when a value is given.
    if (lowSR) p_.tuning.LowSRonoffReceivePath(*lowSR);
    d.SelectAlgoDeRecherche(2);
    d.ChangeAlgoRechercheP2();
    const hw::NimProfile& profile = hw::ProfileOf(nim);
    // Dual-path NIMs get the Fplug choice and gain and bandwidth. RF routing is added only when
    // the profile routes inputs.
    if (profile.dualPath) {
        call(h_.EnableFplugChoice);
        if (profile.routesInputs) {
            lnb.setSTV6120RFinputPath();
            lnb.setSTV6120LNAandBandPath();
        }
        lnb.setBaseBandGain();
        lnb.setBandWidth();
    }
    d.TrackBarCarFreqChangeP2();
    d.ChangeACLC_BCLCConfigP2();
    d.setAGC1REfP2();
    d.setAGC2RefP2();
    d.getAGC2CoefP2();
    d.getAGC1betaAndPWMP2();
    d.GetSFRInitP2();
    d.GetSFRUpP2();
    d.GetSFRLowP2();
    d.GetCFRIncP2();
    initStreamOutput();
    call(h_.SetErrorTypeControlP2);
    d.getIQCompensationStateP2();
    if (h_.ShowBufferSize) h_.ShowBufferSize(std::to_string(kStreamBufferBytes) + " bytes");
    // The default receive symbol rate is kept in two units: 2000000 S/s and 2000 kS/s.
    p_.st.ReceiveSymbolRateHz = 2000000;
    p_.st.ReceiveSymbolRate = 2000;
    if (debug()) {
        logDebug(std::string(70, 'x'));
        logDebug("lancement FULL INITIALISATION");
    }
    call(h_.ResetMeasurementState);
    call(h_.SetTScroise);
    // "complet", "solo fec", then "blind": the choice has no handler of its own.
    for (int item : {2, 1, 0}) c.selectModeItem = item;
    call(h_.GetTimingLockDetectLevelP2);
    p_.tuning.mskSymbolRateChangeP2();
    p_.dvbMode.DVBmodeRgClickP2();
    d.getViterbiConfigP2();
    d.getAGC1betaAndPWMP2();
    d.getAGC1RefP2();
    d.getAGC2CoefP2();
    d.getAGC1SpeedP2();
    d.getIQCompensationStateP2();
    d.GetSFRInitP2();
    d.GetSFRUpP2();
    d.GetSFRLowP2();
    d.GetCFRIncP2();
    show(ReceiveLabel::MasterClockTxt, std::to_string(d.Mclk()));
    const vortle::box::BoxModelFlags& board = p_.state.Box.BoxModel;
    // The Fplug click runs for Pro, Pro2 and S boards only.
    if (board.Pro || board.Pro2 || board.S) lnb.FplugChoiceRgClick();
    // Without the microsecond counter the set-up ends here, before the first preset is tuned.
    if (!p_.chip.WaitMicrosecondsSTV(20000)) return false;
    call(h_.btnConfigureFreq1Click);
    // Baseband gain and bandwidth are read back only where the scanner's wording for the NIM asks
    // for it.
    if (profile.Wording(hw::Program::Scanner).readsTunerBack) {
        lnb.getBaseBandGain();
        lnb.getBandWidth();
    }
    d.getDerotatorSetupP2();
    call(h_.SetErrorTypeControlP2);
    call(h_.AfficheDemodModeP2);
    call(h_.TabloBtnStationCreate);
    return true;
}

void ReceivePathDefaults::InitInterfaceP2() {
    // The loop switches' searches again are made in their place in this sequence.
    const ReceiveTuning::SearchesHere here(p_.tuning);
    ReceiveDemod& d = p_.demod;
    d.getAGC1RefP2();
    d.setAGC2RefP2();
    d.setAGC2CoefP2();
    d.getAGC1betaAndPWMP2();
    d.getIQCompensationStateP2();
    d.SelectAlgoDeRecherche(2);
    d.ChangeAlgoRechercheP2();
    call(h_.AfficheDemodModeP2);
    d.rgDerot1OnOFFClickP2();
    d.rgDerot2OnOFFClickP2();
    p_.tuning.mskSymbolRateChangeP2();
    d.GetSFRinfoP2();
    d.ChangeDerotatorConfigP2();
    const auto p2 = [&chip = p_.chip](std::uint16_t r) { return static_cast<std::uint16_t>(r - chip.PathOffset); };
    struct ReadBack {
        std::uint16_t address;
        bool own;
        ReceiveLabel label;
        FirstShowLabel ownLabel;
    };
    // Rows are read in this order. The two own-label rows use the kStopClk addresses as they
    // stand, without the path offset.
    const ReadBack readBacks[] = {
        {p2(hw::reg::DMDCFGMD), false, ReceiveLabel::DMDCFGMDtxt, {}},
        {p2(hw::reg::DMDCFG2), false, ReceiveLabel::DMDCFG2txt, {}},
        {p2(hw::reg::TMGCFG), false, ReceiveLabel::TMGCFGtxt, {}},
        {p2(hw::reg::CARCFG), false, ReceiveLabel::CARCFGtxt, {}},
        {p2(hw::reg::CARFREQ), false, ReceiveLabel::CARFREQtxt, {}},
        {kStopClk2, true, {}, FirstShowLabel::StopClk2txt},
        {kStopClk1, true, {}, FirstShowLabel::StopClk1txt},
        {hw::reg::SYNTCTRL, false, ReceiveLabel::SYNTCTRLtxt, {}},
    };
    for (const ReadBack& r : readBacks) {
        std::uint8_t v = 0;
        // The first failed read ends the loop, so later labels keep their old text.
        if (!p_.chip.ReadSTVRegister(r.address, v)) return;
        if (r.own) showOwn(r.ownLabel, Hex(v));
        else show(r.label, Hex(v));
    }
}

}  // namespace scanner
