// The hardware tester's window: start-up listing and channel roles, the channel-B watch, the NIM
// bus's GPIO (LNB supplies, stream LEDs, 22 kHz tone), the external bus's auxiliary lines, the bus
// set-ups and the NIM test. Every step is a line of the log memo.
//
// The handlers live on the window; the hardware access is TesterHardware, the role and model
// decisions are the plain functions of TesterLogic.h.
//
// With a bus thread (started for the start-up listing, its first job), a handler's bus work runs
// there as one job: what it logs and shows reaches the window's thread in order, the panels that start
// bus work are disabled until it ends, and the channel-B watch's probe is a job of its own.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "common/BusWorker.h"
#include "common/WindowJobs.h"
#include "controls/StatusLamp.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/RegisterMaps.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/ftdi/FtdiLibrary.h"
#include "tools/tester/TesterHardware.h"
#include "tools/tester/TesterLogic.h"

class QCheckBox;
class QProgressBar;
class QPushButton;
class QGroupBox;
class QGridLayout;

namespace controls {
class TRadioGroup;
}

namespace tester {

class TzDivider;

struct TesterServices {
    platform::FtdiLibrary* ftdi = nullptr;
    platform::Clock* clock = nullptr;
    platform::MessageSink* messages = nullptr;
    // Where the picture file is looked for (empty: the current directory).
    std::string workingDirectory;
    // The calls the bus thread hands to the window's thread; none: no bus thread, every test runs
    // in place on the window's thread.
    vortle::MainThreadCalls* calls = nullptr;
};

using Bytes = std::vector<std::uint8_t>;

using controls::StatusLamp;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Test My MiniVortlex version 2.5";

