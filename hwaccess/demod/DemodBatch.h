// Demodulator register transfers with no decision between them, run together: on the MPSSE engine
// they share one USB round trip, and each keeps the bytes it has alone. The results are taken in
// order up to the first failure, so an operation built on a batch writes the outputs that the
// same transfers one by one would have written before stopping, and reports the failure alike.
// On the MPSSE engine the transfers queued after a failed one have gone out with it once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hwaccess/StvDemod.h"

namespace hw {

class DemodBatch {
public:
    // Stop: no transfer after a failed one runs again (the operation ends at its first failure);
    // RunTheRest: each transfer's own result counts (see ok()).
    explicit DemodBatch(StvDemod& demod, AfterFailure after = AfterFailure::Stop) : d_(demod), after_(after) {}

    // 1 to 4 consecutive registers from reg in one transfer.
    DemodBatch& read(std::uint16_t reg, std::uint8_t count = 1) {
        t_.push_back(DemodTransfer::Read(d_.DemodAddress, reg, count));
        return *this;
    }
    DemodBatch& write(std::uint16_t reg, std::uint8_t value) {
        t_.push_back(DemodTransfer::Write(d_.DemodAddress, reg, value));
        return *this;
    }

    // Runs the transfers; the number that succeeded before the first failure.
    std::size_t run() {
        d_.bus().RunDemodTransfers(t_, after_);
        good_ = 0;
        while (good_ < t_.size() && t_[good_].ok) ++good_;
        return good_;
    }
    bool allGood() const { return good_ == t_.size(); }
    // Transfer i's own result, whatever came before it.
    bool ok(std::size_t i) const { return t_[i].ok; }
    std::size_t size() const { return t_.size(); }

    // Transfer i's bytes (first register most significant) and its first byte.
    std::uint32_t value(std::size_t i) const { return t_[i].value(); }
    std::uint8_t byte(std::size_t i) const { return t_[i].bytes[0]; }
    // Transfers first..first+n-1 that succeeded before the first failure among them (a group of
    // transfers queued on a batch shared with others).
    std::size_t goodIn(std::size_t first, std::size_t n) const {
        std::size_t g = 0;
        while (g < n && first + g < t_.size() && t_[first + g].ok) ++g;
        return g;
    }
    // The registers transfer i covers.
    int count(std::size_t i) const { return t_[i].count; }
    // The bytes of transfers first..first+n-1 joined, the first most significant (up to 8 bytes).
    std::uint64_t joined(std::size_t first, std::size_t n) const {
        std::uint64_t v = 0;
        for (std::size_t i = first; i < first + n; ++i) v = v << (8 * count(i)) | value(i);
        return v;
    }

private:
    StvDemod& d_;
    AfterFailure after_;
    std::vector<DemodTransfer> t_;
    std::size_t good_ = 0;
};

}  // namespace hw
