#include "scanner/ScannerRegisterAccess.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodStatus.h"

namespace scanner {

namespace {

std::uint16_t at(std::uint16_t reg, std::uint16_t pathOffset) { return static_cast<std::uint16_t>(reg - pathOffset); }

bool readAll(hw::StvDemod& d, std::initializer_list<std::pair<std::uint16_t, std::uint8_t*>> regs, std::uint16_t off) {
    for (const auto& [r, v] : regs)
        if (!d.ReadSTVRegister(at(r, off), *v)) return false;
    return true;
}

std::int64_t roundEven(double x) { return static_cast<std::int64_t>(std::nearbyint(x)); }

constexpr std::uint32_t kSinglePathClock = 60000000;
constexpr std::uint32_t kTsSpeedNumerator = 540000000;
constexpr std::uint8_t kStv6120Demod = 0xD2;

struct AttenuatorRow {
    std::int32_t level;
    std::uint16_t bound;
};
constexpr std::array<AttenuatorRow, 70> kAttenuator{{
    {40, 51800},  {50, 51500},  {60, 51090},  {70, 50700},  {80, 50400},  {90, 50150},  {100, 49800}, {110, 49400},
    {120, 49150}, {130, 48800}, {140, 48400}, {150, 48000}, {160, 47750}, {170, 47490}, {180, 47200}, {190, 46900},
    {200, 46550}, {210, 46100}, {220, 45780}, {230, 45580}, {240, 45120}, {250, 44800}, {260, 44360}, {270, 44040},
    {280, 43680}, {290, 43340}, {300, 43020}, {310, 42570}, {320, 42200}, {330, 41760}, {340, 41520}, {350, 41080},
    {360, 40590}, {370, 40320}, {380, 39840}, {390, 39520}, {400, 39040}, {410, 38640}, {420, 38060}, {430, 37510},
    {440, 37120}, {450, 36702}, {460, 36130}, {470, 35400}, {480, 34940}, {490, 34450}, {500, 33910}, {510, 33100},
    {520, 32470}, {530, 32040}, {540, 31100}, {550, 30810}, {560, 29680}, {570, 29180}, {580, 27600}, {590, 27190},
    {600, 25600}, {610, 24800}, {620, 23580}, {630, 21800}, {640, 21290}, {647, 20800}, {650, 19890}, {657, 19100},
    {660, 17290}, {665, 15400}, {670, 12290}, {675, 9600},  {679, 1300},  {680, 0},
}};

bool setSymbolRate(hw::StvDemod& d, std::uint16_t off, std::uint32_t rateKs, std::uint8_t margin, std::uint32_t& init) {
    const std::uint64_t r = static_cast<std::uint64_t>(rateKs) * 1000u;
    if (r >= 45000008u) return false;
    const std::uint32_t mclk = d.MasterClockDual;
    // The register holds 15 bits: a rate beyond them is written as the largest, never wrapped.
    init = std::min<std::uint32_t>(SymbolRateCode(r, mclk, 6000008u), 0x7FFF);
    const std::uint32_t m = std::clamp<std::uint32_t>(margin, 2, 50);
    const std::uint64_t up = std::min<std::uint64_t>((r / 100) * (100 + m), 45000000u);
    const std::uint64_t low = std::max<std::uint64_t>((r / 100) * (100 - m), mclk <= 100000000u ? 32000u : 65000u);
    auto saturated = [](std::uint32_t code) { return std::min<std::uint32_t>(code, 0x7FFF); };
    const std::uint32_t upCode = saturated(SymbolRateCode(up, mclk, 6000001u));
    const std::uint32_t lowCode = saturated(SymbolRateCode(low, mclk, 6000001u));
    const std::pair<std::uint16_t, std::uint8_t> writes[] = {
        {0xF45E, static_cast<std::uint8_t>((init >> 8) & 0x7F)}, {0xF45F, static_cast<std::uint8_t>(init & 0xFF)},
        {0xF460, static_cast<std::uint8_t>((upCode >> 8) & 0x7F)}, {0xF461, static_cast<std::uint8_t>(upCode & 0xFF)},
        {0xF462, static_cast<std::uint8_t>((lowCode >> 8) & 0x7F)}, {0xF463, static_cast<std::uint8_t>(lowCode & 0xFF)}};
    for (const auto& [reg, v] : writes)
        if (!d.WriteSTVRegister(at(reg, off), v)) return false;
    return true;
}

bool getSymbolRate(hw::StvDemod& d, std::uint16_t off, std::uint32_t& rate, std::int32_t& deviation, std::uint8_t& s3,
                   std::uint8_t& s2, std::uint8_t& s1, std::uint8_t& s0) {
    if (!readAll(d, {{0xF464, &s3}, {0xF465, &s2}, {0xF466, &s1}, {0xF467, &s0}}, off)) return false;
    const std::uint32_t s = (std::uint32_t{s3} << 24) | (std::uint32_t{s2} << 16) | (std::uint32_t{s1} << 8) | s0;
    const std::uint64_t mclk = d.MasterClockDual;
    const std::uint64_t mh = mclk >> 16, ml = mclk & 0xFFFF, sh = s >> 16, sl = s & 0xFFFF;
    rate = static_cast<std::uint32_t>(mh * sh + ((mh * sl) >> 16) + ((sh * ml) >> 16));
    std::uint8_t t2 = 0, t1 = 0, t0 = 0;
    if (!readAll(d, {{0xF468, &t2}, {0xF469, &t1}, {0xF46A, &t0}}, off)) return false;
    std::int32_t t = (std::int32_t{t2} << 16) | (std::int32_t{t1} << 8) | t0;
    if (t & 0x800000) t -= 0x1000000;
    if (t == 0) t = 1;
    const std::int32_t div = 16777216 / t;
    deviation = static_cast<std::int32_t>(roundEven(static_cast<double>(rate) / div / 32.0));
    return true;
}

bool readStv6120Frequency(hw::StvDemod& d, std::uint8_t tuner, std::uint8_t base, std::uint32_t& kHz) {
    kHz = 99999;
    std::uint8_t r[7] = {};
    for (int i = 2; i <= 6; ++i)
        if (!d.bus().ReadTunerRegister(hw::tunerbus::Stv6120Read(), tuner, static_cast<std::uint8_t>(base + i), r[i])) return false;
    const double p = 2 << ((r[6] >> 5) & 3);
    const double n = r[2] + 256 * (r[3] & 1);
    const double f = (r[3] >> 1) + 128.0 * r[4] + 32768.0 * (r[5] & 7);
    kHz = static_cast<std::uint32_t>(roundEven(15000.0 / p * (n + f / 262144.0)));
    std::uint8_t ignored = 0;
    return d.bus().ReadTunerRegister(hw::tunerbus::Stv6120Read(), tuner, static_cast<std::uint8_t>(base + 8), ignored);
}

template <class Read>
bool readStv6111Frequency(Read read, double ref, std::uint32_t& kHz) {
    kHz = 99999;
    std::uint8_t r[8] = {};
    for (int i = 3; i <= 7; ++i)
        if (!read(static_cast<std::uint8_t>(i), r[i])) return false;
    const double p = 2 << (r[3] >> 7);
    const double n = r[4] + 256 * (r[5] & 1);
    const double f = (r[5] >> 1) + 128.0 * r[6] + 32768.0 * (r[7] & 7);
    kHz = static_cast<std::uint32_t>(roundEven(ref / p * (n + f / 262144.0)));
    return true;
}

}  // namespace

bool GetPowerIQP(hw::StvDemod& d, std::uint8_t& powerI, std::uint8_t& powerQ, std::uint16_t off) {
    return readAll(d, {{0xF40A, &powerI}, {0xF40B, &powerQ}}, off);
}

bool GetNoiseDataP(hw::StvDemod& d, std::uint8_t& high, std::uint8_t& low, std::uint16_t off) {
    return readAll(d, {{0xF48A, &high}, {0xF48B, &low}}, off);
}

bool GetTimingLockP(hw::StvDemod& d, std::int32_t& value, std::uint16_t off) {
    std::uint8_t h = 0, l = 0;
    if (!readAll(d, {{0xF46B, &h}, {0xF46C, &l}}, off)) return false;
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(h * 256 + l));
    return true;
}