    TForm1(const TesterServices& services, QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- Start-up and watch ----
    void FormShow();
    void Timer1Timer();

    // ---- Channels ----
    void BtnOpenAClick();
    void BtnOpenBClick();
    void BtnOpenCClick();
    void BtnOpenDClick();
    void BtnCloseAClick();
    void BtnCloseBClick();
    void BtnCloseCClick();
    void BtnCloseDClick();
    void BtnQuitClick();
    void ClearErrBtnClick();
    void Memo1KeyPress();
    bool FT2232H_ResetSTV0910();

    // ---- NIM bus GPIO ----
    void setVoltageLNB_2Click();
    void setVoltageLNB_1Click();
    void ReadLNBstateBtnClick();
    void Read_Master_LowIO_BtnClick();
    void ReadTSledStateBtnClick();
    void SetLedTS1TS2();
    void Switch22kHzOnOffClickP2();
    void Switch22kHzOnOffClickP1();

    // ---- External bus GPIO ----
    void setAC_external();
    void Read_Aux_HighIO_BtnClick();
    void GetAD_external();

    // ---- Bus set-ups and NIM test ----
    void InitNIM_I2CBtnClick();
    void InitExt_I2CBtnClick();
    void TestNIMBtnClick();
    bool TestDemod();
    void TestSharpBtnClick();
    void TestSeritBtnClick();
    void TestEardaBtnClick();
    void TestSeritProBtnClick();
    void TestFTS4339BtnClick();
    void InitSTV903BtnClick();
    void InitSTV913BtnClick();
    void InitSTV910BtnClick();
    bool InitSTV6110BtnClick();
    bool InitSTV6111BtnClick();
    bool InitSTV6120BtnClick();
    bool InitSTB6100BtnClick();
    void detectLNA();

    // ---- Display tests ----
    static constexpr std::size_t kPictureBytes = 230410;
    bool DigoleMaster_WriteCmd(const Bytes& bytes);
    bool DigoleAUX_WriteCmd(const Bytes& bytes);
    bool DigoleMaster_Init();
    bool DigoleMaster26_Init();
    bool DigoleAUX_Init();
    void TestDigoleMasterBtnClick();
    void TestDigoleMaster26BtnClick();
    void TestDigoleAUXBtnClick();
    void DigoleMaster_WritePicture24File();
    void DigoleMaster_WritePicture26File();
    void DigoleMaster_WriteConstellationsDiagram();
    void TestOled1masterBtnClick();
    void TestOLED2MasterBtnClick();
    void TestOLED1AuxBtnClick();
    void TestOLED2AuxBtnClick();
    void TestLCD8574ABtnClick();
    void TestLCD8574BtnClick();
    // Picture bytes sent by the last picture button.
    std::size_t pictureBytesSent() const { return picturesSent_; }

    // ---- What the window shows (for the program and tests) ----
    std::vector<std::string> memoLines() const;
    TesterHardware& hardware() { return *hw_; }
    // The NIM type's number as the logs and settings write it.
    int nimState() const { return hw::NimNumber(nimState_); }
    std::uint8_t demodAddress() const { return demodAddress_; }
    int i2cErrors() const { return i2cErrors_; }
    const BoxModelFlags& modelFlags() const { return flags_; }
    bool devicePresent() const { return devicePresent_; }
    bool nimBusReady() const { return nimReady_; }
    bool extBusReady() const { return extReady_; }
    bool quitRequested() const { return quitRequested_; }
    int model() const { return model_; }
    QColor gaugeColour() const { return gaugeColour_; }
    // Kinds of the bus thread's jobs: a test (a handler's bus work) and the watch's probe.
    static constexpr vortle::BusWorker::Kind kTestJob = vortle::WindowJobs::kJob;
    static constexpr vortle::BusWorker::Kind kProbeJob = 2;
    // Whether a test's bus work is under way (or its end not yet shown on the window).
    bool testRunning() const { return jobs_->running(); }
    // The bus thread (running from the start-up listing on, when the window has one).
    vortle::BusWorker& busThread() { return jobs_->bus(); }

signals:
    // The program should end (Quit, or a fatal condition after its message).
    void applicationEnded();
    // Bytes of the picture sent so far.
    void pictureProgress(int sent);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a handler's bus work: on the bus thread as one job when there is one, in place
    // otherwise, within a test already under way, and once Quit has ended the bus thread. False
    // when refused (another test under way).
    bool runTest(std::function<void()> body) { return jobs_->run(std::move(body)); }
    // fn on the window's thread: at once there, handed over (in order) from the bus thread.
    void onWindow(std::function<void()> fn) { jobs_->onWindow(std::move(fn)); }
    bool onWindowThread() const { return jobs_->onWindowThread(); }
    // The watch stops while the window's thread reads the bus in a loop (on the bus thread the
    // probe cannot come between).
    bool pauseWatch();
    void resumeWatch(bool wasActive);
    std::optional<std::int64_t> initDemodDefaults(hw::DemodChip chip, const char* title);
    void readStv6111Values(const std::string& name);
    struct Role {
        std::uint32_t index = 0;
        platform::FT_HANDLE handle = 0;
        std::string serial;
    };

    void buildControls();
    void buildDisplayControls();
    bool digoleScreen(bool aux, bool big);
    // The picture file's bytes (none when it could not be opened or read); false on such a failure.
    bool readPicture(Bytes& data);
    // A whole picture is said and, when `send`, sent (true once every byte went); a short one is
    // said with its length (false).
    bool sendPicture(const Bytes& data, bool send);
    void oledTest(bool aux, std::uint8_t address, int number);
    bool lcdWrite(std::uint8_t expander, std::uint8_t v);
    bool lcdStrobe(std::uint8_t expander, std::uint8_t v);
    bool lcdNibble(std::uint8_t expander, std::uint8_t v);
    bool lcdByte(std::uint8_t expander, std::uint8_t b, std::uint8_t rs);
    void lcdTest(std::uint8_t expander);
    void connectHandlers();
    void Log(const std::string& line);
    void LogRow(char c, int n);
    void Show(const std::string& text);
    void endApplication();
    // The start-up listing's bus work (the library, the devices and their roles, the driver).
    void listDevices();
    void listDevice(std::uint32_t i);
    bool takeHandle(std::uint32_t i, Role& role);
    bool openChannel(hw::Channel ch, const Role& role);
    void closeChannel(hw::Channel ch);
    void setEnabled(const std::vector<QWidget*>& ws, bool on);
    std::vector<QWidget*> nimSideControls() const;
    bool wait1ms(std::int64_t us);
    bool writeTuner(std::uint8_t demod, const std::uint8_t* values, int count, int firstReg, std::int64_t waitUs,
                    std::int64_t lastWaitUs);
    int demodReadTest(int& elapsedMs);
    void demodWriteReadTest(int& writeErrors, int& readErrors);
    void moduleTestFailed(bool seritPro);
    // Whether a box-model row of the NIM table holds for the box as the tester reads it.
    bool boardMatches(hw::BoardMatch board) const;

    TesterServices services_;
    // The bus thread and the hand-over to the window's thread (Quit's stop makes a picture being
    // sent stop at its next byte).
    std::unique_ptr<vortle::WindowJobs> jobs_;
    std::unique_ptr<platform::MessageSink> windowMessages_;
    std::unique_ptr<TesterHardware> hw_;
    // The operator's choices on the GPIO controls, kept as they change (read by the bus work).
    int lnbAChoice_ = 0, lnbBChoice_ = 0, toneAChoice_ = 0, toneBChoice_ = 0;
    bool ledTs1Choice_ = false, ledTs2Choice_ = false;
    std::uint8_t auxLedChoice_ = 0;

    // Window state.
    std::array<Role, 4> roles_{};
    bool nimBridgeFound_ = false, ts2Found_ = false, extFound_ = false, ts1Found_ = false;
    bool devicePresent_ = false;
    std::atomic<bool> nimReady_{false}, extReady_{false};
    int i2cErrors_ = 0;
    hw::NimType nimState_ = hw::NimType::None;
    std::uint8_t demodAddress_ = 0xD0;
    BoxModelFlags flags_;
    int model_ = -1;
    std::string lastDescription_;
    std::uint8_t lnbBState_ = 0;
    std::string nimName_ = "?????";
    QColor gaugeColour_;
    double scale_ = 1.0;
    bool shown_ = false;
    bool quitRequested_ = false;
    bool closed_ = false;

    // Controls.
    QPlainTextEdit* Memo1 = nullptr;
    controls::TRadioGroup* HardwareType = nullptr;
    QLabel* NimNameTxt = nullptr;
    QLabel* NbI2CerrorsTxt = nullptr;
    StatusLamp* LedNIM_I2C = nullptr;
    StatusLamp* LedExt_I2C = nullptr;
    StatusLamp* I2CerrorsLed = nullptr;
    StatusLamp* LNAsuccessLED = nullptr;
    QLabel* I2CnoiseTxt = nullptr;
    QProgressBar* I2CnoiseGauge = nullptr;
    QLabel* perfectTxt = nullptr;
    QLabel* horribleTxt = nullptr;
    QLabel* writeTimeTxt = nullptr;
    QLabel* ReadTimeTxt = nullptr;
    QPushButton* BtnQuit = nullptr;
    QPushButton* ClearErrBtn = nullptr;
    std::array<QPushButton*, 4> BtnOpen{};
    std::array<QPushButton*, 4> BtnClose{};
    QPushButton* BtnRefresh = nullptr;
    QPushButton* NIM_I2CinitBtn = nullptr;
    QPushButton* Ext_I2CinitBtn = nullptr;
    QPushButton* TestNIMBtn = nullptr;
    controls::TRadioGroup* RgLNB_2 = nullptr;
    controls::TRadioGroup* RgLNB_1 = nullptr;
    controls::TRadioGroup* Rg22kHzP2 = nullptr;
    controls::TRadioGroup* Rg22kHzP1 = nullptr;
    QCheckBox* CBoxLedTS1 = nullptr;
    QCheckBox* CBoxLedTS2 = nullptr;
    QPushButton* ReadLNBstateBtn = nullptr;
    QPushButton* ReadTSledStateBtn = nullptr;
    std::array<QCheckBox*, 8> CBoxLed{};
    QPushButton* Read_Aux_HighIO_Btn = nullptr;
    QPushButton* Read_Aux_LowIO_Btn = nullptr;
    QPushButton* Read_Master_HighIO_Btn = nullptr;
    QPushButton* Read_Master_LowIO_Btn = nullptr;
    // Display tests of each side: the pictures sent so far and the buttons of each display.
    std::size_t picturesSent_ = 0;
    QPushButton* TestDigoleMasterBtn = nullptr;
    QPushButton* TestDigoleMaster26Btn = nullptr;
    QPushButton* WritePicture24Btn = nullptr;
    QPushButton* WritePicture26Btn = nullptr;
    QPushButton* WriteConstellBtn = nullptr;
    QProgressBar* PictureProgress = nullptr;
    QPushButton* TestOLED1MasterBtn = nullptr;
    QPushButton* TestOLED2MasterBtn = nullptr;
    QPushButton* TestDigoleAUXBtn = nullptr;
    QPushButton* TestOLED1AuxBtn = nullptr;
    QPushButton* TestOLED2AuxBtn = nullptr;
    QPushButton* TestLCD8574ABtn = nullptr;
    QPushButton* TestLCD8574Btn = nullptr;
    std::vector<QWidget*> nimPictureButtons_;
    std::vector<QWidget*> nimDisplayTests_;
    std::vector<QWidget*> extDisplayTests_;
    QGridLayout* nimLayout_ = nullptr;
    QGridLayout* extLayout_ = nullptr;
    int nimDisplayRow_ = 0;
    int extDisplayRow_ = 0;
    QStringList modelCaptions_;
    QTimer* Timer1 = nullptr;
    TzDivider* zDivider1 = nullptr;
    TzDivider* zDivider2 = nullptr;
    TzDivider* zDivider3 = nullptr;
    QGroupBox* Panel2 = nullptr;
    QGroupBox* Panel3 = nullptr;
};

}  // namespace tester
