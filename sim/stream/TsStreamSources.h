// The keys of a [stream] section that describe the generated service, shared by every stream
// source type that can generate its stream.
#pragma once

#include <string>
#include <vector>

#include "sim/Scenario.h"
#include "sim/stream/TsGenerator.h"

namespace sim {

class SimBox;

// service_name, provider, program_number, tsid, onid, pmt_pid, video_pid, audio_pid, video_type,
// audio_type, video_share, audio_share; defaults from TsServiceConfig. Throws ScenarioError for a
// PID outside 0..0x1FFF or a service the generator cannot make.
TsServiceConfig ServiceConfigFromSection(const ScenarioSection& s);

// Where a [stream]'s "file" is: an absolute path as it is; a relative one beside the scenario
// file (when the scenario is a file), then in the box's state folder. `found` is the first of
// `tried` that is a regular file, empty when none is.
struct StreamFileLookup {
    std::string found;
    std::vector<std::string> tried;
};
StreamFileLookup FindStreamFile(const std::string& name, const SimBox& box);
// "a, b and c": the places looked in, for messages.
std::string PlacesText(const std::vector<std::string>& places);

}  // namespace sim
