// The box's front-panel displays as the receiver writes them: the Digole serial display (three
// layouts, by the setting Digole) and the SSD1306 OLED. The start-up writes their captions; the
// tuning writes the frequency, the symbol rate and the tuner input; the measurement tick writes
// the RF level and the MER.
#pragma once

#include <string>

namespace vortle::box {
struct BoxHardware;
}

namespace vortle::rx {

class CoreLog;
struct ReceiverState;

class FrontPanel {
public:
    // Where the texts of a Digole layout stand (row 0 model, 1 NIM name, 2 tuner, 3 frequency,
    // 4 symbol rate, 5 RF level, 6 MER); the value columns serve the later updates too.
    struct DigoleLayout {
        int modelColumn;
        int nimColumn;  // -1: the NIM name is not shown
        int tunerColumn;
        int frequencyColumn;
        int symbolRateColumn;
        const char* rfLabel;
        int rfLevel;
        int mer;
    };
    // The layout of the setting Digole: "22", "26" or the default one.
    static const DigoleLayout& DigoleLayoutFor(const std::string& setting);

    FrontPanel(ReceiverState& state, box::BoxHardware* hardware, const CoreLog& log)
        : state_(state), hw_(hardware), log_(log) {}

    // The start-up's captions and values: the box model's name, the NIM's name, the tuner input,
    // the frequency and the symbol rate as typed. A display that does not answer is switched off.
    void InitFrontPanelDisplays(bool inputA, const std::string& frequencyText, const std::string& symbolRateText,
                                const std::string& nimName);
    // A text on each display that is on: the Digole at (column, row), the OLED at (column, page)
    // in the font given.
    void text(int digoleColumn, int digoleRow, const std::string& digole, int oledColumn, int oledPage, int oledFont,
              const std::string& oled);
    // Such a text, with the displays that are on now, to be written elsewhere (on the bus thread).
    struct Text {
        bool digoleOn = false, oledOn = false;
        int digoleColumn = 0, digoleRow = 0;
        std::string digole;
        int oledColumn = 0, oledPage = 0, oledFont = 0;
        std::string oled;
    };
    Text textFor(int digoleColumn, int digoleRow, const std::string& digole, int oledColumn, int oledPage, int oledFont,
                 const std::string& oled) const;
    static void Write(box::BoxHardware& hw, const Text& t);
    void rfLevel(double dBm);
    void mer(const std::string& cnText);
    // The layout of the setting Digole in force.
    const DigoleLayout& layout() const;
    // The layout the start-up set up (the RF level's column).
    const DigoleLayout& startLayout() const { return started_; }

private:
    std::string modelName() const;
    ReceiverState& state_;
    box::BoxHardware* const hw_;  // null without a box
    const CoreLog& log_;
    DigoleLayout started_ = DigoleLayoutFor("");
};

}  // namespace vortle::rx
