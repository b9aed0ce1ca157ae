/*
 * Builds the log lines for what the stream path lost or stopped, each from the values of one
 * report or recorder event, with std::to_string for every number. None keeps state or touches the
 * intake, so any thread can call them.
 */
#include "common/stream/IntakeReports.h"

namespace vortle::stream {

// Shows duration, status, failed calls and dropped bytes as plain decimals: with 250 ms, status 4,
// 3 calls and 1316 bytes it reads "interrupted for 250 ms (channel B: status 4, 3 failed calls,
// 1316 bytes dropped)".
std::string InterruptionLine(const ChannelInterruption& i) {
    return "Stream from the box interrupted for " + std::to_string(i.durationMs) + " ms (channel B: status " +
           std::to_string(i.status) + ", " + std::to_string(i.failedCalls) + " failed calls, " +
           std::to_string(i.droppedBytes) + " bytes dropped); the stream went on to every output";
}

// Unlike InterruptionLine it leaves out droppedBytes and keeps only the duration, status and
// failed calls of the fault that made the loss.
std::string StreamReturnedLine(const ChannelInterruption& i) {
    return "Stream from the box back after " + std::to_string(i.durationMs) + " ms lost (channel B: status " +
           std::to_string(i.status) + ", " + std::to_string(i.failedCalls) + " failed calls)";
}

std::string RecordingInterruptedLine() {
    return "Recording interrupted: no stream; the recording stays on and goes on in a new file when the stream "
           "comes back";
}

std::string RecordingFileLine(const std::string& path) { return "Recording to " + path; }

std::string BytesDroppedLine(std::uint64_t bytes) {
    return "Stream from the box: " + std::to_string(bytes) +
           " bytes dropped before the outputs (packets cut short or off the packet grid)";
}

// Started shows the error text and Going the count so far. Ended breaks out of the switch to the
// final count line, which also serves any kind the switch does not name.
std::string UdpDropLine(const UdpDropReport& r) {
    switch (r.kind) {
    case UdpDropReport::Kind::Started: return "UDP output: datagrams could not be sent (" + r.error + ")";
    case UdpDropReport::Kind::Going: return "UDP output: " + std::to_string(r.dropped) + " datagrams not sent so far";
    case UdpDropReport::Kind::Ended: break;
    }
    return "UDP output: " + std::to_string(r.dropped) + " datagrams were not sent";
}

std::string RecordingFailedLine(const std::string& error) {
    return "Recording failed, recording switched off: " + error;
}

}  // namespace vortle::stream
