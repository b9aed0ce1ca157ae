#include "platform/ftdi/AsyncBulkIn.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform::libftdi {

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
}  // namespace

AsyncBulkIn::AsyncBulkIn(libusb_context* usb, libusb_device_handle* dev, std::uint8_t endpoint, std::size_t bytes,
                         int count)
    : usb_(usb), dev_(dev), endpoint_(endpoint), count_(static_cast<std::size_t>(count)), bytes_(bytes) {
    for (int i = 0; i < 2 * count; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->transfer = libusb_alloc_transfer(0);
        slot->buf.resize(bytes);
        if (slot->transfer) slots_.push_back(std::move(slot));
    }
}

AsyncBulkIn::~AsyncBulkIn() {
    drain();
    for (auto& s : slots_)
        if (!s->busy) libusb_free_transfer(s->transfer);  // one libusb never gave back is left alone
}

void AsyncBulkIn::replaceInFlight() {
    std::vector<Slot*> old;
    for (Slot* s : order_)
        if (!s->done.load(std::memory_order_acquire)) old.push_back(s);
    if (old.empty()) return;
    std::size_t added = 0;
    for (auto& s : slots_) {
        if (added == count_) break;
        if (s->busy) continue;
        if (submit(*s) != LIBUSB_SUCCESS) break;
        ++added;
    }
    for (Slot* s : old) libusb_cancel_transfer(s->transfer);
}

AsyncBulkIn::Result AsyncBulkIn::next(std::uint8_t* out, std::size_t size, std::size_t* got, unsigned waitMs) {
    *got = 0;
    if (gone_) return Result::Lost;
    for (auto& s : slots_) {
        if (order_.size() >= count_) break;
        if (s->busy) continue;
        const int rc = submit(*s);
        if (rc == LIBUSB_ERROR_NO_DEVICE) return Result::Lost;
        if (rc < 0) break;  // tried again with the next call
    }
    if (order_.empty()) return Result::Failed;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (!order_.front()->done.load(std::memory_order_acquire)) {
        const auto now = Clock::now();
        if (now >= deadline) return Result::Ok;
        handleEvents(std::min<long long>(50, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1));
    }
    Slot* s = order_.front();
    order_.pop_front();
    s->busy = false;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(s->length, 0)), size);
    std::memcpy(out, s->buf.data(), n);
    *got = n;
    switch (s->status) {
        case LIBUSB_TRANSFER_COMPLETED:
        case LIBUSB_TRANSFER_TIMED_OUT:
        case LIBUSB_TRANSFER_CANCELLED:
            return Result::Ok;
        case LIBUSB_TRANSFER_NO_DEVICE:
            gone_ = true;
            return Result::Lost;
        default:
            return Result::Failed;
    }
}

std::vector<std::vector<std::uint8_t>> AsyncBulkIn::drain() {
    for (Slot* s : order_)
        if (!s->done.load(std::memory_order_acquire)) libusb_cancel_transfer(s->transfer);
    const auto deadline = Clock::now() + 2s;
    auto allDone = [this] {
        return std::all_of(order_.begin(), order_.end(), [](Slot* s) { return s->done.load(std::memory_order_acquire); });
    };
    while (!allDone() && Clock::now() < deadline) handleEvents(50);
    std::vector<std::vector<std::uint8_t>> left;
    std::deque<Slot*> stuck;
    for (Slot* s : order_) {
        if (!s->done.load(std::memory_order_acquire)) {
            stuck.push_back(s);  // still libusb's: never submitted again
            continue;
        }
        s->busy = false;
        if (s->status == LIBUSB_TRANSFER_NO_DEVICE) gone_ = true;
        if (s->length > 0 && (s->status == LIBUSB_TRANSFER_COMPLETED || s->status == LIBUSB_TRANSFER_TIMED_OUT ||
                              s->status == LIBUSB_TRANSFER_CANCELLED))
            left.emplace_back(s->buf.begin(), s->buf.begin() + s->length);
    }
    order_ = std::move(stuck);
    return left;
}

int AsyncBulkIn::submit(Slot& s) {
    s.done = false;
    const std::size_t length = std::min(bytes_.load(), s.buf.size());
    libusb_fill_bulk_transfer(s.transfer, dev_, endpoint_, s.buf.data(), static_cast<int>(length), &AsyncBulkIn::onDone,
                              &s, 0);
    const int rc = libusb_submit_transfer(s.transfer);
    if (rc == LIBUSB_ERROR_NO_DEVICE) gone_ = true;
    if (rc < 0) return rc;
    s.busy = true;
    order_.push_back(&s);
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL AsyncBulkIn::onDone(libusb_transfer* t) {
    auto* s = static_cast<Slot*>(t->user_data);
    s->status = t->status;
    s->length = t->actual_length;
    s->done.store(true, std::memory_order_release);
}

void AsyncBulkIn::handleEvents(long long ms) {
    timeval tv{0, static_cast<suseconds_t>(ms * 1000)};
    libusb_handle_events_timeout_completed(usb_, &tv, nullptr);
}

}  // namespace platform::libftdi
