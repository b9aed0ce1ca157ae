// What each NIM type carries and how the programs treat it: demodulator chip, address and the
// identity probe that finds it, crystal, paths, tuners and amplifiers with their addresses, tuner
// frequency limits, level offsets, the per-type choices of the windows, and what each program
// calls the NIM and the box it sits in. Every per-type decision reads this table instead of
// comparing type numbers, so a type added here reaches every program.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "hwaccess/regmaps/RegisterMaps.h"

namespace hw {

// NIM type numbers as stored in settings and shown in logs.
enum class NimType : std::uint8_t {
    None = 0,
    STV0903At0xD0 = 1,
    STV0913At0xD0 = 2,
    STV0903At0xD4 = 3,
    Family4 = 4,  // named by the windows; no detection sets it; handled like type 1
    STV0910At0xD2 = 5,
    STV0910WithAmplifier = 6,  // type 5 with the amplifier found at 0xC8
    STV0910At0xD6 = 7,
};

inline constexpr int kNimTypeCount = 8;

constexpr int NimNumber(NimType t) { return static_cast<int>(t); }
// The type of a stored or configured number; nothing for numbers outside 0..7.
std::optional<NimType> NimTypeFromNumber(int number);

enum class TunerKind : std::uint8_t { None, STV6110, STV6111, STV6120, STB6100 };

// How the identity read at the probe address is judged.
enum class IdentityRule : std::uint8_t {
    None,        // no probe finds this type
    Exact,       // the identity must equal identityValue
    AnyNonZero,  // any non-zero identity is the chip
    Amplifier,   // found by the amplifier probe on type 5, not by an identity
};

// Which RF-level table converts the tuner AGC value (hw/demod).
enum class RfLevelTable : std::uint8_t { None, Types012, Type3, Types567 };

// How the low-symbol-rate mode sets the master clock.
enum class ClockScheme : std::uint8_t {
    None,
    STV0903Crystal16,  // 16 MHz crystal, NCOARSE only
    STV0913Crystal16,  // 16 MHz crystal, NCOARSE, NCOARSE1, NCOARSE2
    STV0903Crystal27,  // 27 MHz crystal, NCOARSE only
    STV0910Crystal30,  // dual path, NDIV of both paths
};

// How the tuner's registers are read through the demodulator (detection, read-back). Type 2's
// STV6111 is read as the STV6110 is; type 7's two STV6111 through the repeater read.
enum class TunerReadPath : std::uint8_t { STV6110Read, STB6100Block, STV6120Read, RepeaterRead };

// Which AGC2 level-correction formula fits the NIM's tuner and front end (hw/demod).
enum class Agc2Formula : std::uint8_t {
    None,
    STV0903WithSTV6110,
    STV0913WithSTV6111,
    STV0903WithSTB6100,
    STV0910WithSTV6120,
    STV0910WithSTV6120AndAmplifier,
    STV0910WithTwoSTV6111,
};

struct TunerSlot {
    TunerKind kind = TunerKind::None;
    std::uint8_t address = 0;  // 8-bit write address behind the demodulator's repeater
};

struct GainBar {
    int min = 0, max = 0, position = 0;
};

// Linear LNA gain estimate: top - round(span * (f - base) / width) dB.
struct LnaGainLine {
    int top = 0, span = 0;
    std::int64_t baseKHz = 0, widthKHz = 0;
};

// The programs whose wording the table carries.
enum class Program : std::uint8_t { Receiver, Scanner, Checker, Tester };
inline constexpr int kProgramCount = 4;

// The box models the programs' notices tell apart. Each program matches them against its own
// reading of the box model.
enum class BoardMatch : std::uint8_t {
    Any,           // every box
    NoKnownModel,  // none of the models the program knows
    Pro,
    Pro2,
    Express,
    V2Plus,
    S,
    V2,
};

// How a program names a NIM on one kind of box. A program takes the first row whose board
// matches its box.
struct BoardNotice {
    BoardMatch board = BoardMatch::Any;
    bool incompatible = false;                  // the program does not run this NIM on this box
    std::string_view notice{};                  // first line of the loading notice (the tester's summary)
    std::string_view closing{};                 // its last line; empty: the notice is the first line alone
    std::string_view boxName{};                 // the box's name; empty: left as it is
    std::optional<bool> lnbEnabled{};           // the LNB voltage choice
    std::optional<bool> toneEnabled{};          // the 22 kHz choice
    std::optional<std::string_view> nimName{};  // replaces the NIM name shown after the detection
    bool firstBox = false;                      // the box is taken for the first model (V1)
    int testerModel = -1;                       // the tester's model item selected; -1: none
    std::string_view testerCaption{};           // replaces that item's text; empty: left as it is
};

// The tester's module test of a NIM.
enum class TesterModule : std::uint8_t { None, Sharp, Serit, Eardatek, SeritPro, Fts4339 };

// How one program names and treats a NIM type.
struct NimWording {
    std::string_view detectedLine{};            // logged after the detection; empty: nothing
    std::optional<std::string_view> nimName{};  // the name after the detection; nothing: unchanged
    std::span<const BoardNotice> boards{};      // empty: no notice
    // The NIM's name once its tuners (and amplifiers) are started; nothing: unchanged.
    std::optional<std::string_view> nameAfterTuners{};
    // The receiver: the lines logged after programming the tuner of each F plug, on the boards
    // with a tuner per plug; empty: none.
    std::array<std::string_view, 2> tunerWrittenLines{};
    std::array<std::string_view, 2> tunerWriteFailedLines{};
    // The checker: the lines of the tuner start values, one per tuner, and whether the
    // demodulator's default registers are written.
    std::array<std::string_view, 2> tunerStartLines{};
    bool writesDemodDefaults = true;
    // The scanner: reads the tuner's gain and bandwidth back once the first preset is tuned, and
    // shows this byte rate when a tuning is accepted.
    bool readsTunerBack = false;
    std::string_view noByteRate = "000 kb/s";
    // The tester: the two lines its identity check logs, and the module test it runs.
    std::array<std::string_view, 2> identityLines{};
    TesterModule testerModule = TesterModule::None;

