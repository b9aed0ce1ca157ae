// The keys of a [stream] section that describe the generated service, shared by every stream
// source type that can generate its stream.
#pragma once

#include "sim/Scenario.h"
#include "sim/stream/TsGenerator.h"

namespace sim {

// service_name, provider, program_number, tsid, onid, pmt_pid, video_pid, audio_pid, video_type,
// audio_type, video_share, audio_share; defaults from TsServiceConfig. Throws ScenarioError for a
// PID outside 0..0x1FFF or a service the generator cannot make.
TsServiceConfig ServiceConfigFromSection(const ScenarioSection& s);

}  // namespace sim
