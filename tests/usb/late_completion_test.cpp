// A stream channel's transfers whose cancelling the host controller gives back late: when the
// reader's drain has waited its time and the transfers are still libusb's, what they reach (their
// slots and buffers) is kept, and said, until their completions come, which then free it.
#include <libusb.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/ftdi/AsyncBulkIn.h"
#include "tests/usb/UsbTestSupport.h"

using platform::libftdi::AsyncBulkIn;
using usbtest::EmulatedBox;
using namespace std::chrono_literals;

TEST(EmulatedBridge, a_late_callback_finds_its_slot) {
    USBTEST_NEED_EMULATION();
    EmulatedBox b("[box]\nmodel = v2\n");
    libusb_context* usb = nullptr;
    ASSERT_EQ(libusb_init(&usb), 0);
    libusb_device_handle* dev = libusb_open_device_with_vid_pid(usb, 0x0403, 0x6010);
    ASSERT_NE(dev, nullptr);
    ASSERT_EQ(libusb_claim_interface(dev, 1), 0);
    const std::size_t keptBefore = AsyncBulkIn::KeptForLateCompletion();

    // The bridge sends nothing, and the transfers the drain cancels are not given back.
    b.usb->holdInTransfers(0, true);
    std::vector<std::string> notices;
    {
        AsyncBulkIn in(usb, dev, 0x83, 4096, 2, [&](const std::string& n) { notices.push_back(n); });
        std::vector<std::uint8_t> buf(4096);
        std::size_t got = 0;
        EXPECT_EQ(in.next(buf.data(), buf.size(), &got, 20), AsyncBulkIn::Result::Ok);
        EXPECT_EQ(got, 0u);
        // Both transfers are in flight when the reader and its transfers go.
    }
    EXPECT_EQ(notices, std::vector<std::string>{"2 cancelled stream transfers had not ended after 2 s: their "
                                                "buffers (8192 bytes) are kept until they end"});
    EXPECT_EQ(AsyncBulkIn::KeptForLateCompletion(), keptBefore + 2);

    // The cancelling is given back: each completion finds its slot, writes into it and frees it
    // (the sanitizer build sees any write to freed memory).
    b.usb->holdInTransfers(0, false);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (AsyncBulkIn::KeptForLateCompletion() > keptBefore && std::chrono::steady_clock::now() < deadline) {
        timeval tv{0, 50000};
        libusb_handle_events_timeout_completed(usb, &tv, nullptr);
    }
    EXPECT_EQ(AsyncBulkIn::KeptForLateCompletion(), keptBefore);
    EXPECT_EQ(notices.size(), 1u);
    libusb_release_interface(dev, 1);
    libusb_close(dev);
    libusb_exit(usb);
}
