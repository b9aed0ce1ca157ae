// What a test sets up for the receiver it runs: the operator inside it (the Qt plugin of
// tests/plugins/operator) and what it wrote to its log, a player library that cannot be loaded, a
// simulated box whose carrier carries four programmes.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "sim/scenarios/Builtin.h"
#include "tests/psi/PsiFixtures.h"
#include "tests/rx_session/ChildReceiver.h"
#include "tests/support/Operator.h"

namespace rxsession {

// The environment that has the program load the operator plugin, with `env` added.
inline std::map<std::string, std::string> WithOperator(std::map<std::string, std::string> env = {}) {
    env["QT_QPA_PLATFORM"] = "offscreen";
    return testsupport::OperatorEnvironment(std::move(env));
}

using testsupport::AwaitOperator;
using testsupport::OperatorLog;

// The environment `env` with a "libvlc.so.5" that cannot be loaded, found before the system's.
inline std::map<std::string, std::string> WithUnloadablePlayer(const ChildReceiver& rx,
                                                               std::map<std::string, std::string> env = {}) {
    const std::filesystem::path libs = rx.folder() / "libs";
    std::filesystem::create_directories(libs);
    std::ofstream(libs / "libvlc.so.5") << "not a library\n";
    std::string path = libs.string();
    if (const char* old = std::getenv("LD_LIBRARY_PATH"); old && *old) path += std::string(":") + old;
    env["LD_LIBRARY_PATH"] = path;
    return env;
}

#ifdef SLOW_PLAYER_FOLDER
// The environment `env` with the player library as slow as it is on a busy machine: its calls that
// wait for the player's own threads (a player stopped or let go, an instance made or let go, a
// snapshot) take 400 ms more (tests/plugins/slowplayer).
inline std::map<std::string, std::string> WithSlowPlayer(std::map<std::string, std::string> env = {}) {
    std::string path = SLOW_PLAYER_FOLDER;
    if (const char* old = std::getenv("LD_LIBRARY_PATH"); old && *old) path += std::string(":") + old;
    env["LD_LIBRARY_PATH"] = path;
    return env;
}
#endif

// The built-in scenario "default" whose default carrier carries a stream of four programmes
// (psitest::kFourPrograms: Red MPEG-2, Green H.264, a radio, Blue H.265, each with its sound) made
// by ffmpeg as `stream`; nothing, and the reason in `why`, when ffmpeg cannot make it.
inline std::optional<std::string> FourProgrammeScenario(const std::filesystem::path& stream, std::string& why) {
    for (const char* encoder : {"mpeg2video", "libx264", "libx265", "mp2", "aac", "ac3"}) {
        if (!psitest::HaveTool("ffmpeg") || !psitest::HaveEncoder(encoder)) {
            why = std::string("ffmpeg cannot encode ") + encoder;
            return std::nullopt;
        }
    }
    if (!std::filesystem::exists(stream) &&
        !psitest::MakeStream(stream, psitest::kFourPrograms, psitest::kFourProgramsMuxRate)) {
        why = "ffmpeg did not make the four programmes";
        return std::nullopt;
    }
    std::string scenario = *sim::builtinScenarioText("default");
    const auto at = scenario.find("file = demo.ts");
    if (at == std::string::npos) {
        why = "the default scenario plays no demo.ts";
        return std::nullopt;
    }
    scenario.replace(at, 14, "file = " + stream.string());
    return scenario;
}

// The programme buttons of the four-programme stream's pictures: Red, Green, Blue.
inline const char* const kRedButton = "program1Btn";
inline const char* const kGreenButton = "program2Btn";
inline const char* const kBlueButton = "program3btn";

}  // namespace rxsession
