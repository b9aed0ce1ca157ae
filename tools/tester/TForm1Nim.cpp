// The tester window's bus set-ups, box model and NIM test.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/Registers.h"
#include "controls/RadioGroup.h"
#include "tools/tester/TForm1.h"

namespace tester {

namespace {

// Formats lower-case hex without padding after a dollar sign: 0xD0 gives "$d0", and 0x05 gives
// "$5".
std::string hexByte(std::uint8_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "$%x", v);
    return buf;
}

// Every demodulator read and write test in this file uses this register.
constexpr std::uint16_t kTestRegister = hw::reg::VTH34;

// The test register as the lines name it: its address and its name.
std::string TestRegisterText() {
    std::string name;
    // The last entry with this address gives the name; with no entry, the text ends in "()".
    // snprintf cuts any text longer than 47 characters.
    for (const hw::reg::NamedRegister& r : hw::reg::kNamedRegisters)
        if (r.address == kTestRegister) name = std::string(r.name);
    char text[48];
    std::snprintf(text, sizeof text, "$%X (%s)", kTestRegister, name.c_str());
    return text;
}
// This tuner address is passed to every tuner read and write below, whichever demodulator carries
// the tuner.
constexpr std::uint8_t kTunerAddress = 0xC0;

// writeTuner writes each table from its first register upward. The count its Init method passes
// must equal the table length: 8, 11, 25 and 11.
const std::uint8_t kSTV6110Table[] = {0x5F, 0x18, 0xE7, 0x7F, 0x00, 0x01, 0x84, 0x1F};
const std::uint8_t kSTV6111Table[] = {0x08, 0x41, 0x8F, 0x82, 0x39, 0x01, 0x00, 0x43, 0x02, 0xBD, 0x11};
const std::uint8_t kSTV6120Table[] = {0x75, 0x50, 0xCE, 0x54, 0x55, 0x0D, 0x32, 0x44, 0x0E, 0xF4, 0x1A, 0x33, 0xCE,
                                      0x54, 0x55, 0x0D, 0x32, 0x44, 0x0E, 0x00, 0x00, 0x8C, 0x00, 0x00, 0x8C};
const std::uint8_t kSTB6100Table[] = {0xE1, 0x5E, 0x26, 0x38, 0x3E, 0xC0, 0xDC, 0x8F, 0x4D, 0xEB, 0xDE};

}  // namespace

// ---- Bus set-ups ----

