// Status and measurement operations against a scripted register file.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "hwaccess/demod/DemodBatch.h"
#include "hwaccess/demod/DemodFormulas.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/demod/DemodTables.h"
#include "tests/support/ScriptedRegisterFile.h"
#include "tests/support/NimNumbers.h"

namespace {

using namespace hw;
using demodtest::FakeChipBus;
using demodtest::Transfer;

// Each test gets its own scripted bus with a demodulator bound to it, so registers, queues,
// failures and the transfer log set in one test never carry into another.
struct DemodStatusTest : testing::Test {
    FakeChipBus bus;
    StvDemod demod{bus};
    // Writes the low 24 bits of v big-endian over three consecutive registers, most significant
    // byte at reg: 0xFFFC00 at 0xF468 puts 0xFF, 0xFC and 0x00 at 0xF468, 0xF469 and 0xF46A. The
    // casts drop bits above 23.
    void set24(std::uint16_t reg, std::uint32_t v) {
        bus.set(reg, static_cast<std::uint8_t>(v >> 16));
        bus.set(reg + 1, static_cast<std::uint8_t>(v >> 8));
        bus.set(reg + 2, static_cast<std::uint8_t>(v));
    }
};

TEST_F(DemodStatusTest, SymbolRateFromSfrAndTimingDeviation) {
    // SFR = 2^31 is half the master clock: 30 MS/s at 60 MHz.
    bus.set(0xF464, 0x80);
    struct Case {
        std::uint32_t tmgreg;
        std::int32_t deviation;
    };
    // T = 0 counts as 1; negative T: truncating signed divisions, then nearest of the /32.
    for (const Case c : {Case{0, 0}, Case{0xFFFC00, -57}, Case{0x7FFFFF, 468750}, Case{0x000400, 57}}) {
        // As signed 24-bit values, 0xFFFC00 is -1024 and 0x000400 is +1024. The deviation is rate
        // x T / 2^29: 30000000 x 1024 / 2^29 = 57.2 gives 57, and 0x7FFFFF gives 468749.9, rounded
        // to 468750.
        set24(0xF468, c.tmgreg);
        std::uint32_t sr = 0;
        // Starts at 99 so that the first case, which expects 0, fails if the call leaves the
        // deviation unwritten.
        std::int32_t dev = 99;
        std::array<std::uint8_t, 4> sfr{};
        ASSERT_TRUE(GetSymbolRate(demod, sr, dev, sfr));
        EXPECT_EQ(sr, 30000000u);
        EXPECT_EQ(dev, c.deviation) << std::hex << c.tmgreg;
        // Only SFR3 was set, so the other three SFR bytes are expected to come back as zero.
        EXPECT_EQ(sfr, (std::array<std::uint8_t, 4>{0x80, 0, 0, 0}));
    }
    // Path 1 always, whatever the receive path.
    demod.PathOffset = 0x200;
    // Emptied so that front() is the first transfer of the call that follows.
    bus.log.clear();
    std::uint32_t sr = 0;
    std::int32_t dev = 0;
    std::array<std::uint8_t, 4> sfr{};
    ASSERT_TRUE(GetSymbolRate(demod, sr, dev, sfr));
    EXPECT_EQ(bus.log.front(), (Transfer{'r', 0xD0, 0xF464, 0}));
}

TEST_F(DemodStatusTest, SymbolRateOfPath2UsesTheDualClock) {
    // Path 2 reads the same registers 0x200 lower, and SFR3 = 0x80 gives half of the 135 MHz dual
    // clock.
    bus.set(0xF264, 0x80);
    set24(0xF268, 0x000400);
    std::uint32_t sr = 0;
    std::int32_t dev = 0;
    ASSERT_TRUE(GetSymbolRateP2(demod, sr, dev));
    EXPECT_EQ(sr, 67500000u);
    EXPECT_EQ(dev, 129);  // 67500000 x 1024 / 2^29 = 128.75
    // Round trip through the inverse used by the simulated chip.
    for (std::uint32_t rate : {33000u, 333000u, 2000000u, 27500000u}) {
        // Since SFR = 2^31 gives half the clock, the rate is SFR x clock / 2^32. One SFR step is
        // about 0.03 S/s at 135 MHz, so the 3 S/s tolerance only has to absorb rounding in each
        // direction.
        const std::uint32_t s = SfrForSymbolRate(rate, demod.MasterClockDual);
        EXPECT_NEAR(SymbolRateFromSfr(s, demod.MasterClockDual), rate, 3.0) << rate;
    }
}

TEST_F(DemodStatusTest, CarrierOffsetAtTheExtremes) {
    struct Case {
        int nim;
        std::uint32_t cfr;
        std::int32_t kHz;
    };
    const Case cases[] = {
        {1, 0x800000, 30000},   // most negative C: positive offset, 8388608 x 7500 >> 21
        {1, 0x7FFFFF, -29999},  // floor(29999.996)
        {1, 0xFFFFFF, 1},       // C = -1: the shift floors, -7500 >> 21 = -1
        {1, 0x000001, 0},
        {5, 0x800000, 67500},   // dual clock: 135 MHz div 8000 = 16875
        {7, 0xFFFFFF, 1},
    };
    // Each case writes the signed 24-bit CFR. The offset is -((C x clock / 8000) >> 21) with an
    // arithmetic shift, so a C of 1 truncates to 0 while a C of -1 floors to -1 and gives 1.
    for (const Case& c : cases) {
        set24(0xF44C, c.cfr);
        // A sentinel far from every expected value, so a call that skips writing the offset fails
        // the check.
        std::int32_t off = 12345;
        ASSERT_TRUE(GetCarrierOffset(demod, Nim(c.nim), off, 0));
        EXPECT_EQ(off, c.kHz) << std::hex << c.cfr << " type " << c.nim;
    }
    for (std::int32_t kHz : {-5000, -1, 0, 1, 123, 29999}) {
        // CfrForCarrierOffset gives a raw 24-bit word, so it is sign-extended before going back
        // through CarrierOffsetKHz. The round trip must hit each kHz value exactly, including -1
        // and 1.
        const std::int32_t cfr = SignExtend(CfrForCarrierOffset(kHz, 60000000), 24);
        EXPECT_EQ(CarrierOffsetKHz(cfr, 60000000), kHz);
    }
}

TEST_F(DemodStatusTest, StreamClockBitRateAndLockTime) {
    struct Case {
        int nim;
        std::uint8_t tsspeed, tsdivn;
        std::optional<std::uint32_t> clock;
    };
    const Case cases[] = {
        {1, 10, 0x00, 24000000u},    // 4 x 60 MHz / 10
        {5, 10, 0x00, 54000000u},    // 4 x 135 MHz / 10
        {1, 0x25, 0x40, 12000000u},  // divided mode: (240 MHz / 5) / 4^1
        {1, 0x20, 0x40, std::nullopt},  // divided mode with a zero divider: no clock
        {1, 10, 0x80, std::nullopt},    // modes 2 and 3: no clock
        {1, 0, 0x00, std::nullopt},     // TSSPEED 0: no clock, TSDIVN not read
    };
    for (const Case& c : cases) {
        bus.set(0xF580, c.tsspeed);
        bus.set(0xF579, c.tsdivn);
        // Cleared so the TSSPEED 0 case can show that its call makes a single transfer.
        bus.log.clear();
        std::uint8_t s = 0xEE;
        // Starts engaged with 1, so the cases that expect nullopt prove the call clears the clock
        // rather than leaving it.
        std::optional<std::uint32_t> clock = 1;
        ASSERT_TRUE(GetTSSpeed(demod, Nim(c.nim), s, clock, 0));
        EXPECT_EQ(s, c.tsspeed);
        EXPECT_EQ(clock, c.clock) << int(c.tsspeed) << "/" << int(c.tsdivn);
        if (c.tsspeed == 0) {
            EXPECT_EQ(bus.log.size(), 1u);
        }
    }

    // The bit rate is clock / 16384 x the 16-bit word at 0xF583 (high) and 0xF584 (low):
    // 3662.109375 x 4660 = 17065429.6875 bit/s. The inverse must give back 0x1234.
    bus.set(0xF583, 0x12);
    bus.set(0xF584, 0x34);
    double bps = 0;
    ASSERT_TRUE(GetTSBitrate(demod, Nim(1), bps, 0));
    EXPECT_DOUBLE_EQ(bps, 60000000.0 / 16384 * 0x1234);
    EXPECT_EQ(TSBitrateRegisterFor(bps, 60000000), 0x1234);
    // A lock-time register value of 123456 at 135 MHz, turned into milliseconds and back, must
    // return exactly 123456.
    EXPECT_EQ(LocktimeForMs(LockTimeMs(123456, 135000000), 135000000), 123456u);

    // Lock time at 0xF522 minus the unit's own path offset, 32 bits without overflow.
    demod.PathOffset = 0x200;
    // Only the top byte of the 32-bit count is set, giving 0xFF000000, and type 5 divides by the
    // 135 MHz clock.
    bus.set(0xF322, 0xFF);
    double ms = 0;
    ASSERT_TRUE(GetLockTime(demod, Nim(5), ms));
    EXPECT_NEAR(ms, 0xFF000000u * 128000.0 / 135000000.0, 1e-6);
}

TEST_F(DemodStatusTest, Agc2LevelLimitsPerNimType) {
    // The lambda dereferences the optional, so every type it is called with must yield a
    // correction. The master clock is 60 MHz and the dual clock 135 MHz.
    auto corr = [](int nim, std::uint32_t sr, int ref, std::uint16_t a) {
        return *Agc2LevelCorrection(Nim(nim), sr, ref, 60000000, 135000000, a);
    };
    // Type 7 below 370 kS/s: the formula for Hmax is negative, the limit is 65535.
    EXPECT_EQ(corr(7, 300, 87, 1000).hmax, 65535u);
    EXPECT_EQ(corr(7, 400, 87, 1000).hmax, 100u);
    // Type 1 at 125 kS/s: Hmin 175 whatever the reference and clock.
    for (int ref : {56, 87, 211}) {
        EXPECT_EQ(corr(1, 125, ref, 0).hmin, 175);
        // Repeating the check with a 120 MHz master clock shows that Hmin at this rate does not
        // follow that clock.
        EXPECT_EQ(Agc2LevelCorrection(Nim(1), 125, ref, 120000000, 135000000, 0)->hmin, 175);
    }
    // Saturation above Hmax, by type.
    struct Sat {
        int nim;
        std::uint32_t sr;
        std::int32_t g;
    };
    // A = 65535 lies above every Hmax here, so each case gives the saturated correction. Types 5
    // and 6 saturate at different values for different symbol rates.
    for (const Sat s : {Sat{1, 1000, -460}, Sat{2, 1000, -460}, Sat{3, 1000, -380}, Sat{5, 1000, -403},
                        Sat{5, 100, -450}, Sat{6, 100, -360}, Sat{6, 1000, -312}, Sat{6, 45000, -200},
                        Sat{7, 1000, -340}})
        EXPECT_EQ(corr(s.nim, s.sr, 87, 65535).g, s.g) << "type " << s.nim << " SR " << s.sr;
    // Between the limits the correction falls with A and stays in -460..0; nothing at or below Hmin.
    for (int nim : {1, 2, 3, 5, 6, 7})
        for (std::uint32_t sr : {75u, 125u, 333u, 1500u, 27500u}) {
            for (int ref : {56, 87, 211}) {
                const Agc2Correction lim = corr(nim, sr, ref, 0);
                EXPECT_EQ(lim.g, 0);
                // Hmin can be negative, so it is clamped to 0 before the cast; otherwise it would
                // wrap to a large A.
                EXPECT_EQ(corr(nim, sr, ref, static_cast<std::uint16_t>(std::max(lim.hmin, 0))).g, 0);
                std::int32_t previous = 0;
                // Hmax is capped at 65535 so that every A in the sweep fits the 16-bit argument.
                const std::uint32_t top = std::min<std::uint32_t>(lim.hmax, 65535);
                // Steps of about 1/50 of the span give roughly 50 readings per type, rate and
                // reference. Each reading must not rise above the one before it.
                for (std::uint32_t a = lim.hmin + 1; a < top; a += 1 + (top - lim.hmin) / 50) {
                    const std::int32_t g = corr(nim, sr, ref, static_cast<std::uint16_t>(a)).g;
                    EXPECT_LE(g, previous) << nim << " " << sr << " " << ref << " A " << a;
                    EXPECT_GE(g, -460);
                    previous = g;
                }
            }
        }
}

TEST_F(DemodStatusTest, Agc2LevelOperation) {
    bus.set(0xF236, 0x40);  // path 2: 0xF436 - 0x200
    std::uint16_t a = 0;
    std::uint32_t hmax = 7;
    std::int32_t hmin = 8, g = 9;
    // The last argument, 0x200, is the path offset. The AGC2 high byte 0x40, with the low byte
    // unset, reads as 0x4000 = 16384.
    ASSERT_TRUE(GetAGC2Level(demod, Nim(7), 1000, 87, a, hmax, hmin, g, 0x200));
    EXPECT_EQ(a, 0x4000);
    EXPECT_EQ(hmin, 169);
    EXPECT_EQ(g, -340);  // 16384 is above Hmax = nearest(130 x sqrt(1000) - 2500) = 1611
    // Types 0 and 4 leave the limits as they were; the correction is only held in -460..0.
    hmax = 7, hmin = 8, g = 9;
    ASSERT_TRUE(GetAGC2Level(demod, Nim(4), 1000, 87, a, hmax, hmin, g, 0x200));
    EXPECT_EQ(hmax, 7u);
    EXPECT_EQ(hmin, 8);
    EXPECT_EQ(g, 0);
}

TEST_F(DemodStatusTest, RfLevelFromTunerAgc) {
    // 19100 is split into its high and low bytes. The type-6 table has 19100 at level 690, so the
    // reading maps to that row exactly.
    bus.set(0xF40E, 19100 >> 8);
    bus.set(0xF40F, 19100 & 0xFF);
    std::uint16_t v = 0;
    std::int32_t level = -1;
    ASSERT_TRUE(GetAGCIQIn(demod, Nim(6), v, level, 0));
    EXPECT_EQ(v, 19100);
    EXPECT_EQ(level, 690);
    level = -1;
    ASSERT_TRUE(GetAGCIQIn(demod, Nim(4), v, level, 0));  // no table: level untouched
    EXPECT_EQ(level, -1);
}

TEST_F(DemodStatusTest, CnEstimatesAverageSixteenSamplesAndUseTheReferenceTable) {
    // Single-read estimate: samples 1000..1015, mean 16120 / 16 = 1007 (shift, no rounding).
    for (int n = 0; n < 16; ++n) {
        bus.queued[0xF484].push_back(static_cast<std::uint8_t>((1000 + n) >> 8));
        bus.queued[0xF485].push_back(static_cast<std::uint8_t>((1000 + n) & 0xFF));
    }
    bus.set(0xF42D, 56);
    std::uint16_t mean = 0;
    std::int32_t cn = -999;
    ASSERT_TRUE(GetMERFromNNOSPLHT(demod, mean, cn, 0));
    EXPECT_EQ(mean, 1007);
    // The expected value comes from the same table look-up, so this checks the wiring from mean to
    // C/N, not the table contents.
    EXPECT_EQ(cn, *CnFromNoise(CnEstimate::NNOSPLHT, 56, 1007));
    // The waits total 21000 µs: 5000, plus 1000 for each of the 16 samples.
    EXPECT_EQ(bus.waitedUs, 5000 + 16 * 1000);

    // Ends of the tables: a mean of 0 is above every C/N row; the reference picks the table.
    struct End {
        std::uint8_t ref;
        std::int32_t cn;
    };
    // The sample registers of this estimate were never set, so its mean is 0. The C/N is then the
    // last row of whichever table the reference selects.
    for (const End e : {End{56, 510}, End{87, 370}, End{211, 300}}) {
        bus.set(0xF42D, e.ref);
        ASSERT_TRUE(GetMERFromNNOSPLHT2(demod, mean, cn, 0));
        EXPECT_EQ(mean, 0);
        EXPECT_EQ(cn, e.cn) << int(e.ref);
    }
    // 0xFF in the high byte, with 0xF481 unset, gives 0xFF00 = 65280. That is at or above the
    // first threshold, so the C/N is the first row's level, 0.
    bus.set(0xF480, 0xFF);  // mean 0xFF00: first rows
    bus.set(0xF42D, 56);
    ASSERT_TRUE(GetMERFromNNOSDATAT(demod, mean, cn, 0));
    EXPECT_EQ(cn, 0);
    EXPECT_EQ(bus.log.back().reg, 0xF481);  // the reference was read before the samples

    // NOSDATAT with an unlisted reference: mean written, no C/N, still true.
    bus.set(0xF488, 0x10);
    bus.set(0xF42D, 100);
    cn = -999;
    ASSERT_TRUE(GetMERFromNOSDATAT(demod, mean, cn, 0));
    EXPECT_EQ(mean, 0x1000);
    EXPECT_EQ(cn, -999);
}

TEST_F(DemodStatusTest, CnEstimateFailuresWriteNothing) {
    std::uint16_t mean = 77;
    std::int32_t cn = 88;
    // When waits go through the millisecond fallback, the call is expected to fail outright.
    bus.highResolution = false;  // waits served by the millisecond fallback
    EXPECT_FALSE(GetMERFromNNOSPLHT2(demod, mean, cn, 0));
    bus.highResolution = true;
    // A failing low sample byte makes both sampled estimates fail before either output is written.
    bus.failing.insert(0xF485);
    EXPECT_FALSE(GetMERFromNNOSPLHT(demod, mean, cn, 0));
    EXPECT_FALSE(GetMERFromNNOSPLHT2(demod, mean, cn, 0));
    // Both outputs keep their starting values through all three failures.
    EXPECT_EQ(mean, 77);
    EXPECT_EQ(cn, 88);
}

TEST_F(DemodStatusTest, ModcodNamesAndFrameType) {
    struct Case {
        unsigned modcod;
        const char* modulation;
        const char* rate;
    };
    // MODCOD 0 gives the same name on both outputs, and MODCODs 29 and 31 give the placeholder
    // names.
    const Case cases[] = {{0, "DummyPL", "DummyPL"}, {1, "QPSK", "1/4"},    {11, "QPSK", "9/10"},
                          {12, "8PSK", "3/5"},       {17, "8PSK", "9/10"},  {18, "16APSK", "2/3"},
                          {23, "16APSK", "9/10"},    {24, "32APSK", "3/4"}, {26, "32APSK", "5/6"},
                          {28, "32APSK", "9/10"},    {29, "Modul?", "Fec?"}, {31, "Modul?", "Fec?"}};
    for (const Case& c : cases) {
        // The byte carries a set top bit, the MODCOD in bits 2 to 6 and the frame type in bits 0
        // and 1. MODCOD 12 gives 0x80 | 0x30 | 2 = 0xB2, and the decoder must drop bit 7 to return
        // 12 and 2.
        bus.set(0xF56A, static_cast<std::uint8_t>(0x80 | c.modcod << 2 | 2));
        std::uint8_t frame = 0, modcod = 0;
        std::string modulation, rate;
        ASSERT_TRUE(GetModcodNames(demod, frame, modcod, modulation, rate, 0));
        EXPECT_EQ(modcod, c.modcod);
        EXPECT_EQ(frame, 2);
        EXPECT_EQ(modulation, c.modulation) << c.modcod;
        EXPECT_EQ(rate, c.rate) << c.modcod;
    }
}

TEST_F(DemodStatusTest, ViterbiCodeRatesAndErrorRates) {
    // Each pair is a register byte and the rate code expected for it. Setting the bits 0xE0 above
    // 21 must not change the result, and 0 and 31 give no rate.
    const std::pair<std::uint8_t, std::uint8_t> punctures[] = {{13, 0x12}, {18, 0x23}, {0xE0 | 21, 0x34},
                                                               {24, 0x56}, {25, 0x67}, {26, 0x78},
                                                               {0, 0},     {31, 0}};
    for (const auto& [reg, rate] : punctures) {
        bus.set(0xF53A, reg);
        std::uint8_t r = 0xEE;
        ASSERT_TRUE(GetViterbiPuncture(demod, r, 0));
        EXPECT_EQ(r, rate) << int(reg);
        // Only nonzero codes have a puncture value to round-trip through.
        if (rate) {
            EXPECT_EQ(ViterbiCodeRate(*VitcurpunForCodeRate(rate)), rate);
        }
    }
    // The byte is scaled to a percentage, with 255 as 100: 128 gives 50 and 3 gives 1.
    for (const auto& [verror, percent] : {std::pair{255, 100}, {128, 50}, {0, 0}, {3, 1}}) {
        bus.set(0xF53B, static_cast<std::uint8_t>(verror));
        std::uint8_t p = 0xEE;
        ASSERT_TRUE(GetVError(demod, p, 0));
        EXPECT_EQ(p, percent);
    }
    // ERRCNT12 bit 7 is not part of the count; byte order 12, 11, 10.
    bus.set(0xF599, 0xFF);
    bus.set(0xF59A, 0x34);
    bus.set(0xF59B, 0x56);
    bus.set(0xF59D, 0x01);
    bus.set(0xF59E, 0x02);
    bus.set(0xF59F, 0x03);
    std::uint32_t c1 = 0, c2 = 0;
    ASSERT_TRUE(GetErrorCounters(demod, c1, c2, 0));
    EXPECT_EQ(c1, 0x7F3456u);
    EXPECT_EQ(c2, 0x010203u);
}

TEST_F(DemodStatusTest, SampleDecodings) {
    // DC offsets: I from the byte shifted by one, Q from the byte itself.
    bus.set(0xF408, 0x90);  // v = 72 > 63: 128 - 72
    bus.set(0xF409, 0x20);  // 32: -32
    std::int32_t i = 0, q = 0;
    ASSERT_TRUE(GetDCOffsetIQ(demod, i, q, 0));
    EXPECT_EQ(i, 56);
    EXPECT_EQ(q, -32);
    bus.set(0xF408, 0x10);
    bus.set(0xF409, 0x50);
    ASSERT_TRUE(GetDCOffsetIQ(demod, i, q, 0));
    EXPECT_EQ(i, -8);
    EXPECT_EQ(q, 48);

    // Equaliser taps: signed I + signed Q.
    bus.set(0xF470, 0xFF);
    bus.set(0xF471, 0x05);
    bus.set(0xF47E, 0x80);
    bus.set(0xF47F, 0x80);
    std::array<std::int32_t, 8> taps{};
    ASSERT_TRUE(GetEqualizerTaps(demod, taps, 0));
    EXPECT_EQ(taps[0], 4);
    EXPECT_EQ(taps[7], -256);

    // Constellation point, path 2.
    bus.set(0xF202, 0x81);
    // Both bytes are signed: 0x81 is -127 and 0x7F is 127. The 0x200 offset moves the pair from
    // 0xF402 to 0xF202.
    bus.set(0xF203, 0x7F);
    ASSERT_TRUE(GetSymbolIQ(demod, i, q, 0x200));
    EXPECT_EQ(i, -127);
    EXPECT_EQ(q, 127);

    // Status: PDELSTATUS1 is the third of three reads.
    bus.queued[0xF569] = {1, 2, 3};
    std::uint8_t s[5] = {};
    ASSERT_TRUE(GetDemodStatus(demod, s[0], s[1], s[2], s[3], s[4], 0));
    EXPECT_EQ(s[3], 3);
}

TEST_F(DemodStatusTest, FailedTransferEndsTheOperationAndKeepsLaterOutputs) {
    bus.set(0xF442, 0x80);
    bus.set(0xF443, 0x01);
    // The upper limit is read as a signed 16-bit word from 0xF442 and 0xF443, where 0x8001 =
    // -32767. The failure at 0xF447 ends the call before the lower limit is written.
    bus.failing.insert(0xF447);
    std::int16_t up = 0, low = 42;
    EXPECT_FALSE(GetCarrierLimits(demod, up, low, 0));
    EXPECT_EQ(up, -32767);
    EXPECT_EQ(low, 42);

    // 0xF475 belongs to the pair of tap 2. Taps 0 and 1 are written, tap 2 keeps 99, and the
    // failed read is the last transfer.
    bus.failing = {0xF475};
    std::array<std::int32_t, 8> taps;
    taps.fill(99);
    EXPECT_FALSE(GetEqualizerTaps(demod, taps, 0));
    EXPECT_NE(taps[0], 99);
    EXPECT_NE(taps[1], 99);
    EXPECT_EQ(taps[2], 99);
    EXPECT_EQ(bus.log.back().reg, 0xF475);

    bus.failing = {0xF20B};
    std::uint8_t pi = 5, pq = 6;
    // On path 2 the powers sit at 0xF20A and 0xF20B. The log is expected to end with one 'R'
    // transfer at 0xF20A, and neither output is written.
    EXPECT_FALSE(GetPowerIQ(demod, pi, pq, 0x200));
    EXPECT_EQ(pi, 5);
    EXPECT_EQ(bus.log.back(), (Transfer{'R', 0xD0, 0xF20A, 0}));
}

// Several operations queued on one batch give each what it gives alone, wherever it lies in the
// batch, and a failed group spoils none of the others.
TEST_F(DemodStatusTest, GroupsSharingABatchGiveWhatEachGivesAlone) {
    set24(0xF44C, 0xFFF000);                       // CFR2..0
    bus.set(0xF464, 0x40);                         // SFR3
    set24(0xF468, 0x000400);                       // TMGREG2..0
    bus.set(0xF46B, 0x12), bus.set(0xF46C, 0x34);  // TMGLOCK1..0
    set24(0xF599, 0x81A2B3), set24(0xF59D, 0x010203);  // ERRCNT12..10, ERRCNT22..20
    bus.set(0xF40A, 0x55), bus.set(0xF40B, 0x66);  // POWERI, POWERQ
    struct Out {
        // Every field starts at a value the runs would not produce, so comparing whole structs
        // also checks what each failed group leaves untouched.
        bool offsetOk = false, rateOk = false, timingOk = false, countersOk = false, iqOk = false;
        std::int32_t offset = -1, deviation = -1;
        std::uint32_t rate = 0, c1 = 7, c2 = 7;
        std::array<std::uint8_t, 4> sfr{};
        std::int16_t timing = -1;
        std::uint8_t i = 9, q = 9;
        bool operator==(const Out&) const = default;
    };
    // One source both queues and decodes the symbol rate, so the registers read and their
    // interpretation agree.
    const SymbolRateSource src = SymbolRateSourceOf(demod, false);
    // Each set fails one register inside a single group, or none. For example, 0xF466 lies in the
    // four SFR bytes and 0xF46A in TMGREG.
    for (const std::set<std::uint16_t>& failing :
         {std::set<std::uint16_t>{}, {0xF44D}, {0xF46B}, {0xF59B}, {0xF59E}, {0xF466}, {0xF46A}, {0xF40A}}) {
        bus.failing = failing;
        Out alone;
        alone.offsetOk = GetCarrierOffset(demod, NimType(1), alone.offset, 0);
        alone.rateOk = GetSymbolRate(demod, alone.rate, alone.deviation, alone.sfr);
        alone.timingOk = GetTimingLock(demod, alone.timing, 0);
        alone.countersOk = GetErrorCounters(demod, alone.c1, alone.c2, 0);
        alone.iqOk = GetPowerIQ(demod, alone.i, alone.q, 0);

        Out shared;
        // RunTheRest lets the groups after a failed one still run, which is what lets each group
        // match its solo call.
        DemodBatch b(demod, AfterFailure::RunTheRest);
        // Each slice marks where its group's transfers lie in the batch, and all slices are
        // decoded after the single run.
        const BatchSlice offset = QueueCarrierOffset(b, 0), rate = QueueSymbolRate(b, src), timing = QueueTimingLock(b, 0),
                         counters = QueueErrorCounters(b, 0), iq = QueuePowerIQ(b, 0);
        b.run();
        // Each Take decodes its own slice and reports that group's success, which must equal the
        // solo call's return.
        shared.offsetOk = TakeCarrierOffset(b, offset, demod, NimType(1), shared.offset);
        shared.rateOk = TakeSymbolRate(b, rate, src, shared.rate, shared.deviation, shared.sfr);
        shared.timingOk = TakeTimingLock(b, timing, shared.timing);
        shared.countersOk = TakeErrorCounters(b, counters, shared.c1, shared.c2);
        shared.iqOk = TakeBytePair(b, iq, shared.i, shared.q);
        EXPECT_TRUE(shared == alone) << "failing " << (failing.empty() ? 0 : *failing.begin());
        if (failing.empty()) {
            EXPECT_TRUE(alone.offsetOk && alone.rateOk && alone.timingOk && alone.countersOk && alone.iqOk);
            EXPECT_EQ(shared.timing, 0x1234);
            // This is 0x81A2B3 with bit 7 of the top byte dropped.
            EXPECT_EQ(shared.c1, 0x01A2B3u);
            EXPECT_EQ(shared.c2, 0x010203u);
            EXPECT_EQ(shared.i, 0x55);
        }
    }
}

}  // namespace
