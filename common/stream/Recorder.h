// Recording of the received stream: the blocks as read, one after the other, in a file of the
// working directory named after the call sign (receiver) or "video_" (scanner) and the local
// date and time.
//
// The file belongs to the stream thread: the main thread only arms and disarms the recording;
// the thread creates the file with the next block after arming and closes it with the next
// block (or loop turn) after disarming. Close() may be called on the main thread once the stream
// thread has ended.
//
// A recording outlives a loss of the stream: the loss closes the file (all of it written), the
// recording stays armed, and the first block after the stream came back starts a new file.
//
// A file always ends on a packet boundary: when a write fails (a full disk, a size limit), the
// bytes of a packet written only in part are cut off again before the file is closed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vortle::stream {

struct LocalDateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
using WallClock = std::function<LocalDateTime()>;

// The local date and time of the machine.
LocalDateTime SystemLocalTime();

// The call sign reduced to ASCII letters, digits, "-" and "_" (a file name must not take a path
// or a character the file system refuses from a setting).
std::string SanitizeCallSign(std::string_view callSign);
// Receiver: sanitised call sign + "_". Scanner: "video_".
std::string ReceiverRecordingPrefix(std::string_view callSign);
inline constexpr const char* kScannerRecordingPrefix = "video_";
// prefix + "DD_MM_YYYY_HHhMM_SS.TS"
std::string RecordingFileName(std::string_view prefix, const LocalDateTime& t);

class Recorder {
public:
    Recorder(std::string directory, std::string prefix, WallClock clock = SystemLocalTime);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Main thread.
    void SetPrefix(std::string prefix);
    void SetRecordArmed(bool on) { armed_.store(on); }
    bool RecordArmed() const { return armed_.load(); }
    // A file is open.
    bool Recording() const { return open_.load(); }
    // Path of the file open now or last opened ("" before the first).
    std::string CurrentFile() const;
    // Why the last creation or write failed ("" when nothing failed).
    std::string LastError() const;
    // Called on the stream thread, with the text of LastError(), when a creation or a write has
    // failed and the recording is switched off. Set before the stream thread starts.
    using FailureHandler = std::function<void(const std::string& error)>;
    void SetFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }
    // Called on the stream thread with the path of each file the recording starts. Set before the
    // stream thread starts.
    using OpenHandler = std::function<void(const std::string& path)>;
    void SetOpenHandler(OpenHandler handler) { onOpen_ = std::move(handler); }
    // Called on the stream thread when a loss of the stream interrupts the armed recording: once
    // per loss (again only after a block came since). Set before the stream thread starts.
    using InterruptHandler = std::function<void()>;
    void SetInterruptHandler(InterruptHandler handler) { onInterrupt_ = std::move(handler); }

    // Stream thread: disarmed with a file open closes it; armed without a file creates one (a
    // failure disarms); armed with a file writes the block. A write failure closes the file and
    // disarms, so nothing is recorded with a hole in it.
    void OnBlock(const std::uint8_t* data, std::size_t n);
    // Stream thread: closes the file when the recording was disarmed (called once per loop turn,
    // so a recording stops even while no block arrives).
    void ApplyRequest();
    // Stream thread (stream loss): closes the file and stays armed, so that the recording goes
    // on in a new file with the first block after the stream came back.
    void Interrupt();
    // The main thread after the stream thread ended (or the stream thread): closes the file and
    // disarms.
    void Close();

private:
    bool open();
    void closeFile();
    void fail(const std::string& what);
    // Writes the buffered bytes; false after a failure (the file is then cut to whole packets).
    bool flush();

    std::string directory_;
    WallClock clock_;
    mutable std::mutex mutex_;  // prefix, paths and error text
    std::string prefix_;
    std::string currentFile_;
    std::string lastError_;
    std::atomic<bool> armed_{false};
    std::atomic<bool> open_{false};
    FailureHandler onFailure_;
    OpenHandler onOpen_;
    InterruptHandler onInterrupt_;
    // Stream thread only: the file, the bytes waiting for it and how many bytes it holds.
    int fd_ = -1;
    std::vector<std::uint8_t> pending_;
    std::uint64_t written_ = 0;
    bool interrupted_ = false;  // a loss interrupted the armed recording, and no block came since
};

}  // namespace vortle::stream
