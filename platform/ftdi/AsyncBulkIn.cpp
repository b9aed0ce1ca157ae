/*
 * Runs a ring of libusb bulk-in transfers for one endpoint and hands their data back in submission
 * order. next() tops up the transfers in flight and waits on the oldest; replaceInFlight() swaps
 * in transfers of a new size; drain() cancels and collects. onDone() runs on whatever thread
 * handles events and reports only through a slot's atomic phase. The destructor leaves a transfer
 * that never ended to its own completion, which then frees it.
 */
#include "platform/ftdi/AsyncBulkIn.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform::libftdi {

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Slots of destroyed objects still waiting for their completion, counted across all objects:
// raised in the destructor, lowered by onDone() once it frees one.
std::atomic<std::size_t> keptSlots{0};
}  // namespace

AsyncBulkIn::AsyncBulkIn(libusb_context* usb, libusb_device_handle* dev, std::uint8_t endpoint, std::size_t bytes,
                         int count, Notice notice)
    : usb_(usb),
      dev_(dev),
      endpoint_(endpoint),
      count_(static_cast<std::size_t>(count)),
      bytes_(bytes),
      notice_(std::move(notice)) {
    // Twice count slots, so that replaceInFlight() can submit count fresh transfers while the old
    // ones are still out; a slot whose transfer cannot be allocated is dropped, so fewer may
    // exist.
    for (int i = 0; i < 2 * count; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->transfer = libusb_alloc_transfer(0);
        slot->buf.resize(bytes);
        if (slot->transfer) slots_.push_back(std::move(slot));
    }
}

AsyncBulkIn::~AsyncBulkIn() {
    drain();
    // What drain() left out is still libusb's: its completion may yet come and write into the slot
    // and its buffer, which then stay (and are freed by that completion).
    std::size_t kept = 0, keptBytes = 0;
    for (Slot* s : order_) {
        const std::size_t size = s->buf.size();
        keptSlots.fetch_add(1);
        int expected = InFlight;
        // The exchange decides the race with onDone(): whichever of the two moves the phase first
        // decides who frees the slot.
        if (!s->phase.compare_exchange_strong(expected, Kept, std::memory_order_acq_rel)) {
            keptSlots.fetch_sub(1);  // it ended meanwhile: freed with the others
            continue;
        }
        // From here the slot is its completion's, which may free it at any moment.
        for (auto& owned : slots_)
            if (owned.get() == s) owned.release();
        ++kept;
        keptBytes += size;
    }
    // Released slots are null here, so their transfers stay allocated for onDone() to free.
    for (auto& s : slots_)
        if (s) libusb_free_transfer(s->transfer);
    if (kept == 0 || !notice_) return;
    const std::string bytes = std::to_string(keptBytes);
    notice_(kept == 1 ? "1 cancelled stream transfer had not ended after 2 s: its buffer (" + bytes +
                            " bytes) is kept until it ends"
                      : std::to_string(kept) + " cancelled stream transfers had not ended after 2 s: their buffers (" +
                            bytes + " bytes) are kept until they end");
}

std::size_t AsyncBulkIn::KeptForLateCompletion() { return keptSlots.load(); }

void AsyncBulkIn::replaceInFlight() {
    std::vector<Slot*> old;
    for (Slot* s : order_)
        if (!s->ended()) old.push_back(s);
    if (old.empty()) return;
    std::size_t added = 0;
    for (auto& s : slots_) {
        if (added == count_) break;
        if (s->busy) continue;
        // A failed submit stops the top-up; the old transfers are cancelled anyway.
        if (submit(*s) != LIBUSB_SUCCESS) break;
        ++added;
    }
    // Cancelled transfers stay at the front of order_, so next() hands back their partial data
    // before the new ones.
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
        // A submit that fails with anything other than a lost device leaves fewer in flight; the
        // next call tries again.
        if (rc < 0) break;  // tried again with the next call
    }
    if (order_.empty()) return Result::Failed;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (!order_.front()->ended()) {
        const auto now = Clock::now();
        if (now >= deadline) return Result::Ok;
        // Slices of at most 50 ms; the +1 keeps the last slice from rounding down to 0 ms, e.g.
        // 0.4 ms left gives a 1 ms wait.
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
        // A cancelled transfer, such as one ended by replaceInFlight(), still brings back what it
        // had received.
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
        if (!s->ended()) libusb_cancel_transfer(s->transfer);
    const auto deadline = Clock::now() + 2s;
    auto allDone = [this] {
        return std::all_of(order_.begin(), order_.end(), [](Slot* s) { return s->ended(); });
    };
    while (!allDone() && Clock::now() < deadline) handleEvents(50);
    std::vector<std::vector<std::uint8_t>> left;
    std::deque<Slot*> stuck;
    for (Slot* s : order_) {
        if (!s->ended()) {
            // A transfer that did not end within the 2 s stays in order_, where the destructor
            // finds it.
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
    // The phase must be InFlight before submission, since the completion may run on another thread
    // before libusb_submit_transfer returns.
    s.phase.store(InFlight, std::memory_order_release);
    const std::size_t length = std::min(bytes_.load(), s.buf.size());
    libusb_fill_bulk_transfer(s.transfer, dev_, endpoint_, s.buf.data(), static_cast<int>(length), &AsyncBulkIn::onDone,
                              &s, 0);
    const int rc = libusb_submit_transfer(s.transfer);
    if (rc == LIBUSB_ERROR_NO_DEVICE) gone_ = true;
    if (rc < 0) {
        s.phase.store(Done, std::memory_order_release);
        return rc;
    }
    s.busy = true;
    order_.push_back(&s);
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL AsyncBulkIn::onDone(libusb_transfer* t) {
    auto* s = static_cast<Slot*>(t->user_data);
    s->status = t->status;
    s->length = t->actual_length;
    // Status and length are written before the exchange, so a reader whose acquire load in ended()
    // sees Done also sees them.
    if (s->phase.exchange(Done, std::memory_order_acq_rel) != Kept) return;
    // Its owner is gone: nothing waits for what it brought.
    libusb_free_transfer(t);
    delete s;
    keptSlots.fetch_sub(1);
}

void AsyncBulkIn::handleEvents(long long ms) {
    // ms is at most 50 on every call, so the microseconds always fit in tv_usec.
    timeval tv{0, static_cast<suseconds_t>(ms * 1000)};
    libusb_handle_events_timeout_completed(usb_, &tv, nullptr);
}

}  // namespace platform::libftdi
