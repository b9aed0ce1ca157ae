/*
 * Writes the receiver's texts on the box's two front-panel displays, a Digole serial display and
 * an SSD1306 OLED. A display is written only when hardware is present and the receiver state marks
 * that display on. InitFrontPanelDisplays initialises each display and switches off any that
 * fails, writes the captions, and stores the Digole layout in started_. rfLevel and mer later
 * write their values at that layout's columns. text writes a text at once. textFor and Write split
 * the same write: textFor records which displays are on now, and Write makes the hardware calls
 * elsewhere.
 */
#include "common/receiver/FrontPanel.h"

#include "common/box/BoxHardware.h"
#include "common/display/ReceptionDisplay.h"
#include "common/receiver/CoreLog.h"
#include "common/receiver/ReceiverState.h"

namespace vortle::rx {

// The layouts are function-local statics, so the returned reference stays valid. Any setting other
// than "22" or "26", including an empty one, gives the plain layout. The initialiser order follows
// the struct's fields, so fontX's -1 is nimColumn, which hides the NIM name.
const FrontPanel::DigoleLayout& FrontPanel::DigoleLayoutFor(const std::string& setting) {
    static const DigoleLayout plain{0, 0, 4, 6, 5, "RF level:", 9, 5};
    static const DigoleLayout font3{1, 1, 9, 9, 7, "RF level:", 15, 10};
    static const DigoleLayout fontX{4, -1, 11, 10, 7, "RFlevel:", 15, 10};
    if (setting == "22") return font3;
    if (setting == "26") return fontX;
    return plain;
}

// The layout is looked up again on each call from the current DigoleSetting, not taken from
// started_.
const FrontPanel::DigoleLayout& FrontPanel::layout() const { return DigoleLayoutFor(state_.DigoleSetting); }

std::string FrontPanel::modelName() const {
    const box::BoxModelFlags& f = state_.BoxModel;
    if (f.Pro) return "MiniVortlex-PRO";
    if (f.Pro2) return "MiniVortlex-PRO2";
    if (f.S) return "MiniVortlex-S";
    return "MiniVortlex-V2";
}

// Without hardware nothing is built or written.
void FrontPanel::text(int digoleColumn, int digoleRow, const std::string& digole, int oledColumn, int oledPage,
                      int oledFont, const std::string& oled) {
    if (box::BoxHardware* hw = hw_)
        Write(*hw, textFor(digoleColumn, digoleRow, digole, oledColumn, oledPage, oledFont, oled));
}

FrontPanel::Text FrontPanel::textFor(int digoleColumn, int digoleRow, const std::string& digole, int oledColumn,
                                     int oledPage, int oledFont, const std::string& oled) const {
    const ReceiverState& st = state_;
    return {st.DigoleOn, st.OledOn, digoleColumn, digoleRow, digole, oledColumn, oledPage, oledFont, oled};
}

// The on flags come from the Text, so a display switched off after textFor is still written. The
// Digole column and row are cast to uint8_t, so values outside 0..255 wrap.
void FrontPanel::Write(box::BoxHardware& hw, const Text& t) {
    if (t.digoleOn) {
        hw.digole.DigoleSetTextPosition(static_cast<std::uint8_t>(t.digoleColumn), static_cast<std::uint8_t>(t.digoleRow));
        hw.digole.DigolePrintText(t.digole);
    }
    if (t.oledOn) hw.oled.SSD1306WriteText(t.oledColumn, t.oledPage, t.oled, t.oledFont);
}

// The Digole column comes from started_, the layout at start-up, and the row is fixed at 5. The
// OLED position, column 0, page 6, font 1, matches the caption that InitFrontPanelDisplays writes
// there.
void FrontPanel::rfLevel(double dBm) {
    box::BoxHardware* hw = hw_;
    const ReceiverState& st = state_;
    if (!hw) return;
    if (st.DigoleOn) {
        hw->digole.DigoleSetTextPosition(static_cast<std::uint8_t>(started_.rfLevel), 5);
        hw->digole.DigolePrintText(display::DigoleRfLevelText(dBm));
    }
    if (st.OledOn) hw->oled.SSD1306WriteText(0, 6, display::OledRfLevelText(dBm), 1);
}

// Unlike rfLevel, the column comes from the current layout. The three trailing spaces overwrite
// the tail of a longer value written before.
void FrontPanel::mer(const std::string& t) {
    box::BoxHardware* hw = hw_;
    const ReceiverState& st = state_;
    if (!hw) return;
    if (st.DigoleOn) {
        hw->digole.DigoleSetTextPosition(static_cast<std::uint8_t>(layout().mer), 6);
        hw->digole.DigolePrintText(t + "   ");
    }
    if (st.OledOn) hw->oled.SSD1306WriteText(0, 7, "MER:        " + t + "  ", 1);
}

void FrontPanel::InitFrontPanelDisplays(bool inputA, const std::string& freq, const std::string& sr,
                                        const std::string& nimName) {
    box::BoxHardware* hw = hw_;
    ReceiverState& st = state_;
    if (!hw) return;
    hw::DigoleDisplay& d = hw->digole;
    auto at = [&](int x, int y, const std::string& text) {
        d.DigoleSetTextPosition(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y));
        d.DigolePrintText(text);
    };

