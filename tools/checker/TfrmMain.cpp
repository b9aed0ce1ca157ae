// The checker window: controls, log, lamps and the hardware test.
#include "tools/checker/TfrmMain.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include <ftdi.h>

#include <cstdio>
#include <functional>

#include "common/box/NimBringUp.h"
#include "controls/WindowPlacement.h"
#include "controls/mixer/zMM.h"
#include "controls/zcMemo.h"
#include "tools/checker/TestStreamFeed.h"
#include "tools/checker/UsbAccess.h"

namespace checker {

namespace {

// Reads the value as three bytes, each printed in hex: bits 16–23, then 8–15, then 0–7, with
// anything above bit 23 dropped. For example, 0x00020C00 gives "2.c.0".
std::string versionText(std::uint32_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%x.%x.%x", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return buf;
}

// The stand-by QSL card: a framed card with a large "QSL" and the line that says how to replace it.
QPixmap standByPicture(QSize size, const QString& line, const QFont& font) {
    // Draws the card at exactly the size asked for, so the caller's label size decides the layout.
    // The top half holds "QSL" and the bottom half holds the wrapped line.
    QPixmap card(size);
    card.fill(QColor(0xF4, 0xF0, 0xE0));
    QPainter painter(&card);
    painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 2));
    // The frame is inset one pixel and made two pixels smaller, so the 2-pixel pen stays inside
    // the card.
    painter.drawRect(QRect(QPoint(1, 1), size - QSize(2, 2)));
    QFont large = font;
    large.setBold(true);
    // The letters are a third of the card's height. For a 130-pixel card that is 43 pixels, which
    // fits in the 65-pixel upper half.
    large.setPixelSize(size.height() / 3);
    painter.setFont(large);
    painter.setPen(QColor(0x30, 0x50, 0x90));
    painter.drawText(QRect(0, 0, size.width(), size.height() / 2), Qt::AlignCenter, "QSL");
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The line gets the lower half, with 8 pixels free on each side and 4 at the bottom.
    painter.drawText(QRect(8, size.height() / 2, size.width() - 16, size.height() / 2 - 4),
                     Qt::AlignCenter | Qt::TextWordWrap, line);
    return card;
}

// Lowercase hex with no prefix; callers add their own "$".
std::string hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", v);
    return buf;
}

// The caption is read as UTF-8. The button is parented to the window, so Qt deletes it with the
// window.
QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, bool enabled = true) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    b->setEnabled(enabled);
    return b;
}

// Every lamp starts red, and only a later check turns it green. The caption label goes in the next
// column and is not kept.
StatusLamp* lamp(QWidget* parent, QGridLayout* grid, int row, int col, const char* name, const char* caption) {
    auto* l = new StatusLamp(parent);
    l->setObjectName(name);
    l->setState(StatusLamp::State::Red);
    grid->addWidget(l, row, col);
    grid->addWidget(new QLabel(caption, parent), row, col + 1);
    return l;
}

}  // namespace

// The order matters here. The window's message box comes from the jobs object, and the hardware
// needs that message box. When no sound outputs are given, ALSA outputs are made.
TfrmMain::TfrmMain(const CheckerServices& services, QWidget* parent) : QWidget(parent), services_(services) {
    jobs_ = std::make_unique<vortle::WindowJobs>(services_.calls);
    windowMessages_ = jobs_->windowMessages(*services_.messages);
    hw_ = std::make_unique<CheckerHardware>(*services_.ftdi, *windowMessages_, *services_.clock);
    graph_ = std::make_unique<mediagraph::GraphTools>(*services_.messages, services_.graph);
    sound_ = services_.sound ? services_.sound : std::shared_ptr<controls::SoundOutputs>(controls::AlsaSoundOutputs());
    setObjectName("frmMain");
    setWindowTitle(kCaption);
    resize(1075, 518);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 255, 255));
    setPalette(pal);
    // Widgets must exist before handlers are connected, and before the running hook below uses the
    // test button.
    buildControls();
    connectHandlers();
    // A second hardware test cannot be asked for while one runs.
    jobs_->setRunningHook([this](bool running) { TestPCIcardBtn->setEnabled(!running); });
    // Jobs start before FormCreate, because its log lines go through onWindow.
    jobs_->start();
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // The shut-down runs first, so the web test is told to stop before its posts are awaited
    // below.
    FormDestroy();
    // The web test's post under way ends (within its time-out) before the window goes.
    webPosts_.reset();
    // What the bus thread handed over and the window's thread has not yet run is dropped.
    jobs_->forget();
}

