// The tester window's GPIO handlers: LNB supplies, stream LEDs and 22 kHz tone of the NIM bus,
// and the eight auxiliary lines of the external bus.
#include <QCheckBox>

#include <cstdio>

#include "controls/RadioGroup.h"
#include "hwaccess/regmaps/Registers.h"
#include "tools/tester/TForm1.h"

namespace tester {

namespace {

// Width, in characters, of the separating rows these handlers write to the log.
constexpr int kSeparator = 47;

// Writes the bits from position from down to position to, highest first, each followed by a space.
// Example: v = 0xA5 over bits 7 to 0 gives "1 0 1 0 0 1 0 1 ".
std::string bitsText(std::uint8_t v, int from, int to) {
    std::string s;
    for (int b = from; b >= to; --b) {
        s += ((v >> b) & 1) ? '1' : '0';
        s += ' ';
    }
    return s;
}

}  // namespace

void TForm1::setVoltageLNB_2Click() {
    runTest([this] {
        std::uint8_t value = 0;
        // Choices 0, 1 and 2 map to 0x00, 0x10 and 0x90; any other choice writes nothing.
        // ReadLNBstateBtnClick decodes the same bits back: 0x10 clear reads as 0 V, and 0x10 with
        // 0x80 reads as 18 V.
        switch (lnbAChoice_) {
        case 0:
            Log("We set LNB A voltage to 0v");
            value = 0x00;
            break;
        case 1:
            Log("We set LNB A voltage to 13v");
            value = 0x10;
            break;
        case 2:
            Log("We set LNB A voltage to 18v");
            value = 0x90;
            break;
        default:
            return;
        }
        hw_->SetLNBA(value);
        ReadLNBstateBtnClick();
    });
}

void TForm1::setVoltageLNB_1Click() {
    runTest([this] {
        // The value is kept in lnbBState_. Choice 1 gives 0x20, which reads back as 13 V because
        // bit 0x10 is clear; choice 2 gives 0x30, which reads back as 18 V.
        switch (lnbBChoice_) {
        case 0:
            Log("We set LNB B voltage to 0v");
            lnbBState_ = 0x00;
            break;
        case 1:
            Log("We set LNB B voltage to 13v");
            lnbBState_ = 0x20;
            break;
        case 2:
            Log("We set LNB B voltage set 18v");
            lnbBState_ = 0x30;
            break;
        default:
            return;
        }
        hw_->SetLNBVoltage1(lnbBState_);
        ReadLNBstateBtnClick();
    });
}

void TForm1::ReadLNBstateBtnClick() {
    runTest([this] {
        Log("LNB voltage state:");
        std::uint8_t high = 0;
        // A failed read skips that supply's lines without logging an error.
        if (hw_->ReadGPIOHigh(high)) {
            if (!(high & 0x10)) Log("LNB A voltage is set to 0v");
            else Log(high & 0x80 ? "LNB A voltage is set to 18v" : "LNB A voltage is set to 13v");
        }
        std::uint8_t low = 0;
        if (hw_->ReadMasterGPIOLow(low)) {
            if (!(low & 0x20)) Log("LNB B voltage is set to 0v");
            else Log(low & 0x10 ? "LNB B voltage is set to 18v" : "LNB B voltage is set to 13v");
        }
        Read_Master_LowIO_BtnClick();
        LogRow('-', kSeparator);
    });
}

void TForm1::Read_Master_LowIO_BtnClick() {
    runTest([this] {
        std::uint8_t v = 0;
        // A failed read decides nothing: a missing reply must not turn a Pro into a Pro2.
        if (!hw_->ReadMasterGPIOLow(v)) return;
        const bool wasPro = flags_.Pro;
        // ApplyLowIO updates flags_ and model_ from the low lines. wasPro is taken before the call
        // and picks the message: a box flagged Pro is reported as a Pro2, and any other box as an
        // S.
        if (ApplyLowIO(flags_, v, model_)) {
            Log(wasPro ? "MiniVortlex Pro2 detected" : "MiniVortlex-S detected");
            onWindow([this, m = model_] { HardwareType->setItemIndex(m); });
        }
        // Bits 7 and 6 are decoded only when the S, Pro2 or V2Plus flag is set.
        if (flags_.S || flags_.Pro2 || flags_.V2Plus) {
            Log("voltage detection:");
            Log(v & 0x80 ? "LNB A detected at 13v or 18v" : "LNB A detected at 0v");
            Log(v & 0x40 ? "LNB B detected at 13v or 18v" : "LNB B detected at 0v");
        }
    });
}

void TForm1::ReadTSledStateBtnClick() {
    runTest([this] {
        Log("TS led detection:");
        std::uint8_t high = 0;
        if (hw_->ReadGPIOHigh(high)) {
            // A set bit means the LED is off: 0x20 is TS1 and 0x40 is TS2.
            Log(high & 0x20 ? "TS1 led is OFF" : "TS1 led is ON");
            Log(high & 0x40 ? "TS2 led is OFF" : "TS2 led is ON");
        }
        LogRow('-', kSeparator);
    });
}

void TForm1::SetLedTS1TS2() {
    runTest([this] {
        const bool ts1 = ledTs1Choice_;
        const bool ts2 = ledTs2Choice_;
        // Both checkbox states are written in one call, and a failure logs a single line for both.
        if (hw_->SetTSLeds(ts1, ts2)) {
            Log(ts1 ? "Led TS1 is ON" : "Led TS1 is OFF");
            Log(ts2 ? "Led TS2 is ON" : "Led TS2 is OFF");
        } else {
            Log("cannot light Led TS1 or TS2");
        }
        LogRow('-', kSeparator);
    });
}

void TForm1::Switch22kHzOnOffClickP2() {
    runTest([this] {
        // The address found by the NIM test is set first, since every register write below goes
        // through hw_->demod.
        hw_->demod.DemodAddress = demodAddress_;
        const bool on = toneAChoice_ == 1;
        std::uint16_t control = 0;
        const hw::NimProfile& nim = hw::ProfileOf(nimState_);
        // Dual-path profiles use the P2 register pair, and an STV0903 profile uses the single set.
        // The control register gets 0 for on and 2 for off.
        if (nim.dualPath) {
            if (!hw_->demod.WriteSTVRegister(hw::reg::P2_DISTXF22, 0xC0)) return;
            control = hw::reg::P2_DISTXCFG;
        } else if (nim.demodChip == hw::DemodChip::STV0903) {
            // The tone divider follows the NIM's crystal (16 MHz or 27 MHz).
            if (!hw_->demod.WriteSTVRegister(hw::reg::F22TX, nim.crystalHz == 16000000 ? 0x71 : 0xC0)) return;
            control = hw::reg::DISTXCTL;
        } else {
            // No tone divider is known for this NIM: nothing is written.
            return;
        }
        Log(on ? "22kHz is ON for LNB A" : "22kHz is OFF for LNB A");
        hw_->demod.WriteSTVRegister(control, on ? 0 : 2);
    });
}

void TForm1::Switch22kHzOnOffClickP1() {
    runTest([this] {
        // Only dual-path NIMs take this second tone; other NIMs return before the demodulator is
        // touched.
        if (!hw::ProfileOf(nimState_).dualPath) return;
        hw_->demod.DemodAddress = demodAddress_;
        if (!hw_->demod.WriteSTVRegister(hw::reg::DISTXF22, 0xC0)) return;
        const bool on = toneBChoice_ == 1;
        Log(on ? "22kHz is ON for LNB B" : "22kHz is OFF for LNB B");
        hw_->demod.WriteSTVRegister(hw::reg::DISTXCFG, on ? 0 : 2);
    });
}

void TForm1::setAC_external() {
    runTest([this] {
        // The outputs are read back at once, so the log shows the resulting high lines.
        hw_->SetAuxOutputs(auxLedChoice_);
        Read_Aux_HighIO_BtnClick();
    });
}

void TForm1::Read_Aux_HighIO_BtnClick() {
    runTest([this] {
        std::uint8_t v = 0;
        if (!hw_->ReadAuxGPIOHigh(v)) {
            Log("error reading GPIO_Aux High ");
            return;
        }
        std::string bits = bitsText(v, 7, 0);
        // Drops the trailing space that bitsText leaves after the last bit.
        bits.pop_back();
        Log("GPIO_Aux High value:" + bits);
    });
}

void TForm1::GetAD_external() {
    runTest([this] {
        std::uint8_t v = 0;
        if (!hw_->ReadAuxGPIOLow(v)) {
            Log("error dreading GPIO_Aux low ");
            return;
        }
        // Only bits 7 to 4 are shown, and their trailing space is kept.
        Log("GPIO_Aux low value:" + bitsText(v, 7, 4));
    });
}

}  // namespace tester
