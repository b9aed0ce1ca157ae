#include "hwaccess/tuners/TunerAccess.h"

namespace hw {

bool TunerAccess::readReg(Path path, std::uint8_t tuner, std::uint8_t reg, std::uint8_t& value) {
    switch (path) {
    case Path::STV6110:
        return bus_.ReadSTV6110Register(demod_.DemodAddress, tuner, reg, value);
    case Path::STV6120:
        return bus_.ReadSTV6120Register(tuner, reg, value);
    case Path::Via:
        return bus_.ReadTunerRegisterVia(demod_.DemodAddress, tuner, reg, value);
    }
    return false;
}

bool TunerAccess::write(std::uint8_t tuner, std::uint8_t reg, std::uint8_t value) {
    return bus_.WriteTunerRegister(demod_.DemodAddress, tuner, reg, value);
}

bool TunerAccess::writeAt(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg, std::uint8_t value) {
    return bus_.WriteTunerRegister(demod, tuner, reg, value);
}

bool TunerAccess::pollClear(Path path, std::uint8_t tuner, std::uint8_t reg, std::uint8_t mask,
                         std::int64_t intervalUs) {
    for (int i = 0; i < kCalibrationReads; ++i) {
        if (!waitUs(intervalUs)) return false;
        std::uint8_t v = 0;
        if (!readReg(path, tuner, reg, v)) return false;
        if ((v & mask) == 0) break;
    }
    return true;
}

std::uint8_t TunerAccess::probe(Path path, std::uint8_t tuner) {
    for (std::uint8_t reg = 0; reg < 4; ++reg) {
        std::uint8_t v = 0xFF;
        if (readReg(path, tuner, reg, v) && v != 0xFF) return v;
    }
    return 0xFF;
}

bool TunerAccess::initTable(std::uint8_t tuner, const std::uint8_t* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!write(tuner, static_cast<std::uint8_t>(i), values[i])) return false;
        if (!waitMs(1)) return false;
    }
    return waitMs(10);
}

bool TunerAccess::dump(Path path, std::uint8_t tuner, std::uint8_t* regs, int count) {
    for (int i = 0; i < count; ++i)
        if (!readReg(path, tuner, static_cast<std::uint8_t>(i), regs[i])) return false;
    return true;
}

}  // namespace hw
