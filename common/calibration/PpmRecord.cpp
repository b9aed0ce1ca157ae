/*
 * Stores a crystal calibration in ppm as a 14-byte scrambled record and reads it back. RecordText
 * builds the plain characters from CalibrationToHundredths, EncodePPMRecord scrambles them with a
 * key from DrawRecordKey, and BuildUserAreaImage pads the result with zeros. DecodePPMRecord
 * reverses this, recovering the key from the known marker. Every check that fails yields nullopt
 * rather than a guessed value.
 */
#include "common/calibration/PpmRecord.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "common/settings/Numbers.h"

namespace vortle::calibration {

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The 14 characters before scrambling.
std::optional<std::string> RecordText(double ppm) {
    const auto h = CalibrationToHundredths(ppm);
    if (!h) return std::nullopt;
    // Positive values take four digits and negative values take a sign plus three, so both are
    // four characters. For example, 1234 gives "1234" and -5 gives "-005". A -0.0 from rounding is
    // an int 0, so it passes the >= 0 test and gives "0000".
    const std::string value = *h >= 0 ? settings::FormatZeroPadded(*h, 4) : "-" + settings::FormatZeroPadded(-*h, 3);
    return std::string(kRecordMarker) + value + std::string(kEndMarker);
}

}  // namespace

RecordKey DrawRecordKey() {
    // The engine is seeded once per thread from std::random_device, so threads never share
    // generator state.
    static thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<int> digit(0, 9);
    RecordKey key{};
    for (auto& k : key) k = static_cast<std::uint8_t>(digit(engine));
    return key;
}

std::optional<int> CalibrationToHundredths(double ppm) {
    if (!std::isfinite(ppm)) return std::nullopt;
    // std::nearbyint uses the current rounding mode, which by default sends halves to even. For
    // example, 12.34 ppm becomes 1234.
    const double h = std::nearbyint(ppm * 100.0);
    if (h < kLowestHundredths || h > kHighestHundredths) return std::nullopt;
    return static_cast<int>(h);
}

std::optional<RecordBytes> EncodePPMRecord(double ppm, const RecordKey& key) {
    // A key entry above 9 is rejected because the decoder only accepts a recovered key in the
    // range 0..9.
    for (auto k : key)
        if (k > 9) return std::nullopt;
    const auto text = RecordText(ppm);
    if (!text) return std::nullopt;
    RecordBytes out{};
    for (std::size_t i = 0; i < kRecordSize; ++i)
        out[i] = static_cast<std::uint8_t>(kScale * static_cast<unsigned char>((*text)[i]) + key[i % 8]);
    return out;
}

std::optional<std::vector<std::uint8_t>> BuildUserAreaImage(double ppm, const RecordKey& key, std::size_t areaSize) {
    if (areaSize < kRecordSize) return std::nullopt;
    const auto record = EncodePPMRecord(ppm, key);
    if (!record) return std::nullopt;
    std::vector<std::uint8_t> image(areaSize, 0);
    std::copy(record->begin(), record->end(), image.begin());
    return image;
}

std::optional<double> DecodePPMRecord(std::span<const std::uint8_t> userArea) {
    RecordBytes b{};
    // A user area shorter than 14 bytes leaves the missing bytes at 0. These then fail the key or
    // divisibility checks.
    for (std::size_t i = 0; i < kRecordSize && i < userArea.size(); ++i) b[i] = userArea[i];
    std::array<int, 8> key{};
    for (std::size_t i = 0; i < 8; ++i) {
        key[i] = b[i] - kScrambleTable[i];
        // The key is recovered from the marker. If any difference falls outside 0..9, the bytes
        // were not written with this marker, so the area holds no record.
        if (key[i] < 0 || key[i] > 9) return std::nullopt;
    }
    std::array<int, kRecordSize> c{};
    for (std::size_t i = 8; i < kRecordSize; ++i) {
        const int scaled = b[i] - key[i % 8];
        // A remainder other than 0 means this byte was not kScale times a character plus the same
        // key digit that bytes 0..7 reveal.
        if (scaled < 0 || scaled % kScale != 0) return std::nullopt;
        c[i] = scaled / kScale;
    }
    if (c[12] != kEndMarker[0] || c[13] != kEndMarker[1]) return std::nullopt;
    int hundredths = 0;
    if (c[8] == '-') {
        if (!IsDigit(c[9]) || !IsDigit(c[10]) || !IsDigit(c[11])) return std::nullopt;
        hundredths = -((c[9] - '0') * 100 + (c[10] - '0') * 10 + (c[11] - '0'));
    } else {
        for (std::size_t i = 8; i < 12; ++i) {
            if (!IsDigit(c[i])) return std::nullopt;
            hundredths = hundredths * 10 + (c[i] - '0');
        }
    }
    return hundredths / 100.0 + 0.0;  // "-000" reads as 0, not -0
}

}  // namespace vortle::calibration
