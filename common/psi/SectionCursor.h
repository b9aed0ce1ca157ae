// A bounded reading position over the bytes of one section. Every read is checked against the end
// the cursor was given; a read past it returns zeros, reads nothing more and latches the error, so
// a parser reads its fields straight on and asks once at the end whether the section held them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vortle::psi {

class SectionCursor {
public:
    SectionCursor(const std::uint8_t* data, std::size_t end) : data_(data), end_(end) {}

    bool ok() const { return !error_; }
    std::size_t pos() const { return pos_; }
    std::size_t end() const { return end_; }
    std::size_t remaining() const { return error_ ? 0 : end_ - pos_; }

    std::uint8_t u8() {
        if (!need(1)) return 0;
        return data_[pos_++];
    }
    std::uint16_t u16() {
        if (!need(2)) return 0;
        const std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    // The next `n` bytes (empty, with the error latched, when fewer remain).
    std::span<const std::uint8_t> bytes(std::size_t n) {
        if (!need(n)) return {};
        std::span<const std::uint8_t> s(data_ + pos_, n);
        pos_ += n;
        return s;
    }
    void skip(std::size_t n) { bytes(n); }
    // A cursor over the next `n` bytes, which this cursor steps over (a length field's extent).
    SectionCursor sub(std::size_t n) {
        if (!need(n)) return SectionCursor(data_, 0, true);
        SectionCursor c(data_ + pos_, n);
        pos_ += n;
        return c;
    }
    // Marks the section malformed (a value the parser cannot accept).
    void fail() { error_ = true; }

private:
    SectionCursor(const std::uint8_t* data, std::size_t end, bool error) : data_(data), end_(end), error_(error) {}
    bool need(std::size_t n) {
        if (error_ || n > end_ - pos_) {
            error_ = true;
            return false;
        }
        return true;
    }

    const std::uint8_t* data_;
    std::size_t end_;
    std::size_t pos_ = 0;
    bool error_ = false;
};

}  // namespace vortle::psi
