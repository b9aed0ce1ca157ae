// Where message boxes go: a dialog on the GUI thread in the programs, a recorder in tests.
// Everything below the windows reports through this interface, never through a dialog.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum class MessageKind { Plain, Information, Warning, Error };

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows a modal message with one OK button (or records it).
    virtual void show(const std::string& text, MessageKind kind) = 0;
    // A message that waits for nobody: shown without holding the caller (by default as show).
    virtual void notify(const std::string& text, MessageKind kind) { show(text, kind); }
};

// Keeps every message; for tests and for programs without a window.
class RecordingMessageSink final : public MessageSink {
public:
    struct Entry {
        std::string text;
        MessageKind kind;
        bool modal = true;
    };
    void show(const std::string& text, MessageKind kind) override {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({text, kind, true});
    }
    void notify(const std::string& text, MessageKind kind) override {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({text, kind, false});
    }
    std::vector<Entry> entries() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    std::vector<std::string> texts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const auto& e : entries_) out.push_back(e.text);
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace platform
