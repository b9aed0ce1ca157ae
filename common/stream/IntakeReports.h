#pragma once

#include <cstdint>
#include <string>

#include "common/stream/IntakeHost.h"
#include "common/stream/UdpOutput.h"

// The log lines of what the stream path lost or stopped on its own, the same in every program
// that receives a stream: nothing the box delivered is lost unsaid.
namespace vortle::stream {

// The channel failed for a while and came back.
std::string InterruptionLine(const ChannelInterruption& i);
// Bytes that reached none of the outputs.
std::string BytesDroppedLine(std::uint64_t bytes);
// A run of datagrams the UDP output could not send.
std::string UdpDropLine(const UdpDropReport& r);
// The stream came back after a loss.
std::string StreamReturnedLine(const ChannelInterruption& i);
// A loss of the stream closed the recording's file; the recording stays switched on.
std::string RecordingInterruptedLine();
// The recording started a file.
std::string RecordingFileLine(const std::string& path);
// The recording switched itself off.
std::string RecordingFailedLine(const std::string& error);

}  // namespace vortle::stream
