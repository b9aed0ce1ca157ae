/*
 * Writes the stream to files through POSIX calls. OnBlock creates a new file on demand with an
 * exclusive create, gathers blocks up to 64 KiB and flushes them, and after a failed write flush
 * cuts the file back to whole 188-byte packets. Every failure goes through fail(), which stores
 * the text, disarms and calls the handler. The prefix, path and error text sit under mutex_
 * because the main thread reads them, while fd_, pending_, written_ and interrupted_ are used only
 * on the stream thread.
 */
#include "common/stream/Recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vortle::stream {

namespace {

std::string two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

constexpr int kMaxNameVariants = 1000;
constexpr std::size_t kPacketSize = 188;
// Bytes gathered before they are written: fewer system calls at high stream rates.
constexpr std::size_t kWriteChunk = 1 << 16;

}  // namespace

LocalDateTime SystemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // tm counts years from 1900 and months from 0, hence the +1900 and +1.
    localtime_r(&now, &tm);
    LocalDateTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    return t;
}

std::string SanitizeCallSign(std::string_view callSign) {
    std::string out;
    for (char c : callSign) {
        // The filter works byte by byte, so the bytes of non-ASCII characters are dropped; a call
        // sign with nothing left gives an empty string.
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (keep) out.push_back(c);
    }
    return out;
}

std::string ReceiverRecordingPrefix(std::string_view callSign) { return SanitizeCallSign(callSign) + "_"; }

std::string RecordingFileName(std::string_view prefix, const LocalDateTime& t) {
    char year[16];
    std::snprintf(year, sizeof year, "%04d", t.year);
    // Each field is zero-padded to two digits and the year to four. The fixed ".TS" ending is what
    // lets open() cut three characters to get the stem for name variants.
    return std::string(prefix) + two(t.day) + "_" + two(t.month) + "_" + year + "_" + two(t.hour) + "h" + two(t.minute) + "_" +
           two(t.second) + ".TS";
}

Recorder::Recorder(std::string directory, std::string prefix, WallClock clock)
    : directory_(std::move(directory)), clock_(std::move(clock)), prefix_(std::move(prefix)) {
    // A null clock falls back to the system time, so open() can always call clock_().
    if (!clock_) clock_ = SystemLocalTime;
}

Recorder::~Recorder() {
    onFailure_ = nullptr;  // whoever listened may be gone already
    onOpen_ = nullptr;
    onInterrupt_ = nullptr;
    closeFile();
}

void Recorder::SetPrefix(std::string prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    prefix_ = std::move(prefix);
}

std::string Recorder::CurrentFile() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentFile_;
}

std::string Recorder::LastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
}

void Recorder::fail(const std::string& what) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastError_ = what;
    }
    armed_.store(false);
    // The handler runs after the lock is released, so it may call LastError() or CurrentFile()
    // without blocking on mutex_.
    if (onFailure_) onFailure_(what);
}

bool Recorder::open() {
    std::string prefix;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        prefix = prefix_;
    }
    const std::string name = RecordingFileName(prefix, clock_());
    const std::string dir = directory_.empty() ? std::string() : directory_ + "/";
    const std::string stem = name.substr(0, name.size() - 3);  // without ".TS"
    // Never replace a file: a name already taken (two recordings in one second, or an old file)
    // gets "_2", "_3", ... before the extension.
    for (int variant = 1; variant <= kMaxNameVariants; ++variant) {
        // Variant 1 is the plain name; when it is taken the next try is stem + "_2.TS", and so on
        // up to 1000.
        const std::string path = dir + (variant == 1 ? name : stem + "_" + std::to_string(variant) + ".TS");
        // O_EXCL makes an existing name fail with EEXIST instead of being opened. Any other errno
        // fails the recording at once.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            fail(path + ": " + std::strerror(errno));
            return false;
        }
        fd_ = fd;
        written_ = 0;
        pending_.clear();
        // Room beyond one chunk lets a block of up to 4096 bytes, appended just below kWriteChunk,
        // fit without the buffer growing.
        pending_.reserve(kWriteChunk + 4096);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            currentFile_ = path;
            lastError_.clear();
        }
        open_.store(true);
        if (onOpen_) onOpen_(path);
        return true;
    }
    fail(dir + name + ": every variant of the name is taken");
    return false;
}

bool Recorder::flush() {
    std::size_t done = 0;
    int err = 0;
    // Partial writes are continued and EINTR is retried; a zero return counts as EIO so the loop
    // cannot spin.
    while (done < pending_.size()) {
        const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) {
            err = EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    written_ += done;
    pending_.clear();
    if (err == 0) return true;
    // Cut a packet written in part, so that the file holds whole packets only.
    const std::uint64_t whole = written_ - written_ % kPacketSize;
    if (whole != written_ && ::ftruncate(fd_, static_cast<off_t>(whole)) == 0) written_ = whole;
    // errno is restored because ftruncate may change it, and callers format strerror(errno) after
    // a failed flush.
    errno = err;
    return false;
}

void Recorder::closeFile() {
    if (fd_ < 0) return;
    const bool flushed = flush();
    // Saved before close(), which may change errno; the message uses it when the flush failed, and
    // close's errno otherwise.
    const int flushError = errno;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    open_.store(false);
    if (!flushed || !closed) {
        const std::string path = CurrentFile();
        fail(path + ": the last bytes could not be written (" + std::strerror(flushed ? errno : flushError) + ")");
    }
}

void Recorder::OnBlock(const std::uint8_t* data, std::size_t n) {
    // Each block clears interrupted_, so a loss after data came reports again.
    interrupted_ = false;
    const bool armed = armed_.load(std::memory_order_relaxed);
    if (!armed) {
        closeFile();
        return;
    }
    if (fd_ < 0 && !open()) return;
    pending_.insert(pending_.end(), data, data + n);
    // Below one chunk the bytes only gather here; they reach the file at a later full chunk or in
    // closeFile.
    if (pending_.size() < kWriteChunk) return;
    // On a failed write the file is closed directly, without closeFile, so the already cleared
    // buffer is not flushed a second time; flush has cut the file to whole packets.
    if (!flush()) {
        const std::string what = CurrentFile() + ": " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        open_.store(false);
        fail(what);
    }
}

void Recorder::ApplyRequest() {
    if (fd_ >= 0 && !armed_.load(std::memory_order_relaxed)) closeFile();
}

void Recorder::Interrupt() {
    closeFile();
    // The file is closed even when the recording is disarmed, but the handler fires only for an
    // armed recording and only once until OnBlock clears interrupted_.
    if (interrupted_ || !armed_.load()) return;
    interrupted_ = true;
    if (onInterrupt_) onInterrupt_();
}

void Recorder::Close() {
    closeFile();
    armed_.store(false);
}

}  // namespace vortle::stream
