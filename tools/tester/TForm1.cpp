// The tester window: controls, log, start-up listing, channel roles, the channel-B watch and quit.
#include "tools/tester/TForm1.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "controls/RadioGroup.h"
#include "controls/WindowPlacement.h"
#include "controls/zcMemo.h"
#include "tools/tester/TzDivider.h"

namespace tester {

namespace {

// Creates a push button that starts disabled unless asked otherwise. The object name is what Qt's
// findChild lookups match, so it must stay unique within the window.
QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, bool enabled = false) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    b->setEnabled(enabled);
    return b;
}

// Check boxes always start disabled. They become usable only when something later enables them.
QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    c->setEnabled(false);
    return c;
}

// Each group starts on its first item, and that is what the kept choices assume: lnbAChoice_,
// toneAChoice_ and the others start at 0, which matches "  0 V" and "OFF". Groups also start
// disabled.
controls::TRadioGroup* makeGroup(QWidget* parent, const char* name, const char* caption, const QStringList& items,
                                 int columns = 1) {
    auto* g = new controls::TRadioGroup(parent);
    g->setObjectName(name);
    g->setCaption(caption);
    g->setItems(items);
    g->setColumns(columns);
    g->setItemIndex(0);
    g->setEnabled(false);
    return g;
}

// Reads bytes 2, 1 and 0 of the value as major, minor and build, each printed in hex; byte 3 is
// ignored. Example: 0x00021214 gives "2.12.14". The widest result, "ff.ff.ff", fits the buffer
// easily.
std::string versionText(std::uint32_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%x.%x.%x", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return buf;
}

// Both tables are indexed by static_cast<int>(hw::Channel), so their order must stay A, B, C, D.
// That means NIM I2C, TS2 FIFO, external I2C, then TS1 FIFO, matching the open and close captions.
const char* kOpenLogs[4] = {"FT2232H  NIM_I2C is open", "FT2232H FIFO open for TS2", "FT2232H  external I2C is open",
                            "FT2232H TS1 FIFO open for TS1"};
const char* kCloseLogs[4] = {"FT2232H  NIM I2C is closed", "FT2232H FIFO closed for TS2",
                             "FT2232H  External I2C is closed", "FT2232H FIFO closed for TS1"};

}  // namespace

// Construction order matters: windowMessages_ is made from jobs_, and hw_ is made from
// windowMessages_. The controls must exist before connectHandlers wires them, and before the
// running hook touches Panel2 and Panel3.
TForm1::TForm1(const TesterServices& services, QWidget* parent) : QWidget(parent), services_(services) {
    // Created idle: its jobs run in place until the start-up listing starts it.
    jobs_ = std::make_unique<vortle::WindowJobs>(services_.calls);
    // The message boxes of the hardware access: shown by the window's thread, in order with the
    // log, also when the bus thread's work reports them.
    windowMessages_ = jobs_->windowMessages(*services_.messages);
    // The hardware access reports through windowMessages_, not straight to services_.messages. Its
    // message boxes therefore stay in order with the log, whichever thread raises them.
    hw_ = std::make_unique<TesterHardware>(*services_.ftdi, *windowMessages_, *services_.clock);
    setObjectName("Form1");
    setWindowTitle(kCaption);
    buildControls();
    connectHandlers();
    // The timer is parented to the window, so Qt deletes it with the window. Its 100 ms tick
    // drives the channel-B watch.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // Nothing that starts bus work can be clicked while a test runs; each control keeps its own
    // state meanwhile.
    jobs_->setRunningHook([this](bool running) {
        Panel2->setEnabled(!running);
        Panel3->setEnabled(!running);
    });
    // The watch runs from construction on. FormShow pauses it for the start-up listing and
    // restarts it only if it was running.
    Timer1->start();
}

// If Quit never ran, its shut-down bus work (NIM reset, LEDs, channel closes) runs here first. The
// bus thread is stopped before queued hand-overs are forgotten, so nothing new can be queued after
// the drop.
TForm1::~TForm1() {
    if (!closed_) BtnQuitClick();
    jobs_->stop();
    // What the bus thread handed over and the window's thread has not yet run is dropped.
    jobs_->forget();
    // Whatever the watch left open (channel B reopened after an unplug) goes too.
    for (int c = 0; c < 4; ++c) hw_->CloseChannel(static_cast<hw::Channel>(c));
}

