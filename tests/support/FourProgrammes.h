// A simulated box whose carrier carries four programmes, for the programs' tests of a programme
// choice.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "sim/scenarios/Builtin.h"
#include "tests/psi/PsiFixtures.h"

namespace testsupport {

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

}  // namespace testsupport