bool GetErrorCountersP(hw::StvDemod& d, std::uint32_t& c1, std::uint32_t& c2, std::uint16_t off) {
    std::uint8_t e12 = 0, e11 = 0, e10 = 0, e22 = 0, e21 = 0, e20 = 0;
    if (!readAll(d, {{0xF599, &e12}, {0xF59A, &e11}, {0xF59B, &e10}}, off)) return false;
    c1 = (std::uint32_t{e12} & 0x7F) * 65536u + e11 * 256u + e10;
    if (!readAll(d, {{0xF59D, &e22}, {0xF59F, &e20}, {0xF59E, &e21}}, off)) return false;
    c2 = (std::uint32_t{e22} & 0x7F) * 65536u + e21 * 256u + e20;
    return true;
}

bool GetCarrierOffsetP(hw::StvDemod& d, hw::NimType nimType, std::int32_t& offset, std::uint16_t off) {
    std::uint8_t c2 = 0, c1 = 0, c0 = 0;
    if (!readAll(d, {{0xF44C, &c2}, {0xF44D, &c1}, {0xF44E, &c0}}, off)) return false;
    std::int64_t v = (std::int64_t{c2} << 16) | (std::int64_t{c1} << 8) | c0;
    if (c2 & 0x80) v -= 0x1000000;
    const std::int64_t k = (static_cast<int>(nimType) > 4 ? d.MasterClockDual : d.MasterClock) / 8000;
    // Arithmetic shift: a negative product stays negative.
    offset = static_cast<std::int32_t>(-((v * k) >> 21));
    return true;
}

