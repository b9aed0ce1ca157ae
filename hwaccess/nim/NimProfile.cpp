/*
 * Holds one compile-time profile per NIM type, in the order of the type numbers, and the lookups
 * that take a demodulator address and identity byte to a type. Each profile is built by a
 * constexpr function that starts from a shared base for its demodulator family and overrides the
 * fields that differ. Each profile carries a Wordings set with the texts of the four programs;
 * their board tables pair a carrier board with notice lines, box names or tester model numbers.
 * The static_assert ties array positions to type numbers, which ProfileOf depends on.
 */
#include "hwaccess/nim/NimProfile.h"

#include "hwaccess/demod/DemodChipTraits.h"

namespace hw {

namespace {

// Title ranges by use: the first for types 1, 2 and 4, the second for type 3, the third for types
// 5 and 6 through Stv0910With6120, and the fourth for type 7.
constexpr std::string_view kTitleSingle16 = "650 MHz to 2600 MHz - SRmini=65 kS/s - for MiniVortlex";
constexpr std::string_view kTitleSingle27 = "950 MHz to 2150 MHz - SRmini=65 kS/s - for MiniVortlex";
constexpr std::string_view kTitleDual6120 = "144 MHz to 2450 MHz - SRmini=25 kS/s - for MiniVortlex/MiniVortlex-Pro";
constexpr std::string_view kTitleDual6111 = "650 MHz to 2600 MHz - SRmini=25 kS/s - for MiniVortlex/MiniVortlex-Pro";

// ---- what the programs call each NIM ----

using B = BoardMatch;

// Closing lines shared across the board tables. The first-box entries use the old receiver wait
// and the FTS entries use the new one. The scanner closings differ only in their lead-in and
// padding. kUnknownNotice serves as the notice of kUnknownNimNotice.
constexpr std::string_view kReceiverWaitOld = "   Please Wait 5 sec, Minivortle V0.9 is loading... ";
constexpr std::string_view kReceiverWaitNew = "   Please Wait 5 sec, Minivortle V1.0.1 is loading... ";
constexpr std::string_view kScannerLoading = "   Scan & Vortle for MiniVortlex is loading... ";
constexpr std::string_view kScannerWait5 = "   Please Wait 5 sec, Scan & Vortle for MiniVortlex is loading... ";
constexpr std::string_view kScannerLoadingIndented = "       Scan & Vortle for MiniVortlex is loading... ";
constexpr std::string_view kUnknownNotice = "   Please Wait 10 sec, Minivortle V0.9 is loading...   ";
constexpr std::string_view kFirstBox = "MiniVortlex V1";

// Notices reused by the receiver, scanner and tester tables of the three single-tuner NIMs, so all
// three programs show the same text.
constexpr std::string_view kSharpNotice = "  MiniVortlex with NIM Sharp or Samsung detected  ";
constexpr std::string_view kSeritNotice = "  MiniVortlex with NIM Serit SP2246 detected  ";
constexpr std::string_view kEardatekNotice = "     MiniVortlex with NIM  Eardatek detected  ";

// Entries without a .board. The no-NIM list is shared by receiver, scanner and tester.
constexpr BoardNotice kNoNimNotice[] = {{.notice = "No NIM detected"}};
constexpr BoardNotice kUnknownNimNotice[] = {{.notice = kUnknownNotice, .boxName = "????????"}};

// Each single-tuner NIM gets one entry with no .board, flagged firstBox. The scanner lists below
// differ from these only in their closing line.
constexpr BoardNotice kReceiverSharp[] = {
    {.notice = kSharpNotice, .closing = kReceiverWaitOld, .boxName = kFirstBox, .firstBox = true}};
constexpr BoardNotice kReceiverSerit[] = {
    {.notice = kSeritNotice, .closing = kReceiverWaitOld, .boxName = kFirstBox, .firstBox = true}};
constexpr BoardNotice kReceiverEardatek[] = {
    {.notice = kEardatekNotice, .closing = kReceiverWaitOld, .boxName = kFirstBox, .firstBox = true}};
// One entry per carrier board, the first marking NoKnownModel as incompatible. The LNB and tone
// flags vary by board: Express has neither, V2 only tone, and Pro, Pro2 and S both. The V2+ entry
// sets neither flag but names the NIM.
constexpr BoardNotice kReceiverFts433x[] = {
    {.board = B::NoKnownModel, .incompatible = true},
    {.board = B::Pro, .notice = "  MiniVortlex-Pro with NIM Serit FTS-433x detected  ", .closing = kReceiverWaitNew,
     .boxName = "MiniVortlexPro V1", .lnbEnabled = true, .toneEnabled = true},
    {.board = B::Pro2, .notice = "  MiniVortlex-Pro V2 with NIM Serit FTS-433x detected  ",
     .closing = kReceiverWaitNew, .boxName = "MiniVortlexPro V2", .lnbEnabled = true, .toneEnabled = true},
    {.board = B::Express, .notice = "  MiniVortlex-Express with NIM Serit FTS-4334 detected  ",
     .closing = kReceiverWaitNew, .boxName = "MiniVortlex-Express", .lnbEnabled = false, .toneEnabled = false},
    {.board = B::V2Plus, .notice = "  MiniVortlexV2+ with NIM Serit FTS-433x detected  ", .closing = kReceiverWaitNew,
     .boxName = "MiniVortlex-V2+", .nimName = "Serit FTS-4334"},
    {.board = B::S, .notice = "  MiniVortlex-S with NIM Serit FTS-433x detected  ", .closing = kReceiverWaitNew,
     .boxName = "MiniVortlex-S", .lnbEnabled = true, .toneEnabled = true},
    {.board = B::V2, .notice = "  MiniVortlex V2 with NIM Serit FTS-433x detected  ", .closing = kReceiverWaitNew,
     .boxName = "MiniVortlex V2", .lnbEnabled = false, .toneEnabled = true},
};
// Only Pro2 and Pro are named. The last entry has no .board and no incompatible flag, and no entry
// in this list sets toneEnabled.
constexpr BoardNotice kReceiverFts4339[] = {
    {.board = B::Pro2, .notice = "  MiniVortlex-Pro V2 with NIM Serit FTS-4339 detected  ",
     .closing = kReceiverWaitNew, .boxName = "MiniVortlexPro V2", .lnbEnabled = true},
    {.board = B::Pro, .notice = "  MiniVortlex-Pro V1 with NIM Serit FTS-4339 detected  ",
     .closing = kReceiverWaitNew, .boxName = "MiniVortlexPro V1", .lnbEnabled = true},
    {.notice = "  MiniVortlex with NIM Serit FTS-4339 detected  ", .closing = kReceiverWaitNew,
     .boxName = "MiniVortlex V2"},
};

constexpr BoardNotice kScannerSharp[] = {
    {.notice = kSharpNotice, .closing = kScannerLoading, .boxName = kFirstBox, .firstBox = true}};
constexpr BoardNotice kScannerSerit[] = {
    {.notice = kSeritNotice, .closing = kScannerLoading, .boxName = kFirstBox, .firstBox = true}};
constexpr BoardNotice kScannerEardatek[] = {
    {.notice = kEardatekNotice, .closing = kScannerLoading, .boxName = kFirstBox, .firstBox = true}};
// Unlike the receiver list, there is no Express or NoKnownModel entry, and the incompatible entry
// comes last with no .board. Pro keeps the plain loading line and sets no tone; the other boards
// close with the five-second wait.
constexpr BoardNotice kScannerFts433x[] = {
    {.board = B::Pro, .notice = "  MiniVortlex-Pro with NIM Serit FTS-433x detected  ", .closing = kScannerLoading,
     .boxName = "MiniVortlexPro V1", .lnbEnabled = true},
    {.board = B::Pro2, .notice = "  MiniVortlex-Pro V2 with NIM Serit FTS-433x detected  ", .closing = kScannerWait5,
     .boxName = "MiniVortlexPro V2", .lnbEnabled = true, .toneEnabled = true},
    {.board = B::V2Plus, .notice = "  MiniVortlexV2+ with NIM Serit FTS-433x detected  ", .closing = kScannerWait5,
     .boxName = "MiniVortlex-V2+", .lnbEnabled = false, .toneEnabled = true},
    {.board = B::S, .notice = "  MiniVortlex-S with NIM Serit FTS-433x detected  ", .closing = kScannerWait5,
     .boxName = "MiniVortlex-S", .lnbEnabled = true, .toneEnabled = true},
    {.board = B::V2, .notice = "  MiniVortlex V2 with NIM Serit FTS-433x detected  ", .closing = kScannerWait5,
     .boxName = "MiniVortlex V2", .lnbEnabled = false, .toneEnabled = true},
    {.incompatible = true},
};
// Same boards as the receiver's FTS-4339 list but with scanner closings. The board-less entry uses
// the indented loading line.
constexpr BoardNotice kScannerFts4339[] = {
    {.board = B::Pro2, .notice = "  MiniVortlex-Pro V2 with NIM Serit FTS-4339 detected  ",
     .closing = kScannerLoading, .boxName = "MiniVortlexPro V2", .lnbEnabled = true},
    {.board = B::Pro, .notice = "  MiniVortlex-Pro V1 with NIM Serit FTS-4339 detected  ",
     .closing = kScannerLoading, .boxName = "MiniVortlexPro V1", .lnbEnabled = true},
    {.notice = "  MiniVortlex with NIM Serit FTS-4339 detected  ", .closing = kScannerLoadingIndented,
     .boxName = "MiniVortlex V2"},
};

// Tester entries carry a notice and a tester model number: 0, 1 and 2 for the single-tuner NIMs,
// and 3 to 8 for the FTS boards.
constexpr BoardNotice kTesterSharp[] = {{.notice = kSharpNotice, .testerModel = 0}};
constexpr BoardNotice kTesterEardatek[] = {{.notice = kEardatekNotice, .testerModel = 1}};
constexpr BoardNotice kTesterSerit[] = {{.notice = kSeritNotice, .testerModel = 2}};
constexpr std::string_view kFts4334Name = "Serit FTS-4334";
// Each named board gets its own model number and the shared FTS-4334 name. The board-less last
// entry gives model 3 and keeps the FTS-433x wording.
constexpr BoardNotice kTesterFts433x[] = {
    {.board = B::NoKnownModel, .incompatible = true},
    {.board = B::Pro2, .notice = "  MiniVortlex-Pro2 with NIM Serit FTS-4334 detected  ", .nimName = kFts4334Name,
     .testerModel = 7},
    {.board = B::Pro, .notice = "  MiniVortlex-Pro with NIM Serit FTS-4334 detected  ", .nimName = kFts4334Name,
     .testerModel = 6},
    {.board = B::Express, .notice = "  MiniVortlex-Express with NIM Serit FTS-4334 detected  ", .nimName = kFts4334Name,
     .testerModel = 5},
    {.board = B::V2Plus, .notice = "  MiniVortlexV2+ with NIM Serit FTS-4334 detected  ", .nimName = kFts4334Name,
     .testerModel = 4},
    {.board = B::S, .notice = "  MiniVortlex-S with NIM Serit FTS-4334 detected  ", .nimName = kFts4334Name,
     .testerModel = 8},
    {.notice = "  MiniVortlex with NIM Serit FTS-433x detected  ", .testerModel = 3},
};
// The only entries that set testerCaption. Their model numbers equal those of the same boards in
// the FTS-433x list.
constexpr BoardNotice kTesterFts4339[] = {
    {.board = B::Pro2, .notice = "  MiniVortlex-Pro2 with NIM Serit FTS-4339 detected  ", .testerModel = 7,
     .testerCaption = "MiniVortlex Pro2 (Serit FTS4339)"},
    {.board = B::Pro, .notice = "  MiniVortlex-Pro with NIM Serit FTS-4339 detected  ", .testerModel = 6,
     .testerCaption = "MiniVortlex Pro  (Serit FTS4339)"},
    {.board = B::S, .notice = "  MiniVortlex-S with NIM Serit FTS-4339 detected  ", .testerModel = 8,
     .testerCaption = "MiniVortlex-S (Serit FTS4339)"},
    {.notice = "  MiniVortlex with NIM Serit FTS-4339 detected  ", .testerModel = 3,
     .testerCaption = "MiniVortlex V2 (Serit FTS4339)"},
};

// Receiver, scanner, checker, tester.
using Wordings = std::array<NimWording, kProgramCount>;

// The checker's entry has no board list; the other three programs share kNoNimNotice.
constexpr Wordings kNoNim = {{
    {.detectedLine = "No NIM detected", .nimName = "NO NIM", .boards = kNoNimNotice},
    {.detectedLine = "No NIM detected", .nimName = "NO NIM", .boards = kNoNimNotice},
    {.detectedLine = "No NIM detected", .nimName = "NO NIM"},
    {.detectedLine = "No NIM detected", .nimName = "NO NIM", .boards = kNoNimNotice},
}};

// Only the checker lists tuner start lines, with an empty second line because type 1 has one
// tuner. Only the tester lists identity lines and a module.
constexpr Wordings kSharp = {{
    {.detectedLine = "Sharp or Samsung NIM detected", .nimName = "SHARP/Samsung", .boards = kReceiverSharp},
    {.detectedLine = "Sharp or Samsung NIM detected", .nimName = "SHARP/Samsung", .boards = kScannerSharp},
    {.detectedLine = "Sharp or Samsung NIM detected", .nimName = "SHARP/Samsung",
     .tunerStartLines = {"STV06110 init OK", ""}},
    {.detectedLine = "Sharp or Samsung NIM detected", .nimName = "SHARP/Samsung", .boards = kTesterSharp,
     .identityLines = {"Demodulator is a STV0903", "NIM is a Samsung/Sharp or LG"},
     .testerModule = TesterModule::Sharp},
}};

// The checker names this NIM differently, as SP2243 and plain SERIT. The scanner sets
// readsTunerBack.
constexpr Wordings kSerit = {{
    {.detectedLine = "Serit NIM detected", .nimName = "SERIT SP2246", .boards = kReceiverSerit},
    {.detectedLine = "Serit NIM detected", .nimName = "SERIT SP2246", .boards = kScannerSerit, .readsTunerBack = true},
    {.detectedLine = "Serit SP2243 NIM detected", .nimName = "SERIT", .tunerStartLines = {"STV06111 init OK", ""}},
    {.detectedLine = "Serit NIM detected", .nimName = "SERIT SP2246", .boards = kTesterSerit,
     .identityLines = {"Demodulator is a STV0913", "NIM is a Serit SP2246 or similar"},
     .testerModule = TesterModule::Serit},
}};

// The scanner's entry alone sets noByteRate. The checker's start line names the STB6100 that type
// 3 uses.
constexpr Wordings kEardatek = {{
    {.detectedLine = "Eardatek NIM detected", .nimName = "EARDATEK", .boards = kReceiverEardatek},
    {.detectedLine = "Eardatek NIM detected", .nimName = "EARDATEK", .boards = kScannerEardatek,
     .noByteRate = "0000 kb/s"},
    {.detectedLine = "Eardatek NIM detected", .nimName = "EARDATEK", .tunerStartLines = {"STB06100 init OK", ""}},
    {.detectedLine = "Eardatek NIM detected", .nimName = "EARDATEK", .boards = kTesterEardatek,
     .identityLines = {"Demodulator is a STV0903", "NIM is an EARDATEK"}, .testerModule = TesterModule::Eardatek},
}};

// Used by type 4. Receiver and scanner show the unknown-NIM notice with an empty NIM name, the
// checker calls the NIM LG, and the tester sets only the module.
constexpr Wordings kUnknownFamily = {{
    {.detectedLine = "unknown NIM detected", .nimName = "", .boards = kUnknownNimNotice},
    {.detectedLine = "unknown NIM detected", .nimName = "", .boards = kUnknownNimNotice},
    {.detectedLine = "LG NIM detected", .nimName = "LG", .tunerStartLines = {"STV06110 init OK", ""}},
    {.testerModule = TesterModule::Sharp},
}};

// Used by type 5. Receiver and scanner use the FTS-433x board tables, and the checker has no
// boards and names the NIM SERITpro. The tester entry has no detected line or NIM name.
constexpr Wordings kFts4335 = {{
    {.detectedLine = "Serit FTS-433x NIM detected", .nimName = "Serit FTS-433x", .boards = kReceiverFts433x,
     .nameAfterTuners = "Serit FTS-4335"},
    {.detectedLine = "Serit FTS-43xx NIM detected", .nimName = "Serit FTS-43xx", .boards = kScannerFts433x,
     .nameAfterTuners = "Serit FTS-4335", .readsTunerBack = true},
    {.detectedLine = "SeritPro NIM detected", .nimName = "SERITpro", .nameAfterTuners = "FTS-4335",
     .tunerStartLines = {"STV6120 init OK", ""}},
    {.boards = kTesterFts433x, .nameAfterTuners = "Serit FTS-4335",
     .identityLines = {"Demodulator is a STV0910A", "NIM is a SERIT_FTS4335/FTS4334L"},
     .testerModule = TesterModule::SeritPro},
}};

// Set by the amplifier detection only, after the detection's names.
constexpr Wordings kFts4334L = {{
    {.nameAfterTuners = "Serit FTS-4334L"},
    {.nameAfterTuners = "Serit FTS-4334L", .readsTunerBack = true},
    {.nameAfterTuners = "FTS-4334", .tunerStartLines = {"STV6120 init OK", ""}},
    {.nameAfterTuners = "Serit FTS-4334", .testerModule = TesterModule::SeritPro},
}};

// Used by type 7. The receiver has two tuner write lines and two failure lines, and the checker
// has two start lines; the checker also turns writesDemodDefaults off.
constexpr Wordings kFts4339 = {{
    {.detectedLine = "Serit FTS4339 NIM detected", .nimName = "FTS-4339", .boards = kReceiverFts4339,
     .tunerWrittenLines = {"New frequency in STV6111_A OK", "New frequency in STV6111_B OK"},
     .tunerWriteFailedLines = {"PROBLEM writing freq STV6111A_plugA", "PROBLEM writing freq STV6111A_plugB"}},
    {.detectedLine = "Serit FTS4339 NIM detected", .nimName = "FTS-4339", .boards = kScannerFts4339,
     .readsTunerBack = true},
    {.nameAfterTuners = "FTS-4339", .tunerStartLines = {"STV6111A init OK", "STV6111B init OK"},
     .writesDemodDefaults = false},
    {.detectedLine = "Serit FTS4339 NIM detected", .nimName = "FTS-4339", .boards = kTesterFts4339,
     .nameAfterTuners = "Serit FTS-4335",
     .identityLines = {"Demodulator is a STV0910A", "NIM is a SERIT_FTS4339"}, .testerModule = TesterModule::Fts4339},
}};

// Leaves every chip field at its default: no demodulator chip, tuners or limits. Only the type,
// wording and RF level table are set.
constexpr NimProfile None() {
    NimProfile p;
    p.type = NimType::None;
    p.wording = kNoNim;
    p.rfLevelTable = RfLevelTable::Types012;  // the level of an unknown chip reads as types 1 and 2
    return p;
}

// STV0903 at 0xD0 with an STV6110 (type 1, and type 4 which is handled like it).
constexpr NimProfile Stv0903At0xD0(NimType type) {
    NimProfile p;
    p.type = type;
    p.demodChip = DemodChip::STV0903;
    p.demodAddress = 0xD0;
    p.crystalHz = 16000000;
    p.clockScheme = ClockScheme::STV0903Crystal16;
    p.tuners = {{{TunerKind::STV6110, 0xC0}, {}}};
    p.tunerCount = 1;
    p.tunerReadPath = TunerReadPath::STV6110Read;
    p.tunerLowLimitKHz = 650000;
    p.tunerHighLimitKHz = 2600000;
    p.minSymbolRate = 65000;
    p.bandWidthMax = 31;
    p.rfLevelOffset = -8;
    p.baseBandGainBar = {0, 8, 0};
    // The automatic base-band gain range takes the bar's values, as type 3 also does. Types 2, 5
    // and 6 set disablesAutoBaseBandGain instead.
    p.autoBaseBandGainRange = GainBar{0, 8, 0};
    p.pushPullCaption = "+1.2dB";
    p.agc1Reference = 44;
    p.oscilloScaleChecked = true;
    p.modulationDefault = 1;
    p.highestModulationItem = 1;
    p.titleRange = kTitleSingle16;
    p.sweepBar = SweepBarScale{8, 1};
    return p;
}

constexpr NimProfile Type1() {
    NimProfile p = Stv0903At0xD0(NimType::STV0903At0xD0);
    p.wording = kSharp;
    p.identityRule = IdentityRule::Exact;
    // 0x20 equals DemodChipIdentity(STV0903), so both identity checks find type 1 at 0xD0. Type 1
    // also comes before type 4, which shares the address and chip.
    p.identityValue = 0x20;
    p.rfLevelTable = RfLevelTable::Types012;
    p.agc2Formula = Agc2Formula::STV0903WithSTV6110;
    p.lnaGain = LnaGainLine{23, 13, 650000, 1950000};
    return p;
}

// Named by the windows, set by no detection: type 1's chips, without detection values.
constexpr NimProfile Type4() {
    NimProfile p = Stv0903At0xD0(NimType::Family4);
    p.wording = kUnknownFamily;
    // Zeroed so that type 4 keeps none of type 1's tuner limits, symbol rate or bandwidth.
    p.tunerLowLimitKHz = 0;
    p.tunerHighLimitKHz = 0;
    p.minSymbolRate = 0;
    p.bandWidthMax = 0;
    p.narrowPreOffsetTiers = true;  // by its number, as every type from 2 up
    return p;
}

constexpr NimProfile Type2() {
    NimProfile p;
    p.type = NimType::STV0913At0xD0;
    p.wording = kSerit;
    p.demodChip = DemodChip::STV0913;
    p.demodAddress = 0xD0;
    p.identityRule = IdentityRule::Exact;
    // An exact 0x51 at 0xD0 separates type 2 from type 1, whose value is 0x20 at the same address.
    p.identityValue = 0x51;
    p.crystalHz = 16000000;
    p.clockScheme = ClockScheme::STV0913Crystal16;
    p.tuners = {{{TunerKind::STV6111, 0xC0}, {}}};
    p.tunerCount = 1;
    p.tunerReadPath = TunerReadPath::STV6110Read;
    p.tunerLowLimitKHz = 650000;
    p.tunerHighLimitKHz = 2600000;
    p.minSymbolRate = 65000;
    p.bandWidthMax = 44;
    p.symbolRateBarBaseMHz = 12;
    p.rfLevelOffset = -8;
    p.rfLevelTable = RfLevelTable::Types012;
    p.agc2Formula = Agc2Formula::STV0913WithSTV6111;
    p.narrowPreOffsetTiers = true;
    p.baseBandGainBar = {0, 8, 0};
    p.disablesAutoBaseBandGain = true;
    p.agc1Reference = 44;
    p.oscilloScaleChecked = true;
    p.modulationDefault = 1;
    p.highestModulationItem = 1;
    p.titleRange = kTitleSingle16;
    return p;
}

constexpr NimProfile Type3() {
    NimProfile p;
    p.type = NimType::STV0903At0xD4;
    p.wording = kEardatek;
    p.reportsBaseBandGain = false;
    p.demodChip = DemodChip::STV0903;
    p.demodAddress = 0xD4;
    // By value, any nonzero byte at 0xD4 selects type 3. By chip identity, only 0x20 does.
    p.identityRule = IdentityRule::AnyNonZero;
    p.crystalHz = 27000000;
    p.clockScheme = ClockScheme::STV0903Crystal27;
    p.tuners = {{{TunerKind::STB6100, 0xC0}, {}}};
    p.tunerCount = 1;
    p.tunerReadPath = TunerReadPath::STB6100Block;
    p.tunerLowLimitKHz = 950000;
    p.tunerHighLimitKHz = 2150000;
    p.minSymbolRate = 65000;
    p.bandWidthMax = 31;
    p.rfLevelOffset = -13;
    p.rfLevelTable = RfLevelTable::Type3;
    p.agc2Formula = Agc2Formula::STV0903WithSTB6100;
    p.narrowPreOffsetTiers = true;
    p.baseBandGainBar = {2, 14, 7};
    p.autoBaseBandGainRange = GainBar{2, 14, 7};
    p.pushPullCaption = "+3dB";
    p.pushPullChecked = true;
    p.agc1Reference = 44;
    p.oscilloScaleChecked = true;
    p.modulationDefault = 1;
    p.highestModulationItem = 1;
    p.lnaGain = LnaGainLine{21, 6, 950000, 1200000};
    p.titleRange = kTitleSingle27;
    return p;
}

// The STV0910 types: 5 at 0xD2 with an STV6120, 6 the same with amplifiers, 7 at 0xD6 with two
// STV6111.
constexpr NimProfile Stv0910(NimType type) {
    NimProfile p;
    p.type = type;
    p.demodChip = DemodChip::STV0910;
    p.crystalHz = 30000000;
    p.dualPath = true;
    p.pathOffset = 0x200;
    p.clockScheme = ClockScheme::STV0910Crystal30;
    p.minSymbolRate = 65000;
    p.rfLevelTable = RfLevelTable::Types567;
    p.narrowPreOffsetTiers = true;
    p.baseBandGainBar = {0, 8, 0};
    p.agc1Reference = 88;
    p.oscilloScaleChecked = false;
    p.modulationDefault = 3;
    p.highestModulationItem = 3;
    p.sweepBar = SweepBarScale{2, 0};
    return p;
}

constexpr NimProfile Stv0910With6120(NimType type) {
    NimProfile p = Stv0910(type);
    p.demodAddress = 0xD2;
    p.tuners = {{{TunerKind::STV6120, 0xC0}, {}}};
    p.tunerCount = 1;
    p.tunerReadPath = TunerReadPath::STV6120Read;
    // AmplifiedTypeOf checks probesAmplifier. Because it is set here, type 6 inherits it too, so
    // type 6 maps to itself there.
    p.probesAmplifier = true;
    p.tunerLowLimitKHz = 144000;
    p.tunerHighLimitKHz = 2450000;
    p.bandWidthMax = 31;
    p.disablesAutoBaseBandGain = true;
    p.titleRange = kTitleDual6120;
    p.routesInputs = true;
    p.scanSynth = 1;
    p.streamsCrossable = true;
    return p;
}

constexpr NimProfile Type5() {
    NimProfile p = Stv0910With6120(NimType::STV0910At0xD2);
    // Any nonzero identity at 0xD2 selects type 5. None of the identity lookups here returns type
    // 6, which shares the address; AmplifiedTypeOf does.
    p.identityRule = IdentityRule::AnyNonZero;
    p.rfLevelOffset = -9;
    p.agc2Formula = Agc2Formula::STV0910WithSTV6120;
    p.agcSpectrum = AgcSpectrumPositions{85, 28, 28};
    p.wording = kFts4335;
    return p;
}

constexpr NimProfile Type6() {
    NimProfile p = Stv0910With6120(NimType::STV0910WithAmplifier);
    p.identityRule = IdentityRule::Amplifier;
    p.amplifiers = {0xC8, 0xCE};
    p.amplifierCount = 2;
    p.rfLevelOffset = 1;
    p.agc2Formula = Agc2Formula::STV0910WithSTV6120AndAmplifier;
    p.agcSpectrum = AgcSpectrumPositions{163, 28, 23};
    p.wording = kFts4334L;
    return p;
}

constexpr NimProfile Type7() {
    NimProfile p = Stv0910(NimType::STV0910At0xD6);
    p.demodAddress = 0xD6;
    p.identityRule = IdentityRule::AnyNonZero;
    // Both tuner slots are filled here; this is the only profile with tunerCount 2.
    p.tuners = {{{TunerKind::STV6111, 0xC0}, {TunerKind::STV6111, 0xC6}}};
    p.tunerCount = 2;
    p.tunerReadPath = TunerReadPath::RepeaterRead;
    p.tunerLowLimitKHz = 650000;
    p.tunerHighLimitKHz = 2600000;
    p.bandWidthMax = 44;
    p.rfLevelOffset = 11;
    p.agc2Formula = Agc2Formula::STV0910WithTwoSTV6111;
    p.lnaGain = LnaGainLine{22, 12, 650000, 1950000};
    p.titleRange = kTitleDual6111;
    p.scanTunerFailure = " PROBLEME Ecriture freq kHz STV6111A";
    p.agcSpectrum = AgcSpectrumPositions{163, 28, 23};
    p.wording = kFts4339;
    return p;
}

// Each profile sits at the index of its type number, and ProfileOf indexes this array directly by
// the enum value.
constexpr std::array<NimProfile, kNimTypeCount> kProfiles = {
    None(), Type1(), Type2(), Type3(), Type4(), Type5(), Type6(), Type7(),
};

// Checked at compile time, so a reordered table stops the build instead of returning another
// type's profile.
static_assert([] {
    for (int i = 0; i < kNimTypeCount; ++i)
        if (NimNumber(kProfiles[static_cast<std::size_t>(i)].type) != i) return false;
    return true;
}());

}  // namespace

std::optional<NimType> NimTypeFromNumber(int number) {
    // The range check comes before the cast, so no enum value outside the table is made. For
    // example, -1 gives nullopt.
    if (number < 0 || number >= kNimTypeCount) return std::nullopt;
    return static_cast<NimType>(number);
}

const NimProfile& ProfileOf(NimType type) {
    const auto i = static_cast<std::size_t>(type);
    // An out-of-range enum falls back to the no-NIM profile at index 0 instead of reading past the
    // array.
    return i < kProfiles.size() ? kProfiles[i] : kProfiles[0];
}

const std::array<NimProfile, kNimTypeCount>& NimProfiles() { return kProfiles; }

bool NimProfile::carrierOffsetNegated() const { return !TraitsOf(demodChip).spectrumInverted; }

std::uint8_t DemodChipIdentity(DemodChip chip) {
    switch (chip) {
    // STV0913 and STV0910 share 0x51, so the identity byte alone cannot tell them apart. The
    // address can: 0xD0 versus 0xD2 or 0xD6.
    case DemodChip::STV0903: return 0x20;
    case DemodChip::STV0913: return 0x51;
    case DemodChip::STV0910: return 0x51;
    }
    // Any other enum value gives 0. Because the lookup only compares nonzero identities, that
    // value never matches.
    return 0;
}

std::optional<NimType> NimTypeOfIdentity(std::uint8_t address, std::uint8_t identity, IdentityCheck check) {
    // A zero identity never yields a type, even at an AnyNonZero address.
    if (identity == 0) return std::nullopt;
    for (const NimProfile& p : kProfiles) {
        if (p.demodAddress != address) continue;
        // Amplifier-rule profiles such as type 6 are skipped here.
        if (p.identityRule != IdentityRule::Exact && p.identityRule != IdentityRule::AnyNonZero) continue;
        // ChipIdentity compares against the chip's fixed identity. For example, 0x51 at 0xD4 gives
        // nothing, since type 3 is an STV0903 (0x20).
        if (check == IdentityCheck::ChipIdentity) {
            if (p.demodChip && DemodChipIdentity(*p.demodChip) == identity) return p.type;
            continue;
        }
        // By value, in table order: at 0xD0, 0x20 returns type 1 and 0x51 passes type 1 to return
        // type 2. At 0xD2, any nonzero byte returns type 5.
        if (p.identityRule == IdentityRule::Exact && p.identityValue == identity) return p.type;
        if (p.identityRule == IdentityRule::AnyNonZero) return p.type;
    }
    return std::nullopt;
}

// Type 5 gives type 6, the Amplifier-rule profile at the same 0xD2. Types without probesAmplifier
// give nullopt.
std::optional<NimType> AmplifiedTypeOf(NimType type) {
    const NimProfile& from = ProfileOf(type);
    if (!from.probesAmplifier) return std::nullopt;
    for (const NimProfile& p : kProfiles)
        if (p.identityRule == IdentityRule::Amplifier && p.demodAddress == from.demodAddress) return p.type;
    return std::nullopt;
}

// For example, 0xD4 gives type 3, 0xD2 gives type 5, and 0xD6 gives type 7.
std::optional<NimType> AnyIdentityTypeAt(std::uint8_t address) {
    for (const NimProfile& p : kProfiles)
        if (p.identityRule == IdentityRule::AnyNonZero && p.demodAddress == address) return p.type;
    return std::nullopt;
}

// Returns the first Exact or AnyNonZero profile in table order, for example type 1 for 0xD0 and
// type 5 for 0xD2.
std::optional<NimType> FirstTypeAt(std::uint8_t address) {
    for (const NimProfile& p : kProfiles)
        if (p.demodAddress == address &&
            (p.identityRule == IdentityRule::Exact || p.identityRule == IdentityRule::AnyNonZero))
            return p.type;
    return std::nullopt;
}

std::string_view DemodChipName(DemodChip chip) {
    switch (chip) {
    case DemodChip::STV0903: return "STV0903";
    case DemodChip::STV0913: return "STV0913";
    case DemodChip::STV0910: return "STV0910";
    }
    // Returns an empty name for any value outside the three chips.
    return "";
}

}  // namespace hw