    // The first row that holds for a box, given what a board kind means to the program.
    template <class Matches>
    const BoardNotice* BoardFor(Matches matches) const {
        for (const BoardNotice& b : boards)
            if (b.board == BoardMatch::Any || matches(b.board)) return &b;
        return nullptr;
    }
};

// The bars of the sweep graph from the AGC2 power: (offset - power) / divisor, floor when the
// power is at or above the offset.
struct SweepBarScale {
    int divisor = 1;
    std::uint32_t floor = 0;
};

// Spectrum positions of the scanner's "S" AGC mode.
struct AgcSpectrumPositions {
    int withLnbOffset = 0;  // an LNB offset of 100 kHz or more
    int below1500MHz = 0;   // otherwise, the scan centre below 1500000 kHz
    int from1500MHz = 0;    // ... and from there
};

struct NimProfile {
    NimType type = NimType::None;
    std::optional<DemodChip> demodChip;
    std::uint8_t demodAddress = 0;  // 8-bit write address
    IdentityRule identityRule = IdentityRule::None;
    std::uint8_t identityValue = 0;  // for IdentityRule::Exact
    std::uint32_t crystalHz = 0;
    bool dualPath = false;
    std::uint16_t pathOffset = 0;  // subtracted from path-1 register addresses
    ClockScheme clockScheme = ClockScheme::None;
    std::array<TunerSlot, 2> tuners{};
    int tunerCount = 0;
    TunerReadPath tunerReadPath = TunerReadPath::STV6110Read;
    std::array<std::uint8_t, 2> amplifiers{};
    int amplifierCount = 0;
    bool probesAmplifier = false;  // the amplifier detection runs (types 5 and 6)
    std::uint32_t tunerLowLimitKHz = 0, tunerHighLimitKHz = 0;
    std::uint32_t minSymbolRate = 0;  // S/s at detection
    int bandWidthMax = 0;             // TBarBandWidth maximum
    // The bandwidth of bar position 0 in the rule that picks the bar for a symbol rate (MHz): 12
    // on the single-STV6111 board, 10 on the others (the dual-STV6111 board's too).
    int symbolRateBarBaseMHz = 10;
    int rfLevelOffset = -8;           // dB, subtracted from the AGC1 level
    RfLevelTable rfLevelTable = RfLevelTable::None;
    Agc2Formula agc2Formula = Agc2Formula::None;
    // Narrow signals at low symbol rates take the larger pre-offsets (-1500 and -800 x SR):
    // every type from 2 up.
    bool narrowPreOffsetTiers = false;
    GainBar baseBandGainBar{};
    std::optional<GainBar> autoBaseBandGainRange;  // bounds of the automatic gain steps
    std::string_view pushPullCaption;              // empty: the caption is left alone
    bool pushPullChecked = false;
    bool disablesAutoBaseBandGain = false;  // the settings clear the automatic gain box
    int agc1Reference = 0;                  // AGC1RefBar at start-up, 0: unchanged
    bool oscilloScaleChecked = false;
    int modulationDefault = 1;       // item of the modulation group by default
    int highestModulationItem = 1;   // highest modulation item the chip demodulates
    std::optional<LnaGainLine> lnaGain;
    std::string_view titleRange;   // appended to the window title, empty: title unchanged
    // The tuner routes the RF inputs and the amplifier outputs to its synthesisers (the STV6120).
    bool routesInputs = false;
    // The synthesiser of the first tuner that serves the scan path (the STV6120's second), and the
    // line the scanner logs when writing its frequency fails.
    int scanSynth = 0;
    std::string_view scanTunerFailure = " PROBLEME Ecriture freq kHz STV6120_1";
    // The two stream outputs can be crossed (TSGENERAL of the demodulator at 0xD2).
    bool streamsCrossable = false;
    // The web report gives the baseband gain (otherwise "0").
    bool reportsBaseBandGain = true;
    std::optional<SweepBarScale> sweepBar;
    std::optional<AgcSpectrumPositions> agcSpectrum;
    std::array<NimWording, kProgramCount> wording{};

