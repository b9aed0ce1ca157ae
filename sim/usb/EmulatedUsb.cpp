/*
 * Answers every usbfs ioctl made on the device files of a umockdev testbed, with one UsbBridge
 * model behind each file, so libusb can drive the simulated bridges. A Device holds each bridge's
 * waiting bulk IN transfers and interface claims. A Client stands for one opened device file and
 * owns its Urbs from submit until they are reaped. Control and bulk OUT transfers end inside
 * submit(). Bulk IN transfers wait until serviceDevice() has the model fill them at box time.
 * finish() hands each ended transfer to a parked reap or to the client's done queue. A ticker
 * thread wakes at most every kTick, or sooner when the model has an event due, to service devices
 * and time out parked reaps; one mutex guards all of this state.
 */
#include "sim/usb/EmulatedUsb.h"

#include <linux/usbdevice_fs.h>
#include <link.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <umockdev.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace sim::usb {

namespace {

// Longest sleep of the ticker while any transfer waits or a reap is parked.
constexpr auto kTick = std::chrono::microseconds(250);
// Floor on the ticker's wait, so a wake-up time already past gives a short sleep rather than a
// zero-length spin.
constexpr std::int64_t kMinWaitMicros = 20;
// A reap that finds nothing twice in a row waits this long for a transfer to end, instead of
// letting libusb poll the (always writable) emulated device file in a tight loop.
constexpr std::int64_t kParkMicros = 2000;
#ifndef USBDEVFS_GET_SPEED
// Request number of the usbfs speed query, for kernel headers that lack it.
#define USBDEVFS_GET_SPEED _IO('U', 31)
#endif
// The kernel's value for high speed, matching the 480 Mbit/s speed written to sysfs in plug().
constexpr int kUsbSpeedHigh = 3;

// Host time on the steady clock, not box time; used only for park deadlines and the ticker's
// waits.
std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Upper-case hex with no separators, e.g. {0x12, 0x01} gives "1201", for the testbed's descriptors
// attribute.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char b[3];
    for (std::uint8_t c : bytes) {
        std::snprintf(b, sizeof b, "%02X", c);
        s += b;
    }
    return s;
}

}  // namespace

struct Urb;
struct Client;

// One emulated device file per bridge, created by plug() and kept until the EmulatedUsb goes.
struct Device {
    std::unique_ptr<UsbBridge> model;
    // Used by unplug() for the remove uevent and for taking the device out of the testbed.
    std::string sysPath;
    std::string node;
    UMockdevIoctlBase* handler = nullptr;
    // Cleared by unplug(); afterwards every ioctl fails with ENODEV, except a reap that finds an
    // ended transfer.
    bool plugged = true;
    std::deque<InTransfer*> waiting[2];  // bulk IN transfers of each interface, oldest first
    // Which client (opened device file) has claimed each interface: another client's claim of it
    // is refused as busy until it is released or that client goes.
    Client* claimedBy[2] = {nullptr, nullptr};
    bool holdIn = false;  // holdInTransfers()
};

// One submitted URB; it lives from submit() until a reap is given it or its client vanishes, and
// holds one reference on data all that time.
struct Urb {
    InTransfer in;  // first: the model's view of a bulk IN transfer
    UMockdevIoctlData* data = nullptr;  // the client's struct usbdevfs_urb, resolved (ref held)
    Client* client = nullptr;
    // Endpoint numbers 0..2 go to interface 0, higher ones to 1: 0x81 and 0x02 give 0, 0x83 and
    // 0x04 give 1.
    int iface = 0;
    bool discardHeld = false;  // discarded while its device holds its bulk IN transfers
    usbdevfs_urb* urb() const { return reinterpret_cast<usbdevfs_urb*>(data->data); }
};

