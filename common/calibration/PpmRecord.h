// The reference-crystal calibration record kept at the start of the EEPROM user area of the box's
// USB bridge. The scanner writes it; the receiver and the scanner read it.
//
// Before scrambling the record is 14 characters:
//   0..7   the record marker kRecordMarker (eight digits),
//   8..11  the calibration in hundredths of a ppm: four digits "0000".."9999" (0.00 to 99.99 ppm)
//          or a minus sign and three digits "-001".."-999" (-0.01 to -9.99 ppm),
//   12..13 the end marker kEndMarker (two digits).
// Scrambling: every write draws a key of eight random digits k0..k7; byte i is stored as
// kScale * c_i + k_(i mod 8). The key is not stored: a reader recovers it from bytes 0..7 because
// it knows the marker (k_i = stored_i - kScrambleTable[i], the table holding kScale times the
// marker's character codes). Every byte after the record is written as 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vortle::calibration {

inline constexpr std::size_t kRecordSize = 14;
// Smaller user areas cannot be read for a record at all.
inline constexpr std::size_t kMinimumUserAreaSize = 12;
inline constexpr int kScale = 3;
inline constexpr std::string_view kRecordMarker = "27182818";
inline constexpr std::string_view kEndMarker = "42";
// The calibration the record can hold, in hundredths of a ppm.
inline constexpr int kLowestHundredths = -999;
inline constexpr int kHighestHundredths = 9999;

// kScale times the character code of each marker digit: the per-position values a reader
// subtracts from bytes 0..7 to recover the key.
inline constexpr std::array<int, 8> kScrambleTable = [] {
    std::array<int, 8> t{};
    for (std::size_t i = 0; i < 8; ++i) t[i] = kScale * static_cast<unsigned char>(kRecordMarker[i]);
    return t;
}();

using RecordKey = std::array<std::uint8_t, 8>;  // eight digits, 0..9 each
using RecordBytes = std::array<std::uint8_t, kRecordSize>;

// A fresh key of eight random digits.
RecordKey DrawRecordKey();

// The calibration in hundredths of a ppm, rounded half to even; nothing when the record cannot
// hold it (outside -9.99 .. 99.99 ppm, or not a number).
std::optional<int> CalibrationToHundredths(double ppm);

// The scrambled record; nothing when the calibration cannot be held or a key entry is not a digit.
std::optional<RecordBytes> EncodePPMRecord(double ppm, const RecordKey& key);

// The whole user-area image a write stores: the record, then zeros up to areaSize. Nothing when the
// record cannot be encoded or does not fit in the area.
std::optional<std::vector<std::uint8_t>> BuildUserAreaImage(double ppm, const RecordKey& key, std::size_t areaSize);

// Decodes the record from the bytes of the user area (bytes beyond the area count as 0). Nothing
// unless every key digit is a digit, every byte unscrambles exactly, the end marker is right and
// the value field is one of the forms above: a blank, cleared, foreign or damaged area is "no
// record", never a value.
std::optional<double> DecodePPMRecord(std::span<const std::uint8_t> userArea);

}  // namespace vortle::calibration