void TForm1::InitNIM_I2CBtnClick() {
    runTest([this] {
        Log("****************** NIM I2C controler INIT  *******************");
        // The divisor is set before the controller is initialised, so the init runs with it.
        hw_->nim.setClockDivisor(kNimBusDivisor);
        if (!hw_->InitNIMI2CMaster()) {
            Log("NIM_I2C controler INIT NOT OK");
            return;
        }
        Log("NIM_I2C controler INIT OK");
        // The queue is checked after init. Anything still queued is only logged, and the set-up
        // continues.
        hw_->ft.GetFTQueueStatusA();
        Log(hw_->ft.queueCount(hw::Channel::A) > 0 ? "ERROR _ MPSSE should be empty" : "OK MPSSE is empty");
        hw_->clock().sleepMicros(30000);
        Log("Init MPSSE NIM I2C done!");
        LogRow('*', 62);

        std::uint8_t high = 0;
        hw_->ReadGPIOHigh(high);
        // flags_ is cleared before the decision so nothing from an earlier run survives.
        // DecideBoxModel then derives the flags from the last description, the high lines and the
        // user-area count.
        flags_ = BoxModelFlags{};
        hw_->ft.GetFTUserAreaSize();  // a failed call keeps the size known before
        const BoxModelDecision d = DecideBoxModel(lastDescription_, high, hw_->ft.userAreaCount());
        flags_ = d.flags;
        // A non-empty quit message ends the application before any control is enabled.
        if (!d.quitMessage.empty()) {
            Show(d.quitMessage);
            endApplication();
            return;
        }
        if (d.model >= 0) {
            model_ = d.model;
            onWindow([this, m = model_] { HardwareType->setItemIndex(m); });
        }
        // When readLowIO is set, Read_Master_LowIO_BtnClick passes the low lines to ApplyLowIO,
        // which may change flags_ and model_.
        if (d.readLowIO) Read_Master_LowIO_BtnClick();

        const std::vector<QWidget*> leds{CBoxLedTS1, CBoxLedTS2};
        bool rewrite = false;
        // The branches are tested in this order, so a box flagged Pro, Pro2 or V2Plus never
        // reaches the S or V2 branch. Only Pro2 gets the second LNB control, and the S gets no
        // displays and only the TS2 LED.
        if (flags_.Pro || flags_.Pro2 || flags_.V2Plus) {
            setEnabled(nimDisplayTests_, true);
            setEnabled(nimPictureButtons_, true);
            setEnabled({CBoxLedTS1, CBoxLedTS2, ReadLNBstateBtn, ReadTSledStateBtn, RgLNB_2}, true);
            setEnabled({RgLNB_1}, flags_.Pro2);
            rewrite = true;
        } else if (flags_.S) {
            setEnabled({CBoxLedTS2, ReadTSledStateBtn, ReadLNBstateBtn, RgLNB_2, RgLNB_1}, true);
            setEnabled(nimDisplayTests_, false);
            setEnabled(nimPictureButtons_, false);
            setEnabled({CBoxLedTS1}, false);
            rewrite = true;
        } else if (flags_.V2) {
            setEnabled(nimDisplayTests_, true);
            setEnabled(nimPictureButtons_, true);
            setEnabled({CBoxLedTS1, CBoxLedTS2, ReadTSledStateBtn}, true);
            setEnabled({ReadLNBstateBtn, RgLNB_2, RgLNB_1}, false);
        } else {
            setEnabled(nimDisplayTests_, false);
            setEnabled(nimPictureButtons_, false);
            setEnabled({CBoxLedTS1, CBoxLedTS2, ReadTSledStateBtn, ReadLNBstateBtn, RgLNB_2, RgLNB_1}, false);
        }
        setEnabled({TestNIMBtn, Read_Master_HighIO_Btn, Read_Master_LowIO_Btn}, true);
        onWindow([this] { LedNIM_I2C->setState(StatusLamp::State::Green); });
        nimReady_ = true;
        // For boxes with LNB control, the current LED and LNB choices are written again once the
        // bus is up.
        if (rewrite) {
            SetLedTS1TS2();
            setVoltageLNB_2Click();
            setVoltageLNB_1Click();
        }
        // The NIM type is reset here; TestNIMBtnClick detects it again.
        nimState_ = hw::NimType::None;
    });
}

void TForm1::InitExt_I2CBtnClick() {
    runTest([this] {
        Log("**************** External I2C controler INIT  ****************");
        hw_->ext.setClockDivisor(kExtBusDivisor);
        if (!hw_->InitExtI2CMaster()) {
            Log("Ext_I2C controler INIT NOT OK");
            return;
        }
        Log("Ext_I2C controler INIT OK");
        hw_->ft.GetFTQueueStatusC();
        Log(hw_->ft.queueCount(hw::Channel::C) > 0 ? "ERROR _ MPSSE should be empty" : "OK MPSSE is empty");
        hw_->clock().sleepMicros(30000);
        Log("Init MPSSE external I2C done!");
        LogRow('*', 62);
        setEnabled(extDisplayTests_, true);
        setEnabled({Read_Aux_HighIO_Btn, Read_Aux_LowIO_Btn}, true);
        setEnabled({CBoxLed.begin(), CBoxLed.end()}, true);
        onWindow([this] { LedExt_I2C->setState(StatusLamp::State::Green); });
        extReady_ = true;
        // The external high lines are set last, after the controls are enabled and extReady_ is
        // set.
        hw_->SetExtGPIOHigh();
    });
}

// ---- NIM test ----

