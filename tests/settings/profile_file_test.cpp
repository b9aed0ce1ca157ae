/*
 * Tests the reading of settings files and the parsing and formatting of numbers in them.
 * ProfileFile::FromBytes and Load parse sectioned key=value text. Find returns the raw value or
 * nothing, and ReadString and ReadInteger fall back to the caller's default. UTF-8 with or without
 * a mark, UTF-16LE with a mark and cp1252 bytes all come out as UTF-8. Load also reports whether a
 * file was loaded and, if not, why. FindFileInFolder resolves a bare file name inside a folder
 * regardless of case, and the Numbers functions parse whole numbers (decimal, "$" or "0x" hex),
 * clamp, read point decimals and format fixed or zero-padded text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/settings/Numbers.h"
#include "common/settings/ProfileFile.h"
#include "tests/settings/TempFolder.h"

using namespace vortle::settings;

namespace {

// The UTF-8 spelling that every encoding case naming this word must decode to.
const std::string kFrancaisUtf8 = "Fran\xC3\xA7" "ais";

// Builds UTF-16LE from single bytes: an FF FE mark, then each byte followed by a zero byte, so "A"
// becomes FF FE 41 00. This is right only for Latin-1 input, where each byte equals its code unit.
std::string Utf16Le(const std::string& latin1) {
    std::string out = "\xFF\xFE";
    // The braces make a two-character string, the byte and then a zero byte.
    for (char c : latin1) out += std::string{c, '\0'};
    return out;
}

struct ReaderCase {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    std::optional<std::string> expected;  // nothing: the caller's default
};

// Googletest calls this to show a parameter in failure output, so a failing case is named by its
// description and not dumped byte by byte.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.what; }

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

// Find and ReadString must agree: a found value, even an empty one, comes back as it is, and
// otherwise ReadString gives the default.
TEST_P(ReaderTable, FindsWhatTheProfileFunctionsFind) {
    const ReaderCase& c = GetParam();
    const ProfileFile p = ProfileFile::FromBytes(c.file);
    EXPECT_EQ(p.Find(c.section, c.key), c.expected) << c.what;
    EXPECT_EQ(p.ReadString(c.section, c.key, "<default>"), c.expected.value_or("<default>")) << c.what;
}

// Rules the cases pin down: the first section of a name and the first line of a key win; quotes
// are stripped only when a matching pair encloses the value; ';' starts a comment only at the
// start of a line, after blanks; cp1252 bytes are converted to UTF-8 even after a UTF-8 mark.
INSTANTIATE_TEST_SUITE_P(
    Semantics, ReaderTable,
    ::testing::Values(
        ReaderCase{"CRLF line ends", "[Language]\r\nLangue=English\r\n[Position]\r\nXposition=5\r\n", "Position", "Xposition", "5"},
        ReaderCase{"sections and keys ignore case", "[language]\nLANGUE=English\n", "Language", "Langue", "English"},
        ReaderCase{"blanks around names and values", "  [ Position ]  \n\t Xposition  =  12 \t\n", "position", "xposition", "12"},
        ReaderCase{"outer double quotes removed, inner blanks kept", "[W]\nVille=\"  Paris \"\n", "W", "Ville", "  Paris "},
        ReaderCase{"outer single quotes removed", "[W]\nVille='Lyon'\n", "W", "Ville", "Lyon"},
        ReaderCase{"unmatched quotes stay", "[W]\nVille=\"Lyon'\n", "W", "Ville", "\"Lyon'"},
        ReaderCase{"a lone quote stays", "[W]\nVille=\"\n", "W", "Ville", "\""},
        ReaderCase{"comment line", "[W]\n;Ville=Nice\n  ; Ville=Nice\n", "W", "Ville", std::nullopt},
        ReaderCase{"';' inside a value is part of it", "[W]\nVille=Nice ; south\n", "W", "Ville", "Nice ; south"},
        ReaderCase{"'=' inside a value", "[W]\nVille=a=b\n", "W", "Ville", "a=b"},
        ReaderCase{"empty value is a value, not the default", "[TSbuffer]\nTotalbuffers=\n", "TSbuffer", "Totalbuffers", ""},
        ReaderCase{"first line of a key wins", "[W]\nVille=One\nville=Two\n", "W", "Ville", "One"},
        ReaderCase{"first section of a name wins", "[W]\nVille=One\n[X]\nk=0\n[w]\nVille=Two\n", "W", "Ville", "One"},
        ReaderCase{"keys of a repeated section are not seen", "[W]\nVille=One\n[W]\nLocator=JN18\n", "W", "Locator", std::nullopt},
        ReaderCase{"lines before the first section ignored", "Ville=Zero\n[W]\n", "W", "Ville", std::nullopt},
        ReaderCase{"line without '=' ignored", "[W]\nVille\nLocator=JN18", "W", "Ville", std::nullopt},
        ReaderCase{"missing section", "[W]\nVille=One\n", "Y", "Ville", std::nullopt},
        ReaderCase{"UTF-8 with byte-order mark", "\xEF\xBB\xBF[Language]\r\nLangue=" + kFrancaisUtf8 + "\r\n", "Language", "Langue", kFrancaisUtf8},
        ReaderCase{"UTF-8 without mark", "[Language]\nLangue=" + kFrancaisUtf8 + "\n", "Language", "Langue", kFrancaisUtf8},
        ReaderCase{"UTF-16 with byte-order mark", Utf16Le("[Language]\r\nLangue=Fran\xE7" "ais\r\n"), "Language", "Langue", kFrancaisUtf8},
        ReaderCase{"UTF-8 mark, then edited in cp1252", "\xEF\xBB\xBF[Language]\nLangue=Fran\xE7" "ais\n", "Language", "Langue", kFrancaisUtf8},
        ReaderCase{"cp1252", "[Language]\r\nLangue=Fran\xE7" "ais\r\n", "Language", "Langue", kFrancaisUtf8},
        ReaderCase{"cp1252 upper half (euro, quote)", "[W]\nVille=\x80\x92\xE9\n", "W", "Ville", "\xE2\x82\xAC\xE2\x80\x99\xC3\xA9"}));

TEST(ProfileFile, IntegersReadWithThePlatformRulesOrGiveTheDefault) {
    // "$10" is hex and gives 16; "12x" has trailing junk, so the default is used; the blank before
    // -7 is accepted.
    const ProfileFile p = ProfileFile::FromBytes("[UDP]\nTS_Port=$10\nBad=12x\nNeg= -7\n");
    EXPECT_EQ(p.ReadInteger("UDP", "TS_Port", 1234), 16);
    EXPECT_EQ(p.ReadInteger("UDP", "Bad", 1234), 1234);
    EXPECT_EQ(p.ReadInteger("UDP", "Neg", 1234), -7);
    EXPECT_EQ(p.ReadInteger("UDP", "Missing", 1234), 1234);
    // A default-constructed ProfileFile holds no sections, so every read gives the default.
    EXPECT_EQ(ProfileFile().ReadInteger("UDP", "TS_Port", 1234), 1234);
}

// A missing file gives the defaults quietly; one that is there but cannot be read as text gives
// them too, and says why.
TEST(ProfileFile, MissingFileOrFolderGivesDefaults) {
    vortle::test::TempFolder dir;
    // A missing file is not loaded, and its problem is empty because absence is not reported.
    EXPECT_FALSE(ProfileFile::Load(dir.path() / "absent.ini").loaded());
    EXPECT_EQ(ProfileFile::Load(dir.path() / "absent.ini").problem(), "");
    EXPECT_FALSE(ProfileFile::Load(dir.path()).loaded());  // a folder is no settings file
    EXPECT_EQ(ProfileFile::Load(dir.path()).problem(), "a folder, not a file");
    // The length is given because the literal contains NUL bytes, which would otherwise end the
    // string; 32 covers the whole literal, and its trailing settings text does not make the file
    // readable.
    const auto binary = dir.Write("picture.ini", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR[UDP]\nTS_Port=9\n", 32));
    EXPECT_FALSE(ProfileFile::Load(binary).loaded());
    EXPECT_EQ(ProfileFile::Load(binary).problem(), "not a text file");
    // UTF-16 holds NUL bytes, but no NUL character: it is text.
    const ProfileFile wide = ProfileFile::Load(dir.Write("wide.ini", Utf16Le("[UDP]\r\nTS_Port=9\r\n")));
    EXPECT_TRUE(wide.loaded());
    EXPECT_EQ(wide.problem(), "");
    EXPECT_EQ(wide.ReadInteger("UDP", "TS_Port", 0), 9);
    // An '&' in the file name is allowed and is read like any other name.
    dir.Write("Scan&Vortle.ini", "[ScanStep]\nStep=1\n");
    const ProfileFile p = ProfileFile::Load(dir.path() / "Scan&Vortle.ini");
    EXPECT_TRUE(p.loaded());
    EXPECT_EQ(p.ReadString("ScanStep", "Step", "2"), "1");
}

TEST(FindFileInFolder, ExactNameFirstThenAnyCase) {
    vortle::test::TempFolder dir;
    dir.Write("minivortleConfig.ini", "x");
    // Only a lower-case-initial file exists, so both other spellings find it by case-insensitive
    // match.
    EXPECT_EQ(FindFileInFolder(dir.path(), "MinivortleConfig.ini"), dir.path() / "minivortleConfig.ini");
    EXPECT_EQ(FindFileInFolder(dir.path(), "MINIVORTLECONFIG.INI"), dir.path() / "minivortleConfig.ini");

    dir.Write("MinivortleConfig.ini", "y");
    // Once both spellings exist, an exact match is always preferred over a case-insensitive one.
    EXPECT_EQ(FindFileInFolder(dir.path(), "MinivortleConfig.ini"), dir.path() / "MinivortleConfig.ini");
    EXPECT_EQ(FindFileInFolder(dir.path(), "minivortleConfig.ini"), dir.path() / "minivortleConfig.ini");
    // Without an exact match the first match in name order is taken, whatever the listing order.
    EXPECT_EQ(FindFileInFolder(dir.path(), "MINIVORTLECONFIG.ini"), dir.path() / "MinivortleConfig.ini");

    // A folder whose name matches is not a file, so nothing is found.
    std::filesystem::create_directory(dir.path() / "Other.ini");
    EXPECT_EQ(FindFileInFolder(dir.path(), "other.ini"), std::nullopt);
    EXPECT_EQ(FindFileInFolder(dir.path() / "absent", "x.ini"), std::nullopt);
}

// Names holding a parent step, a separator of either kind, an absolute path, a dot name or nothing
// are refused and get a problem text, although outside.ini and inner.ini exist.
TEST(FindFileInFolder, NamesThatLeaveTheFolderAreRefusedEvenWhenTheFileExists) {
    vortle::test::TempFolder dir;
    dir.Write("outside.ini", "[WebMonitoring]\nOM_ID=EVIL\n");
    dir.Write("prog/sub/inner.ini", "x");
    const auto folder = dir.path() / "prog";
    const std::vector<std::string> refused = {"../outside.ini", "sub/inner.ini", "sub\\inner.ini",
                                              (dir.path() / "outside.ini").string(), "..", ".", ""};
    for (const std::string& name : refused) {
        EXPECT_EQ(FindFileInFolder(folder, name), std::nullopt) << name;
        EXPECT_FALSE(FileNameProblem(name).empty()) << name;
    }
    EXPECT_TRUE(FileNameProblem("minivortleConfig_2.ini").empty());
    EXPECT_TRUE(FileNameProblem("Scan&Vortle.ini").empty());
    // The length 3 keeps the embedded NUL, which must make the name a problem.
    EXPECT_FALSE(FileNameProblem(std::string("a\0b", 3)).empty());
}

// Leading blanks and a sign are accepted but trailing blanks are not; "$" and "0x" mark hex in
// either case. Decimal is limited to the 32-bit signed range, while hex up to 32 bits is read as a
// bit pattern, so "$FFFFFFFF" gives -1 and "$100000000" is refused.
TEST(Numbers, WholeNumbersAsThePlatformReadsThem) {
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"12", 12}, {"  -7", -7}, {"+5", 5}, {"007", 7}, {"$1F", 31}, {"0x10", 16}, {"0XfF", 255}, {"-$10", -16},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"$FFFFFFFF", -1},
        {"2147483648", std::nullopt}, {"$100000000", std::nullopt}, {"12 ", std::nullopt}, {"", std::nullopt},
        {" ", std::nullopt}, {"1.5", std::nullopt}, {"abc", std::nullopt}, {"-", std::nullopt}, {"$", std::nullopt},
        {"0x", std::nullopt}, {"- 5", std::nullopt}, {"1e3", std::nullopt}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseWholeNumber(text), expected) << '"' << text << '"';
}

// Numbers beyond what a setting takes end at its nearer limit, in any size; a frequency is never
// negative (an offset may be).
TEST(Numbers, NumbersBroughtWithinAndFrequenciesNeverNegative) {
    // Any number, however many digits, ends at the nearer of 0 and 100, so "$FFFFFFFFFF" gives 100
    // and "-2147483648" gives 0; text that is no number gives nothing, even after a long digit run
    // such as "9999999999x".
    const std::pair<const char*, std::optional<std::int64_t>> within[] = {
        {"50", 50}, {"-5", 0}, {"150", 100}, {"99999999999999999999", 100}, {"-99999999999999999999", 0},
        {"$FFFFFFFFFF", 100}, {"-2147483648", 0}, {"abc", std::nullopt}, {"12 ", std::nullopt}, {"", std::nullopt},
        {"1.5", std::nullopt}, {"-", std::nullopt}, {"9999999999x", std::nullopt}};
    for (const auto& [text, expected] : within)
        EXPECT_EQ(ParseWholeNumberWithin(text, 0, 100), expected) << '"' << text << '"';
    // Leading zeros are allowed; a frequency refuses a sign that makes it negative, while a plain
    // kHz value such as an offset keeps it.
    EXPECT_EQ(ParseFrequencyKilohertz("01255000"), 1255000);
    EXPECT_EQ(ParseFrequencyKilohertz("0"), 0);
    EXPECT_EQ(ParseFrequencyKilohertz("-5"), std::nullopt);
    EXPECT_EQ(ParseKilohertz("-5"), -5);
    // The decimal-only forms follow the same sign rule: "-00000005" is refused as a frequency, and
    // "-09750000" is read as an offset.
    EXPECT_EQ(ParseDecimalFrequencyKilohertz("-00000005"), std::nullopt);
    EXPECT_EQ(ParseDecimalKilohertz("-09750000"), -9750000);
    EXPECT_EQ(ParseDecimalFrequencyKilohertz("99999999"), 99999999);
    // A symbol rate beyond the fields' 16 bits keeps its low 16 bits; a negative one, or one beyond
    // 32 bits, is none.
    const std::pair<const char*, std::optional<std::uint16_t>> rates[] = {
        {"02000", 2000}, {"65535", 65535}, {"65536", 0}, {"70000", 4464}, {"99999999999999999999", std::nullopt},
        {"$10", 16}, {"0", 0}, {"-1", std::nullopt}, {"-99999999999999999999", std::nullopt}, {"fast", std::nullopt}};
    for (const auto& [text, expected] : rates) EXPECT_EQ(ReadSymbolRateSetting(text), expected) << '"' << text << '"';
}

// Only the point separates decimals: a comma, a second point, inf, nan, hex floats, a bare
// exponent and overflow such as "1e999" are refused. Surrounding blanks are accepted, unlike in
// ParseWholeNumber.
TEST(Numbers, DecimalsUseThePointAndNothingElse) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1.7", 1.7}, {" -0.5 ", -0.5}, {"+2", 2.0}, {"1e2", 100.0}, {"2.5E-1", 0.25}, {".5", 0.5}, {"5.", 5.0},
        {"1,5", std::nullopt}, {"1.5.2", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"0x1p3", std::nullopt}, {"", std::nullopt}, {".", std::nullopt}, {"1e", std::nullopt}, {"1e999", std::nullopt},
        {"1 000", std::nullopt}, {"abc", std::nullopt}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseDecimal(text), expected) << '"' << text << '"';
}

// A value that rounds to zero prints without a sign, "-0.001" giving "0.00". The padded width
// counts digits only, with the sign put in front (-50 at width 4 gives "-0050"), and longer
// numbers are never cut.
TEST(Numbers, FixedAndZeroPaddedFormats) {
    EXPECT_EQ(FormatFixed(1.5, 2), "1.50");
    EXPECT_EQ(FormatFixed(-1.5, 2), "-1.50");
    EXPECT_EQ(FormatFixed(-0.0, 2), "0.00");
    EXPECT_EQ(FormatFixed(-0.001, 2), "0.00");
    EXPECT_EQ(FormatFixed(99.99, 2), "99.99");
    EXPECT_EQ(FormatZeroPadded(250, 5), "00250");
    EXPECT_EQ(FormatZeroPadded(1255000, 8), "01255000");
    EXPECT_EQ(FormatZeroPadded(-50, 4), "-0050");
    EXPECT_EQ(FormatZeroPadded(123456, 4), "123456");
}

}  // namespace
