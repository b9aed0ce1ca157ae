#include "tests/rx_session/ChildReceiver.h"

#include <fstream>
#include <iterator>

namespace rxsession {

std::vector<std::filesystem::path> ChildReceiver::recordings() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(folder()))
        if (e.path().extension() == ".TS") out.push_back(e.path());
    return out;
}

std::vector<unsigned char> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace rxsession
