/*
 * Turns a device's description, its GPIO strap bytes and its EEPROM user-area size into the
 * tester's decisions: whether a serial pairs with its partner's, which role rule a channel
 * matches, and which box model is fitted. DecideBoxModel works from the high GPIO byte alone. When
 * it sets readLowIO, ApplyLowIO takes the same flags and model, together with the low GPIO byte,
 * and may turn a Pro into a Pro2 or a classic-named box into an S.
 */
#include "tools/tester/TesterLogic.h"

namespace tester {

namespace {

// With a start position of 0, rfind can match only at the front, so this is a prefix test.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool PairingHolds(const std::string& partnerSerial, const std::string& serial) {
    if (partnerSerial.empty()) return true;
    if (partnerSerial.size() != serial.size()) return false;
    // Compares all but the last character, so "AB12A" and "AB12B" pair. An empty partner already
    // returned true, so size() - 1 cannot wrap here.
    return partnerSerial.compare(0, partnerSerial.size() - 1, serial, 0, serial.size() - 1) == 0;
}

// The open flags gate only the -S and Pro entries. A matching name whose channel is already open
// falls through to None.
RoleRule RoleRuleFor(const std::string& d, bool aOpen, bool bOpen, bool cOpen, bool dOpen) {
    if (d == "USB <-> NIM tuner A" || d == "MiniVortlex A" || d == "MiniVortlex-Express A" ||
        (d == "MiniVortlex-S A" && !aOpen))
        return RoleRule::NimI2C;
    if (d == "USB <-> NIM tuner B" || d == "MiniVortlex B" || d == "MiniVortlex-Express B" ||
        (d == "MiniVortlex-S B" && !bOpen))
        return RoleRule::Stream;
    if (d == "MiniVortlex_Pro_TS2 A" && !aOpen) return RoleRule::ProNimI2C;
    if (d == "MiniVortlex_Pro_TS2 B" && !bOpen) return RoleRule::ProTs2;
    if (d == "MiniVortlex_Pro_TS1 A" && !cOpen) return RoleRule::ProExtI2C;
    if (d == "MiniVortlex_Pro_TS1 B" && !dOpen) return RoleRule::ProTs1;
    return RoleRule::None;
}

BoxModelDecision DecideBoxModel(const std::string& description, std::uint8_t gpioHigh, std::uint32_t userAreaSize) {
    BoxModelDecision r;
    BoxModelFlags& f = r.flags;
    f.oldBridgeName = startsWith(description, "USB <-> NIM tuner");
    f.proName = startsWith(description, "MiniVortlex_Pro");
    f.expressName = startsWith(description, "MiniVortlex-Express");
    // Exactly 13 characters means "MiniVortlex" plus two, as in "MiniVortlex A". "MiniVortlex-S A"
    // has 15, so it is not classic.
    f.classicName = startsWith(description, "MiniVortlex") && description.size() == 13;
    f.proPin = (gpioHigh & 0x04) == 0;
    // For example, 0x00 sets proPin, 0x04 sets v2Pin, and 0x0C sets neither.
    f.v2Pin = (gpioHigh & 0x04) != 0 && (gpioHigh & 0x08) == 0;
    const bool newBoard = userAreaSize >= 150;

    // Clearing v2Pin keeps a V2Plus from also being taken for a V2 below. Otherwise, a Pro name
    // and a Pro strap must agree, or the function returns at once with model -1.
    if (f.v2Pin && f.proName && newBoard) {
        f.V2Plus = true;
        f.v2Pin = false;
        r.model = ModelV2Plus;
    } else if (f.proName != f.proPin) {
        r.quitMessage = "MiniVortlex-Pro: bad config, we Quit";
        return r;
    }
    if (f.classicName && f.v2Pin && newBoard) {
        f.V2 = true;
        r.model = ModelV2;
        r.readLowIO = true;
    }
    if (f.proName && f.proPin && newBoard) {
        f.Pro = true;
        r.model = ModelPro;
        r.readLowIO = true;
    }
    if (!(f.Pro || f.Pro2 || f.oldBridgeName || f.classicName || f.v2Pin || f.expressName || f.V2 || f.V2Plus))
        r.quitMessage = "unknown hardware, we Quit";
    return r;
}

bool ApplyLowIO(BoxModelFlags& f, std::uint8_t v, int& model) {
    bool changed = false;
    // A value below 64 has bits 6 and 7 both clear.
    if (f.Pro && v < 64) {
        model = ModelPro2;
        f.V2 = false;
        f.Pro = false;
        f.Pro2 = true;
        changed = true;
    }
    if (f.classicName && v < 64) {
        model = ModelS;
        f.V2 = false;
        f.S = true;
        changed = true;
    }
    return changed;
}

}  // namespace tester