void TfrmMain::buildControls() {
    // Three columns of equal stretch: the log and hardware test, the media and network tests, then
    // the video, seek bar and QSL.
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    top->addLayout(left, 1);

    mmoDriver = new QPlainTextEdit(this);
    mmoDriver->setObjectName("mmoDriver");
    mmoDriver->setReadOnly(true);
    mmoDriver->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The log keeps at most the memo limit of lines; older ones are dropped as new ones come.
    mmoDriver->setMaximumBlockCount(controls::kMemoMaxLines);
    QFont mono("Courier New");
    mono.setStyleHint(QFont::Monospace);
    mmoDriver->setFont(mono);
    left->addWidget(mmoDriver, 1);

    auto* hwGrid = new QGridLayout;
    left->addLayout(hwGrid);
    TestPCIcardBtn = makeButton(this, "TestPCIcardBtn", "USB Tuner");
    hwGrid->addWidget(TestPCIcardBtn, 0, 0);
    Led1 = lamp(this, hwGrid, 0, 1, "Led1", "FTDI USB driver");
    Led2 = lamp(this, hwGrid, 1, 1, "Led2", "I2C Channel");
    Led3 = lamp(this, hwGrid, 2, 1, "Led3", "I2C init");
    Led4 = lamp(this, hwGrid, 3, 1, "Led4", "Demodulator detection");
    Led5 = lamp(this, hwGrid, 4, 1, "Led5", "Synthesizer detection");
    hwGrid->addWidget(new QLabel("NIM:", this), 5, 1);
    NimNameTxt = new QLabel("???????", this);
    NimNameTxt->setObjectName("NimNameTxt");
    hwGrid->addWidget(NimNameTxt, 5, 2);
    btnExit = makeButton(this, "btnExit", "QUIT");
    hwGrid->addWidget(btnExit, 6, 0);

    auto* media = new QGridLayout;
    top->addLayout(media, 1);
    // The play and stop buttons start disabled. The DoAllTests sequence plays a stream only when
    // its button is enabled by then.
    TestDirectshowBtn = makeButton(this, "TestDirectshowBtn", "Directshow");
    media->addWidget(TestDirectshowBtn, 0, 0);
    LedAudioCard = lamp(this, media, 0, 1, "LedAudioCard", "audio output");
    USRCled = lamp(this, media, 1, 1, "USRCled", "usrc filter");
    DemuxLed = lamp(this, media, 2, 1, "DemuxLed", "Mpeg2 demultiplexer");
    LavLed = lamp(this, media, 3, 1, "LavLed", "LAV filters");
    LedQSL = lamp(this, media, 4, 1, "LedQSL", "your QSL jpeg file");
    PlayMpeg2Btn = makeButton(this, "PlayMpeg2Btn", "Play Mpeg2+Mpa", false);
    media->addWidget(PlayMpeg2Btn, 5, 0);
    LedPlayMpeg2 = lamp(this, media, 5, 1, "LedPlayMpeg2", "Play TS");
    LedMpegVideo = lamp(this, media, 6, 1, "LedMpegVideo", "Mpeg2 video decoder");
    LedMpegAudio = lamp(this, media, 7, 1, "LedMpegAudio", "Mpeg audio decoder");
    PlayH264Btn = makeButton(this, "PlayH264Btn", "Play H264+AAC", false);
    media->addWidget(PlayH264Btn, 8, 0);
    LedPlayH264 = lamp(this, media, 8, 1, "LedPlayH264", "Play TS");
    LedH264video = lamp(this, media, 9, 1, "LedH264video", "H264 video decoder");
    LedAACaudio = lamp(this, media, 10, 1, "LedAACaudio", "AAC audio decoder");
    PlayH265Btn = makeButton(this, "PlayH265Btn", "Play H265+AC3", false);
    media->addWidget(PlayH265Btn, 11, 0);
    LedPlayH265 = lamp(this, media, 11, 1, "LedPlayH265", "Play TS");
    LedH265video = lamp(this, media, 12, 1, "LedH265video", "H265 video decoder");
    LedAC3audio = lamp(this, media, 13, 1, "LedAC3audio", "AC3 audio decoder");
    StopTSbtn = makeButton(this, "StopTSbtn", "Stop", false);
    media->addWidget(StopTSbtn, 14, 0);
    PlayRessourceBtn = makeButton(this, "PlayRessourceBtn", "Play TS bidon pas fini", false);
    PlayRessourceBtn->hide();
    media->addWidget(new QLabel("audio level", this), 15, 0);
    AudioLevelBar = new QSlider(Qt::Horizontal, this);
    AudioLevelBar->setObjectName("AudioLevelBar");
    // A full 16-bit range with a tick every 6553, which gives ten steps. It starts at 32768,
    // mid-scale, and stays disabled until other code enables it.
    AudioLevelBar->setRange(0, 65535);
    AudioLevelBar->setTickInterval(6553);
    AudioLevelBar->setTickPosition(QSlider::TicksBelow);
    AudioLevelBar->setValue(32768);
    AudioLevelBar->setEnabled(false);
    media->addWidget(AudioLevelBar, 15, 1, 1, 2);
    TestNetworkBtn = makeButton(this, "TestNetworkBtn", "Network");
    media->addWidget(TestNetworkBtn, 16, 0);
    LedUDP = lamp(this, media, 16, 1, "LedUDP", "UDP");
    LedWeb = lamp(this, media, 17, 1, "LedWeb", "WEB");

    auto* right = new QVBoxLayout;
    top->addLayout(right, 1);
    VideoWindow1 = new QWidget(this);
    VideoWindow1->setObjectName("VideoWindow1");
    VideoWindow1->setMinimumSize(320, 180);
    right->addWidget(VideoWindow1, 1);
    // The seek bar of the stream played: where it is, in hundredths of its length, and where the
    // operator takes it.
    DSTrackBar1 = new QSlider(Qt::Horizontal, this);
    DSTrackBar1->setObjectName("DSTrackBar1");
    DSTrackBar1->setRange(0, 100);
    right->addWidget(DSTrackBar1);
    // Only created here; it starts nowhere in this constructor.
    DSTrackBar1Timer = new QTimer(this);
    DSTrackBar1Timer->setObjectName("DSTrackBar1Timer");
    DSTrackBar1Timer->setInterval(200);
    auto* pos = new QHBoxLayout;
    pos->addWidget(new QLabel("position", this));
    positionVideotxt = new QLabel("0", this);
    positionVideotxt->setObjectName("positionVideotxt");
    pos->addWidget(positionVideotxt);
    pos->addWidget(new QLabel("msec", this));
    pos->addWidget(new QLabel("duration:", this));
    durationTxt = new QLabel("0", this);
    durationTxt->setObjectName("durationTxt");
    pos->addWidget(durationTxt);
    pos->addWidget(new QLabel("msec", this));
    right->addLayout(pos);
    right->addWidget(new QLabel("QSL that will be sent to your VortleMonitor", this));
    // The station's QSL picture, and over it until one is found the stand-by picture.
    Image5 = new QLabel(this);
    Image5->setObjectName("Image5");
    Image5->setMinimumSize(200, 130);
    Image5->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    right->addWidget(Image5);
    // A child of Image5 at its top-left with Image5's minimum size, 200 by 130, so it covers the
    // QSL picture.
    Image7 = new QLabel(Image5);
    Image7->setObjectName("Image7");
    Image7->setGeometry(QRect(QPoint(0, 0), Image5->minimumSize()));
    Image7->setPixmap(standByPicture(Image7->size(), "You can change it by your QSL, just keep same name", font()));
    Image7->setAccessibleName("You can change it by your QSL, just keep same name");

    // Both channels start at the top of the 0–65535 range.
    zcWaveVolume1 = new controls::TzcWaveVolume(this);
    zcWaveVolume1->setObjectName("zcWaveVolume1");
    zcWaveVolume1->setLeftVolume(65535);
    zcWaveVolume1->setRightVolume(65535);

    // Each 100 ms timeout reads the video position; it is not started here.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
}

