// The display tests against the simulated displays' contents: Digole command logs, SSD1306 frame
// buffers, the HD44780 text grid; the picture file's length rules.
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "controls/RadioGroup.h"
#include "sim/chips/displays/SimDigole.h"
#include "sim/chips/displays/SimHd44780.h"
#include "sim/chips/displays/SimSsd1306.h"
#include "tests/tester/TesterTestSupport.h"

using namespace testertest;

namespace {

// The default Pro box with displays on both buses.
std::string boxWithDisplays(const char* lcdAddress) {
    return defaultScenario() + R"(
[chip digoleM]
type = digole
bus = nim
[chip oled1M]
type = ssd1306
bus = nim
address = 0x78
[chip oled2M]
type = ssd1306
bus = nim
address = 0x7A
[chip oled1X]
type = ssd1306
bus = ext
address = 0x78
[chip oled2X]
type = ssd1306
bus = ext
address = 0x7A
[chip lcd]
type = hd44780
bus = ext
address = )" + std::string(lcdAddress) + "\n";
}

struct DisplayTester : Tester {
    explicit DisplayTester(const std::string& scenario) : Tester(scenario) {
        find<QPushButton>("NIM_I2CinitBtn")->click();
        find<QPushButton>("Ext_I2CinitBtn")->click();
    }
    template <class Chip>
    Chip* chip(const char* id) {
        auto* c = dynamic_cast<Chip*>(box->chip(id));
        EXPECT_NE(c, nullptr) << id;
        return c;
    }
    void writePicture(std::size_t size) {
        std::ofstream out(folder + "/myQSL_262k with Digole command", std::ios::binary);
        for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 + 3));
    }
};

// Whether any pixel is lit in the rows of a page range.
bool pagesLit(const sim::SimSsd1306& oled, int firstPage, int lastPage) {
    for (int p = firstPage; p <= lastPage; ++p)
        for (int c = 0; c < 128; ++c)
            if (oled.pageByte(p, c)) return true;
    return false;
}

}  // namespace

TEST(TesterDisplays, DigoleMasterScreensReachTheDisplay) {
    DisplayTester t(boxWithDisplays("0x7E"));
    auto* digole = t.chip<sim::SimDigole>("digoleM");
    t.find<QPushButton>("TestDigoleMasterBtn")->click();
    EXPECT_EQ(t.memo().back(), "DigoleMaster init is OK");
    EXPECT_EQ(digole->texts(),
              (std::vector<std::string>{"TUNER SETUP", "Frequency: 1255MHz", "Symbol Rate: 250kS/s", "RF level: -45 dBm",
                                        "MER:       18 dB", "Frequency: 2395MHz", "Symbol Rate: 2000kS/s",
                                        "RF level: -75 dBm", "MER:       10 dB"}));
    ASSERT_FALSE(digole->commands().empty());
    EXPECT_EQ(digole->commands().front().name, "CL");
    EXPECT_EQ(digole->commands().back().name, "BGC");

    digole->clearLog();
    t.find<QPushButton>("TestDigoleMaster26Btn")->click();
    EXPECT_EQ(t.memo().back(), "DigoleMaster 2.6\" init is OK");
    EXPECT_EQ(digole->texts().size(), 8u);

    digole->clearLog();
    t.find<QPushButton>("WriteConstellBtn")->click();
    const std::string log = digole->logText();
    EXPECT_NE(log.find("DR 6E 7F D2 E3"), std::string::npos) << log;
    EXPECT_NE(log.find("CC BA CC 03 01"), std::string::npos) << log;
}

TEST(TesterDisplays, DigoleAuxLogsEveryByteFromTheFirstFailure) {
    // No Digole on the external bus: the first byte fails and every byte of "CL" logs its line.
    DisplayTester t(boxWithDisplays("0x7E"));
    const auto at = t.mark();
    t.find<QPushButton>("TestDigoleAUXBtn")->click();
    EXPECT_EQ(t.since(at), (std::vector<std::string>{"PB sending byte to DigoleAux: 67", "PB sending byte to DigoleAux: 76",
                                                     "DigoleAux init is NOT OK"}));
}