bool GetAGCIQInP(hw::StvDemod& d, hw::NimType nimType, std::uint16_t& raw, std::int32_t& level, std::uint16_t off) {
    return hw::GetAGCIQIn(d, nimType, raw, level, off, hw::PairRead::TwoSingleReads);
}

bool GetAGC2LevelP(hw::StvDemod& d, hw::NimType nimType, std::uint32_t srKs, int agc2Ref, std::uint16_t& a,
                   std::uint32_t& hmax, std::int32_t& hmin, std::int32_t& g, std::uint16_t off) {
    return hw::GetAGC2Level(d, nimType, srKs, agc2Ref, a, hmax, hmin, g, off, hw::PairRead::TwoSingleReads);
}

bool GetMERFromNNOSPLHTP(hw::StvDemod& d, std::uint16_t& mean, std::int32_t& value, std::uint16_t off) {
    return hw::GetMERFromNNOSPLHT2(d, mean, value, off, hw::PairRead::TwoSingleReads);
}

bool WriteSTV6120FrequencyScan(hw::TunerOps& tuners, std::uint8_t, std::uint32_t kHz, std::uint32_t& programmedKHz) {
    return tuners.WriteSTV6120Frequency(0xC0, kHz, programmedKHz, hw::kSTV6120Tuner2);
}

bool GetTSBitrateP(hw::StvDemod& d, hw::NimType nimType, std::uint32_t& bitRate, std::uint16_t off) {
    std::uint8_t b1 = 0, b0 = 0;
    if (!readAll(d, {{0xF583, &b1}, {0xF584, &b0}}, off)) return false;
    const double clock = static_cast<int>(nimType) > 4 ? d.MasterClockDual : kSinglePathClock;
    bitRate = static_cast<std::uint32_t>(roundEven(clock / 16384.0 * (b1 * 256 + b0)));
    return true;
}

bool GetTSSpeedP(hw::StvDemod& d, std::uint32_t& speed, std::uint8_t& tsspeed, std::uint16_t off) {
    if (!d.ReadSTVRegister(at(0xF580, off), tsspeed)) return false;
    std::uint8_t divn = 0;
    if (!d.ReadSTVRegister(at(0xF579, off), divn)) return false;
    if (tsspeed == 0) return true;
    const int mode = divn >> 6;
    if (mode == 0) {
        speed = kTsSpeedNumerator / tsspeed;
    } else if (mode == 1 && (tsspeed & 0x1F) != 0) {
        speed = kTsSpeedNumerator / (tsspeed & 0x1Fu) / (1u << (2 * (tsspeed >> 5)));
    }
    return true;
}

std::string ModcodName(std::uint8_t modcod) {
    static const char* names[] = {"1/4 QPSK",   "1/3 QPSK",   "2/5 QPSK",   "1/2 QPSK",   "3/5 QPSK",   "2/3 QPSK",
                                  "3/4 QPSK",   "4/5 QPSK",   "5/6 QPSK",   "8/9 QPSK",   "9/10 QPSK",  "3/5 8PSK",
                                  "2/3 8PSK",   "3/4 8PSK",   "5/6 8PSK",   "8/9 8PSK",   "9/10 8PSK",  "2/3 16APSK",
                                  "3/4 16APSK", "4/5 16APSK", "5/6 16APSK", "8/9 16APSK", "9/10 16APSK", "3/4 32APSK",
                                  "4/5 32APSK", "5/6 32APSK", "8/9 32APSK", "9/10 32APSK"};
    if (modcod == 0) return "DummyPL";
    if (modcod <= 28) return names[modcod - 1];
    return "";
}

