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

#include "tests/support/FourProgrammes.h"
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

using testsupport::FourProgrammeScenario;

// The programme buttons of the four-programme stream's pictures: Red, Green, Blue.
inline const char* const kRedButton = "program1Btn";
inline const char* const kGreenButton = "program2Btn";
inline const char* const kBlueButton = "program3btn";

}  // namespace rxsession