// Lays out the left column (USB Master panel, USB aux panel, Quit) beside the log memo. Channel
// buttons and Refresh are parented to the window but placed in no layout.
void TForm1::buildControls() {
    QFont courier("Courier New");
    courier.setBold(true);
    // The style hint lets Qt fall back to some monospace face when Courier New is not installed.
    courier.setStyleHint(QFont::Monospace);

    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->setSpacing(4);

    // NIM side.
    Panel2 = new QGroupBox("USB Master", this);
    Panel2->setObjectName("Panel2");
    auto* nim = new QGridLayout(Panel2);
    nim->setSpacing(2);
    // Unlike the makeGroup groups, this one is built directly, so no item index is set and it is
    // not disabled here. Its ten captions end with "Unknown hardware".
    HardwareType = new controls::TRadioGroup(Panel2);
    HardwareType->setObjectName("HardwareType");
    HardwareType->setCaption("Hardware detected");
    modelCaptions_ = {"MiniVortlex (Sharp, Samsung,..)", "MiniVortlex (Eardatek)", "MiniVortlex (Serit SP2246)",
                      "MiniVortlex V2 ", "MiniVortlex V2+ ", "MiniVortlex-Express ", "MiniVortlex Pro ",
                      "MiniVortlex Pro2 ", "MiniVortlex-S ", "Unknown hardware"};
    HardwareType->setItems(modelCaptions_);
    HardwareType->setColumns(2);
    nim->addWidget(HardwareType, 0, 0, 1, 4);

    auto* nimRow = new QHBoxLayout;
    nimRow->addWidget(new QLabel("NIM :", Panel2));
    NimNameTxt = new QLabel("?????", Panel2);
    NimNameTxt->setObjectName("NimNameTxt");
    nimRow->addWidget(NimNameTxt);
    nimRow->addWidget(new QLabel("Nb I2C errors:", Panel2));
    NbI2CerrorsTxt = new QLabel("??", Panel2);
    NbI2CerrorsTxt->setObjectName("NbI2CerrorsTxt");
    nimRow->addWidget(NbI2CerrorsTxt);
    I2CerrorsLed = new StatusLamp(Panel2);
    I2CerrorsLed->setObjectName("I2CerrorsLed");
    nimRow->addWidget(I2CerrorsLed);
    LNAsuccessLED = new StatusLamp(Panel2);
    LNAsuccessLED->setObjectName("LNAsuccessLED");
    // The LNA lamp is laid out but starts hidden.
    LNAsuccessLED->hide();
    nimRow->addWidget(LNAsuccessLED);
    nimRow->addStretch();
    nim->addLayout(nimRow, 1, 0, 1, 4);

    NIM_I2CinitBtn = makeButton(Panel2, "NIM_I2CinitBtn", "I2C Master init (NIM)");
    LedNIM_I2C = new StatusLamp(Panel2);
    LedNIM_I2C->setObjectName("LedNIM_I2C");
    TestNIMBtn = makeButton(Panel2, "TestNIMBtn", "Test NIM");
    ClearErrBtn = makeButton(Panel2, "ClearErrBtn", "Clear Err", true);
    nim->addWidget(NIM_I2CinitBtn, 2, 0);
    nim->addWidget(LedNIM_I2C, 2, 1);
    nim->addWidget(TestNIMBtn, 2, 2);
    nim->addWidget(ClearErrBtn, 2, 3);

    auto* gauge = new QHBoxLayout;
    I2CnoiseTxt = new QLabel("I2C performance :", Panel2);
    I2CnoiseTxt->setObjectName("I2CnoiseTxt");
    perfectTxt = new QLabel("Perfect", Panel2);
    perfectTxt->setObjectName("perfectTxt");
    I2CnoiseGauge = new QProgressBar(Panel2);
    I2CnoiseGauge->setObjectName("I2CnoiseGauge");
    // The gauge's range is 0 to 250. The gauge and its five labels are all hidden by the loop
    // below.
    I2CnoiseGauge->setRange(0, 250);
    I2CnoiseGauge->setTextVisible(false);
    horribleTxt = new QLabel("Bad", Panel2);
    horribleTxt->setObjectName("horribleTxt");
    writeTimeTxt = new QLabel("WRITE", Panel2);
    writeTimeTxt->setObjectName("writeTimeTxt");
    ReadTimeTxt = new QLabel("READ", Panel2);
    ReadTimeTxt->setObjectName("ReadTimeTxt");
    // The list order is the layout order: the "Bad" label sits left of the gauge and "Perfect" to
    // its right.
    for (QWidget* w : std::initializer_list<QWidget*>{I2CnoiseTxt, horribleTxt, I2CnoiseGauge, perfectTxt,
                                                       writeTimeTxt, ReadTimeTxt}) {
        gauge->addWidget(w);
        w->hide();
    }
    nim->addLayout(gauge, 3, 0, 1, 4);

    zDivider1 = new TzDivider(Panel2);
    zDivider1->setObjectName("zDivider1");
    zDivider1->setFixedHeight(2);
    nim->addWidget(zDivider1, 4, 0, 1, 4);

    // The group named RgLNB_2 carries the caption "LNB 1" and feeds lnbAChoice_. RgLNB_1 carries
    // "LNB 2" and feeds lnbBChoice_. The tone groups pair the same way: Rg22kHzP2 is "22kHzA",
    // Rg22kHzP1 is "22kHzB".
    const QStringList volts{"  0 V", "13 V", "18 V"};
    RgLNB_2 = makeGroup(Panel2, "RgLNB_2", "LNB 1", volts);
    RgLNB_1 = makeGroup(Panel2, "RgLNB_1", "LNB 2", volts);
    Rg22kHzP2 = makeGroup(Panel2, "Rg22kHzP2", "22kHzA", {"OFF", "ON"});
    Rg22kHzP1 = makeGroup(Panel2, "Rg22kHzP1", "22kHzB", {"OFF", "ON"});
    nim->addWidget(RgLNB_2, 5, 0);
    nim->addWidget(RgLNB_1, 5, 1);
    nim->addWidget(Rg22kHzP2, 5, 2);
    nim->addWidget(Rg22kHzP1, 5, 3);

    CBoxLedTS1 = makeCheck(Panel2, "CBoxLedTS1", "led TS1 ON");
    CBoxLedTS2 = makeCheck(Panel2, "CBoxLedTS2", "led TS2 ON");
    ReadLNBstateBtn = makeButton(Panel2, "ReadLNBstateBtn", "Read LNB state");
    ReadTSledStateBtn = makeButton(Panel2, "ReadTSledStateBtn", "Read TS leds state");
    nim->addWidget(CBoxLedTS1, 6, 0);
    nim->addWidget(CBoxLedTS2, 6, 1);
    nim->addWidget(ReadLNBstateBtn, 6, 2);
    nim->addWidget(ReadTSledStateBtn, 6, 3);

    // These two buttons go into no grid cell and stay hidden. They are still listed in
    // nimSideControls, so closing channel A disables them too.
    Read_Master_HighIO_Btn = makeButton(Panel2, "Read_Master_HighIO_Btn", "Read Master_HighIO");
    Read_Master_LowIO_Btn = makeButton(Panel2, "Read_Master_LowIO_Btn", "Read Master_LowIO");
    Read_Master_HighIO_Btn->hide();
    Read_Master_LowIO_Btn->hide();

    zDivider2 = new TzDivider(Panel2);
    zDivider2->setObjectName("zDivider2");
    zDivider2->setFixedHeight(2);
    nim->addWidget(zDivider2, 7, 0, 1, 4);
    // Row 8 sits just below the second divider. It and the grid are kept in members so
    // buildDisplayControls, run once both panels are built, can add the display tests there.
    nimDisplayRow_ = 8;
    nimLayout_ = nim;
    // A stretch on a far row takes up spare height, so the filled rows stay packed at the top.
    nim->setRowStretch(20, 1);

    // Channel buttons: hidden, run by code.
    const char* openNames[4] = {"BtnOpenA", "BtnOpenB", "BtnOpenC", "BtnOpenD"};
    const char* closeNames[4] = {"BtnCloseA", "BtnCloseB", "BtnCloseC", "BtnCloseD"};
    const char* openCaptions[4] = {"Open NIM I2C", "Open TS2 fifo", "Open Ext I2C", "Open TS1 fifo"};
    const char* closeCaptions[4] = {"Close NIM I2C", "Close TS2 fifo", "Close Ext I2C", "Close TS1 fifo"};
    // The open and close buttons are never shown. listDevice and the Quit path call their handlers
    // directly, but openChannel and closeChannel still keep their enabled states.
    for (int c = 0; c < 4; ++c) {
        BtnOpen[c] = makeButton(this, openNames[c], openCaptions[c]);
        BtnClose[c] = makeButton(this, closeNames[c], closeCaptions[c]);
        BtnOpen[c]->hide();
        BtnClose[c]->hide();
    }
    BtnRefresh = makeButton(this, "BtnRefresh", "Refresh");
    BtnRefresh->hide();

    // External side.
    Panel3 = new QGroupBox("USB aux", this);
    Panel3->setObjectName("Panel3");
    auto* ext = new QGridLayout(Panel3);
    ext->setSpacing(2);
    Ext_I2CinitBtn = makeButton(Panel3, "Ext_I2CinitBtn", "I2C AUX init (2d USB)");
    LedExt_I2C = new StatusLamp(Panel3);
    LedExt_I2C->setObjectName("LedExt_I2C");
    ext->addWidget(Ext_I2CinitBtn, 0, 0, 1, 3);
    ext->addWidget(LedExt_I2C, 0, 3);
    // Eight LED boxes in a 4-wide grid: row 1 + k/4, column k%4. Example: k = 5 lands at row 2,
    // column 1 with the caption "led6".
    for (int k = 0; k < 8; ++k) {
        const QByteArray name = "CBoxLed" + QByteArray::number(k + 1);
        CBoxLed[k] = makeCheck(Panel3, name.constData(), QString("led%1").arg(k + 1));
        ext->addWidget(CBoxLed[k], 1 + k / 4, k % 4);
    }
    Read_Aux_HighIO_Btn = makeButton(Panel3, "Read_Aux_HighIO_Btn", "Read Aux_HighIO");
    Read_Aux_LowIO_Btn = makeButton(Panel3, "Read_Aux_LowIO_Btn", "Read Aux_LowIO");
    ext->addWidget(Read_Aux_HighIO_Btn, 3, 0, 1, 2);
    ext->addWidget(Read_Aux_LowIO_Btn, 3, 2, 1, 2);
    zDivider3 = new TzDivider(Panel3);
    zDivider3->setObjectName("zDivider3");
    zDivider3->setFixedHeight(2);
    ext->addWidget(zDivider3, 4, 0, 1, 4);
    extDisplayRow_ = 5;
    extLayout_ = ext;
    ext->setRowStretch(20, 1);
    // Runs only after both panels have stored their layouts and display rows.
    buildDisplayControls();

    auto* left = new QVBoxLayout;
    left->addWidget(Panel2);
    left->addWidget(Panel3);
    BtnQuit = makeButton(this, "BtnQuit", "Quit", true);
    left->addWidget(BtnQuit);
    // The column gets stretch 0 and the memo stretch 1, so extra width goes to the log.
    top->addLayout(left, 0);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFont(courier);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The filter routes key presses on the log to Memo1KeyPress.
    Memo1->installEventFilter(this);
    // 471 px is also the base width that FormShow divides by to get scale_.
    Memo1->setMinimumWidth(471);
    // Once the line limit is reached, the oldest lines are dropped as new ones arrive.
    Memo1->setMaximumBlockCount(controls::kMemoMaxLines);
    top->addWidget(Memo1, 1);
}