bool GetModcodName(hw::StvDemod& d, std::string& name, std::uint8_t& modcod, std::uint8_t& frameFlags,
                   std::uint16_t off) {
    std::uint8_t v = 0;
    if (!d.ReadSTVRegister(at(0xF56A, off), v)) return false;
    frameFlags = v & 0x03;
    modcod = (v >> 2) & 0x1F;
    name = ModcodName(modcod);
    return true;
}

std::int32_t AttenuatorLevel(std::uint16_t r) {
    for (const AttenuatorRow& row : kAttenuator)
        if (row.bound <= r) return row.level - 630;
    return kAttenuator.back().level - 630;
}

bool SetAttenuator(hw::StvDemod& d, std::uint16_t value, std::int32_t& level, std::uint16_t off) {
    if (!d.WriteSTVRegister(at(0xF40E, off), static_cast<std::uint8_t>(value >> 8))) return false;
    if (!d.WriteSTVRegister(at(0xF40F, off), static_cast<std::uint8_t>(value & 0xFF))) return false;
    std::uint8_t h = 0, l = 0;
    if (!readAll(d, {{0xF40E, &h}, {0xF40F, &l}}, off)) return false;
    level = AttenuatorLevel(static_cast<std::uint16_t>(h * 256 + l));
    return true;
}

bool SetLowSymbolRateModeScan(hw::StvDemod& d, hw::NimType nimType, bool low, std::uint8_t detectedAddress) {
    const bool twoTuner = nimType == hw::NimType::STV0910At0xD6;
    if (!twoTuner && nimType != hw::NimType::STV0910At0xD2 && nimType != hw::NimType::STV0910WithAmplifier)
        return false;
    const std::uint8_t a = twoTuner ? detectedAddress : kStv6120Demod;
    hw::ChipBus& bus = d.bus();
    auto w = [&](std::uint16_t r, std::uint8_t v) { return bus.WriteDemodRegister(a, r, v); };
    if (!w(0xF1B6, 0xC2)) return false;
    const std::uint8_t m = low ? 9 : 18;
    const std::uint64_t synth = 30000000ull * 2 * m;
    d.MasterClockDual = static_cast<std::uint32_t>(synth / 8);
    hw::SetDemodSearchAlgoP1(d, 0x1C);
    hw::SetDemodSearchAlgoP2(d, 0x1C);
    if (!w(0xF1B3, 0x39) || !w(0xF1B4, m) || !w(0xF1B5, 4)) return false;
    if (low) {
        for (std::uint16_t r : {std::uint16_t{0xF410}, std::uint16_t{0xF210}}) {
            std::uint8_t v = 0;
            if (!bus.ReadDemodRegister(a, r, v) || !w(r, static_cast<std::uint8_t>(v | 0x08))) return false;
        }
    }
    if (!w(0xF1B6, 0x42) || !w(0xF1B6, 0x02)) return false;
    if (low) hw::SetDemodSearchAlgoP1(d, 0x15);
    hw::SetDemodSearchAlgoP2(d, 0x15);
    return true;
}

std::uint32_t SymbolRateCode(std::uint64_t rate, std::uint32_t mclk, std::uint64_t threshold) {
    const double x = static_cast<double>(rate);
    const double v = rate < threshold ? x * 512.0 / (mclk >> 7) : x * 64.0 / (mclk >> 10);
    return static_cast<std::uint32_t>(roundEven(v));
}

bool SetSymbolRateScan(hw::StvDemod& d, std::uint32_t rateKs, std::uint8_t margin, std::uint32_t& init) {
    return setSymbolRate(d, 0, rateKs, margin, init);
}
bool SetSymbolRateP2Scanner(hw::StvDemod& d, std::uint32_t rateKs, std::uint8_t margin, std::uint32_t& init) {
    return setSymbolRate(d, 0x200, rateKs, margin, init);
}
bool GetSymbolRateP1(hw::StvDemod& d, std::uint32_t& rate, std::int32_t& deviation, std::uint8_t& s3, std::uint8_t& s2,
                     std::uint8_t& s1, std::uint8_t& s0) {
    return getSymbolRate(d, 0, rate, deviation, s3, s2, s1, s0);
}
bool GetSymbolRateP2Scanner(hw::StvDemod& d, std::uint32_t& rate, std::int32_t& deviation, std::uint8_t& s3,
                            std::uint8_t& s2, std::uint8_t& s1, std::uint8_t& s0) {
    return getSymbolRate(d, 0x200, rate, deviation, s3, s2, s1, s0);
}