bool TForm1::boardMatches(hw::BoardMatch board) const {
    const BoxModelFlags& f = flags_;
    switch (board) {
    case hw::BoardMatch::Any: return true;
    case hw::BoardMatch::NoKnownModel:
        // True only when none of the model flags is set.
        return !(f.v2Pin || f.classicName || f.Pro || f.Pro2 || f.expressName || f.V2 || f.V2Plus || f.S);
    case hw::BoardMatch::Pro: return f.Pro;
    case hw::BoardMatch::Pro2: return f.Pro2;
    // The Express is told by the last description read.
    case hw::BoardMatch::Express: return lastDescription_ == "MiniVortlex-Express A" || lastDescription_ == "MiniVortlex-Express B";
    case hw::BoardMatch::V2Plus: return f.V2Plus;
    case hw::BoardMatch::S: return f.S;
    case hw::BoardMatch::V2: return f.V2;
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}

void TForm1::TestNIMBtnClick() {
    runTest([this] {
        LogRow('$', 62);
        Log("                          NIM  Test                           ");
        LogRow('$', 62);
        // The type is cleared before probing. If no address answers with a known identity, the
        // profile of NimType::None drives the rest of the test.
        nimState_ = hw::NimType::None;
        onWindow([this] {
            for (QWidget* w : std::initializer_list<QWidget*>{I2CnoiseGauge, I2CnoiseTxt, perfectTxt, horribleTxt,
                                                               writeTimeTxt, ReadTimeTxt, LNAsuccessLED})
                w->hide();
            repaint();
        });

        if (FT2232H_ResetSTV0910()) Log(" Reset Demod");
        Log("Trying to get the Demodulator serial number");

        // Every address is read; an identity that is not exactly the chip's own is unknown, but its
        // address is taken all the same.
        for (const hw::DemodProbe& probe : hw::kDemodProbes) {
            const std::uint8_t a = probe.address;
            std::uint8_t id = 0;
            // An address that does not answer is skipped without a log line. With several
            // answering addresses, the last one sets demodAddress_ and the last known identity
            // sets nimState_, so the two can come from different probes.
            if (!hw_->nimBus.ReadDemodRegister(a, hw::reg::MID, id)) continue;
            demodAddress_ = a;
            Log("Demodulator Address = " + hexByte(a));
            Log("we get the value = " + std::to_string(id));
            const std::optional<hw::NimType> type = hw::NimTypeOfIdentity(a, id, hw::IdentityCheck::ChipIdentity);
            if (!type) {
                Log("ERROR : Unknown Demodulator");
                continue;
            }
            for (std::string_view line : hw::ProfileOf(*type).Wording(hw::Program::Tester).identityLines)
                Log(std::string(line));
            nimState_ = *type;
        }

        auto setNimName = [this](std::string_view n) {
            nimName_ = std::string(n);
            onWindow([this, name = nimName_] { NimNameTxt->setText(QString::fromStdString(name)); });
        };
        // The wording of the detected type gives the detected line, the NIM name and the board
        // notices; BoardFor picks a notice through boardMatches.
        const hw::NimWording& w = hw::ProfileOf(nimState_).Wording(hw::Program::Tester);
        if (!w.detectedLine.empty()) Log(std::string(w.detectedLine));
        if (w.nimName) setNimName(*w.nimName);
        const hw::BoardNotice* board = w.BoardFor([this](hw::BoardMatch m) { return boardMatches(m); });
        // An incompatible board ends the application before any module test runs.
        if (board && board->incompatible) {
            Show("Hardware incompatible , we quit!");
            endApplication();
            return;
        }
        std::string summary;
        if (board) {
            summary = std::string(board->notice);
            if (board->nimName) setNimName(*board->nimName);
            if (board->testerModel >= 0) {
                if (!board->testerCaption.empty()) {
                    // modelCaptions_ is changed here and a copy is handed to the window, so the
                    // combo box always receives the whole caption list.
                    modelCaptions_[board->testerModel] = QString::fromStdString(std::string(board->testerCaption));
                    onWindow([this, captions = modelCaptions_] { HardwareType->setItems(captions); });
                }
                model_ = board->testerModel;
                onWindow([this, m = model_] { HardwareType->setItemIndex(m); });
            }
        }
        LogRow(':', 62);
        Log(summary);
        LogRow(':', 62);

        // Each module test runs TestDemod first and then its tuner set-up. None means no identity
        // was recognised.
        switch (w.testerModule) {
        case hw::TesterModule::None: Log("ERROR: impossible to read a correct value from Demod chip"); break;
        case hw::TesterModule::Sharp: TestSharpBtnClick(); break;
        case hw::TesterModule::Serit: TestSeritBtnClick(); break;
        case hw::TesterModule::Eardatek: TestEardaBtnClick(); break;
        case hw::TesterModule::SeritPro: TestSeritProBtnClick(); break;
        case hw::TesterModule::Fts4339: TestFTS4339BtnClick(); break;
        }

        LogRow('$', 62);
        Log("                             END  Test NIM                    ");
        LogRow('$', 62);
        Log("");
        Log("........we reset TS leds and LNB values....................");
        // Boxes with LNB control have both supplies, both tones and the LEDs rewritten from the
        // current choices. Other boxes get only the first tone rewritten.
        if (flags_.Pro || flags_.Pro2 || flags_.S || flags_.V2Plus) {
            setVoltageLNB_2Click();
            setVoltageLNB_1Click();
            Switch22kHzOnOffClickP1();
            Switch22kHzOnOffClickP2();
            SetLedTS1TS2();
        } else {
            Switch22kHzOnOffClickP2();
        }
    });
}

int TForm1::demodReadTest(int& elapsedMs) {
    // Expects the register to hold 0x5A, which TestDemod writes just before. A failed read or any
    // other value counts as one error, so 1000 means no read matched.
    const std::int64_t start = hw_->clock().tickMs();
    int errors = 0;
    for (int i = 0; i < 1000; ++i) {
        std::uint8_t v = 0;
        if (!hw_->nimBus.ReadDemodRegister(demodAddress_, kTestRegister, v) || v != 0x5A) ++errors;
    }
    elapsedMs = static_cast<int>(hw_->clock().tickMs() - start);
    return errors;
}

void TForm1::demodWriteReadTest(int& w, int& r) {
    // Both counters are reset here, so the caller can pass the same variables again.
    w = r = 0;
    auto once = [&](std::uint8_t value) {
        if (!hw_->nimBus.WriteDemodRegister(demodAddress_, kTestRegister, value)) ++w;
        std::uint8_t back = 0;
        if (!hw_->nimBus.ReadDemodRegister(demodAddress_, kTestRegister, back) || back != value) ++r;
    };
    // 256 rounds of two write-read pairs make the 512 of the log, with rising and falling values
    // together. Round 0 writes 0 then 255, and round 255 writes 255 then 0, so the register is
    // left at 0. A failed write is still followed by its read.
    for (int i = 0; i <= 255; ++i) {
        once(static_cast<std::uint8_t>(i));
        once(static_cast<std::uint8_t>(255 - i));
    }
}

bool TForm1::TestDemod() {
    const std::string X = TestRegisterText();
    // i2cErrors_ adds up every failure of this test and is shown in the window at the end.
    i2cErrors_ = 0;
    LogRow('-', 62);
    bool result = false;
    // If this first write fails, the count is set to 9999999, no other test runs and the method
    // returns false. The count and the red lamp are still shown.
    if (!hw_->nimBus.WriteDemodRegister(demodAddress_, hw::I2cTransactions::kRepeaterRegister,
                                        hw::I2cTransactions::kRepeaterByte)) {
        Show("Probl\xC3\xA8me liaison 12C avec le d\xC3\xA9modulateur");
        i2cErrors_ = 9999999;
    } else {
        Log("Repeater mode  OFF");
        if (hw_->nimBus.WriteDemodRegister(demodAddress_, kTestRegister, 0x5A)) {
            Log("writing a value at address " + X + " seems OK");
        } else {
            Log("ERROR : writing a value at address " + X + "  failed");
            ++i2cErrors_;
        }
        Log("trying to read 1000 times register " + X);
        int ms = 0;
        int n = demodReadTest(ms);
        Log("time to do it : " + std::to_string(ms) + "msec");
        // A count of 1000 means no read matched, so it is reported as a failure of the write
        // before it.
        Log(n == 1000 ? "writing at register " + X + " failed"
                      : "we have : " + std::to_string(n) + " reading errors from 1000");
        i2cErrors_ += n;

        Log("test: 512 writing/reading the Demodulator");
        int w = 0, r = 0;
        demodWriteReadTest(w, r);
        Log("we have : " + std::to_string(w) + " writing errors and " + std::to_string(r) +
            " reading errors from 512");
        i2cErrors_ += w + r;

        const std::optional<hw::DemodChip> chip = hw::ProfileOf(nimState_).demodChip;
        // A profile without a demodulator chip skips the chip set-up. Only the STV0910 path runs
        // LNA detection, which can change nimState_ and the NIM name.
        if (chip) switch (*chip) {
        case hw::DemodChip::STV0903:
            InitSTV903BtnClick();
            Log("STV0903 Init OK");
            break;
        case hw::DemodChip::STV0913:
            InitSTV913BtnClick();
            Log("STV0913 Init OK");
            break;
        case hw::DemodChip::STV0910:
            InitSTV910BtnClick();
            Log("STV0910 Init done");
            detectLNA();
            break;
        }

        // The chip set-up rewrites the registers, and the write-read test left this register at 0.
        // So 0x5A is written again before the second read test compares against it.
        if (hw_->nimBus.WriteDemodRegister(demodAddress_, kTestRegister, 0x5A)) {
            Log("writing $5A at address " + X + " seems OK");
        } else {
            Log("ERROR : writing $5A at address " + X + "  failed");
            ++i2cErrors_;
        }
        Log("we try to do 1000 readings of register " + X + " after demodulator init");
        // The watch is paused only around the timed reads, then put back to the state pauseWatch
        // reported.
        const bool watching = pauseWatch();
        n = demodReadTest(ms);
        resumeWatch(watching);
        Log("time to do it : " + std::to_string(ms) + "msec");
        onWindow([this, ms] { ReadTimeTxt->setText(QString::number(ms)); });
        Log(n == 1000 ? "writing in register " + X + " failed"
                      : "we have : " + std::to_string(n) + " reading errors from 1000");
        i2cErrors_ += n;

        Log("test: 512 writing/reading the Demodulator after initialization");
        demodWriteReadTest(w, r);
        Log("we have : " + std::to_string(w) + " writing errors and " + std::to_string(r) +
            " reading errors from 512");
        i2cErrors_ += w + r;
        // result is true once the first write has succeeded, whatever the error counts are.
        result = true;
    }
    onWindow([this, n = i2cErrors_] { NbI2CerrorsTxt->setText(QString::number(n)); });
    LogRow('*', 62);
    Log(" ");
    // The lamp is green only when the count is zero.
    onWindow([this, bad = i2cErrors_ != 0] {
        I2CerrorsLed->setState(bad ? StatusLamp::State::Red : StatusLamp::State::Green);
    });

    // STV0913 NIMs get only the P1 tone control. Other NIMs get P2 unless the model is the
    // Express, and also P1 on Pro, Pro2 and S. This choice follows model_, not flags_.
    if (hw::ProfileOf(nimState_).demodChip == hw::DemodChip::STV0913) {
        setEnabled({Rg22kHzP1}, true);
    } else if (model_ != ModelExpress) {
        setEnabled({Rg22kHzP2}, true);
        if (model_ == ModelPro || model_ == ModelPro2 || model_ == ModelS) setEnabled({Rg22kHzP1}, true);
    }
    return result;
}

// ---- Demodulator set-ups ----

namespace {

const char* kDemodTitles[] = {"            STV0903 Demodulator setup                                 ",
                              "            STV0913 Demodulator setup                                 ",
                              "            STV0910 Demodulator setup                         "};

}  // namespace

// Writes the chip's default registers under its title; the time taken when it succeeded, none when
// it failed (a line and 300 I2C errors).
std::optional<std::int64_t> TForm1::initDemodDefaults(hw::DemodChip chip, const char* title) {
    LogRow('x', 62);
    Log(title);
    LogRow('-', 62);
    const std::int64_t start = hw_->clock().tickMs();
    // Only InitRegistersTester is timed.
    if (!hw_->InitRegistersTester(chip, demodAddress_)) {
        Log("Problem writing demodulator default values");
        // A failed write adds a fixed 300 to the count, not a measured number.
        i2cErrors_ += 300;
        return std::nullopt;
    }
    const std::int64_t ms = hw_->clock().tickMs() - start;
    Log("Writing demodulator default values ==> OK");
    Log("time to do it: " + std::to_string(ms) + "msec");
    return ms;
}

void TForm1::InitSTV903BtnClick() {
    runTest([this] { initDemodDefaults(hw::DemodChip::STV0903, kDemodTitles[0]); });
}

void TForm1::InitSTV913BtnClick() {
    runTest([this] { initDemodDefaults(hw::DemodChip::STV0913, kDemodTitles[1]); });
}

void TForm1::InitSTV910BtnClick() {
    runTest([this] {
        const bool watching = pauseWatch();
        const std::optional<std::int64_t> taken = initDemodDefaults(hw::DemodChip::STV0910, kDemodTitles[2]);
        resumeWatch(watching);
        // No gauge is shown when the defaults could not be written.
        if (!taken) return;
        const std::int64_t ms = *taken;
        // Maps the time to 0..250 with integer division. Examples: 450 ms or less clamps to 250,
        // 750 ms gives 220 (green) and 1150 ms gives 180. 1600 ms gives 135 (red), and 2950 ms or
        // more clamps to 0.
        const int v = std::clamp(static_cast<int>(250 - (ms - 450) / 10), 0, 250);
        const QColor colour = v >= 220   ? QColor(0, 255, 0)
                              : v >= 180 ? QColor(192, 220, 192)
                              : v >= 140 ? QColor(160, 160, 164)
                                         : QColor(255, 0, 0);
        onWindow([this, v, colour] {
            I2CnoiseGauge->setValue(v);
            I2CnoiseGauge->setStyleSheet(
                QString("QProgressBar::chunk { background-color: %1; }").arg(colour.name()));
            gaugeColour_ = colour;
            I2CnoiseGauge->show();
            I2CnoiseTxt->show();
            perfectTxt->show();
            horribleTxt->show();
        });
    });
}

// ---- Tuner set-ups ----

bool TForm1::writeTuner(std::uint8_t demod, const std::uint8_t* values, int count, int firstReg, std::int64_t waitUs,
                        std::int64_t lastWaitUs) {
    // Registers firstReg, firstReg + 1 and so on take values[0], values[1] and so on. Each write
    // is followed by waitUs, and the first failed write or wait returns false. Example: the
    // STB6100 set-up, with firstReg 1 and count 11, fills registers 1 to 11.
    for (int i = 0; i < count; ++i) {
        if (!hw_->nimChips.WriteTunerRegister(demod, kTunerAddress, static_cast<std::uint8_t>(firstReg + i), values[i]))
            return false;
        if (!hw_->nim.WaitMicroseconds(waitUs)) return false;
    }
    // lastWaitUs adds one more pause after the last register; 0 skips it.
    if (lastWaitUs > 0 && !hw_->nim.WaitMicroseconds(lastWaitUs)) return false;
    return true;
}

namespace {

bool tunerSetup(TForm1&, const std::function<void(const std::string&)>& log, const char* title,
                const std::function<bool()>& write) {
    // Logs the title between a row of 'x' and a row of '-', runs write once and logs the outcome
    // with the same wording for every tuner.
    log(std::string(62, 'x'));
    log(title);
    log(std::string(62, '-'));
    const bool ok = write();
    log(ok ? "ZeroTuner initialization ==> OK" : "Problem with ZeroTuner initialization");
    return ok;
}

}  // namespace

bool TForm1::InitSTV6110BtnClick() {
    // The demodulator argument is fixed here at 0xD0, and at 0xD2 in the STV6120 set-up. The
    // STV6111 and STB6100 set-ups use the detected demodAddress_.
    return tunerSetup(*this, [this](const std::string& l) { Log(l); }, "        Init ZeroTuner Sharp/Samsung",
                      [this] { return writeTuner(0xD0, kSTV6110Table, 8, 0, 10000, 0); });
}

bool TForm1::InitSTV6111BtnClick() {
    return tunerSetup(*this, [this](const std::string& l) { Log(l); }, "        Init STV6111 ZeroTuner",
                      [this] { return writeTuner(demodAddress_, kSTV6111Table, 11, 0, 10000, 0); });
}

bool TForm1::InitSTV6120BtnClick() {
    // This set-up waits 1 ms per register and 10 ms after the last one; the other set-ups wait 10
    // ms per register.
    return tunerSetup(*this, [this](const std::string& l) { Log(l); }, "        Init Serit FTS-4335/34 ZeroTuner",
                      [this] { return writeTuner(0xD2, kSTV6120Table, 25, 0, 1000, 10000); });
}

bool TForm1::InitSTB6100BtnClick() {
    return tunerSetup(*this, [this](const std::string& l) { Log(l); }, "        Init ZeroTuner Eardatek",
                      [this] { return writeTuner(demodAddress_, kSTB6100Table, 11, 1, 10000, 0); });
}

// ---- Module tests ----

void TForm1::moduleTestFailed(bool seritPro) {
    Log("ERROR: Demodulator not found !");
    Log(seritPro ? "error in NIM choice(Sharp/ Serit / Eardatek / Serit Pro)? or I2C link to NIM not working"
                 : "error in NIM choice(Sharp/ Serit / Eardatek)? or I2C link to NIM not working");
    // Overwrites the count TestDemod put in the field.
    onWindow([this] { NbI2CerrorsTxt->setText("????????"); });
}

void TForm1::TestSharpBtnClick() {
    runTest([this] {
        // Returning the void call ends the lambda right after the failure lines, so the tuner is
        // not set up.
        if (!TestDemod()) return moduleTestFailed(false);
        InitSTV6110BtnClick();
        Log("Reading values in STV6110 registers");
        bool ok = true;
        // Reads registers 0 to 7 and discards their values. The first failure stops the loop, and
        // only success or failure is logged.
        for (std::uint8_t r = 0; r <= 7 && ok; ++r) {
            std::uint8_t v = 0;
            ok = hw_->nimChips.ReadTunerRegister(hw::tunerbus::Stv6110Read(demodAddress_), kTunerAddress, r, v);
        }
        Log(ok ? "Reading STV6110 is OK" : "Problem Reading STV6110");
    });
}

// Registers 0 to 10 of the STV6111 behind the detected demodulator, listed in the memo under the
// tuner's name.
void TForm1::readStv6111Values(const std::string& name) {
    Log("Reading values in " + name + " registers");
    std::string values;
    bool ok = true;
    for (std::uint8_t r = 0; r <= 10 && ok; ++r) {
        std::uint8_t v = 0;
        ok = hw_->nimChips.ReadTunerRegister(hw::tunerbus::ReadVia(demodAddress_), kTunerAddress, r, v);
        // Every value read is appended, including the one whose read failed, but on failure only
        // the error line is logged.
        values += hexByte(v) + " ";
    }
    Log(ok ? "values found in " + name + " : " + values : "Problem Reading " + name);
}

void TForm1::TestSeritBtnClick() {
    runTest([this] {
        if (!TestDemod()) return moduleTestFailed(false);
        InitSTV6111BtnClick();
        readStv6111Values("STV6111");
    });
}

void TForm1::TestEardaBtnClick() {
    runTest([this] {
        if (!TestDemod()) return moduleTestFailed(false);
        InitSTB6100BtnClick();
        Log("Reading ZeroTuner Eardatek setup");
        std::uint8_t buf[12] = {};
        // The twelve bytes land in buf and are not logged; only the outcome is.
        Log(hw_->nimChips.ReadTunerBlock(hw::tunerbus::Stb6100Block(), kTunerAddress, buf, 12) ? "Reading OK" : "Reading failure!!!!");
    });
}

void TForm1::TestSeritProBtnClick() {
    runTest([this] {
        if (!TestDemod()) return moduleTestFailed(true);
        InitSTV6120BtnClick();
        Log("Reading values in STV6120 registers");
        bool ok = true;
        // Registers 0 to 24 match the 25 bytes of the STV6120 set-up table.
        for (std::uint8_t r = 0; r <= 24 && ok; ++r) {
            std::uint8_t v = 0;
            ok = hw_->nimChips.ReadTunerRegister(hw::tunerbus::Stv6120Read(), kTunerAddress, r, v);
        }
        Log(ok ? "Reading STV6120 is OK" : "Problem Reading STV6120");
    });
}

void TForm1::TestFTS4339BtnClick() {
    runTest([this] {
        if (!TestDemod()) return moduleTestFailed(true);
        InitSTV6111BtnClick();
        // The tuner sits behind the demodulator that answered (0xD6 on this NIM).
        readStv6111Values("STV6111_A");
        Log("Demodulator Address = " + hexByte(demodAddress_));
    });
}

void TForm1::detectLNA() {
    LogRow('x', 62);
    Log("           ------ LNA booster detection ------");
    auto setNimName = [this](const std::string& n) {
        nimName_ = n;
        onWindow([this, n] { NimNameTxt->setText(QString::fromStdString(n)); });
    };
    hw_->demod.DemodAddress = demodAddress_;
    // A reading of 0xFF is taken to mean that no LNA answered at this address.
    const std::uint8_t lna1 = hw_->tuners.DetectLNA(nimState_, hw::kLNAAddress1);
    if (lna1 == 0xFF) {
        Log("LNA not found ");
    } else {
        Log("LNA found by reading the value : " + std::to_string(lna1));
        // When the type has an amplified counterpart, nimState_ switches to it, which changes the
        // profile used below.
        if (const std::optional<hw::NimType> amplified = hw::AmplifiedTypeOf(nimState_)) nimState_ = *amplified;
    }
    // The name follows the type the detection leaves.
    if (const auto name = hw::ProfileOf(nimState_).Wording(hw::Program::Tester).nameAfterTuners)
        setNimName(std::string(*name));
    // The NIM name is appended once, only when model_ is not negative. A caption already ending in
    // ")" is left alone, so repeating the test does not add the name twice. Example: "Pro" becomes
    // "Pro(name)".
    if (model_ >= 0 && !modelCaptions_[model_].endsWith(")")) {
        modelCaptions_[model_] += "(" + QString::fromStdString(nimName_) + ")";
        onWindow([this, captions = modelCaptions_] { HardwareType->setItems(captions); });
    }
    const hw::NimProfile& nim = hw::ProfileOf(nimState_);
    // The second LNA is checked only when the profile lists more than one amplifier, at the
    // profile's second amplifier address.
    if (nim.amplifierCount > 1) {
        const std::uint8_t lna2 = hw_->tuners.DetectLNA(nimState_, nim.amplifiers[1]);
        if (lna2 == 0xFF) {
            Log("2nd LNA not found ");
        } else {
            Log("2nd LNA found by reading the value: " + std::to_string(lna2));
        }
        // The lamp is green only when bit 0x20 is set in both readings; it is shown only on this
        // path.
        onWindow([this, good = (lna1 & 0x20) && (lna2 & 0x20)] {
            LNAsuccessLED->setState(good ? StatusLamp::State::Green : StatusLamp::State::Red);
            LNAsuccessLED->show();
        });
    }
    LogRow('x', 62);
}

}  // namespace tester