TEST(TesterDisplays, OledTestsDrawOnTheirBusAndAddress) {
    DisplayTester t(boxWithDisplays("0x7E"));
    struct Case {
        const char* button;
        const char* chip;
        const char* lines[2];
    } cases[] = {
        {"TestOLED1MasterBtn", "oled1M", {"OLED1_master SSD1306 init OK", "OLED1 CLS OK"}},
        {"TestOLED2MasterBtn", "oled2M", {"OLED2_master SSD1306 init OK", "OLED 2 CLS OK"}},
        {"TestOLED1AuxBtn", "oled1X", {"OLED1_aux SSD1306 init OK", "OLED1 CLS OK"}},
        {"TestOLED2AuxBtn", "oled2X", {"OLED2_aux SSD1306 init OK", "OLED 2 CLS OK"}},
    };
    for (const Case& c : cases) {
        // Each display stays dark until its own test: the others went to another bus or address.
        EXPECT_FALSE(pagesLit(*t.chip<sim::SimSsd1306>(c.chip), 0, 7)) << c.chip;
        const auto at = t.mark();
        t.find<QPushButton>(c.button)->click();
        EXPECT_EQ(t.since(at), (std::vector<std::string>{c.lines[0], c.lines[1]})) << c.button;
        auto* oled = t.chip<sim::SimSsd1306>(c.chip);
        EXPECT_TRUE(oled->displayOn()) << c.chip;
        EXPECT_TRUE(pagesLit(*oled, 0, 1)) << c.chip;   // title
        EXPECT_FALSE(pagesLit(*oled, 2, 2)) << c.chip;  // blank page
        EXPECT_TRUE(pagesLit(*oled, 3, 4)) << c.chip;
        EXPECT_TRUE(pagesLit(*oled, 6, 7)) << c.chip;
    }
}

TEST(TesterDisplays, OledWithoutDisplayFails) {
    DisplayTester t(defaultScenario());
    t.find<QPushButton>("TestOLED1AuxBtn")->click();
    EXPECT_EQ(t.memo().back(), "Pb with OLED1_aux SSD1306 init! NOT OK");
}

TEST(TesterDisplays, TextDisplayBehindEitherExpander) {
    for (const char* address : {"0x7E", "0x4E"}) {
        DisplayTester t(boxWithDisplays(address));
        auto* lcd = t.chip<sim::SimHd44780>("lcd");
        const auto at = t.mark();
        t.find<QPushButton>(std::string(address) == "0x7E" ? "TestLCD8574ABtn" : "TestLCD8574Btn")->click();
        EXPECT_EQ(t.since(at), std::vector<std::string>{"LCD init OK"}) << address;
        EXPECT_TRUE(lcd->fourBitMode()) << address;
        EXPECT_TRUE(lcd->displayOn()) << address;
        // The screen as it stood before the final clear; then cleared.
        ASSERT_EQ(lcd->clearedScreens().size(), 2u) << address;
        const auto& shown = lcd->clearedScreens().back();
        EXPECT_EQ(shown[0], "coucou");
        EXPECT_EQ(shown[1], "cela fonctionne?");
        EXPECT_EQ(shown[2], "");
        EXPECT_EQ(shown[3], "efface dans 3 sec");
        for (int r = 0; r < 4; ++r) EXPECT_EQ(lcd->row(r), "") << r;
        // The backlight went off once and the next write turned it on again.
        const auto& b = lcd->expanderBytes();
        EXPECT_EQ(std::count(b.begin(), b.end(), 0x00), 1);
        EXPECT_TRUE(lcd->backlight());
    }
}

