// The operator inside a program that a test runs (the Qt plugin of tests/plugins/operator): the
// environment that has the program load it, and the test's side of the files it reads and writes
// in the program's folder (what it did, the control to press, the key to type, the controls to
// read, the controls to click in a quick burst, the longest time the event loop did not turn, the
// colour a control paints).
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProgram.h"

namespace testsupport {

// The environment `env` with what has the program load the operator plugin.
inline std::map<std::string, std::string> OperatorEnvironment(std::map<std::string, std::string> env = {}) {
    env["QT_PLUGIN_PATH"] = OPERATOR_PLUGIN_PATH;
    env["QT_QPA_GENERIC_PLUGINS"] = "vortleoperator";
    return env;
}

// Until `done` (polled every 50 ms) or `limit`; true when done.
inline bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// What the operator wrote to its log.
inline std::string OperatorLog(const ChildProgram& p) {
    std::ifstream in(p.folder() / "operator.log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Until the operator's log holds `line` (bounded); true when it does.
inline bool AwaitOperator(const ChildProgram& p, const std::string& line, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (OperatorLog(p).find(line) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A request file for the operator (put in place whole).
inline void Request(const ChildProgram& p, const std::string& name, const std::string& text) { p.writeFile(name, text); }

// The operator presses the control of that object name once it is shown.
inline void Press(const ChildProgram& p, const std::string& control) { Request(p, "press", control + "\n"); }
// The operator types the key of that name ("Escape") into the window that has the focus.
inline void Type(const ChildProgram& p, const std::string& key) { Request(p, "key", key + "\n"); }

// A control as the operator read it.
struct ReadControl {
    bool found = false;
    bool shown = false;
    std::string text;  // its line breaks as "|"
};

// The operator reads these controls (within `limit`; nothing when it did not answer meanwhile).
inline std::optional<std::map<std::string, ReadControl>> Read(const ChildProgram& p,
                                                             const std::vector<std::string>& controls,
                                                             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::string request;
    for (const std::string& c : controls) request += c + "\n";
    std::filesystem::remove(p.folder() / "read.out");
    Request(p, "read", request);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::filesystem::exists(p.folder() / "read")) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::map<std::string, ReadControl> out;
    std::ifstream in(p.folder() / "read.out");
    std::string line;
    while (std::getline(in, line)) {
        const auto blank = line.find(' ');
        ReadControl& c = out[line.substr(0, blank)];
        if (blank == std::string::npos) continue;
        c.found = true;
        const auto second = line.find(' ', blank + 1);
        c.shown = line.compare(blank + 1, second - blank - 1, "shown") == 0;
        if (second != std::string::npos) c.text = line.substr(second + 1);
    }
    return out;
}

// The operator clicks these controls one after the other, `intervalMs` apart.
inline void Burst(const ChildProgram& p, const std::vector<std::string>& controls, int intervalMs) {
    std::string text = std::to_string(intervalMs) + "\n";
    for (const std::string& c : controls) text += c + "\n";
    Request(p, "burst", text);
}

// The longest time the program's event loop did not turn since the operator's last burst began,
// in milliseconds; nothing when the operator did not tell it within 5 s.
inline std::optional<int> LongestWait(const ChildProgram& p) {
    const std::string before = OperatorLog(p);
    Request(p, "latency", "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string log = OperatorLog(p);
        const auto at = log.rfind("longest wait ");
        if (at != std::string::npos && at >= before.size()) return std::atoi(log.c_str() + at + 13);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

struct Colour {
    int r, g, b;
};

// Each component within 40 of the other's.
inline bool Near(const Colour& c, const Colour& want) {
    return std::abs(c.r - want.r) <= 40 && std::abs(c.g - want.g) <= 40 && std::abs(c.b - want.b) <= 40;
}

// The colour the middle of the control paints, as the operator saw it (nothing when it did not
// answer within 5 s, or there is no such control).
inline std::optional<Colour> LookAt(const ChildProgram& p, const std::string& control) {
    const std::string before = OperatorLog(p);
    Request(p, "look", control + "\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string log = OperatorLog(p);
        const auto at = log.rfind("colour " + control + " ");
        if (log.size() > before.size() && at != std::string::npos && at >= before.size()) {
            std::istringstream in(log.substr(at + 8 + control.size()));
            Colour c{};
            if (in >> c.r >> c.g >> c.b) return c;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// Where a control lies on the screen, as the operator told it.
struct ScreenPlace {
    int x = 0, y = 0, width = 0, height = 0;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

// Where the operator finds these controls on the screen (a tab as "<tab widget>:<its text>"), within
// `limit`; a control not shown is left out, and nothing comes back when the operator did not answer.
inline std::optional<std::map<std::string, ScreenPlace>> Where(const ChildProgram& p,
                                                               const std::vector<std::string>& controls,
                                                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::string request;
    for (const std::string& c : controls) request += c + "\n";
    std::filesystem::remove(p.folder() / "where.out");
    Request(p, "where", request);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::filesystem::exists(p.folder() / "where")) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::map<std::string, ScreenPlace> out;
    std::ifstream in(p.folder() / "where.out");
    std::string line;
    while (std::getline(in, line)) {
        // The name may hold blanks (a tab's text): the four numbers are the line's last words.
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        if (w.size() < 5) continue;
        ScreenPlace s;
        try {
            s = {std::stoi(w[w.size() - 4]), std::stoi(w[w.size() - 3]), std::stoi(w[w.size() - 2]),
                 std::stoi(w[w.size() - 1])};
        } catch (...) {
            continue;
        }
        std::string name;
        for (std::size_t i = 0; i + 4 < w.size(); ++i) name += (i ? " " : "") + w[i];
        out[name] = s;
    }
    return out;
}

}  // namespace testsupport
