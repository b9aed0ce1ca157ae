// The tester window's display tests: Digole command displays on either bus (with the picture file
// and the constellation screen), SSD1306 OLEDs on either bus, HD44780 text displays behind a
// PCF8574 or PCF8574A expander on the external bus.
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "hwaccess/displays/Ssd1306.h"
#include "tools/tester/TForm1.h"

namespace tester {

namespace {

constexpr std::uint8_t kDigoleAddress = 0x4E;

// Text followed by extra bytes, as a Digole command.
Bytes cmd(const char* text, std::initializer_list<std::uint8_t> extra = {}) {
    // Copies the text without its terminating zero; a command that needs a zero after its text
    // gets it through extra. Example: cmd("BL", {0x64, 0x00}) gives the four bytes 'B', 'L', 0x64,
    // 0x00.
    Bytes b(text, text + std::char_traits<char>::length(text));
    b.insert(b.end(), extra.begin(), extra.end());
    return b;
}

// The two value blocks of the Digole screens.
std::vector<Bytes> valueBlock(bool second) {
    // Returns eight commands: four texts, each closed by a zero byte and each followed by "TRT".
    // The second flag picks the other set of figures. Both sets have the same shape, so
    // digoleScreen can send either one in the same place.
    return {second ? cmd("TTFrequency: 2395MHz", {0}) : cmd("TTFrequency: 1255MHz", {0}), cmd("TRT"),
            second ? cmd("TTSymbol Rate: 2000kS/s", {0}) : cmd("TTSymbol Rate: 250kS/s", {0}), cmd("TRT"),
            second ? cmd("TTRF level: -75 dBm", {0}) : cmd("TTRF level: -45 dBm", {0}), cmd("TRT"),
            second ? cmd("TTMER:       10 dB", {0}) : cmd("TTMER:       18 dB", {0}), cmd("TRT")};
}

// Every display button starts disabled. InitNIM_I2CBtnClick and InitExt_I2CBtnClick enable them
// through nimDisplayTests_, nimPictureButtons_ and extDisplayTests_ once their bus is set up.
QPushButton* displayButton(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    b->setEnabled(false);
    return b;
}

}  // namespace

void TForm1::buildDisplayControls() {
    auto* digole = new QGroupBox("LCD Digole", Panel2);
    auto* dg = new QGridLayout(digole);
    dg->setSpacing(2);
    TestDigoleMasterBtn = displayButton(digole, "TestDigoleMasterBtn", "Test Digole Master");
    TestDigoleMaster26Btn = displayButton(digole, "TestDigoleMaster26Btn", "Test Digole 2.6 Master");
    WritePicture24Btn = displayButton(digole, "WritePicture24Btn", "write picture on 2.4\"");
    WritePicture26Btn = displayButton(digole, "WritePicture26Btn", "write picture on 2.6\"");
    WriteConstellBtn = displayButton(digole, "WriteConstellBtn", "write constell");
    PictureProgress = new QProgressBar(digole);
    PictureProgress->setObjectName("PictureProgress");
    // The bar counts bytes, so its maximum equals the picture length and sendPicture can pass its
    // running count straight to setValue.
    PictureProgress->setRange(0, static_cast<int>(kPictureBytes));
    PictureProgress->setValue(0);
    PictureProgress->setTextVisible(false);
    PictureProgress->setMaximumHeight(10);
    dg->addWidget(TestDigoleMasterBtn, 0, 0);
    dg->addWidget(TestDigoleMaster26Btn, 0, 1);
    dg->addWidget(WriteConstellBtn, 0, 2);
    dg->addWidget(WritePicture24Btn, 1, 0);
    dg->addWidget(WritePicture26Btn, 1, 1);
    dg->addWidget(PictureProgress, 1, 2);
    auto* oled = new QGroupBox("OLED", Panel2);
    auto* og = new QHBoxLayout(oled);
    og->setSpacing(2);
    TestOLED1MasterBtn = displayButton(oled, "TestOLED1MasterBtn", "Test OLED1 Master");
    TestOLED2MasterBtn = displayButton(oled, "TestOLED2MasterBtn", "Test OLED2 Master");
    og->addWidget(TestOLED1MasterBtn);
    og->addWidget(TestOLED2MasterBtn);
    // The two groups take row nimDisplayRow_ and the row below it, each spanning four columns.
    nimLayout_->addWidget(digole, nimDisplayRow_, 0, 1, 4);
    nimLayout_->addWidget(oled, nimDisplayRow_ + 1, 0, 1, 4);
    // The bus set-ups switch these lists on or off as a whole, so a new display button only
    // becomes usable if it is added to the right list.
    nimDisplayTests_ = {TestOLED1MasterBtn, TestOLED2MasterBtn, TestDigoleMasterBtn, TestDigoleMaster26Btn};
    nimPictureButtons_ = {WritePicture24Btn, WritePicture26Btn, WriteConstellBtn};

    TestDigoleAUXBtn = displayButton(Panel3, "TestDigoleAUXBtn", "Test Digole Aux");
    TestOLED1AuxBtn = displayButton(Panel3, "TestOLED1AuxBtn", "Test OLED1");
    TestOLED2AuxBtn = displayButton(Panel3, "TestOLED2AuxBtn", "Test OLED2");
    TestLCD8574ABtn = displayButton(Panel3, "TestLCD8574ABtn", "Test LCD viaPCF8574A");
    TestLCD8574Btn = displayButton(Panel3, "TestLCD8574Btn", "Test LCD viaPCF8574");
    extLayout_->addWidget(TestDigoleAUXBtn, extDisplayRow_, 0, 1, 2);
    extLayout_->addWidget(TestOLED1AuxBtn, extDisplayRow_, 2);
    extLayout_->addWidget(TestOLED2AuxBtn, extDisplayRow_, 3);
    extLayout_->addWidget(TestLCD8574ABtn, extDisplayRow_ + 1, 0, 1, 2);
    extLayout_->addWidget(TestLCD8574Btn, extDisplayRow_ + 1, 2, 1, 2);
    // The external bus set-up enables all five of these together once its controller is
    // initialised.
    extDisplayTests_ = {TestLCD8574ABtn, TestLCD8574Btn, TestOLED1AuxBtn, TestOLED2AuxBtn, TestDigoleAUXBtn};

    connect(TestDigoleMasterBtn, &QPushButton::clicked, this, [this] { TestDigoleMasterBtnClick(); });
    connect(TestDigoleMaster26Btn, &QPushButton::clicked, this, [this] { TestDigoleMaster26BtnClick(); });
    connect(WritePicture24Btn, &QPushButton::clicked, this, [this] { DigoleMaster_WritePicture24File(); });
    connect(WritePicture26Btn, &QPushButton::clicked, this, [this] { DigoleMaster_WritePicture26File(); });
    connect(WriteConstellBtn, &QPushButton::clicked, this, [this] { DigoleMaster_WriteConstellationsDiagram(); });
    connect(TestDigoleAUXBtn, &QPushButton::clicked, this, [this] { TestDigoleAUXBtnClick(); });
    connect(TestOLED1MasterBtn, &QPushButton::clicked, this, [this] { TestOled1masterBtnClick(); });
    connect(TestOLED2MasterBtn, &QPushButton::clicked, this, [this] { TestOLED2MasterBtnClick(); });
    connect(TestOLED1AuxBtn, &QPushButton::clicked, this, [this] { TestOLED1AuxBtnClick(); });
    connect(TestOLED2AuxBtn, &QPushButton::clicked, this, [this] { TestOLED2AuxBtnClick(); });
    connect(TestLCD8574ABtn, &QPushButton::clicked, this, [this] { TestLCD8574ABtnClick(); });
    connect(TestLCD8574Btn, &QPushButton::clicked, this, [this] { TestLCD8574BtnClick(); });
    // PictureProgress is the context object, so the connection ends when the bar is destroyed.
    // sendPicture emits this signal only from inside onWindow.
    connect(this, &TForm1::pictureProgress, PictureProgress, [this](int sent) { PictureProgress->setValue(sent); });
}

// ---- Digole ----

bool TForm1::DigoleMaster_WriteCmd(const Bytes& bytes) {
    // Stops at the first byte the NIM bus refuses and reports failure; the bytes after it are not
    // sent.
    for (std::uint8_t b : bytes)
        if (!hw_->nimChips.WriteI2CByte(kDigoleAddress, b)) return false;
    return true;
}

bool TForm1::DigoleAUX_WriteCmd(const Bytes& bytes) {
    bool ok = true;
    for (std::uint8_t b : bytes) {
        // Once a byte fails, ok stays false: the remaining bytes are no longer written or waited
        // for, but each one is still logged. Example: a four-byte command that fails on its second
        // byte logs the second, third and fourth values.
        if (ok) {
            ok = hw_->extChips.WriteI2CByte(kDigoleAddress, b);
            hw_->ext.WaitMicroseconds(10);
        }
        if (!ok) Log("PB sending byte to DigoleAux: " + std::to_string(b));
    }
    return ok;
}

bool TForm1::digoleScreen(bool aux, bool big) {
    // The aux flag chooses the bus for every command of the screen; otherwise the sequence is
    // shared by all three Init methods.
    auto send = [&](const Bytes& b) { return aux ? DigoleAUX_WriteCmd(b) : DigoleMaster_WriteCmd(b); };
    // Only "CL", "CS0" and "DC1" end the screen on failure. The later commands are sent whatever
    // the earlier ones returned.
    if (!send(cmd("CL"))) return false;
    // "BL" is sent on the master bus only, and its result is not checked.
    if (!aux) send(cmd("BL", {0x64, 0x00}));
    if (!send(cmd("CS0"))) return false;
    if (!send(cmd("DC1"))) return false;
    // When big is set, the screen uses "SD" with bytes 0x01, 0x00 and then "SF3". Otherwise it
    // uses "SD0" and a title text between two "SF" commands.
    send(big ? cmd("SD", {0x01, 0x00}) : cmd("SD0"));
    if (big) {
        send(cmd("TRT"));
        send(cmd("SF3", {0x00}));
    } else {
        send(cmd("SF", {0x12, 0x00}));
        send(cmd("TTTUNER SETUP", {0x00}));
        send(cmd("TRT"));
        send(cmd("SF", {0x0A, 0x00}));
    }
    for (const Bytes& b : valueBlock(false)) send(b);
    // The result of the separating "TRT", and then of each command of the second block, overwrites
    // last. So only the final command of that block decides the aux result.
    bool last = send(cmd("TRT"));
    for (const Bytes& b : valueBlock(true)) last = send(b);
    // The aux screen ends here. The master adds a one-second pause, then "ESC" and "BGC", and
    // returns the result of "BGC" alone.
    if (aux) return last;
    hw_->clock().sleepMicros(1000000);
    send(cmd("ESC", {0x3F, 0x3F, 0x3F, 0x00}));
    return send(cmd("BGC", {0x00, 0x00}));
}

bool TForm1::DigoleMaster_Init() { return digoleScreen(false, false); }
// This is the only set-up that passes big, so it alone gets the "SD" with argument bytes and no
// title line.
bool TForm1::DigoleMaster26_Init() { return digoleScreen(false, true); }
bool TForm1::DigoleAUX_Init() { return digoleScreen(true, false); }

void TForm1::TestDigoleMasterBtnClick() {
    runTest([this] {
        Log(DigoleMaster_Init() ? "DigoleMaster init is OK" : "DigoleMaster init is NOT OK");
    });
}

void TForm1::TestDigoleMaster26BtnClick() {
    runTest([this] {
        Log(std::string("DigoleMaster 2.6\"") + (DigoleMaster26_Init() ? " init is OK" : " init is NOT OK"));
    });
}

void TForm1::TestDigoleAUXBtnClick() {
    runTest([this] {
        Log(DigoleAUX_Init() ? "DigoleAux init is OK" : "DigoleAux init is NOT OK");
    });
}

bool TForm1::readPicture(Bytes& data) {
    // The file name is fixed. It is looked up in services_.workingDirectory when one is set, and
    // otherwise relative to the process's current directory.
    const std::string name = "myQSL_262k with Digole command";
    const std::string path = services_.workingDirectory.empty() ? name : services_.workingDirectory + "/" + name;
    Log("on ouvre le fichier: " + name);
    // A folder of that name opens as a stream too, and reads as nothing of an endless length.
    std::error_code ec;
    // The error_code overload keeps is_directory from throwing; on an error it returns false, and
    // the open below decides.
    const bool folder = std::filesystem::is_directory(path, ec);
    std::ifstream in;
    if (!folder) in.open(path, std::ios::binary);
    // data is emptied before any return. A caller that ignores the result therefore holds an empty
    // buffer, which sendPicture refuses.
    data.clear();
    if (!in.is_open()) {
        Log("Error opening reading " + name);
        if (folder) Log("\"" + name + "\" is a folder, not a picture file");
        return false;
    }
    // Seeking to the end and back gives the file length for the log only; the read below does not
    // depend on it.
    in.seekg(0, std::ios::end);
    const auto size = static_cast<long long>(in.tellg());
    in.seekg(0, std::ios::beg);
    Log("On va lire " + name);
    Log("de longueur: " + std::to_string(size) + "octets");
    // Only what was read is ever sent: at most the picture's length, and never past the file's end.
    data.assign(kPictureBytes, 0);
    // At most kPictureBytes are read. A longer file is cut at that length, while a shorter one
    // leaves data shorter after the resize. Example: a file 10 bytes shorter than kPictureBytes
    // leaves data 10 bytes short, which sendPicture rejects.
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(kPictureBytes));
    const auto got = static_cast<std::size_t>(in.gcount());
    data.resize(got);
    // Only bad() counts as a read error. Reaching the end of a short file sets eof and fail, which
    // is accepted here.
    if (in.bad()) {
        Log("Error reading " + name);
        data.clear();
        return false;
    }
    return true;
}