struct Client {
    UMockdevIoctlClient* client = nullptr;
    Device* device = nullptr;
    std::deque<Urb*> done;     // ended, waiting to be reaped
    std::vector<Urb*> inFlight;
    // Set by a reap that found nothing and cleared by deliver(); a second empty reap in a row
    // parks instead of failing.
    bool lastReapEmpty = false;
    UMockdevIoctlData* parkedArg = nullptr;  // a reap waiting for a transfer to end
    std::int64_t parkedUntil = 0;
};

// The mutex guards every field here, because umockdev's signal handlers, the ticker thread and the
// public methods all touch the same devices and clients.
struct EmulatedUsb::Impl {
    UMockdevTestbed* testbed = nullptr;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::unique_ptr<Device>> devices;
    std::map<UMockdevIoctlClient*, std::unique_ptr<Client>> clients;
    Counters counters;
    std::thread ticker;
    bool quit = false;

    // handle() returns TRUE on every path, so umockdev passes no ioctl on to anything else.
    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        return static_cast<Impl*>(self)->handle(client);
    }
    static void onVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        static_cast<Impl*>(self)->vanished(client);
    }
    // A device file opened: a new client, even where an earlier one's object is reused.
    static void onConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        // Drops any Client still recorded for this object first, so claims and transfers of an
        // earlier open never carry over to the new one.
        impl->vanished(client);
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->clientOf(client);
    }

    // Matches the client's device node against each plugged device; null means handle() fails
    // every request with ENODEV.
    Device* deviceOf(UMockdevIoctlClient* c) {
        const char* node = umockdev_ioctl_client_get_devnode(c);
        for (auto& d : devices)
            if (node && d->node == node) return d.get();
        return nullptr;
    }

    // Interfaces claimed by a client that goes are free again.
    static void releaseClaims(Client& cl) {
        if (!cl.device) return;
        for (Client*& owner : cl.device->claimedBy)
            if (owner == &cl) owner = nullptr;
    }

    Client& clientOf(UMockdevIoctlClient* c) {
        // operator[] inserts an empty slot for a client not seen before.
        auto& slot = clients[c];
        if (slot && slot->device != deviceOf(c)) {  // an earlier client's object, reused
            releaseClaims(*slot);
            slot.reset();
        }
        if (!slot) {
            slot = std::make_unique<Client>();
            slot->client = c;
            slot->device = deviceOf(c);
        }
        return *slot;
    }

    // Hands an ended transfer to its client: to a reap that waits for it, else to the next one.
    void finish(Urb* u) {
        Client& cl = *u->client;
        // Leaves inFlight here, so vanished() and the destructor never free a Urb that is also in
        // done.
        std::erase(cl.inFlight, u);
        // Bulk IN is counted when it ends, control and bulk OUT when they are submitted.
        if (u->urb()->type == USBDEVFS_URB_TYPE_BULK && (u->urb()->endpoint & 0x80)) ++counters.bulkIn;
        if (cl.parkedArg) {
            // deliver() deletes u, and unpark() then completes the parked reap with result 0.
            deliver(cl, cl.parkedArg, u);
            unpark(cl, 0, 0);
            return;
        }
        cl.done.push_back(u);
    }

    // Completes a reap that waited (the client and the argument were held for it).
    void unpark(Client& cl, long result, int error) {
        UMockdevIoctlData* arg = cl.parkedArg;
        cl.parkedArg = nullptr;
        // The client and argument stay valid until here because of the references taken when the
        // reap parked.
        umockdev_ioctl_client_complete(cl.client, result, error);
        g_object_unref(arg);
        g_object_unref(cl.client);
    }

    // Stores in the reap's argument the client's own pointer to its usbdevfs_urb, which is how the
    // host learns which URB ended, then frees the Urb.
    void deliver(Client& cl, UMockdevIoctlData* arg, Urb* u) {
        if (u->urb()->type == USBDEVFS_URB_TYPE_BULK && (u->urb()->endpoint & 0x80))
            u->urb()->actual_length = static_cast<int>(u->in.filled);
        GError* error = nullptr;
        UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &error);
        if (slot) umockdev_ioctl_data_set_ptr(slot, 0, u->data);
        if (error) g_error_free(error);
        // Drops the reference taken in submit(); u must not be used after this.
        g_object_unref(u->data);
        cl.lastReapEmpty = false;
        delete u;
    }

    // Brings the device's waiting transfers up to the box's time.
    void serviceDevice(Device& d) {
        // While held, the waiting IN transfers get nothing, neither from submit() nor from the
        // ticker.
        if (d.holdIn) return;
        const std::int64_t now = d.model->box().clock().nowMicros();
        for (int iface = 0; iface < 2; ++iface) {
            auto& waiting = d.waiting[iface];
            if (waiting.empty()) continue;
            // Copied first, in case the model takes transfers out of the deque, so every transfer
            // it completed is still found and finished.
            std::vector<InTransfer*> before(waiting.begin(), waiting.end());
            d.model->serviceIn(iface, waiting, now);
            for (InTransfer* t : before) {
                if (!t->complete) continue;
                Urb* u = reinterpret_cast<Urb*>(t);
                u->urb()->status = 0;
                finish(u);
            }
        }
    }

    // Used by unplug() with -ENODEV; only waiting bulk IN transfers are affected, since control
    // and bulk OUT transfers have already ended in submit().
    void endAll(Device& d, int status) {
        for (auto& w : d.waiting) {
            while (!w.empty()) {
                Urb* u = reinterpret_cast<Urb*>(w.front());
                w.pop_front();
                u->urb()->status = status;
                finish(u);
            }
        }
    }

    // Frees everything a client had when its file is closed; a parked reap is completed with
    // ENODEV before its argument is released.
    void vanished(UMockdevIoctlClient* c) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = clients.find(c);
        if (it == clients.end()) return;
        Client& cl = *it->second;
        releaseClaims(cl);
        if (cl.parkedArg) unpark(cl, -1, ENODEV);
        for (Urb* u : cl.inFlight) {
            // Taken out of the device's queues first, so serviceDevice() never reaches a freed
            // transfer.
            if (cl.device)
                for (auto& w : cl.device->waiting) std::erase(w, &u->in);
            g_object_unref(u->data);
            delete u;
        }
        for (Urb* u : cl.done) {
            g_object_unref(u->data);
            delete u;
        }
        clients.erase(it);
    }

    // Answers one ioctl; every path either completes it at once or parks a reap that unpark()
    // completes later.
    gboolean handle(UMockdevIoctlClient* c) {
        std::lock_guard<std::mutex> lock(mutex);
        Client& cl = clientOf(c);
        Device* d = cl.device;
        const unsigned long request = umockdev_ioctl_client_get_request(c);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(c);
        GError* error = nullptr;
        auto fail = [&](int e) {
            if (error) g_error_free(error);
            umockdev_ioctl_client_complete(c, -1, e);
            return TRUE;
        };
        auto ok = [&](long result = 0) {
            umockdev_ioctl_client_complete(c, result, 0);
            return TRUE;
        };
        if (!d) return fail(ENODEV);

        // Both reap requests are answered without blocking here; the only wait is the park below.
        // A transfer that has already ended is handed over even after unplug.
        if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) {
            if (!cl.done.empty()) {
                Urb* u = cl.done.front();
                cl.done.pop_front();
                deliver(cl, arg, u);
                return ok();
            }
            if (!d->plugged) return fail(ENODEV);
            // Example: the first empty reap returns EAGAIN, and the next one, with transfers still
            // in flight, parks for up to kParkMicros.
            if (cl.lastReapEmpty && !cl.inFlight.empty()) {
                g_object_ref(c);
                g_object_ref(arg);
                cl.parkedArg = arg;
                cl.parkedUntil = nowMicros() + kParkMicros;
                // Wakes the ticker so it notices the park and can complete it with EAGAIN when the
                // deadline passes.
                cv.notify_all();
                return TRUE;  // completed when a transfer ends or the wait runs out
            }
            cl.lastReapEmpty = true;
            return fail(EAGAIN);
        }
        if (!d->plugged) return fail(ENODEV);

        switch (request) {
            case USBDEVFS_GET_CAPABILITIES: {
                UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), &error);
                if (!caps) return fail(EFAULT);
                const std::uint32_t value = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                            USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
                std::memcpy(caps->data, &value, sizeof value);
                return ok();
            }
            case USBDEVFS_SUBMITURB:
                // EINVAL only when the URB or its buffer cannot be read; a URB of a type that is
                // not served still counts as submitted and ends with its own status.
                return submit(cl, arg) ? ok() : fail(EINVAL);
            case USBDEVFS_DISCARDURB: {
                unsigned long address = 0;
                // The argument holds the client's address of the URB; at most data_len bytes of it
                // are copied.
                std::memcpy(&address, arg->data, std::min<std::size_t>(sizeof address, static_cast<std::size_t>(arg->data_len)));
                for (Urb* u : cl.inFlight) {
                    // A transfer whose discard is already being held cannot be discarded a second
                    // time.
                    if (u->data->client_addr != address || u->discardHeld) continue;
                    std::erase(d->waiting[u->iface], &u->in);
                    u->urb()->status = -ENOENT;
                    if (d->holdIn) u->discardHeld = true;  // given back when released
                    else finish(u);
                    return ok();
                }
                // No in-flight URB of this client has that address.
                return fail(EINVAL);
            }
            case USBDEVFS_CONNECTINFO: {
                UMockdevIoctlData* info = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_connectinfo), &error);
                if (!info) return fail(EFAULT);
                usbdevfs_connectinfo ci{};
                ci.devnum = 2;
                ci.slow = 0;
                std::memcpy(info->data, &ci, sizeof ci);
                return ok();
            }
            case USBDEVFS_GET_SPEED:
                return ok(kUsbSpeedHigh);
            case USBDEVFS_GETDRIVER: {
                // No kernel driver is bound; an interface another client has claimed is usbfs's.
                UMockdevIoctlData* drv = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), &error);
                if (!drv) return fail(EFAULT);
                auto* g = reinterpret_cast<usbdevfs_getdriver*>(drv->data);
                // ENODATA tells libusb that no driver is bound; an interface number above 1, or an
                // unclaimed one, gives that answer.
                if (g->interface > 1 || !d->claimedBy[g->interface]) return fail(ENODATA);
                std::snprintf(g->driver, sizeof g->driver, "usbfs");
                return ok();
            }
            case USBDEVFS_IOCTL:  // no kernel driver is bound to detach
                return fail(ENODATA);
            case USBDEVFS_CLAIMINTERFACE:
            case USBDEVFS_RELEASEINTERFACE: {
                UMockdevIoctlData* number = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), &error);
                if (!number) return fail(EFAULT);
                unsigned int iface = 0;
                std::memcpy(&iface, number->data, sizeof iface);
                if (iface > 1) return fail(EINVAL);
                Client*& owner = d->claimedBy[iface];
                if (request == USBDEVFS_CLAIMINTERFACE) {
                    // A second claim by the same client succeeds; only another client's claim is
                    // refused.
                    if (owner && owner != &cl) return fail(EBUSY);
                    owner = &cl;
                } else if (owner == &cl) {
                    owner = nullptr;
                }
                return ok();
            }
            // Accepted with no effect on the model.
            case USBDEVFS_SETINTERFACE:
            case USBDEVFS_SETCONFIGURATION:
            case USBDEVFS_CLEAR_HALT:
            case USBDEVFS_RESETEP:
            case USBDEVFS_RESET:
                return ok();
            default:
                // Any other request is answered as not supported by this device.
                return fail(ENOTTY);
        }
    }

    // Returns false only when the client's memory cannot be read. Control and bulk OUT transfers
    // end before it returns, while bulk IN transfers are queued for the model.
    bool submit(Client& cl, UMockdevIoctlData* arg) {
        GError* error = nullptr;
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
        if (!data) {
            if (error) g_error_free(error);
            return false;
        }
        auto* urb = reinterpret_cast<usbdevfs_urb*>(data->data);
        const int length = urb->buffer_length;
        // The data buffer is resolved through the buffer pointer held inside the client's URB.
        UMockdevIoctlData* buffer =
            length > 0 ? umockdev_ioctl_data_resolve(data, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(length), &error)
                       : nullptr;
        if (length > 0 && !buffer) {
            if (error) g_error_free(error);
            return false;
        }
        urb = reinterpret_cast<usbdevfs_urb*>(data->data);
        std::uint8_t* bytes = buffer ? buffer->data : nullptr;
        auto* u = new Urb;
        u->data = data;
        g_object_ref(data);
        u->client = &cl;
        u->iface = (urb->endpoint & 0x7F) <= 2 ? 0 : 1;
        cl.inFlight.push_back(u);
        Device& d = *cl.device;
        const std::int64_t now = d.model->box().clock().nowMicros();
        urb->status = 0;
        urb->actual_length = 0;
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
            ++counters.control;
            // The first 8 bytes are the setup packet and the rest the data stage; a shorter
            // buffer, or a negative result from the model, stalls the transfer with -EPIPE.
            const int r = length >= 8 ? d.model->control(bytes, bytes + 8) : -1;
            if (r < 0) urb->status = -EPIPE;
            else urb->actual_length = r;
            finish(u);
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK && !(urb->endpoint & 0x80)) {
            ++counters.bulkOut;
            d.model->bulkOut(u->iface, bytes, static_cast<std::size_t>(length), now);
            urb->actual_length = length;
            finish(u);
            // Replies that the commands released go to transfers already waiting.
            serviceDevice(d);
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK) {
            u->in.buf = bytes;
            u->in.capacity = static_cast<std::size_t>(length);
            d.waiting[u->iface].push_back(&u->in);
            serviceDevice(d);
            // Wakes the ticker from an idle wait, so it keeps servicing this transfer as box time
            // passes.
            cv.notify_all();
        } else {
            // Other transfer types, such as interrupt or isochronous, end at once with -EINVAL in
            // their status.
            urb->status = -EINVAL;
            finish(u);
        }
        return true;
    }

    // Runs on its own thread until the destructor sets quit; it holds the mutex except while
    // waiting.
    void tick() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!quit) {
            bool busy = false;
            const std::int64_t now = nowMicros();
            // The next wake-up: a tick from now, or sooner when a channel A reply is due then (its
            // send-immediate reached, or the latency timer out).
            std::int64_t wake = now + kTick.count();
            for (auto& d : devices) {
                if (!d->plugged) continue;
                serviceDevice(*d);
                busy = busy || !d->waiting[0].empty() || !d->waiting[1].empty();
                // Only interface 0 can bring the wake-up forward.
                if (!d->waiting[0].empty()) wake = std::min(wake, d->model->nextEventMicros(0, now));
            }
            for (auto& [c, cl] : clients) {
                if (!cl->parkedArg) continue;
                busy = true;
                if (now >= cl->parkedUntil) unpark(*cl, -1, EAGAIN);
            }
            // With nothing waiting it sleeps until submit(), a park, a hold release or quit
            // notifies it.
            if (busy) cv.wait_for(lock, std::chrono::microseconds(std::max<std::int64_t>(wake - nowMicros(), kMinWaitMicros)));
            else cv.wait(lock);
        }
    }
};

