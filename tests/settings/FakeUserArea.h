// A user area that answers from memory: its size query and its read can each be made to fail.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/calibration/CalibrationReader.h"

namespace vortle::test {

class FakeUserArea final : public calibration::UserAreaSource {
public:
    explicit FakeUserArea(std::vector<std::uint8_t> bytes = {}) : bytes(std::move(bytes)) {}
    std::optional<std::uint32_t> QuerySize() override {
        if (!sizeOk) return std::nullopt;
        return static_cast<std::uint32_t>(bytes.size());
    }
    std::optional<std::vector<std::uint8_t>> Read() override {
        ++reads;
        if (!readOk) return std::nullopt;
        return bytes;
    }

    std::vector<std::uint8_t> bytes;
    bool sizeOk = true;
    bool readOk = true;
    int reads = 0;
};

}  // namespace vortle::test