bool TForm1::sendPicture(const Bytes& data, bool send) {
    // Only a buffer of exactly kPictureBytes is sent; a shorter or empty buffer is logged with its
    // size and refused.
    if (data.size() != kPictureBytes) {
        Log("lecture de data insuffisante : " + std::to_string(data.size()));
        return false;
    }
    Log("on \xC3\xA9" "crit les octets dans le Digole");
    // A false send flag returns failure without writing anything. The size check comes first, so a
    // short file is still reported.
    if (!send) return false;
    bool ok = true;
    std::size_t sent = 0;
    // The progress is shown on the window's thread, between the log's lines.
    auto progress = [this](std::size_t n) { onWindow([this, n] { emit pictureProgress(static_cast<int>(n)); }); };
    progress(0);
    for (std::uint8_t b : data) {
        // Quitting ends the picture here.
        if (jobs_->stopping()) {
            ok = false;
            break;
        }
        // After a failed write no further byte is written. The loop still runs to the end with its
        // one-microsecond wait, unless a stop is requested.
        if (ok) {
            ok = hw_->nimChips.WriteI2CByte(kDigoleAddress, b);
            if (ok) ++sent;
            // The bar moves once every 4096 accepted bytes, plus at the start and the end.
            // Example: with 10000 bytes sent it is updated at 0, 4096, 8192 and 10000.
            if (ok && sent % 4096 == 0) progress(sent);
        }
        hw_->nim.WaitMicroseconds(1);
    }
    progress(sent);
    // picturesSent_ ends as the number of bytes the bus accepted, also when the loop stopped or
    // failed.
    picturesSent_ = sent;
    return ok;
}