bool ReadSTV6120BandWidth2(hw::StvDemod& d, std::uint8_t tuner, std::uint8_t& mhz) {
    std::uint8_t v = 0;
    if (!d.bus().ReadTunerRegister(hw::tunerbus::Stv6120Read(), tuner, 16, v)) return false;
    mhz = static_cast<std::uint8_t>(((v & 0x1F) + 5) * 2);
    return true;
}

bool ReadSTV6120BaseBandGain2(hw::StvDemod& d, std::uint8_t tuner, std::int32_t& db) {
    std::uint8_t v = 0;
    if (!d.bus().ReadTunerRegister(hw::tunerbus::Stv6120Read(), tuner, 11, v)) return false;
    db = (v & 0x0F) * 2;
    return true;
}

bool WriteSTV6120BaseBandGain2(hw::StvDemod& d, std::uint8_t tuner, std::int32_t db, std::int32_t& outDb) {
    const std::uint8_t h = static_cast<std::uint8_t>(std::clamp(db, 0, 16) / 2);
    std::uint8_t v = 0;
    if (!d.bus().ReadTunerRegister(hw::tunerbus::Stv6120Read(), tuner, 11, v)) return false;
    if (!d.bus().WriteTunerRegister(d.DemodAddress, tuner, 11, static_cast<std::uint8_t>((v & 0xF0) | h))) return false;
    outDb = (h & 0x0F) * 2;
    return true;
}

bool WriteSTV6120BandWidth2(hw::StvDemod& d, std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& outMhz) {
    hw::ChipBus& bus = d.bus();
    const std::uint8_t code =
        mhz >= 72 ? 31 : mhz <= 10 ? 0 : static_cast<std::uint8_t>(roundEven(mhz / 2.0) - 5);
    std::uint8_t v = 0;
    if (!bus.ReadTunerRegister(hw::tunerbus::Stv6120Read(), tuner, 16, v)) return false;
    if (!bus.WriteTunerRegister(d.DemodAddress, tuner, 16, static_cast<std::uint8_t>((v & 0xE0) | code))) return false;
    if (!bus.ReadTunerRegister(hw::tunerbus::Stv6120Read(), tuner, 18, v)) return false;
    if (!bus.WriteTunerRegister(d.DemodAddress, tuner, 18, static_cast<std::uint8_t>(v | 0x02))) return false;
    for (int i = 0; i < 10; ++i) {
        if (!bus.ReadTunerRegister(hw::tunerbus::Stv6120Read(), tuner, 18, v)) return false;
        if (!d.WaitMicrosecondsSTV(1000)) return false;
        if ((v & 0x02) == 0) break;
    }
    if (!d.WaitMicrosecondsSTV(10000)) return false;
    if (!bus.ReadTunerRegister(hw::tunerbus::Stv6120Read(), tuner, 16, v)) return false;
    if (!bus.WriteTunerRegister(d.DemodAddress, tuner, 16, static_cast<std::uint8_t>(v | 0x80))) return false;
    outMhz = static_cast<std::uint8_t>(code * 2 + 10);
    return true;
}

bool ReadSTV6120Frequency1Scanner(hw::StvDemod& d, std::uint8_t tuner, std::uint32_t& kHz) {
    return readStv6120Frequency(d, tuner, 0, kHz);
}
bool ReadSTV6120Frequency2Scanner(hw::StvDemod& d, std::uint8_t tuner, std::uint32_t& kHz) {
    return readStv6120Frequency(d, tuner, 10, kHz);
}

bool ReadSTV6111FrequencyA(hw::StvDemod& d, std::uint8_t tuner, std::uint32_t& kHz) {
    const std::uint8_t a = d.DemodAddress;
    return readStv6111Frequency(
        [&](std::uint8_t r, std::uint8_t& v) { return d.bus().ReadTunerRegister(hw::tunerbus::ReadVia(a), tuner, r, v); },
        a == 0xD6 ? 15000.0 : 16000.0, kHz);
}
bool ReadSTV6111FrequencyD0(hw::StvDemod& d, std::uint8_t tuner, std::uint32_t& kHz) {
    return readStv6111Frequency(
        [&](std::uint8_t r, std::uint8_t& v) { return d.bus().ReadTunerRegister(hw::tunerbus::Stv6110Read(0xD0), tuner, r, v); }, 16000.0, kHz);
}

}  // namespace scanner