    if (st.DigoleOn) {
        const std::string& setting = st.DigoleSetting;
        const bool font3 = setting == "22", fontX = setting == "26";
        // The init call matches the setting. If it fails, the error is logged and DigoleOn is
        // cleared, so every later Digole write is skipped.
        const bool ok = font3 ? d.DigoleInitFont3() : fontX ? d.DigoleInitFontX() : d.DigoleInit();
        if (!ok) {
            log_.log(font3 ? "Digole22 init ERROR" : fontX ? "Digole26 init ERROR" : "Digole init ERROR");
            st.DigoleOn = false;
        } else {
            // Only the plain layout logs a success line.
            if (!font3 && !fontX) log_.log(" Digole init OK");
            const DigoleLayout& l = DigoleLayoutFor(setting);
            at(l.modelColumn, 0, modelName());
            if (l.nimColumn >= 0) at(l.nimColumn, 1, nimName);
            at(l.tunerColumn, 2, inputA ? "TUNER A " : "TUNER B ");
            at(0, 3, "Freq:");
            at(l.frequencyColumn, 3, freq + " KHz");
            at(0, 4, "SR:");
            at(l.symbolRateColumn, 4, sr + " KS/s");
            at(0, 5, l.rfLabel);
            at(0, 6, "MER:");
            // started_ changes only after a successful init. Otherwise it keeps the plain layout
            // it was given at construction.
            started_ = l;
        }
    }
    // DigoleOn is tested again here, so a display that has just failed its init gets no drawings.
    if (st.DigoleOn && st.DigoleSetting == "26") {
        // The "26" layout's frame: a rectangle, a cross, a circle and four dots.
        using namespace std::string_literals;
        const std::string drawings[] = {
            "DR\xD7\x89\xFF\x3B\xED"s,      "LN\xFF\x0A\x89\xFF\x0A\xED"s, "LN\xD7\xBB\xFF\x3B\xBB"s,
            "CC\xFF\x0A\xBB\x25\x00\x00"s,  "CC\xEF\xA1\x03\x01\x00"s,     "CC\xFF\x24\xA1\x03\x01\x00"s,
            "CC\xEF\xD6\x03\x01\x00"s,      "CC\xFF\x24\xD6\x03\x01\x00"s};
        // Each command string is sent as it stands, one after another, in array order.
        for (const std::string& s : drawings) d.DigoleSendString(s);
    }

    if (st.OledOn) {
        hw::Ssd1306& o = hw->oled;
        // The bus address is set before InitSSD1306, which uses it.
        o.Address = 0x78;
        if (!o.InitSSD1306()) {
            log_.log("Oled init ERROR");
            st.OledOn = false;
        } else {
            log_.log("Oled init OK");
            o.ClearSSD1306();
            o.SSD1306WriteText(40, 0, inputA ? "Tuner A" : "Tuner B", 2);
            o.SSD1306WriteText(0, 3, "Freq: " + freq + " KHz", 1);
            o.SSD1306WriteText(0, 4, "SR:   " + sr + " kS/s", 1);
            // The padded captions blank the value area, which rfLevel and mer fill in later.
            o.SSD1306WriteText(0, 6, "RF level:      ", 1);
            o.SSD1306WriteText(0, 7, "MER:           ", 1);
        }
    }
}

}  // namespace vortle::rx