void TForm1::DigoleMaster_WritePicture24File() {
    runTest([this] {
        Bytes data;
        picturesSent_ = 0;
        // A file that could not be opened or read gives no byte to send (and says so).
        const bool read = readPicture(data);
        // sendPicture runs even after a failed read; the empty data then makes it log the size and
        // return false.
        const bool sent = sendPicture(data, true);
        if (!read || !sent) Log("Digole PB sending picture: ");
    });
}

void TForm1::DigoleMaster_WritePicture26File() {
    runTest([this] {
        Bytes data;
        picturesSent_ = 0;
        // The read's result is not checked here: an empty or short buffer is caught by sendPicture
        // after the display set-up.
        readPicture(data);
        // The display is made ready whatever the file gave; its picture goes only after "SD".
        if (!DigoleMaster_WriteCmd(cmd("CL"))) return;
        DigoleMaster_WriteCmd(cmd("BL", {0x64, 0x00}));
        if (!DigoleMaster_WriteCmd(cmd("CS0")) || !DigoleMaster_WriteCmd(cmd("DC1"))) return;
        // The result of "SD" becomes sendPicture's send flag, so a refused "SD" means no picture
        // byte is written.
        const bool sd = DigoleMaster_WriteCmd(cmd("SD", {0x01, 0x00}));
        if (!sendPicture(data, sd)) Log("Digole PB sending picture: ");
    });
}