EmulatedUsb::EmulatedUsb() : impl_(std::make_unique<Impl>()) {
    if (!preloaded()) throw std::runtime_error("the USB emulation needs umockdev's preload library (LD_PRELOAD)");
    impl_->testbed = umockdev_testbed_new();
    // Started last, once the testbed it serves exists.
    impl_->ticker = std::thread([this] { impl_->tick(); });
}

EmulatedUsb::~EmulatedUsb() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->quit = true;
        impl_->cv.notify_all();
    }
    impl_->ticker.join();
    for (auto& d : impl_->devices) {
        if (d->handler) {
            umockdev_testbed_detach_ioctl(impl_->testbed, d->node.c_str(), nullptr);
            g_object_unref(d->handler);
        }
    }
    g_object_unref(impl_->testbed);
    // Urbs still held by clients hold references that must be dropped; the Client objects
    // themselves go with impl_.
    for (auto& [c, cl] : impl_->clients) {
        for (Urb* u : cl->inFlight) {
            g_object_unref(u->data);
            delete u;
        }
        for (Urb* u : cl->done) {
            g_object_unref(u->data);
            delete u;
        }
    }
}

// Numbering follows the plug order across all boxes: a device at index 2 gets devnum 4, the node
// /dev/bus/usb/001/004 and the sys path ending in usb1/1-3.
int EmulatedUsb::plug(std::shared_ptr<SimBox> box, std::size_t fifoBytes) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const int first = static_cast<int>(impl_->devices.size());
    for (int b = 0; b < box->bridgeCount(); ++b) {
        auto d = std::make_unique<Device>();
        d->model = std::make_unique<UsbBridge>(box, b, fifoBytes);
        const int index = static_cast<int>(impl_->devices.size());
        const int devnum = index + 2;
        char node[40];
        std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", devnum);
        d->node = node;
        d->sysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(index + 1);
        // node + 5 skips "/dev/", giving "bus/usb/001/004"; node + 17 is just the number, "004".
        const std::string text =
            "P: /devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(index + 1) + "\n" +
            "N: " + std::string(node + 5) + "\n" +
            "E: DEVNAME=" + node + "\n" +
            "E: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\nE: DRIVER=usb\n" +
            "E: BUSNUM=001\nE: DEVNUM=" + std::string(node + 17) + "\n" +
            "E: PRODUCT=403/6010/700\n" +
            "A: busnum=1\nA: devnum=" + std::to_string(devnum) + "\nA: speed=480\n" +
            "A: bConfigurationValue=1\nA: bNumConfigurations=1\nA: bNumInterfaces= 2\n" +
            "A: idVendor=0403\nA: idProduct=6010\nA: bcdDevice=0700\n" +
            "A: manufacturer=" + d->model->manufacturer() + "\nA: product=" + d->model->product() + "\n" +
            "A: serial=" + d->model->serial() + "\n" +
            "H: descriptors=" + hex(d->model->descriptors()) + "\n";
        GError* error = nullptr;
        if (!umockdev_testbed_add_from_string(impl_->testbed, text.c_str(), &error)) {
            const std::string why = error ? error->message : "unknown";
            if (error) g_error_free(error);
            throw std::runtime_error("cannot add the emulated bridge: " + why);
        }
        d->handler = umockdev_ioctl_base_new();
        g_signal_connect(d->handler, "handle-ioctl", G_CALLBACK(&Impl::onIoctl), impl_.get());
        g_signal_connect(d->handler, "client-vanished", G_CALLBACK(&Impl::onVanished), impl_.get());
        g_signal_connect(d->handler, "client-connected", G_CALLBACK(&Impl::onConnected), impl_.get());
        // Only from here are ioctls on the node answered by the handlers connected above.
        if (!umockdev_testbed_attach_ioctl(impl_->testbed, d->node.c_str(), d->handler, &error)) {
            const std::string why = error ? error->message : "unknown";
            if (error) g_error_free(error);
            throw std::runtime_error("cannot attach the emulated bridge: " + why);
        }
        // A device is added only after the testbed has accepted it.
        impl_->devices.push_back(std::move(d));
    }
    return first;
}

