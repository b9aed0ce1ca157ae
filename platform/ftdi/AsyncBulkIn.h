// Bulk-in transfers of a stream channel of the libftdi1 back-end, several in flight, on libusb's
// asynchronous transfers. Used by one reader thread; the completions may run on any thread that
// handles the libusb context's events.
//
// A transfer stays libusb's until its completion comes, also once it is cancelled. One still out
// when the object goes (its drain waited its 2 s for it in vain) keeps what it reaches, its slot and
// its buffer: they are left behind on purpose, said through the notice, and freed by the
// completion if it ever comes.
#pragma once

#include <libusb.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ftdi/LibFtdiLibrary.h"

namespace platform::libftdi {

class AsyncBulkIn {
public:
    using Result = StreamReader::TransferResult;
    // A line for the log.
    using Notice = std::function<void(const std::string&)>;

    // count transfers in flight; twice as many for a moment while replaceInFlight() works.
    AsyncBulkIn(libusb_context* usb, libusb_device_handle* dev, std::uint8_t endpoint, std::size_t bytes, int count,
                Notice notice = {});
    ~AsyncBulkIn();
    AsyncBulkIn(const AsyncBulkIn&) = delete;
    AsyncBulkIn& operator=(const AsyncBulkIn&) = delete;

    // The size of the transfers submitted from now on (at most the size they were made for).
    void setTransferBytes(std::size_t bytes) { bytes_.store(bytes); }

    // Replaces the transfers in flight that have not completed by transfers of the current size:
    // the new ones are submitted first, so that the bridge always has one, then the old ones are
    // ended. Those come back through next() in their turn, with what they had received.
    void replaceInFlight();

    // Keeps count transfers in flight and hands back the oldest one once it completed; waits up to
    // waitMs (then Ok with nothing).
    Result next(std::uint8_t* out, std::size_t size, std::size_t* got, unsigned waitMs);

    // Cancels what is in flight and hands back what those transfers had received, in order.
    std::vector<std::vector<std::uint8_t>> drain();

    // Transfers of objects gone that are kept for their completion, in this process.
    static std::size_t KeptForLateCompletion();

private:
    // Where a submitted transfer stands: libusb's, completed, or left to its completion to free.
    enum Phase : int { InFlight, Done, Kept };
    struct Slot {
        libusb_transfer* transfer = nullptr;
        std::vector<std::uint8_t> buf;
        bool busy = false;  // submitted and not yet handed back
        std::atomic<int> phase{Done};
        libusb_transfer_status status = LIBUSB_TRANSFER_COMPLETED;
        int length = 0;
        bool ended() const { return phase.load(std::memory_order_acquire) == Done; }
    };

    // Submits a free slot's transfer at the current size; it joins the order in flight.
    int submit(Slot& s);
    static void LIBUSB_CALL onDone(libusb_transfer* t);
    void handleEvents(long long ms);

    libusb_context* usb_;
    libusb_device_handle* dev_;
    std::uint8_t endpoint_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::deque<Slot*> order_;  // in flight, in submission order (the endpoint completes them so)
    bool gone_ = false;
    std::size_t count_;
    std::atomic<std::size_t> bytes_;
    Notice notice_;
};

}  // namespace platform::libftdi