void TForm1::DigoleMaster_WriteConstellationsDiagram() {
    runTest([this] {
        auto send = [this](const Bytes& b) { return DigoleMaster_WriteCmd(b); };
        // Only "CL" and "CS0" end the diagram on failure. All later commands are sent whatever the
        // earlier ones returned, and no result is logged.
        if (!send(cmd("CL"))) return;
        send(cmd("BL", {0x64, 0x00}));
        if (!send(cmd("CS0"))) return;
        // The same text lines as the screen test come first, followed by "DR", "LN" and "CC"
        // commands with raw argument bytes.
        for (const Bytes& b :
             {cmd("SD", {0x01, 0x00}), cmd("SF3", {0x00}), cmd("TP", {0x0A, 0x00}), cmd("TTTUNER 1", {0x00}), cmd("TRT"),
              cmd("SF3", {0x00}), cmd("TTFrequency: 1255MHz", {0x00}), cmd("TRT"), cmd("TTSymbol Rate: 250kS/s", {0x00}),
              cmd("TRT"), cmd("TTRF level: -45 dBm", {0x00}), cmd("TRT"), cmd("TTMER:       18 dB", {0x00}), cmd("TRT"),
              cmd("DR", {0x6E, 0x7F, 0xD2, 0xE3}), cmd("LN", {0xA0, 0x7F, 0xA0, 0xE3}), cmd("LN", {0x6E, 0xB1, 0xD2, 0xB1}),
              cmd("CC", {0xA0, 0xB1, 0x25, 0x00, 0x00}), cmd("CC", {0x86, 0x97, 0x03, 0x01, 0x00}),
              cmd("CC", {0xBA, 0x97, 0x03, 0x01, 0x00}), cmd("CC", {0x86, 0xCC, 0x03, 0x01, 0x00}),
              cmd("CC", {0xBA, 0xCC, 0x03, 0x01, 0x00})})
            send(b);
    });
}