// Transfers already reaped or waiting in done stay reapable; only waiting ones and parked reaps
// end, with "no device".
void EmulatedUsb::unplug(int bridge) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Device& d = *impl_->devices.at(static_cast<std::size_t>(bridge));
    if (!d.plugged) return;
    d.plugged = false;
    impl_->endAll(d, -ENODEV);
    for (auto& [c, cl] : impl_->clients) {
        if (cl->device != &d || !cl->parkedArg) continue;
        impl_->unpark(*cl, -1, ENODEV);
    }
    // The remove uevent goes out before the device leaves the testbed, so a listener still finds
    // its sysfs path.
    umockdev_testbed_uevent(impl_->testbed, d.sysPath.c_str(), "remove");
    umockdev_testbed_remove_device(impl_->testbed, d.sysPath.c_str());
}

UsbBridge& EmulatedUsb::bridge(int index) { return *impl_->devices.at(static_cast<std::size_t>(index))->model; }

std::string EmulatedUsb::deviceNode(int index) const { return impl_->devices.at(static_cast<std::size_t>(index))->node; }

std::string EmulatedUsb::rootDir() const {
    gchar* root = umockdev_testbed_get_root_dir(impl_->testbed);
    std::string s = root ? root : "";
    g_free(root);
    return s;
}