void TForm1::connectHandlers() {
    connect(BtnQuit, &QPushButton::clicked, this, [this] { BtnQuitClick(); });
    connect(ClearErrBtn, &QPushButton::clicked, this, [this] { ClearErrBtnClick(); });
    connect(NIM_I2CinitBtn, &QPushButton::clicked, this, [this] { InitNIM_I2CBtnClick(); });
    connect(Ext_I2CinitBtn, &QPushButton::clicked, this, [this] { InitExt_I2CBtnClick(); });
    connect(TestNIMBtn, &QPushButton::clicked, this, [this] { TestNIMBtnClick(); });
    // Each choice is kept as the operator makes it; the bus work reads the kept value.
    connect(RgLNB_2, &controls::TRadioGroup::OnClick, this, [this] {
        lnbAChoice_ = RgLNB_2->ItemIndex();
        setVoltageLNB_2Click();
    });
    connect(RgLNB_1, &controls::TRadioGroup::OnClick, this, [this] {
        lnbBChoice_ = RgLNB_1->ItemIndex();
        setVoltageLNB_1Click();
    });
    connect(Rg22kHzP2, &controls::TRadioGroup::OnClick, this, [this] {
        toneAChoice_ = Rg22kHzP2->ItemIndex();
        Switch22kHzOnOffClickP2();
    });
    connect(Rg22kHzP1, &controls::TRadioGroup::OnClick, this, [this] {
        toneBChoice_ = Rg22kHzP1->ItemIndex();
        Switch22kHzOnOffClickP1();
    });
    connect(CBoxLedTS1, &QCheckBox::toggled, this, [this](bool on) {
        ledTs1Choice_ = on;
        SetLedTS1TS2();
    });
    connect(CBoxLedTS2, &QCheckBox::toggled, this, [this](bool on) {
        ledTs2Choice_ = on;
        SetLedTS1TS2();
    });
    connect(ReadLNBstateBtn, &QPushButton::clicked, this, [this] { ReadLNBstateBtnClick(); });
    connect(ReadTSledStateBtn, &QPushButton::clicked, this, [this] { ReadTSledStateBtnClick(); });
    connect(Read_Master_LowIO_Btn, &QPushButton::clicked, this, [this] { Read_Master_LowIO_BtnClick(); });
    // Box k drives bit k of auxLedChoice_. Example: ticking led3 (k = 2) ORs in 0x04; unticking
    // clears the same bit with & ~bit. The other bits keep their state.
    for (int k = 0; k < 8; ++k)
        connect(CBoxLed[k], &QCheckBox::toggled, this, [this, k](bool on) {
            const auto bit = static_cast<std::uint8_t>(1u << k);
            auxLedChoice_ = static_cast<std::uint8_t>(on ? auxLedChoice_ | bit : auxLedChoice_ & ~bit);
            setAC_external();
        });
    connect(Read_Aux_HighIO_Btn, &QPushButton::clicked, this, [this] { Read_Aux_HighIO_BtnClick(); });
    connect(Read_Aux_LowIO_Btn, &QPushButton::clicked, this, [this] { GetAD_external(); });
    using Handler = void (TForm1::*)();
    // Tables of member pointers indexed by channel, in the same A–D order as the button arrays.
    const Handler opens[4] = {&TForm1::BtnOpenAClick, &TForm1::BtnOpenBClick, &TForm1::BtnOpenCClick,
                              &TForm1::BtnOpenDClick};
    const Handler closes[4] = {&TForm1::BtnCloseAClick, &TForm1::BtnCloseBClick, &TForm1::BtnCloseCClick,
                               &TForm1::BtnCloseDClick};
    for (int c = 0; c < 4; ++c) {
        // Each lambda captures its own handler pointer by value, so it does not depend on the loop
        // variable.
        connect(BtnOpen[c], &QPushButton::clicked, this, [this, h = opens[c]] { (this->*h)(); });
        connect(BtnClose[c], &QPushButton::clicked, this, [this, h = closes[c]] { (this->*h)(); });
    }
}