// ---- SSD1306 ----

void TForm1::oledTest(bool aux, std::uint8_t address, int number) {
    const std::string name = std::string("OLED") + std::to_string(number) + (aux ? "_aux" : "_master");
    // The two casts give both branches of the conditional the same ChipBus& type. The Ssd1306
    // object then works through whichever bus aux selects, at the given address.
    hw::Ssd1306 oled(aux ? static_cast<hw::ChipBus&>(hw_->extChips) : static_cast<hw::ChipBus&>(hw_->nimChips), address);
    if (!oled.InitSSD1306()) {
        Log("Pb with " + name + " SSD1306 init! NOT OK");
        return;
    }
    Log(name + " SSD1306 init OK");
    // Display number 2 gets a 100 ms pause between init and clear.
    if (number == 2) hw_->clock().sleepMicros(100000);
    // A failed clear is not logged and the text is still written; the results of the text writes
    // are ignored.
    if (oled.ClearSSD1306()) Log(number == 2 ? "OLED 2 CLS OK" : "OLED1 CLS OK");
    // The text chosen depends on the bus, not on the display number.
    oled.SSD1306WriteText(40, 0, aux ? "Tuner2" : "Tuner1", 2);
    oled.SSD1306WriteText(0, 3, aux ? "Frequency: 2395MHz" : "Frequency: 1255MHz", 1);
    oled.SSD1306WriteText(0, 4, aux ? "Symbol Rate: 2000kS/s" : "Symbol Rate: 250kS/s", 1);
    oled.SSD1306WriteText(0, 6, aux ? "RF level:  -75 dBm" : "RF level:  -65 dBm", 1);
    oled.SSD1306WriteText(0, 7, aux ? "MER:        12 dB" : "MER:        20 dB", 1);
}