void EmulatedUsb::setDeviceMode(int index, unsigned mode) {
    // The path of the device file below the testbed's root folder.
    const std::string path = rootDir() + deviceNode(index);
    ::chmod(path.c_str(), mode);
}

void EmulatedUsb::holdInTransfers(int bridge, bool hold) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Device& d = *impl_->devices.at(static_cast<std::size_t>(bridge));
    d.holdIn = hold;
    if (hold) return;
    for (auto& [c, cl] : impl_->clients) {
        if (cl->device != &d) continue;
        // Collected first because finish() erases each Urb from inFlight, which would break the
        // loop over it.
        std::vector<Urb*> discarded;
        for (Urb* u : cl->inFlight)
            if (u->discardHeld) discarded.push_back(u);
        // These end with the -ENOENT status set when they were discarded.
        for (Urb* u : discarded) impl_->finish(u);
    }
    // Wakes the ticker to serve the released transfers again.
    impl_->cv.notify_all();
}

EmulatedUsb::Counters EmulatedUsb::counters() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->counters;
}

void EmulatedUsb::resetCounters() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->counters = Counters{};
}

// Walks the loaded shared objects for one whose name contains the preload library's name.
bool EmulatedUsb::preloaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libumockdev-preload")) *static_cast<bool*>(out) = true;
            return 0;
        },
        &found);
    return found;
}