void TfrmMain::connectHandlers() {
    // Each lambda has the window as its context object, so Qt drops the connection when the window
    // is destroyed.
    connect(TestPCIcardBtn, &QPushButton::clicked, this, [this] { TestUSBcard(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
    connect(TestDirectshowBtn, &QPushButton::clicked, this, [this] { TestDirectshowBtnClick(); });
    connect(TestNetworkBtn, &QPushButton::clicked, this, [this] { TestNetworkBtnClick(); });
    connect(PlayMpeg2Btn, &QPushButton::clicked, this, [this] { LoadAndPlayMpeg2(); });
    connect(PlayH264Btn, &QPushButton::clicked, this, [this] { LoadAndPlayH264(); });
    connect(PlayH265Btn, &QPushButton::clicked, this, [this] { LoadAndPlayH265(); });
    connect(StopTSbtn, &QPushButton::clicked, this, [this] { StopGraph(); });
    connect(PlayRessourceBtn, &QPushButton::clicked, this, [this] { PlayRessourceTS(); });
    connect(AudioLevelBar, &QSlider::valueChanged, this, [this] { setAudioLevel(); });
    connect(Timer1, &QTimer::timeout, this, [this] { GetVideoPos(); });
    connect(DSTrackBar1Timer, &QTimer::timeout, this, [this] { trackBarTimer(); });
    // The operator's moves only (a position set from the timer seeks nothing): a drag seeks where
    // it is let go, a click beside the handle or a key where the bar then stands.
    connect(DSTrackBar1, &QSlider::actionTriggered, this, [this](int action) {
        // When actionTriggered fires, the slider position already holds the action's result,
        // though the value has not moved yet. So the position passed is where the step or key
        // takes the bar.
        if (action != QAbstractSlider::SliderMove) trackBarSeek(DSTrackBar1->sliderPosition());
    });
    connect(DSTrackBar1, &QSlider::sliderReleased, this, [this] { trackBarSeek(DSTrackBar1->sliderPosition()); });
}

void TfrmMain::log(const std::string& line) {
    // The text is copied into the lambda before the hop, so a line logged from the bus thread does
    // not depend on the caller's string.
    onWindow([this, text = QString::fromStdString(line)] { mmoDriver->appendPlainText(text); });
}

std::vector<std::string> TfrmMain::memoLines() const {
    // A copy of the log as it stands, one string per memo line.
    std::vector<std::string> out;
    for (const QString& l : controls::PlainTextLines(*mmoDriver)) out.push_back(l.toStdString());
    return out;
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show places the window; later shows keep wherever it was moved.
    if (placed_) return;
    placed_ = true;
    // Laid out, then centred on the screen and wholly on it, title bar included.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without any screen, a 1366 by 768 area at the origin is assumed.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
    // The window grows to its minimum size hint before centring, so the centre is taken from its
    // final size. For example, 1075 by 518 on a 1920 by 1080 area gives a top-left of 423, 281.
    resize(size().expandedTo(minimumSizeHint()));
    controls::PlaceWindow(*this, area.center() - QPoint(width() / 2, height() / 2));
}

void TfrmMain::hideForFatal() {
    // Called from the bus thread during the hardware test, so the hiding is handed to the window's
    // thread. mayShow_ records that it must stay hidden.
    onWindow([this] {
        mayShow_ = false;
        resize(0, 0);
        hide();
    });
}

void TfrmMain::endApplication() {
    // As a program's end takes effect once the handler that decided it has returned: a hardware
    // test that ends the program still goes to its own end (the boxes it shows after that included).
    if (jobs_->insideJob()) {
        // runCheck's job reads and clears this flag after checkUsbCard returns, then ends the
        // program.
        endAfterCheck_ = true;
        return;
    }
    endNow();
}

void TfrmMain::endNow() {
    onWindow([this] {
        // Several failures in one test can each end the program. For example, with neither channel
        // found, endApplication runs twice; ended_ lets applicationEnded be emitted only once.
        if (ended_) return;
        ended_ = true;
        emit applicationEnded();
    });
}

// ---------------------------------------------------------------- window life

void TfrmMain::FormCreate() {
    // No filter test has passed yet. The settings lines follow the greeting in the log.
    filtersOK_ = false;
    log("Ready for tests. Press buttons");
    for (const std::string& line : services_.settingsLines) log(line);
}

void TfrmMain::closeChannels() {
    // Nothing to do with no device counted, or once closed. That also covers a FormDestroy called
    // again from the destructor after Quit.
    if (deviceCount_ == 0 || channelsClosed_) return;
    // The NIM reset goes out first, while the channel is still open. Then each buffer is purged,
    // and only the channels that opened are closed and marked closed.
    hw_->i2c.PulseNIMReset();
    hw_->ft.PurgeFTRxA();
    hw_->ft.PurgeFTRxB();
    hw_->ft.PurgeFTTxA();
    hw_->ft.PurgeFTTxB();
    if (hw_->isOpen(hw::Channel::A)) {
        hw_->ft.CloseFTDeviceA();
        hw_->setOpen(hw::Channel::A, false);
    }
    if (hw_->isOpen(hw::Channel::B)) {
        hw_->ft.CloseFTDeviceB();
        hw_->setOpen(hw::Channel::B, false);
    }
    channelsClosed_ = true;
}

void TfrmMain::FormDestroy() {
    // From the window (Quit, closing): a hardware test under way stops at its next step and the
    // bus thread ends before the channels are closed here. From the test itself: in its course.
    if (!jobs_->insideJob()) jobs_->stop();
    // The web test makes no further post.
    if (webPosts_) webPosts_->stop = true;
    // The timers, the feed and the graph belong to the window's thread, so they are stopped there.
    // The channels are closed on the calling thread, which may be the bus thread.
    onWindow([this] {
        Timer1->stop();
        DSTrackBar1Timer->stop();
        if (feed_) feed_->stop();
        graph_->FreeDirectShowGraph();
    });
    closeChannels();
}

void TfrmMain::btnExitClick() {
    // The window goes at once: the shut-down's own bus work (the NIM reset, the channels closed)
    // follows with nothing left to freeze. From within the hardware test, the window's thread hides it.
    if (jobs_->onWindowThread()) hide();
    else onWindow([this] { hide(); });
    FormDestroy();
    endApplication();
}

// ---------------------------------------------------------------- hardware test

void TfrmMain::OpenA() {
    // Only FT_OK marks channel A open. Any other status leaves it closed, so its lamp stays red
    // and foundA_ stays false.
    const platform::FT_STATUS s = hw_->ft.OpenFTDeviceA(indexA_);
    if (s == platform::FT_OK) hw_->setOpen(hw::Channel::A, true);
    else if (s == platform::FT_DEVICE_NOT_OPENED)
        log("device " + std::to_string(indexA_) + " cannot be opened: in use by another program (or no permission)");
}

void TfrmMain::OpenB() {
    const platform::FT_STATUS s = hw_->ft.OpenFTDeviceB(indexB_);
    if (s == platform::FT_OK) hw_->setOpen(hw::Channel::B, true);
    else if (s == platform::FT_DEVICE_NOT_OPENED)
        log("device " + std::to_string(indexB_) + " cannot be opened: in use by another program (or no permission)");
}

// The plain hardware test, with nothing to run after it.
void TfrmMain::TestUSBcard() { runCheck({}); }

void TfrmMain::runCheck(std::function<void()> then) {
    // One job on the bus thread (in place without one); refused while one runs. What follows it
    // comes after all it showed, unless the window is closing.
    const bool taken = jobs_->run([this, then] {
        checkUsbCard();
        // A program end asked for during the test wins over the follow-up. The flag is cleared as
        // it is read.
        if (endAfterCheck_.exchange(false)) endNow();
        else if (then && !halted()) onWindow(then);
    });
    if (!taken && then) then();
}

void TfrmMain::checkUsbCard() {
    using S = StatusLamp::State;
    onWindow([this] {
        // Lamps are reset and the log cleared on the window's thread, before any result of this
        // pass is written.
        for (StatusLamp* l : {Led1, Led2, Led3, Led4, Led5}) l->setState(S::Red);
        mmoDriver->clear();
    });
    repaintNow();
    if (halted()) return;

    // Library.
    xRule();
    log("DLL detection");
    rule('-', 70);
    // Marked closed until a device's name is read, so a shut-down before then touches no channel.
    channelsClosed_ = true;
    // The checker's own message stands for a failed call here (one message per failure).
    const bool errorDisplay = hw_->ft.errorDisplay();
    hw_->ft.setErrorDisplay(false);
    std::uint32_t libVersion = 0;
    const platform::FT_STATUS libStatus = hw_->ft.GetFTLibraryVersion(&libVersion);
    hw_->ft.setErrorDisplay(errorDisplay);
    if (libStatus == platform::FT_OK) {
        log("DLL version: " + versionText(libVersion));
        setLamp(Led1, S::Green);
        repaintNow();
    } else {
        // After a library failure the test still reaches the channel step unless halted() then
        // reports a stop.
        hideForFatal();
        windowMessages_->show("Driver FTDI or DLL not found", platform::MessageKind::Error);
        FormDestroy();
    }
    // Asked of libftdi directly; a missing version string prints "?".
    const ftdi_version_info lib = ftdi_get_library_version();
    log(std::string("libftdi1 version: ") + (lib.version_str ? lib.version_str : "?"));

    // Channels.
    if (halted()) return;
    xRule();
    log("                    USB channels detection                                ");
    rule('-', 70);
    // A failed count is no device (the wrapper keeps its last count).
    hw_->ft.setErrorDisplay(false);
    // A failed count is taken as zero devices, which ends the program below.
    deviceCount_ = hw_->ft.GetFTDeviceCount() == platform::FT_OK ? hw_->ft.deviceCount() : 0;
    hw_->ft.setErrorDisplay(errorDisplay);
    foundA_ = foundB_ = false;
    // The bridge listing is written only when a sysfs root is configured.
    if (!services_.usbSysfsRoot.empty())
        for (const std::string& l : DescribeFtdiBridges(ListFtdiBridges(services_.usbSysfsRoot, services_.usbDevRoot))) log(l);
    if (deviceCount_ == 0) {
        log("No USB device");
        hideForFatal();
        windowMessages_->show("No USB device", platform::MessageKind::Error);
        endApplication();
        return;
    }
    hw_->ft.setErrorDisplay(false);
    log("we have found " + std::to_string(deviceCount_) + " device(s)");
    // Each device is matched against both channel names in the same pass. A name that matches
    // neither only logs its name.
    for (std::uint32_t i = 0; i < deviceCount_; ++i) {
        if (halted()) return;
        rule('.', 44);
        log("device " + std::to_string(i) + ":");
        if (hw_->ft.GetFTDeviceDescription(i) != platform::FT_OK) {
            log("Cannot read the device name");
            continue;
        }
        const std::string d = hw_->ft.deviceString();
        log("device named: " + d);
        // The first three names always claim channel A. The fourth claims it only while A is not
        // yet open, so an earlier device keeps the channel.
        if (d == "USB <-> NIM tuner A" || d == "MiniVortlex A" || d == "MiniVortlex-Express A" ||
            (d == "MiniVortlex_Pro_TS2 A" && !hw_->isOpen(hw::Channel::A))) {
            log("For I2C, we will use this device");
            indexA_ = i;
            if (!hw_->isOpen(hw::Channel::A)) OpenA();
            // The info list is rebuilt before the detail is read, so the handle comes from a fresh
            // list for index i.
            hw_->ft.CreateFTDeviceInfoList();
            hw_->ft.GetFTDeviceInfoDetail(i);
            handleA_ = hw_->ft.deviceInfo().DeviceHandle;
            log("Handle: " + std::to_string(handleA_));
            // Green only for a channel that opened.
            if (hw_->isOpen(hw::Channel::A)) setLamp(Led2, S::Green);
        }
        // Set by any device once A is open, not only by the one that opened it.
        if (hw_->isOpen(hw::Channel::A)) foundA_ = true;
        if (d == "USB <-> NIM tuner B" || d == "MiniVortlex_Pro_TS2 B" || d == "MiniVortlex B" ||
            (d == "MiniVortlex-Express B" && !hw_->isOpen(hw::Channel::B))) {
            log("For TS, we will use this device");
            indexB_ = i;
            if (!hw_->isOpen(hw::Channel::B)) OpenB();
            hw_->ft.CreateFTDeviceInfoList();
            hw_->ft.GetFTDeviceInfoDetail(i);
            handleB_ = hw_->ft.deviceInfo().DeviceHandle;
            log("Handle: " + std::to_string(handleB_));
            if (hw_->isOpen(hw::Channel::B)) foundB_ = true;
        }
        // Reached only by a device whose name was read; the continue above skips it.
        channelsClosed_ = false;
    }
    // No return after this case, so the check for channel A still runs. Zero devices also stops
    // closeChannels from touching the channels.
    if (!foundB_) {
        windowMessages_->show("FT2232H has bad device B parameters. use FTprog to reprogram it",
                              platform::MessageKind::Error);
        deviceCount_ = 0;
        endApplication();
    }
    if (!foundA_) {
        hideForFatal();
        windowMessages_->show("Device already used, No Handle for the device, we quit", platform::MessageKind::Error);
        deviceCount_ = 0;
        endApplication();
        return;
    }

    // Driver.
    if (halted()) return;
    std::uint32_t driver = 0;
    hw_->ft.GetFTDriverVersion(&driver);
    rule('.', 44);
    log("USB driver version: " + versionText(driver));
    // Too old only when both the first byte is under 2 and the second under 12. For example, 1.8.0
    // warns, while 2.8.0 and 1.12.0 do not.
    if (((driver >> 16) & 0xFF) < 2 && ((driver >> 8) & 0xFF) < 12) {
        windowMessages_->show("FTDI USB driver too old!", platform::MessageKind::Warning);
        setLamp(Led1, S::Red);
    }
    repaintNow();

    // I2C bus.
    if (halted()) return;
    xRule();
    log("                    I2C initialisation                                ");
    rule('-', 70);
    // The divisor must be set before the two-phase init, which uses it.
    hw_->i2c.setClockDivisor(kI2cDivisor);
    if (hw_->i2c.InitI2CMasterTwoPhase()) {
        log("I2C controler INIT OK");
        setLamp(Led3, S::Green);
    } else {
        windowMessages_->show("I2C controler INIT NOT OK", platform::MessageKind::Error);
        // A failed init goes the Quit way from inside the job. FormDestroy then leaves the jobs
        // running, since the job is its caller.
        btnExitClick();
    }
    if (halted()) return;
    // The queue count is read after this status call; anything still queued means the init left
    // bytes behind.
    hw_->ft.GetFTQueueStatusA();
    log(hw_->ft.queueCount(hw::Channel::A) > 0 ? "ERROR _ MPSSE should be empty" : "OK MPSSE is empty");
    // A 30 ms pause after the init.
    services_.clock->waitMicroseconds(30000);
    log("Init MPSSE I2C done!");
    rule('*', 59);

    // NIM.
    if (halted()) return;
    // Reset first, so a detection that finds nothing leaves no type from an earlier pass.
    nimState_ = hw::NimType::None;
    if (DetectDemodulateur()) {
        setLamp(Led4, S::Green);
        // Only the wording for this program is used. An empty detected line or a missing name
        // writes nothing.
        const hw::NimWording& found = hw::ProfileOf(nimState_).Wording(hw::Program::Checker);
        if (!found.detectedLine.empty()) log(std::string(found.detectedLine));
        if (found.nimName) setNimName(*found.nimName);
        if (!hw::ProfileOf(nimState_).demodChip) setLamp(Led4, S::Red);  // no NIM
        if (halted()) return;
        InitDemod();
        rule('x', 21);
        // The first tuner is reached at the A address. initTuners uses this value for tuner 0 and
        // the profile's addresses for the others.
        tunerAddress_ = hw::kTunerAddressA;
        if (halted()) return;
        DetectSynthetiseur();
        if (halted()) return;
        initTuners();
        if (halted()) return;
        // Only profiles that ask for it probe the amplifier, which may change nimState_.
        if (hw::ProfileOf(nimState_).probesAmplifier) detectLNA();
        // The amplifier detection may have changed the type.
        if (const auto name = hw::ProfileOf(nimState_).Wording(hw::Program::Checker).nameAfterTuners)
            setNimName(*name);
    }
    repaintNow();
}

// The start values of the NIM's tuners, each with its line; the lamp turns green when the last
// one took them.
void TfrmMain::initTuners() {
    // With no tuner chip for this type, nothing is set and the lamp stays red.
    const hw::NimProfile& nim = hw::ProfileOf(nimState_);
    hw::TunerChip* chip = hw_->tuners.TunerOf(nimState_);
    if (!chip) return;
    const hw::NimWording& w = nim.Wording(hw::Program::Checker);
    for (int i = 0; i < nim.tunerCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        // A tuner that refuses its start values gets no line. If it is the last one, the lamp
        // stays red. For example, with two tuners, only a successful Init at tuners[1].address
        // turns it green.
        if (!chip->Init(i == 0 ? tunerAddress_ : nim.tuners[slot].address)) continue;
        log(std::string(w.tunerStartLines[slot]));
        if (i + 1 == nim.tunerCount) setLamp(Led5, StatusLamp::State::Green);
    }
}

void TfrmMain::InitDemod() {
    const hw::NimProfile& nim = hw::ProfileOf(nimState_);
    // Skipped for a type without a demodulator, or whose wording writes no defaults.
    if (!nim.demodChip || !nim.Wording(hw::Program::Checker).writesDemodDefaults) return;
    const std::string chip(hw::DemodChipName(*nim.demodChip));
    log("initializing " + chip);
    if (hw_->InitRegistersChecker(*nim.demodChip)) log(chip + " init OK");
}

bool TfrmMain::DetectDemodulateur() {
    // The bring-up fills a local state. Only the NIM type and crystal frequency are kept, and its
    // lines go to this log.
    vortle::box::BoxState found;
    vortle::box::NimBringUp nim(hw_->demod, hw_->tuners, found, [this](const std::string& l) { log(l); },
                                vortle::box::kCheckerDetection);
    const bool ok = nim.DetectDemodulateur();
    nimState_ = found.NimState;
    demodCrystal_ = found.CrystalHz;
    return ok;
}

void TfrmMain::DetectSynthetiseur() {
    log("------ Synthesizer detection ------");
    // A read of 0xFF means no answer. Any other byte is shown in hex after a "$".
    const std::uint8_t r = hw_->tuners.DetectTuner(nimState_, tunerAddress_);
    if (r != 0xFF) log("Synthesizer found, value: $" + hex(r) + " ");
    else log("Synthesizer not found : error ");
    const hw::NimProfile& nim = hw::ProfileOf(nimState_);
    // A second tuner is probed only when the profile lists more than one.
    if (nim.tunerCount > 1) {
        const std::uint8_t r2 = hw_->tuners.DetectTuner(nimState_, nim.tuners[1].address);
        if (r2 != 0xFF) log("2nd Synthesizer found by reading in  a register " + std::to_string(r2));
        else log("2nd Synthesizer not found : error ");
    }
}

void TfrmMain::detectLNA() {
    log("------ LNA booster detection ------");
    const std::uint8_t v = hw_->tuners.DetectLNA(nimState_, hw::kLNAAddress1);
    if (v != 0xFF) {
        log("LNA found by reading in register0 the value : " + std::to_string(v));
        // A first amplifier found switches to the amplified type when one exists. The profile is
        // read again below, so the count comes from the new type.
        if (const auto amplified = hw::AmplifiedTypeOf(nimState_)) nimState_ = *amplified;
    } else {
        log("LNA not found ");
    }
    const hw::NimProfile& nim = hw::ProfileOf(nimState_);
    if (nim.amplifierCount > 1) {
        const std::uint8_t v2 = hw_->tuners.DetectLNA(nimState_, nim.amplifiers[1]);
        if (v2 != 0xFF) log("2nd LNA found by reading in register0 the value: " + std::to_string(v2));
        else log("2nd LNA not found ");
    }
}

void TfrmMain::DoAllTests() {
    // The steps run one after the other from the event loop; each play is given 10 s.
    struct Step {
        std::function<void()> run;
        int pauseAfterMs;
    };
    // Shared, so the steps outlive this call while the timers run them.
    auto steps = std::make_shared<std::vector<Step>>(std::vector<Step>{
        {[this] {
             // Each step first stops what the previous one played. Step 0 waits 10 s from its own
             // start, which may include the hardware test's time.
             StopGraph();
             // The media steps follow the hardware test's end (on the bus thread it ends later).
             runCheck([this] {
                 setPlayButtons(false);
                 TestDirectshowBtnClick();
                 // Play only when the media test left the button enabled.
                 if (PlayMpeg2Btn->isEnabled()) LoadAndPlayMpeg2();
             });
         },
         10000},
        {[this] {
             StopGraph();
             if (PlayH264Btn->isEnabled()) LoadAndPlayH264();
         },
         10000},
        {[this] {
             StopGraph();
             if (PlayH265Btn->isEnabled()) LoadAndPlayH265();
         },
         10000},
        {[this] {
             StopGraph();
             testUDP();
             testXMLtoWeb();
         },
         0},
    });
    // The chain holds itself only weakly, which avoids a cycle. Between steps it is kept alive by
    // the strong copy each timer's lambda takes.
    auto next = std::make_shared<std::function<void(std::size_t)>>();
    *next = [this, steps, weak = std::weak_ptr<std::function<void(std::size_t)>>(next)](std::size_t i) {
        if (i >= steps->size()) return;
        (*steps)[i].run();
        auto self = weak.lock();
        // With the window as context, a pending step is dropped if the window goes. After the last
        // step, a 0 ms timer calls index 4, which returns.
        if (self) QTimer::singleShot((*steps)[i].pauseAfterMs, this, [self, i] { (*self)(i + 1); });
    };
    (*next)(0);
}

}  // namespace checker