void TForm1::TestOled1masterBtnClick() {
    // Both buses use 0x78 for display 1 and 0x7A for display 2.
    runTest([this] { oledTest(false, 0x78, 1); });
}
void TForm1::TestOLED2MasterBtnClick() {
    runTest([this] { oledTest(false, 0x7A, 2); });
}
void TForm1::TestOLED1AuxBtnClick() {
    runTest([this] { oledTest(true, 0x78, 1); });
}
void TForm1::TestOLED2AuxBtnClick() {
    runTest([this] { oledTest(true, 0x7A, 2); });
}

// ---- HD44780 behind the expander ----

bool TForm1::lcdWrite(std::uint8_t expander, std::uint8_t v) {
    // Every expander write is followed by 100 µs, whether it succeeded or not.
    const bool ok = hw_->extChips.WriteI2CByte(expander, v);
    hw_->ext.WaitMicroseconds(100);
    return ok;
}

bool TForm1::lcdStrobe(std::uint8_t expander, std::uint8_t v) {
    // Writes v with bits 2 and 3 set, holds it for 5 ms, then writes v with bit 2 cleared and bit
    // 3 set. Both writes are always made, and the result is true only if both succeeded.
    const bool a = lcdWrite(expander, static_cast<std::uint8_t>(v | 0x0C));
    hw_->ext.WaitMicroseconds(5000);
    const bool b = lcdWrite(expander, static_cast<std::uint8_t>((v & ~0x04) | 0x08));
    hw_->ext.WaitMicroseconds(100);
    return a && b;
}

bool TForm1::lcdNibble(std::uint8_t expander, std::uint8_t v) {
    // Writes v with bit 3 set, then strobes it. The strobe is evaluated before a, so it runs even
    // when the first write failed.
    const bool a = lcdWrite(expander, static_cast<std::uint8_t>(v | 0x08));
    return lcdStrobe(expander, v) && a;
}

bool TForm1::lcdByte(std::uint8_t expander, std::uint8_t b, std::uint8_t rs) {
    // The byte goes out as two nibble transfers, high half first, each placed in the upper four
    // bits with rs in the low bits. Example: b = 0x41 with rs = 1 gives 0x41, then 0x11. The mask
    // after the shift drops the bits that int promotion carries above bit 7.
    if (!lcdNibble(expander, static_cast<std::uint8_t>(rs | (b & 0xF0)))) return false;
    return lcdNibble(expander, static_cast<std::uint8_t>(rs | ((b << 4) & 0xF0)));
}

void TForm1::lcdTest(std::uint8_t expander) {
    bool ok = true;
    // The six set-up bytes are sent in order as commands (rs 0). The first failure stops the list
    // and leaves the display partly set up.
    for (std::uint8_t c : {0x33, 0x32, 0x06, 0x0C, 0x28, 0x01})
        if (!(ok = lcdByte(expander, c, 0))) break;
    if (!ok) {
        Log("LCD init NOT OK!");
        return;
    }
    hw_->ext.WaitMicroseconds(5000);
    Log("LCD init OK");
    lcdWrite(expander, 0x00);  // backlight "OFF"
    hw_->clock().sleepMicros(500000);
    auto line = [&](int n, const std::string& text) {
        static const std::uint8_t kLine[] = {0x80, 0xC0, 0x94, 0xD4};
        lcdByte(expander, kLine[n - 1], 0);
        for (char ch : text) lcdByte(expander, static_cast<std::uint8_t>(ch), 1);
    };
    line(1, "coucou");
    line(2, "cela fonctionne?");
    line(4, "efface dans 3 sec");
    hw_->clock().sleepMicros(3000000);
    // The two closing commands come after the three-second wait; their results are not checked.
    lcdByte(expander, 0x01, 0);
    lcdByte(expander, 0x02, 0);
}

void TForm1::TestLCD8574ABtnClick() {
    // The A button uses expander address 0x7E and the other button uses 0x4E, both on the external
    // bus.
    runTest([this] { lcdTest(0x7E); });
}
void TForm1::TestLCD8574BtnClick() {
    runTest([this] { lcdTest(0x4E); });
}

}  // namespace tester