TEST(TesterDisplays, PictureFileIsSentOnlyWithItsFullLength) {
    struct Case {
        std::size_t size;
        std::size_t sent;
        const char* line;
    } cases[] = {
        {230409, 0, "lecture de data insuffisante : 230409"},
        {230410, 230410, "on \xC3\xA9" "crit les octets dans le Digole"},
        {230411, 230410, "on \xC3\xA9" "crit les octets dans le Digole"},
    };
    for (const Case& c : cases) {
        DisplayTester t(boxWithDisplays("0x7E"));
        t.writePicture(c.size);
        auto* digole = t.chip<sim::SimDigole>("digoleM");
        int lastProgress = -1, progressCalls = 0;
        QObject::connect(t.frm.get(), &tester::TForm1::pictureProgress, [&](int sent) {
            lastProgress = sent;
            ++progressCalls;
        });
        const auto at = t.mark();
        t.find<QPushButton>("WritePicture24Btn")->click();
        const auto lines = t.since(at);
        EXPECT_EQ(count(lines, c.line), 1) << c.size;
        EXPECT_EQ(count(lines, "de longueur: " + std::to_string(c.size) + "octets"), 1) << c.size;
        EXPECT_EQ(t.frm->pictureBytesSent(), c.sent) << c.size;
        EXPECT_EQ(digole->bytes().size(), c.sent) << c.size;
        if (c.sent) {
            // The bytes are the file's, in order, and the progress reached the end.
            for (std::size_t i : {std::size_t{0}, std::size_t{1}, c.sent - 1})
                EXPECT_EQ(digole->bytes()[i], static_cast<std::uint8_t>(i * 7 + 3)) << i;
            EXPECT_EQ(lastProgress, 230410);
            EXPECT_GT(progressCalls, 2);
            EXPECT_EQ(t.find<QProgressBar>("PictureProgress")->value(), 230410);
            EXPECT_EQ(count(lines, "Digole PB sending picture: "), 0);
        } else {
            EXPECT_EQ(count(lines, "Digole PB sending picture: "), 1);
            EXPECT_EQ(progressCalls, 0);
        }
    }
}

// A picture file that cannot be opened is a read of no byte: said with its length 0, and nothing of
// it sent. The 2.6-inch display is made ready all the same (its picture would follow "SD").
TEST(TesterDisplays, MissingPictureFileSendsNothing) {
    const std::string name = "myQSL_262k with Digole command";
    const struct Case {
        const char* button;
        bool folder;  // a folder of the picture's name in place of the file
        std::vector<std::string> commands;
    } cases[] = {
        {"WritePicture24Btn", false, {}},
        {"WritePicture26Btn", false, {"CL", "BL", "CS", "DC", "SD"}},
        {"WritePicture26Btn", true, {"CL", "BL", "CS", "DC", "SD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.folder ? ", a folder" : ""));
        DisplayTester t(boxWithDisplays("0x7E"));
        if (c.folder) std::filesystem::create_directory(t.folder + "/" + name);
        auto* digole = t.chip<sim::SimDigole>("digoleM");
        const auto at = t.mark();
        t.find<QPushButton>(c.button)->click();
        std::vector<std::string> want = {"on ouvre le fichier: " + name, "Error opening reading " + name};
        if (c.folder) want.push_back("\"" + name + "\" is a folder, not a picture file");
        want.insert(want.end(), {"lecture de data insuffisante : 0", "Digole PB sending picture: "});
        EXPECT_EQ(t.since(at), want);
        std::vector<std::string> names;
        for (const auto& command : digole->commands()) names.push_back(command.name);
        EXPECT_EQ(names, c.commands);
        EXPECT_EQ(t.frm->pictureBytesSent(), 0u);
    }
}

TEST(TesterDisplays, DisplayWritesDropBit4OfTheNimLowByte) {
    // Bit 4 of the kept low byte (LNB B's 18 V line) goes low with a display write on the NIM bus;
    // the NIM test's closing step writes the LNB choices again for that reason.
    DisplayTester t(R"([box]
model = pro2
[chip demod]
type = stv0910
[chip tuner]
type = stv6120
behind = demod
[chip digole]
type = digole
bus = nim
)");
    t.find<controls::TRadioGroup>("RgLNB_1")->setItemIndex(2);
    ASSERT_EQ(t.nimPins().lowLevels() & 0x30, 0x30);
    t.find<QPushButton>("TestDigoleMasterBtn")->click();
    EXPECT_EQ(t.nimPins().lowLevels() & 0x30, 0x20);
    EXPECT_EQ(t.chip<sim::SimDigole>("digole")->texts().size(), 9u);
}