    bool hasTuner() const { return tunerCount > 0; }
    // The tuner the receive path programs through the F plug given (0 'A', 1 'B'): the plug's own
    // where the board has one per plug, the one tuner elsewhere.
    std::size_t tunerOfPlug(int fplugItem) const { return tunerCount > 1 && fplugItem == 1 ? 1 : 0; }
    // Whether the scanner's receive path, tuned through that F plug, programs the synthesiser its
    // sweep uses (the first tuner's, its scanSynth-th on the dual-path NIMs), so that a running
    // sweep holds it: always on the single-path NIMs, through plug A on the dual-tuner board, never
    // on the STV6120 board, whose second synthesiser is the sweep's alone.
    bool receiveTakesSweepTuner(int fplugItem) const {
        if (!hasTuner()) return false;
        return !dualPath || (tunerOfPlug(fplugItem) == 0 && scanSynth == 0);
    }
    // The demodulator counts a carrier's offset from its tuner with the sign opposite to the
    // STV0903's (the STV0913, the STV0910): its chip's sense (DemodChipTraits), the one place it is
    // kept.
    bool carrierOffsetNegated() const;
    TunerKind tunerKind() const { return tuners[0].kind; }
    const NimWording& Wording(Program program) const { return wording[static_cast<std::size_t>(program)]; }
};

const NimProfile& ProfileOf(NimType type);
const std::array<NimProfile, kNimTypeCount>& NimProfiles();

// The order in which detection probes the demodulator addresses; an Exact probe at the same
// address as another stands for the same read.
struct DemodProbe {
    std::uint8_t address;
    bool onlyWhenNothingFound;
};
inline constexpr std::array<DemodProbe, 4> kDemodProbes = {{
    {0xD0, false},
    {0xD2, false},
    {0xD4, true},
    {0xD6, true},
}};

// The type that the amplifier detection turns a type into when the first amplifier answers (5 and
// 6 give 6); nothing for types without amplifier detection.
std::optional<NimType> AmplifiedTypeOf(NimType type);

// The type that any non-zero identity at a probe address stands for (0xD2, 0xD4, 0xD6); nothing
// where the identity itself decides (0xD0) or no type lives.
std::optional<NimType> AnyIdentityTypeAt(std::uint8_t address);
// The first type that detection finds at an address (whose values an unrecognised identity there
// takes); nothing where no type lives.
std::optional<NimType> FirstTypeAt(std::uint8_t address);

// The chip's name as the logs write it ("STV0903", "STV0913", "STV0910").
std::string_view DemodChipName(DemodChip chip);

// The identity register's value of each chip (the tester's check asks for exactly this).
std::uint8_t DemodChipIdentity(DemodChip chip);

// How an identity read at a probe address is judged: by the types' identity rules (the receiver,
// the scanner and the checker: any non-zero value at 0xD2, 0xD4 and 0xD6), or strictly, by the
// identity of the chip the type carries there (the tester).
enum class IdentityCheck : std::uint8_t { ByRule, ChipIdentity };

// The type that an identity read at an address stands for; nothing when the address holds no chip
// of any detectable type or the identity is zero or unrecognised.
std::optional<NimType> NimTypeOfIdentity(std::uint8_t address, std::uint8_t identity,
                                         IdentityCheck check = IdentityCheck::ByRule);

}  // namespace hw