void EmulatedUsb::runUnderPreload() {
    // The environment variable stops a second exec when the exec'd program still lacks the
    // preload.
    if (preloaded() || std::getenv("VORTLE_UMOCKDEV_REEXEC")) return;
    // The arguments as the program got them.
    std::vector<std::string> args;
    {
        FILE* f = std::fopen("/proc/self/cmdline", "rb");
        if (!f) return;
        std::string arg;
        // Each argument ends in a NUL byte, so the last one is pushed like every other.
        for (int c; (c = std::fgetc(f)) != EOF;) {
            if (c == 0) {
                args.push_back(arg);
                arg.clear();
            } else {
                arg.push_back(static_cast<char>(c));
            }
        }
        std::fclose(f);
    }
    if (args.empty()) return;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A sanitizer's runtime must stay first among the preloaded libraries.
    std::string sanitizer;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            const char* n = info->dlpi_name;
            if (n && (std::strstr(n, "libasan.so") || std::strstr(n, "libtsan.so")) && static_cast<std::string*>(out)->empty())
                *static_cast<std::string*>(out) = n;
            return 0;
        },
        &sanitizer);
    // The order is the sanitizer runtime, then the preload library, then any LD_PRELOAD already
    // set.
    std::string preload = sanitizer.empty() ? "" : sanitizer + ":";
    preload += "libumockdev-preload.so.0";
    if (const char* old = std::getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    ::setenv("VORTLE_UMOCKDEV_REEXEC", "1", 1);
    ::execv("/proc/self/exe", argv.data());
    // Not there: go on without it (the emulated tests skip themselves).
}

}  // namespace sim::usb
