// Service and provider names in the DVB character tables: the table each first byte chooses, the
// text decoded to UTF-8, the tables' control codes dropped, and what a table that is not known
// and bytes that are no character of their table leave.
#include <gtest/gtest.h>

#include <string>

#include "common/psi/DvbText.h"
#include "common/psi/SdtTable.h"

using vortle::psi::DecodeDvbText;
using vortle::psi::DvbTextTableOf;

namespace {

// A byte string literal whole, NULs included.
template <std::size_t N>
std::string B(const char (&s)[N]) {
    return std::string(s, N - 1);
}

std::string Decode(const std::string& bytes) {
    return DecodeDvbText(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(DvbText, EachTableDecodesToUtf8) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"default table, plain letters", "QO-100 Beacon", "QO-100 Beacon"},
        {"default table, accents before their letter", "T\xC2" "el\xC2" "e \xC8O", "Télé Ö"},
        {"default table, the euro sign", "5 \xA4", "5 €"},
        {"default table, emphasis codes dropped, a line break a blank", "\x86Q\x87O\x8A" "100", "QO 100"},
        {"ISO 8859-5 (0x01)", "\x01\xBF\xE0\xD8\xD2\xD5\xE2", "Привет"},
        {"ISO 8859-7 (0x03)", "\x03\xC1\xE8\xE7\xDC", "Αθηά"},
        {"ISO 8859-9 (0x05)", "\x05\xDD\xFE", "İş"},
        {"ISO 8859-15 (0x0B)", "\x0B\xA4", "€"},
        {"ISO 8859-1 (0x10 0x00 0x01)", B("\x10\x00\x01T\xE9l\xE9 \xD6st"), "Télé Öst"},
        {"ISO 8859-2 (0x10 0x00 0x02)", B("\x10\x00\x02\xB1\xE6"), "ąć"},
        {"two-byte Unicode (0x11)", B("\x11\x00T\x00\xE9\x26\x05"), "Té★"},
        {"Korean (0x12)", "\x12\xC7\xD1\xB1\xB9", "한국"},
        {"simplified Chinese (0x13)", "\x13\xD6\xD0\xCE\xC4", "中文"},
        {"Big5 (0x14)", "\x14\xA4\xA4\xA4\xE5", "中文"},
        {"UTF-8 (0x15)", "\x15Télé Öst ★ QO-100", "Télé Öst ★ QO-100"},
        {"UTF-8, the tables' control codes", "\x15" "A\xEE\x82\x86" "B\xEE\x82\x8A" "C", "AB C"},
        {"UTF-8, bytes that are no character", "\x15" "A\xFF" "B\xC3", "AB"},
        {"ISO 8859-1, C1 controls dropped", B("\x10\x00\x01" "A\x85" "B"), "AB"},
        {"a reserved table: printable ASCII only", "\x0C" "Abc\xE9 d", "Abc d"},
        {"ISO 8859-12, which does not exist", B("\x10\x00\x0C" "Ab\xE9"), "Ab"},
        {"a table named by 0x1F and an encoding id", "\x1F\x05Xy\xC3\xA9", "Xy"},
        {"a table byte alone", "\x15", ""},
        {"0x10 cut short", B("\x10\x00"), ""},
        {"nothing", "", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(Decode(k.bytes), k.text) << k.what;
}

TEST(DvbText, TheTableAndWhereItsCharactersBegin) {
    const auto table = [](const std::string& b) {
        return DvbTextTableOf(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
    };
    EXPECT_EQ(table("A").charset, "ISO_6937");
    EXPECT_EQ(table("A").start, 0u);
    EXPECT_EQ(table("\x01").charset, "ISO-8859-5");
    EXPECT_EQ(table("\x0B").charset, "ISO-8859-15");
    EXPECT_EQ(table("\x08").charset, "");  // would be ISO 8859-12
    EXPECT_EQ(table(B("\x10\x00\x0F")).charset, "ISO-8859-15");
    EXPECT_EQ(table(B("\x10\x00\x0F")).start, 3u);
    EXPECT_EQ(table(B("\x10\x01\x01")).charset, "");
    EXPECT_EQ(table("\x15").charset, "UTF-8");
    EXPECT_EQ(table("\x1F\x01").start, 2u);
}

// The service descriptor's names go through the tables; at most 1023 characters are kept, however
// many bytes they take.
TEST(DvbText, DescriptorNamesAreDecodedAndCutByCharacters) {
    const std::string prv = "\x15Prøvider ÄÖÜ";
    EXPECT_EQ(vortle::psi::DescriptorName(reinterpret_cast<const std::uint8_t*>(prv.data()), prv.size()), "Prøvider ÄÖÜ");
    std::string wide = "\x15";
    for (int i = 0; i < 1100; ++i) wide += "★";
    const std::string name = vortle::psi::DescriptorName(reinterpret_cast<const std::uint8_t*>(wide.data()), wide.size());
    EXPECT_EQ(name.size(), 1023u * 3);
    EXPECT_EQ(vortle::psi::DescriptorName(nullptr, 0), "not indicated");
}
