/*
 * Turns the [signal] and [carrier] sections of a scenario into SignalSettings and Carrier values.
 * Each value is range-checked as it is read, and the first bad one throws ScenarioError with the
 * location of its key. ParseCarriers calls ParseCarrier once per section, in scenario order. The
 * Carrier members derive the figures the demodulator reports: the TS bit rate through the TsRate
 * functions, bits per symbol from the MODCOD bands, the code-rate byte and the roll-off code.
 */
#include "sim/signal/SignalScenario.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "hwaccess/demod/DemodFormulas.h"
#include "sim/stream/TsRate.h"

namespace sim {
namespace {

// Lowercases ASCII letters only, so key comparisons ignore case for A..Z and leave other bytes as
// they are.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// An absent key gives the fallback letter; any value other than a or b, in either case, throws.
char InputLetter(const ScenarioSection& s, const char* key, char fallback) {
    const std::string v = Lower(s.text(key, std::string(1, fallback)));
    if (v == "a") return 'A';
    if (v == "b") return 'B';
    throw ScenarioError(s.where(s.find(key)) + "\"" + key + "\" is the RF input A or B");
}

// The trailing %c makes "3/4x" match three items and fail. The check also rejects num >= den, so
// "4/3" and "1/1" fail. Whether the rate is one DVB-S allows is left to DvbSTsBitRate.
bool ParseFraction(const std::string& text, int& num, int& den) {
    char tail = 0;
    return std::sscanf(text.c_str(), "%d/%d%c", &num, &den, &tail) == 2 && num > 0 && den > num;
}

}  // namespace

// A combination the TsRate functions cannot rate gives 0 rather than an error; ParseCarrier
// already refuses such carriers.
double Carrier::tsBitRate() const {
    std::optional<double> r;
    if (standard == DvbStandard::DvbS)
        r = DvbSTsBitRate(symbolRate, codeRateNum, codeRateDen);
    else
        r = DvbS2TsBitRate(symbolRate, modcod, shortFrames, pilots);
    return r.value_or(0.0);
}

int Carrier::bitsPerSymbol() const {
    if (standard == DvbStandard::DvbS || modcod <= 11) return 2;
    if (modcod <= 17) return 3;
    if (modcod <= 23) return 4;
    return 5;
}

// Each part is masked to one hex digit, so 7/8 gives 0x78.
std::uint8_t Carrier::dvbsCodeRateByte() const {
    return static_cast<std::uint8_t>((codeRateNum & 0x0F) << 4 | (codeRateDen & 0x0F));
}

// Compared with a tolerance because rollOff is a parsed double. Both 0.35 and any unlisted value
// give 0.
std::uint8_t Carrier::rollOffCode() const {
    if (std::fabs(rollOff - 0.25) < 1e-6) return 1;
    if (std::fabs(rollOff - 0.20) < 1e-6) return 2;
    if (std::fabs(rollOff - 0.15) < 1e-6) return 3;
    return 0;
}

SignalSettings ParseSignalSettings(const Scenario& scenario) {
    SignalSettings out;
    const ScenarioSection* s = scenario.section("signal");
    if (!s) return out;
    out.crystalPpm = s->number("crystal_ppm", 0);
    if (std::fabs(out.crystalPpm) > 1000)
        throw ScenarioError(s->where(s->find("crystal_ppm")) + "crystal_ppm must lie within -1000..1000");
    // Read as a 64-bit integer so that values outside the uint32 range are caught before
    // narrowing.
    const std::int64_t seed = s->integer("seed", 1);
    if (seed < 0 || seed > 0xFFFFFFFFll) throw ScenarioError(s->where(s->find("seed")) + "seed is 0 to 4294967295");
    out.seed = static_cast<std::uint32_t>(seed);
    out.pathInput[0] = InputLetter(*s, "path1_input", 'A');
    out.pathInput[1] = InputLetter(*s, "path2_input", 'A');
    return out;
}

Carrier ParseCarrier(const ScenarioSection& s) {
    Carrier c;
    // The section label, as in [carrier beacon], wins over a name key.
    c.name = s.label.empty() ? s.text("name") : s.label;
    c.input = InputLetter(s, "input", 'A');
    if (!s.has("frequency_khz")) throw ScenarioError(s.where() + "a [carrier] needs \"frequency_khz\"");
    c.frequencyKHz = s.number("frequency_khz", 0);
    if (c.frequencyKHz <= 0 || c.frequencyKHz > 20000000)
        throw ScenarioError(s.where(s.find("frequency_khz")) + "frequency_khz is out of range");
    double sr = 0;
    if (s.has("symbol_rate_ks"))
        sr = s.number("symbol_rate_ks", 0) * 1000.0;
    else if (s.has("symbol_rate"))
        sr = s.number("symbol_rate", 0);
    else
        throw ScenarioError(s.where() + "a [carrier] needs \"symbol_rate_ks\" or \"symbol_rate\"");
    // Written as a negated range so that a NaN symbol rate is also rejected.
    if (!(sr >= 1000 && sr <= 60000000))
        throw ScenarioError(s.where() + "the symbol rate must lie within 1 kS/s .. 60 MS/s");
    c.symbolRate = static_cast<std::uint32_t>(std::nearbyint(sr));

    const std::string standard = Lower(s.text("standard", "dvbs"));
    if (standard == "dvbs" || standard == "dvb-s") {
        c.standard = DvbStandard::DvbS;
        if (!ParseFraction(s.text("code_rate", "3/4"), c.codeRateNum, c.codeRateDen) ||
            !DvbSTsBitRate(c.symbolRate, c.codeRateNum, c.codeRateDen))
            throw ScenarioError(s.where(s.find("code_rate")) + "a DVB-S code_rate is 1/2, 2/3, 3/4, 5/6, 6/7 or 7/8");
    } else if (standard == "dvbs2" || standard == "dvb-s2") {
        c.standard = DvbStandard::DvbS2;
        if (s.has("modcod")) {
            c.modcod = static_cast<int>(s.integer("modcod", 0));
        } else {
            // Modulation and code rate by their names, through the MODCOD numbering of the
            // demodulator unit.
            const std::string mod = Lower(s.text("modulation", "qpsk"));
            const std::string rate = s.text("code_rate", "3/4");
            // The loop stops at the first match. The modulation is compared ignoring case, the
            // code rate exactly. With no match, modcod stays 0 and the check below throws.
            for (unsigned m = 1; m <= 28 && c.modcod == 0; ++m) {
                const hw::ModcodName n = hw::ModcodNames(m);
                if (Lower(n.modulation) == mod && rate == n.codeRate) c.modcod = static_cast<int>(m);
            }
        }
        if (c.modcod < 1 || c.modcod > 28)
            throw ScenarioError(s.where() + "no DVB-S2 MODCOD for this modulation and code rate");
        const std::string frame = Lower(s.text("frame", "normal"));
        if (frame != "normal" && frame != "short")
            throw ScenarioError(s.where(s.find("frame")) + "frame is normal or short");
        c.shortFrames = frame == "short";
        c.pilots = s.flag("pilots", false);
        // Any combination DvbS2TsBitRate cannot rate is reported with this message.
        if (!DvbS2TsBitRate(c.symbolRate, c.modcod, c.shortFrames, c.pilots))
            throw ScenarioError(s.where() + "this MODCOD has no short frames");
    } else {
        throw ScenarioError(s.where(s.find("standard")) + "standard is dvbs or dvbs2");
    }
    c.rollOff = s.number("rolloff", 0.35);
    // Code 0 stands for both 0.35 and an invalid value, so 0.35 has to be admitted explicitly.
    if (c.rollOffCode() == 0 && std::fabs(c.rollOff - 0.35) > 1e-6)
        throw ScenarioError(s.where(s.find("rolloff")) + "rolloff is 0.35, 0.25, 0.20 or 0.15");
    c.cnDb = s.number("cn_db", 10);
    if (c.cnDb < -10 || c.cnDb > 60) throw ScenarioError(s.where(s.find("cn_db")) + "cn_db must lie within -10..60");
    c.levelDbm = s.number("level_dbm", -50);
    if (c.levelDbm < -120 || c.levelDbm > 10)
        throw ScenarioError(s.where(s.find("level_dbm")) + "level_dbm must lie within -120..10");
    c.iqSwapped = s.flag("iq_swap", false);
    return c;
}

std::vector<Carrier> ParseCarriers(const Scenario& scenario) {
    std::vector<Carrier> out;
    for (const ScenarioSection* s : scenario.sections("carrier")) out.push_back(ParseCarrier(*s));
    return out;
}

}  // namespace sim