// Returning true stops the key press there. Every other event, and any other watched object, goes
// to QWidget's default handling.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        Memo1KeyPress();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::Memo1KeyPress() {
    // Keys typed into the log are discarded.
}

// shown_ makes FormShow run only on the first show. Showing the window again later does not repeat
// the listing.
void TForm1::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

// ---- Log ----

void TForm1::Log(const std::string& line) {
    // The line is copied into the lambda, so Log can be called from the bus thread. The line
    // reaches the memo on the window's thread in call order.
    onWindow([this, line] {
        Memo1->appendPlainText(QString::fromStdString(line));
        // The log follows its newest line.
        QScrollBar* bar = Memo1->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

// Logs a run of n copies of c. Example: LogRow('=', 62) writes one line of 62 '=' characters.
void TForm1::LogRow(char c, int n) { Log(std::string(static_cast<std::size_t>(n), c)); }

// Goes through windowMessages_ so the box stays in order with the surrounding log lines.
void TForm1::Show(const std::string& text) { windowMessages_->show(text, platform::MessageKind::Plain); }

// The flag is set before the signal, so a slot reading quitRequested() already sees true.
void TForm1::endApplication() {
    onWindow([this] {
        quitRequested_ = true;
        emit applicationEnded();
    });
}

// ---- Bus work ----

bool TForm1::pauseWatch() {
    // From the bus thread the timer is left alone and false comes back, so the paired resumeWatch
    // restarts nothing. Otherwise the result is whether the timer was running.
    if (!onWindowThread()) return false;
    const bool active = Timer1->isActive();
    Timer1->stop();
    return active;
}

void TForm1::resumeWatch(bool wasActive) {
    // Not once Quit has stopped it (the listing's end may come while Quit ends the bus thread).
    if (wasActive && !closed_) Timer1->start();
}

// Returns a copy of the memo's lines as UTF-8 std::strings, in display order.
std::vector<std::string> TForm1::memoLines() const {
    std::vector<std::string> out;
    for (const QString& l : controls::PlainTextLines(*Memo1)) out.push_back(l.toStdString());
    return out;
}

// The widget list is copied into the lambda, and null entries are skipped. This lets bus-side code
// pass controls that may not exist.
void TForm1::setEnabled(const std::vector<QWidget*>& ws, bool on) {
    onWindow([ws, on] {
        for (QWidget* w : ws)
            if (w) w->setEnabled(on);
    });
}

// ---- Start-up listing ----

void TForm1::FormShow() {
    // Resets the presence, bus-ready and error state before a fresh listing.
    Memo1->clear();
    hw_->ft.setErrorDisplay(true);
    devicePresent_ = false;
    Memo1->setEnabled(true);
    nimReady_ = extReady_ = false;
    i2cErrors_ = 0;
    // Ratio of the memo's actual width to its 471 px minimum. Example: a 942 px memo gives 2.0.
    scale_ = Memo1->width() / 471.0;

    // The listing is the bus thread's first job; the watch waits for its end.
    jobs_->start();
    const bool watching = pauseWatch();
    // If the job is accepted, the watch resumes from the window's thread after listDevices ends.
    // If runTest refuses it, nothing will ever resume the watch, so it is restarted here at once.
    if (!runTest([this, watching] {
            listDevices();
            onWindow([this, watching] { resumeWatch(watching); });
        }))
        resumeWatch(watching);
}

void TForm1::listDevices() {
    std::uint32_t version = 0;
    // Without the library the window is shrunk and hidden before the message. The program is then
    // ended, and no device is listed.
    if (hw_->ft.GetFTLibraryVersion(&version) != platform::FT_OK) {
        onWindow([this] {
            resize(0, 0);
            hide();
        });
        Show("Driver FTDI or DLL not found");
        endApplication();
        return;
    }
    Log("DLL version: " + versionText(version));

    nimBridgeFound_ = ts2Found_ = false;
    // A failed count is treated as zero devices, giving the "No USB device" line.
    const bool counted = hw_->ft.GetFTDeviceCount() == platform::FT_OK;
    const std::uint32_t n = counted ? hw_->ft.deviceCount() : 0;
    if (n == 0) {
        Log("No USB device or no power on it");
    } else {
        devicePresent_ = true;
        Log("we have found " + std::to_string(n) + " device(s)");
        for (std::uint32_t i = 0; i < n; ++i) listDevice(i);
        if (nimBridgeFound_) {
            std::uint32_t driver = 0;
            hw_->ft.GetFTDriverVersion(&driver);
            LogRow('.', 44);
            Log("USB driver version: " + versionText(driver));
            // The warning needs both conditions: major below 2 and minor below 12, with bytes read
            // as in versionText. Example: 0x00010B00 (major 1, minor 11) warns. 0x00011200 (minor
            // 18) and 0x00020804 (major 2) do not.
            if (((driver >> 16) & 0xFF) < 2 && ((driver >> 8) & 0xFF) < 12) Show("FTDI USB driver too old!");
        }
        if (!nimBridgeFound_ && !ts2Found_) Log(">>>>>>>>>> NO MiniVortlex connected to USB MASTER! <<<<<<<<<<<<");
        if (!extFound_) Log(">>>>>>>>>> NO MiniVortlex-Pro connected to USB AUX! <<<<<<<<<<<");
    }
    LogRow('=', 62);
    // Sizing and placement wait until the listing is done, then run on the window's thread.
    onWindow([this] {
        // Dense panels beside the log; the whole window, title bar included, on the screen.
        resize(sizeHint());
        controls::PlaceWindow(*this, QPoint(40, 0));
    });
}

// The info list is rebuilt before each detail query, so index i refers to the current device set.
// A zero handle counts as "none", and the result reports whether a nonzero one was stored.
bool TForm1::takeHandle(std::uint32_t i, Role& role) {
    hw_->ft.CreateFTDeviceInfoList();
    role.handle = hw_->ft.GetFTDeviceInfoDetail(i) == platform::FT_OK ? hw_->ft.deviceInfo().DeviceHandle : 0;
    return role.handle != 0;
}

// serial stays empty when the device has no serial number. Without a description the device gets
// no role at all.
void TForm1::listDevice(std::uint32_t i) {
    LogRow('.', 44);
    Log("device " + std::to_string(i) + ":");
    std::string serial;
    if (hw_->ft.GetFTDeviceSerialNo(i) != platform::FT_OK) {
        Log("This device has no serial N\xC2\xB0");
    } else {
        serial = hw_->ft.deviceString();
        Log("device serial N\xC2\xB0 " + serial);
    }
    if (hw_->ft.GetFTDeviceDescriptionNoReport(i) != platform::FT_OK) {
        Log("Cannot read the name");
        return;
    }
    const std::string d = hw_->ft.deviceString();
    Log("device named: " + d);
    lastDescription_ = d;

    // References into roles_, so what one device records (index, handle, serial) is there when
    // later devices are checked.
    Role& A = roles_[0];
    Role& B = roles_[1];
    Role& C = roles_[2];
    Role& D = roles_[3];
    auto handleLine = [this](const Role& r) { Log("OK, we will use it with Handle: " + std::to_string(r.handle)); };
    // The index is set before opening because openChannel opens by role.index. A handle is taken
    // even when channel A was already open or the open failed.
    auto takeNimChannel = [&](const char* line) {
        Log(line);
        A.index = i;
        if (!hw_->isOpen(hw::Channel::A)) BtnOpenAClick();
        if (takeHandle(i, A)) {
            handleLine(A);
            A.serial = serial;
        } else {
            Log("we will not use it");
        }
    };

    // The role comes from RoleRuleFor, given the description and which of the four channels are
    // already open.
    switch (RoleRuleFor(d, hw_->isOpen(hw::Channel::A), hw_->isOpen(hw::Channel::B), hw_->isOpen(hw::Channel::C),
                        hw_->isOpen(hw::Channel::D))) {
    case RoleRule::NimI2C:
        // Channel A is taken only if PairingHolds accepts this serial against the one recorded for
        // channel B. nimBridgeFound_ follows A's open flag, even when pairing refused this device.
        if (PairingHolds(B.serial, serial)) takeNimChannel("For I2C, we can use this device");
        if (hw_->isOpen(hw::Channel::A)) nimBridgeFound_ = true;
        break;
    case RoleRule::Stream:
        if (!PairingHolds(A.serial, serial)) break;
        Log("For TS, we can use this device");
        B.index = i;
        if (!hw_->isOpen(hw::Channel::B)) BtnOpenBClick();
        if (takeHandle(i, B)) {
            handleLine(B);
            B.serial = serial;
        } else {
            Log("we will not use it");
        }
        break;
    case RoleRule::ProNimI2C:
        if (PairingHolds(B.serial, serial)) takeNimChannel("For NIM I2C, we will use this device");
        // The Pro variant also needs a recorded handle on A before counting the NIM bridge as
        // found.
        if (hw_->isOpen(hw::Channel::A) && A.handle != 0) nimBridgeFound_ = true;
        break;
    case RoleRule::ProTs2:
        if (!PairingHolds(A.serial, serial)) break;
        Log("For TS2 transfer, we will use this device");
        B.index = i;
        // Opened unconditionally, only to prove the TS2 channel works. On success it is closed
        // again at once; on failure it is left as it is.
        BtnOpenBClick();
        if (hw_->isOpen(hw::Channel::B) && takeHandle(i, B)) {
            ts2Found_ = true;
            handleLine(B);
            B.serial = serial;
            BtnCloseBClick();
        } else {
            Log("we will not use it");
        }
        break;
    case RoleRule::ProExtI2C:
        if (!PairingHolds(D.serial, serial)) break;
        Log("For External I2C, we will use this device");
        C.index = i;
        // Unlike the stream roles, channel C stays open after success, and a failure is not
        // logged.
        BtnOpenCClick();
        if (hw_->isOpen(hw::Channel::C) && takeHandle(i, C)) {
            handleLine(C);
            extFound_ = true;
            C.serial = serial;
        }
        break;
    // No pairing check here. The handle line is logged even when takeHandle failed, in which case
    // it shows 0. D is closed again only after success.
    case RoleRule::ProTs1: {
        Log("For TS1 transfer, we will use this device");
        D.index = i;
        BtnOpenDClick();
        const bool handle = takeHandle(i, D);
        handleLine(D);
        if (hw_->isOpen(hw::Channel::D) && handle) {
            ts1Found_ = true;
            D.serial = serial;
            BtnCloseDClick();
        }
        break;
    }
    case RoleRule::None:
        break;
    }
}

// ---- Channel-B watch ----

void TForm1::Timer1Timer() {
    // The probe is a bus job of its own; a tick while one is pending is skipped.
    enum class Probe { Away, Back, There, Lost };
    // Presence and B's index are copied now, so the probe on the bus thread reads no window state.
    // A present device is checked by its channel-B queue status; an absent one is closed, reopened
    // at indexB, reset, and given 500/500 timeouts.
    const bool present = devicePresent_;
    const std::uint32_t indexB = roles_[1].index;
    jobs_->bus().Post<Probe>(
        kProbeJob,
        [this, present, indexB] {
            hw_->ft.setErrorDisplay(false);
            if (present) return hw_->ft.GetFTQueueStatusB() == platform::FT_OK ? Probe::There : Probe::Lost;
            hw_->CloseChannel(hw::Channel::B);
            if (hw_->ft.OpenFTDeviceB(indexB) != platform::FT_OK) return Probe::Away;
            hw_->ft.ResetFTDeviceB();
            hw_->ft.SetFTTimeoutsB(500, 500);
            return Probe::Back;
        },
        [this](Probe p) {
            // Only Back and Lost change anything; There and Away leave state as is. Each Back
            // appends the text to the current title again.
            if (p == Probe::Back) {
                devicePresent_ = true;
                setWindowTitle(windowTitle() + "D2XX test -OK Device B Present ...");
                Memo1->setEnabled(true);
            } else if (p == Probe::Lost) {
                devicePresent_ = false;
                Memo1->setEnabled(false);
            }
        });
}

// ---- Channels ----

bool TForm1::openChannel(hw::Channel ch, const Role& role) {
    // On failure nothing is logged and no button changes. The caller sees false.
    if (hw_->ft.OpenFTDevice(ch, role.index) != platform::FT_OK) return false;
    const int c = static_cast<int>(ch);
    Log(kOpenLogs[c]);
    hw_->setOpen(ch, true);
    setEnabled({BtnClose[c]}, true);
    setEnabled({BtnOpen[c], BtnRefresh}, false);
    return true;
}

// The log line, the open flag and the buttons are updated whatever CloseChannel did. Quit is
// re-enabled along with this channel's open button.
void TForm1::closeChannel(hw::Channel ch) {
    const int c = static_cast<int>(ch);
    hw_->CloseChannel(ch);
    Log(kCloseLogs[c]);
    hw_->setOpen(ch, false);
    setEnabled({BtnOpen[c], BtnQuit}, true);
    setEnabled({BtnClose[c]}, false);
}

// NIM init becomes usable once A is open. Test NIM also needs the NIM bus already set up, which
// nimReady_ tracks.
void TForm1::BtnOpenAClick() {
    if (!openChannel(hw::Channel::A, roles_[0])) return;
    setEnabled({NIM_I2CinitBtn}, true);
    if (nimReady_) setEnabled({TestNIMBtn}, true);
}

void TForm1::BtnOpenBClick() { openChannel(hw::Channel::B, roles_[1]); }

void TForm1::BtnOpenCClick() {
    if (!openChannel(hw::Channel::C, roles_[2])) return;
    setEnabled({Ext_I2CinitBtn}, true);
}

void TForm1::BtnOpenDClick() { openChannel(hw::Channel::D, roles_[3]); }

// Lists every NIM-side control, including the hidden master IO buttons and the display tests, so
// closing A disables all of them.
std::vector<QWidget*> TForm1::nimSideControls() const {
    std::vector<QWidget*> ws{NIM_I2CinitBtn, TestNIMBtn,  Rg22kHzP2,  Rg22kHzP1,          RgLNB_2,
                             RgLNB_1,        CBoxLedTS1,  CBoxLedTS2, Read_Master_HighIO_Btn, Read_Master_LowIO_Btn};
    ws.insert(ws.end(), nimDisplayTests_.begin(), nimDisplayTests_.end());
    return ws;
}

void TForm1::BtnCloseAClick() {
    closeChannel(hw::Channel::A);
    setEnabled(nimSideControls(), false);
}

// Channel B has no side controls of its own to disable.
void TForm1::BtnCloseBClick() { closeChannel(hw::Channel::B); }

// Closing C disables the external init, both aux read buttons and the external display tests.
void TForm1::BtnCloseCClick() {
    closeChannel(hw::Channel::C);
    std::vector<QWidget*> ws{Ext_I2CinitBtn, Read_Aux_HighIO_Btn, Read_Aux_LowIO_Btn};
    ws.insert(ws.end(), extDisplayTests_.begin(), extDisplayTests_.end());
    setEnabled(ws, false);
}

void TForm1::BtnCloseDClick() { closeChannel(hw::Channel::D); }

// closed_ makes this run once; the destructor relies on that.
void TForm1::BtnQuitClick() {
    if (closed_) return;
    closed_ = true;
    // Stopping the timer first keeps any further probe from being posted while shutting down.
    Timer1->stop();
    // The window goes at once: what follows (a test under way ended, the NIM reset, the lines and
    // channels closed) leaves nothing frozen on the screen.
    hide();
    // A test under way ends (a picture at its next byte), and the bus thread with it; what it
    // logged still goes to the log. The shut-down's own bus work follows here.
    jobs_->stop();
    if (devicePresent_) {
        // The NIM test is possible while channel A is open and its bus is ready.
        const bool nimBus = nimReady_ && hw_->isOpen(hw::Channel::A);
        if (nimBus) FT2232H_ResetSTV0910();
        // The stream LEDs take the boxes' state once more where the NIM bus can carry it: before its
        // set-up the channel is no I2C master, and nothing written there would reach them.
        if (nimBus) SetLedTS1TS2();
        // A channel is closed here only if it is open and a handle was recorded for its role.
        if (hw_->isOpen(hw::Channel::A) && roles_[0].handle != 0) BtnCloseAClick();
        if (hw_->isOpen(hw::Channel::B) && roles_[1].handle != 0) BtnCloseBClick();
        if (hw_->isOpen(hw::Channel::C) && roles_[2].handle != 0) BtnCloseCClick();
        if (hw_->isOpen(hw::Channel::D) && roles_[3].handle != 0) BtnCloseDClick();
    }
    // Ends the program even when no device was present.
    endApplication();
}

// Clears the count and its label; the error lamp is not touched.
void TForm1::ClearErrBtnClick() {
    i2cErrors_ = 0;
    NbI2CerrorsTxt->setText("0");
}

// Tries the four demodulator addresses in order and stops at the first write that succeeds. If
// none succeeds, or the 1000 µs wait fails, it returns false and no reset pulse is sent.
bool TForm1::FT2232H_ResetSTV0910() {
    bool done = false;
    for (std::uint8_t a : {0xD0, 0xD2, 0xD4, 0xD6}) {
        if (hw_->nimBus.WriteDemodRegister(a, hw::I2cTransactions::kRepeaterRegister,
                                           hw::I2cTransactions::kRepeaterByte)) {
            done = true;
            break;
        }
    }
    if (!done) return false;
    Log("I2C repeater OFF");
    if (!hw_->nim.WaitMicroseconds(1000)) return false;
    hw_->PulseNIMResetTester();
    // Waits 100000 µs (100 ms) after the pulse before reporting success.
    hw_->clock().sleepMicros(100000);
    return true;
}

}  // namespace tester
