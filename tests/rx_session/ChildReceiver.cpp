/*
 * Helpers for tests that run the receiver as a child process: listing its recordings, writing
 * settings that point its stream at a loopback UDP listener, waiting for datagrams and reading
 * files whole.
 */
#include "tests/rx_session/ChildReceiver.h"

#include <fstream>
#include <iterator>

namespace rxsession {

std::vector<std::filesystem::path> ChildReceiver::recordings() const {
    std::vector<std::filesystem::path> out;
    // The extension match is case-sensitive, so only ".TS" files are listed, not ".ts".
    for (const auto& e : std::filesystem::directory_iterator(folder()))
        if (e.path().extension() == ".TS") out.push_back(e.path());
    return out;
}

void SendStreamTo(const ChildReceiver& rx, const UdpListener& udp, const std::string& buttons) {
    // These two file names differ only in the case of the first letter, so on a case-sensitive
    // file system they are separate files: one for buttons, one for UDP.
    rx.writeFile("minivortleConfig.ini", "[buttons]\nudp_switch=1\n" + buttons);
    rx.writeFile("MinivortleConfig.ini", "[UDP]\nTS_AddrUDP=127.0.0.1\nTS_LocalIP=127.0.0.1\nTS_Port=" +
                                             std::to_string(udp.port()) + "\nTS_Port_auto_incremented=no\n");
}

bool AwaitDatagrams(const UdpListener& udp, int count, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Checks every 50 ms; a count of zero or less returns true at once.
    while (udp.datagrams() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return udp.datagrams() >= count;
}

std::vector<unsigned char> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace rxsession
