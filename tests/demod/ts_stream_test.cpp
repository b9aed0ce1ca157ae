// The simulated transport stream: tables parse back with valid CRCs, continuity counters and PCR
// run as they should, the byte rate holds over virtual time, packets stay aligned whatever the
// delivery sizes, and each fault does what it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "sim/SimBox.h"
#include "sim/stream/PacedTsSource.h"
#include "sim/stream/TsGenerator.h"
#include "sim/stream/TsRate.h"

namespace {

using namespace sim;
using Bytes = std::vector<std::uint8_t>;

// What a command writes to its standard output.
std::string Capture(const std::string& command) {
    std::string out;
    FILE* f = ::popen(command.c_str(), "r");
    // When the command cannot be started the result is empty, so the callers' comparisons fail
    // rather than crash.
    if (!f) return out;
    char buf[65536];
    // Reads until fread returns 0, so the text holds all the command wrote, whatever its length,
    // and the pclose below waits for it to finish.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    ::pclose(f);
    return out;
}

// If there is no newline, find gives npos and substr keeps the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Table-driven CRC, written apart from the generator's bitwise one.
std::uint32_t TestCrc(const std::uint8_t* p, std::size_t n) {
    // The table is built once, on the first call, from the CRC-32 polynomial 0x04C11DB7 processed
    // most significant bit first.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i << 24;
            // One bit at a time: shift left, and where the bit shifted out was 1, fold in the
            // polynomial.
            for (int k = 0; k < 8; ++k) c = (c << 1) ^ ((c >> 31) ? 0x04C11DB7u : 0u);
            t[i] = c;
        }
        return t;
    }();
    // Starts at all ones and has no final inversion, the MPEG-2 variant. Run over a section that
    // includes its own trailing CRC, it therefore gives 0, which Section relies on.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xFF];
    return crc;
}

// The header fields of one 188-byte packet, with a pointer to its first byte so that payload and
// adaptation bytes can be read from it.
struct Packet {
    std::uint16_t pid;
    bool unitStart;
    unsigned adaptation;
    unsigned cc;
    const std::uint8_t* p;
    const std::uint8_t* payload() const {
        // Adaptation control 3 means an adaptation field comes first; p[4] is its length, so the
        // payload starts after that many bytes plus the length byte itself.
        return adaptation == 3 ? p + 5 + p[4] : p + 4;
    }
};
Packet Parse(const std::uint8_t* p) {
    // PID is the low 5 bits of byte 1 and all of byte 2, unit start is bit 0x40 of byte 1,
    // adaptation control is bits 4–5 of byte 3, and the continuity counter is its low nibble.
    return {static_cast<std::uint16_t>((p[1] & 0x1F) << 8 | p[2]), (p[1] & 0x40) != 0,
            static_cast<unsigned>(p[3] >> 4) & 3, static_cast<unsigned>(p[3] & 0x0F), p};
}

// The section a table packet carries (pointer field 0), checked: length, CRC.
Bytes Section(const Packet& k) {
    const std::uint8_t* s = k.payload();
    EXPECT_EQ(s[0], 0) << "pointer field";
    ++s;
    // section_length is 12 bits and counts the bytes after itself, so the whole section is 3 +
    // length bytes.
    const std::size_t length = (s[1] & 0x0F) << 8 | s[2];
    // 184 payload bytes minus the pointer field leave 183, so a section may never spill into a
    // second packet.
    EXPECT_LE(length + 3, 183u);
    Bytes section(s, s + 3 + length);
    // A section copied with its CRC checks to 0 only if both the body and the CRC the generator
    // wrote are intact.
    EXPECT_EQ(TestCrc(section.data(), section.size()), 0u) << "CRC of table 0x" << std::hex << int(s[0]);
    return section;
}

// Takes at most the room it reports and records each amount taken, so tests can see both the bytes
// and the size of every delivery.
struct Sink final : StreamSink {
    Bytes bytes;
    std::size_t capacity = SIZE_MAX;
    std::vector<std::size_t> pushes;
    std::size_t push(const std::uint8_t* d, std::size_t n) override {
        const std::size_t take = std::min(n, space());
        bytes.insert(bytes.end(), d, d + take);
        pushes.push_back(take);
        return take;
    }
    // With the default SIZE_MAX capacity the room is effectively unlimited; a test lowers capacity
    // to make the sink fill up.
    std::size_t space() const override { return capacity - bytes.size(); }
};

TEST(TsStream, Crc32KnownAnswer) {
    const std::string check = "123456789";
    const auto* p = reinterpret_cast<const std::uint8_t*>(check.data());
    // 0x0376E6E7 is the standard check value of this CRC for "123456789", so both implementations
    // are tested against the same known answer.
    EXPECT_EQ(Crc32Mpeg2(p, check.size()), 0x0376E6E7u);
    EXPECT_EQ(TestCrc(p, check.size()), 0x0376E6E7u);
}

TEST(TsStream, TablesParseBackWithTheConfiguredService) {
    TsServiceConfig c;
    c.serviceName = "F4ABC QO-100";
    c.providerName = "BATC";
    c.programNumber = 0x0203;
    c.transportStreamId = 0x0777;
    c.pmtPid = 0x0FFE;
    c.videoPid = 0x0222;
    c.audioPid = 0x0333;
    c.videoStreamType = 0x24;
    c.audioStreamType = 0x0F;
    const TsGenerator gen(c, 200000);
    // Ten frames' worth of packets, so the table counts below come out as whole numbers.
    Bytes ts(gen.packetsPerFrame() * 10 * kTsPacketSize);
    gen.read(0, ts.data(), ts.size());

    std::map<std::uint16_t, int> seen;
    for (std::size_t at = 0; at < ts.size(); at += kTsPacketSize) {
        const Packet k = Parse(&ts[at]);
        ASSERT_EQ(ts[at], kTsSync);
        // PID 0 is the PAT and 0x11 the SDT; counting them shows how often each table repeats.
        if (k.pid == 0 || k.pid == c.pmtPid || k.pid == 0x11) ++seen[k.pid];
        if (k.pid == 0) {
            const Bytes s = Section(k);
            EXPECT_EQ(s[0], 0x00);
            // In the PAT, bytes 3–4 are the transport stream id, 8–9 the first program number and
            // 10–11 its PMT PID (13 bits).
            EXPECT_EQ(s[3] << 8 | s[4], 0x0777);
            EXPECT_EQ(s[8] << 8 | s[9], 0x0203);
            EXPECT_EQ((s[10] & 0x1F) << 8 | s[11], 0x0FFE);
        } else if (k.pid == c.pmtPid) {
            const Bytes s = Section(k);
            EXPECT_EQ(s[0], 0x02);
            EXPECT_EQ(s[3] << 8 | s[4], 0x0203);
            // In the PMT, bytes 8–9 carry the PCR PID, which must be the video PID.
            EXPECT_EQ((s[8] & 0x1F) << 8 | s[9], 0x0222) << "PCR PID";
            const std::size_t infoLength = (s[10] & 0x0F) << 8 | s[11];
            std::map<std::uint16_t, std::uint8_t> streams;
            // Each stream entry is 5 bytes (type, PID, info length) plus its descriptors. The loop
            // stops before the last 4 bytes, which are the CRC.
            for (std::size_t e = 12 + infoLength; e + 4 < s.size(); e += 5 + ((s[e + 3] & 0x0F) << 8 | s[e + 4]))
                streams[static_cast<std::uint16_t>((s[e + 1] & 0x1F) << 8 | s[e + 2])] = s[e];
            EXPECT_EQ(streams, (std::map<std::uint16_t, std::uint8_t>{{0x0222, 0x24}, {0x0333, 0x0F}}));
        } else if (k.pid == 0x11) {
            const Bytes s = Section(k);
            EXPECT_EQ(s[0], 0x42);
            EXPECT_EQ(s[11] << 8 | s[12], 0x0203) << "service_id";
            // In the SDT the first service's descriptors start at byte 16. 0x48 is the service
            // descriptor: tag, length, service type, then a provider name and a service name, each
            // preceded by its length.
            const std::uint8_t* d = &s[16];
            ASSERT_EQ(d[0], 0x48);
            const std::string provider(d + 4, d + 4 + d[3]);
            const std::uint8_t* n = d + 4 + d[3];
            EXPECT_EQ(provider, "BATC");
            EXPECT_EQ(std::string(n + 1, n + 1 + n[0]), "F4ABC QO-100");
        }
    }
    // Over ten frames the PAT and PMT come once per frame, the SDT twice in all.
    EXPECT_EQ(seen[0], 10);
    EXPECT_EQ(seen[c.pmtPid], 10);
    EXPECT_EQ(seen[0x11], 2);
}

TEST(TsStream, ContinuityCountersPesStartsAndPcr) {
    const std::uint64_t rate = 150000;
    const TsGenerator gen(TsServiceConfig{}, rate);
    const std::size_t packets = 20000;
    Bytes ts(packets * kTsPacketSize);
    gen.read(0, ts.data(), ts.size());
    std::map<std::uint16_t, int> last, count;
    // −1 puts the first PCR check on a firm footing, since any real PCR is greater.
    std::int64_t lastPcr = -1;
    int pcrs = 0, audioStarts = 0;
    std::int64_t lastAudioPts = 0;
    std::size_t lastPcrPacket = 0;
    for (std::size_t i = 0; i < packets; ++i) {
        const Packet k = Parse(&ts[i * kTsPacketSize]);
        // PID 0x1FFF is null padding, whose counter is not checked.
        if (k.pid == 0x1FFF) continue;
        ++count[k.pid];
        // The counter moves on with each packet that carries a payload, and stays with one that
        // carries its adaptation field only.
        if (last.count(k.pid)) {
            // For example, a last counter of 15 followed by a packet with payload must read 0; an
            // adaptation-only packet must repeat 15.
            EXPECT_EQ(k.cc, (last[k.pid] + ((k.adaptation & 1) ? 1 : 0)) % 16u) << "PID " << k.pid << " packet " << i;
        }
        last[k.pid] = static_cast<int>(k.cc);
        if (k.pid == 0x0101 && k.unitStart) {
            // One sound frame in each: MPEG-1 layer II, 36 ms after the one before.
            const std::uint8_t* pes = k.payload();
            EXPECT_EQ(pes[0] << 16 | pes[1] << 8 | pes[2], 1);
            EXPECT_EQ(pes[3], 0xC0);
            // The PES length counts what follows its 6-byte header up to the end of this packet,
            // so each sound frame fits in one packet.
            EXPECT_EQ(pes[4] << 8 | pes[5], kTsPacketSize - static_cast<std::size_t>(pes - k.p) - 6) << "audio PES length";
            // The frame header sits at byte 14: a 6-byte PES header, 3 flag bytes, then a 5-byte
            // PTS.
            EXPECT_EQ(pes[14] << 24 | pes[15] << 16 | pes[16] << 8 | pes[17], 0xFFFD18C0) << "frame header";
            // Gathers the 33-bit PTS out of its five bytes, skipping the marker bits. 3240 ticks
            // of the 90 kHz clock are 36 ms.
            const std::int64_t pts = (static_cast<std::int64_t>(pes[9] & 0x0E) << 29) | pes[10] << 22 |
                                     (pes[11] & 0xFE) << 14 | pes[12] << 7 | pes[13] >> 1;
            if (audioStarts > 0) {
                EXPECT_EQ(pts - lastAudioPts, 3240) << "packet " << i;
            }
            lastAudioPts = pts;
            ++audioStarts;
        }
        if (k.pid == 0x0100 && k.unitStart) {
            ASSERT_EQ(k.adaptation, 3u);
            ASSERT_TRUE(k.p[5] & 0x10) << "PCR flag";
            const std::uint8_t* f = k.p + 6;
            // The PCR is a 33-bit base at 90 kHz followed by a 9-bit extension; base × 300 +
            // extension gives 27 MHz ticks.
            const std::int64_t base = static_cast<std::int64_t>(f[0]) << 25 | f[1] << 17 | f[2] << 9 | f[3] << 1 | f[4] >> 7;
            const std::int64_t pcr = base * 300 + ((f[4] & 1) << 8 | f[5]);
            // The PCR tracks the byte position of the packet: at 150000 B/s, packet 1 starts 188
            // bytes in, i.e. 188 / 150000 × 27e6 = 33840 ticks.
            const double expected = static_cast<double>(i) * 188 * 27e6 / rate;
            EXPECT_NEAR(static_cast<double>(pcr), expected, 1.0);
            EXPECT_GT(pcr, lastPcr);
            if (pcrs > 0) {
                // Consecutive PCRs may be at most 100 ms of stream apart.
                EXPECT_LE((i - lastPcrPacket) * 188.0 / rate, 0.1) << "PCR gap";
            }
            lastPcr = pcr;
            lastPcrPacket = i;
            ++pcrs;
            EXPECT_EQ(k.payload()[3], 0xE0);
        }
    }
    EXPECT_GT(pcrs, 100);
    EXPECT_GT(audioStarts, 100);
    // Shares: about 70 % video and 5 % audio of the packets after the tables; the audio at least
    // a packet every 36 ms, one for each sound frame.
    EXPECT_TRUE(gen.carriesSound());
    // The share of each frame's packets left once three are set aside.
    const double room = (gen.packetsPerFrame() - 3.0) / gen.packetsPerFrame();
    EXPECT_NEAR(count[0x0100] / double(packets), 0.70 * room, 0.01);
    // Audio gets 5 % of that room, or three packets per frame if that is more.
    EXPECT_NEAR(count[0x0101] / double(packets), std::max(0.05 * room, 3.0 / gen.packetsPerFrame()), 0.01);
    // 20000 packets at 150000 B/s last about 25.07 s, which at 36 ms a frame is about 696 sound
    // frames.
    EXPECT_NEAR(audioStarts, packets * 188.0 / rate / 0.036, 2);
}

TEST(TsStream, RateHoldsAndPacketsStayAlignedAcrossAnyDeliverySize) {
    const std::uint64_t rate = TsByteRate(*DvbS2TsBitRate(333000, 4, false, false));
    auto gen = std::make_shared<TsGenerator>(TsServiceConfig{}, rate);
    PacedTsSource source(gen, rate);
    Sink sink;
    std::int64_t now = 1000000;
    source.produce(now, sink);  // start
    const std::int64_t start = now;
    std::uint32_t lcg = 12345;
    for (int step = 0; step < 3000; ++step) {
        // A fixed-seed linear congruential sequence gives uneven but repeatable steps.
        lcg = lcg * 1103515245u + 12345u;
        now += 1 + (lcg >> 16) % 7000;  // 1 us .. 7 ms
        source.produce(now, sink);
        const auto elapsed = static_cast<std::uint64_t>(now - start);
        // The total matches the elapsed time at every step, rounded down once over the whole span.
        // So the rounding of the many small deliveries never adds up to drift.
        ASSERT_EQ(sink.bytes.size(), elapsed * rate / 1000000) << "at " << elapsed << " us";
    }
    Bytes expected(sink.bytes.size());
    gen->read(0, expected.data(), expected.size());
    // Byte for byte the same as one read from position 0: however a delivery splits a packet, the
    // next one picks up exactly there.
    EXPECT_EQ(sink.bytes, expected);
    for (std::size_t at = 0; at < sink.bytes.size(); at += kTsPacketSize) ASSERT_EQ(sink.bytes[at], kTsSync) << at;
    std::set<std::size_t> sizes(sink.pushes.begin(), sink.pushes.end());
    // More than 50 different delivery sizes, so the alignment check above covers many ways of
    // cutting packets.
    EXPECT_GT(sizes.size(), 50u) << "deliveries of many sizes";
}

TEST(TsStream, Faults) {
    // At 188 bytes per ms, each 1 ms step of run delivers exactly one packet's worth.
    const std::uint64_t rate = 188000;  // 1000 packets/s, 188 bytes per ms
    auto gen = std::make_shared<TsGenerator>(TsServiceConfig{}, rate);
    Bytes reference(rate * 2);
    gen->read(0, reference.data(), reference.size());
    // The first produce starts the pacing at time 0; the fault is added after it, and 200 one-ms
    // steps follow.
    auto run = [&](const StreamFault& fault, PacedTsSource& source, Sink& sink) {
        source.produce(0, sink);
        source.addFault(fault);
        for (std::int64_t t = 1000; t <= 200000; t += 1000) source.produce(t, sink);
    };

    {  // Lost bytes: the stream goes on after a gap; alignment is lost from there.
        PacedTsSource source(gen, rate);
        Sink sink;
        run({StreamFault::Kind::DropBytes, 50000, 100, 0, platform::FT_IO_ERROR}, source, sink);
        ASSERT_EQ(sink.bytes.size(), 200u * 188 - 100);
        // Bytes 0 to 49 × 188 arrive before the drop, and then 100 bytes are skipped.
        const std::size_t gap = 49u * 188;  // the delivery at 50 ms starts with the bytes of the 49th
        EXPECT_TRUE(std::equal(sink.bytes.begin(), sink.bytes.begin() + gap, reference.begin()));
        EXPECT_TRUE(std::equal(sink.bytes.begin() + gap, sink.bytes.end(), reference.begin() + gap + 100));
        // 188 − 100 = 88: the next packet starts 88 bytes after the gap, so the stream from there
        // is out of step with the 188-byte grid.
        EXPECT_EQ(sink.bytes[gap + 88], kTsSync);
        EXPECT_NE(sink.bytes[gap + 188], kTsSync);
        EXPECT_EQ(source.lost(), 100u);
    }
    {  // A bad sync byte: exactly the next packet start, nothing else.
        PacedTsSource source(gen, rate);
        Sink sink;
        source.produce(0, sink);
        // 1.5 ms at 188 bytes/ms is 282 bytes, inside the second packet; the next start is 376.
        source.produce(1500, sink);  // 282 bytes: mid-packet
        source.addFault({StreamFault::Kind::BadSync, 0, 0, 0, platform::FT_IO_ERROR});
        for (std::int64_t t = 2000; t <= 20000; t += 1000) source.produce(t, sink);
        std::vector<std::size_t> differ;
        for (std::size_t i = 0; i < sink.bytes.size(); ++i)
            if (sink.bytes[i] != reference[i]) differ.push_back(i);
        // Only the sync byte at 376, the start of the third packet, differs; it is written as
        // 0x00.
        EXPECT_EQ(differ, (std::vector<std::size_t>{376}));
        EXPECT_EQ(sink.bytes[376], 0x00);
    }
    {  // Short reads: five deliveries of at most 50 bytes, then the held-back bytes follow.
        PacedTsSource source(gen, rate);
        Sink sink;
        source.produce(0, sink);
        source.addFault({StreamFault::Kind::ShortReads, 0, 5, 50, platform::FT_IO_ERROR});
        for (std::int64_t t = 1000; t <= 10000; t += 1000) source.produce(t, sink);
        // The first five deliveries take 50 bytes each, even though a whole ms of bytes is due.
        EXPECT_EQ(std::vector<std::size_t>(sink.pushes.begin(), sink.pushes.begin() + 5), std::vector<std::size_t>(5, 50));
        // After 10 ms the full 1880 bytes have arrived, matching the reference, so the short reads
        // held bytes back without losing any.
        EXPECT_EQ(sink.bytes.size(), 10u * 188);
        EXPECT_TRUE(std::equal(sink.bytes.begin(), sink.bytes.end(), reference.begin()));
    }
    {  // An error status on the next read, at its time.
        PacedTsSource source(gen, rate);
        Sink sink;
        std::vector<std::pair<std::uint64_t, platform::FT_STATUS>> errors;
        source.setIoErrorHook([&](platform::FT_STATUS s) { errors.push_back({sink.bytes.size(), s}); });
        run({StreamFault::Kind::IoError, 30000, 0, 0, platform::FT_OTHER_ERROR}, source, sink);
        // The hook fires once, when the read at 30 ms comes, before that read delivers: by then 29
        // packets are in the sink.
        EXPECT_EQ(errors, (std::vector<std::pair<std::uint64_t, platform::FT_STATUS>>{{29u * 188, platform::FT_OTHER_ERROR}}));
        EXPECT_EQ(sink.bytes.size(), 200u * 188);  // the stream itself is untouched
    }
    {  // A full sink loses what does not fit; the stream keeps its pace.
        PacedTsSource source(gen, rate);
        Sink sink;
        sink.capacity = 1000;
        source.produce(0, sink);
        source.produce(10000, sink);
        EXPECT_EQ(sink.bytes.size(), 1000u);
        // 10 ms is 1880 bytes; 1000 fit, and the other 880 are counted as lost.
        EXPECT_EQ(source.lost(), 1880u - 1000);
        // The position moves on by all 1880 bytes, so the lost bytes are not sent later.
        EXPECT_EQ(source.position(), 1880u);
    }
}

TEST(TsStream, NotFlowingSendsNothingAndResumesWhereItStopped) {
    auto gen = std::make_shared<TsGenerator>(TsServiceConfig{}, 188000);
    PacedTsSource source(gen, 188000);
    Sink sink;
    source.produce(0, sink);
    source.produce(10000, sink);
    source.setFlowing(false);
    source.produce(500000, sink);
    // The produce at 500 ms, while not flowing, adds nothing to the first 10 ms' 1880 bytes.
    EXPECT_EQ(sink.bytes.size(), 1880u);
    source.setFlowing(true);
    source.produce(510000, sink);
    // Only 10 ms of bytes follow the resume: the time spent stopped is neither sent nor caught up.
    // The bytes go on from offset 1880, as the comparison below shows.
    EXPECT_EQ(sink.bytes.size(), 3760u);
    Bytes expected(3760);
    gen->read(0, expected.data(), expected.size());
    EXPECT_EQ(sink.bytes, expected);
}

TEST(TsStream, LoopedFile) {
    const auto dir = std::filesystem::temp_directory_path() / ("vortle_ts_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const TsGenerator gen(TsServiceConfig{}, 100000);
    // 3 × 188 + 50 = 614 bytes, ending in a partial packet.
    Bytes three(3 * kTsPacketSize + 50);  // three packets and a partial one
    gen.read(0, three.data(), three.size());
    const auto path = (dir / "three.ts").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(three.data()), std::streamsize(three.size()));

    const TsFileLoop loop(path);
    // The partial tail is left out: the loop is 564 bytes.
    EXPECT_EQ(loop.size(), 3 * kTsPacketSize);
    Bytes out(1000);
    loop.read(500, out.data(), out.size());
    // Later passes carry the continuity counters on (the low half of each packet's fourth byte).
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t at = (500 + i) % (3 * kTsPacketSize);
        // From byte 564 of the read on (for example i = 64 at offset 500), a new pass has begun.
        // There only the upper nibble of byte 3 is compared, since the counter in the lower one
        // keeps counting.
        const std::uint8_t mask = 500 + i >= 3 * kTsPacketSize && at % kTsPacketSize == 3 ? 0xF0 : 0xFF;
        ASSERT_EQ(out[i] & mask, three[at] & mask) << i;
    }

    EXPECT_THROW(TsFileLoop((dir / "missing.ts").string()), TsConfigError);
    const auto bad = (dir / "bad.ts").string();
    // Starting one byte in, so the file does not begin with a sync byte.
    std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(three.data()) + 1, 400);
    EXPECT_THROW(TsFileLoop{bad}, TsConfigError);
    const auto tiny = (dir / "tiny.ts").string();
    std::ofstream(tiny, std::ios::binary).write(reinterpret_cast<const char*>(three.data()), 100);
    // 100 bytes do not make a single whole packet.
    EXPECT_THROW(TsFileLoop{tiny}, TsConfigError);
    std::filesystem::remove_all(dir);
}

TEST(TsStream, RateFormula) {
    EXPECT_NEAR(*DvbS2TsBitRate(2000000, 14, false, true), 4355.05e3, 0.01e3);  // 8PSK 3/4, pilots
    EXPECT_NEAR(*DvbS2TsBitRate(1000000, 4, false, false), 988.9e3, 0.05e3);   // QPSK 1/2
    EXPECT_NEAR(*DvbSTsBitRate(27500000, 1, 2), 25343.1e3, 0.05e3);
    EXPECT_FALSE(DvbS2TsBitRate(1000000, 11, true, false).has_value());  // no short 9/10
    EXPECT_FALSE(DvbS2TsBitRate(1000000, 29, false, false).has_value());
    EXPECT_FALSE(DvbSTsBitRate(1000000, 4, 5).has_value());
    EXPECT_EQ(TsByteRate(1000004), 125000u);  // halves to even
    EXPECT_EQ(TsByteRate(1000012), 125002u);
}

TEST(TsStream, UnusableConfigurationsAreRefused) {
    // Returns a callable that builds the generator, so EXPECT_THROW sees the exception from the
    // constructor.
    auto build = [](auto change, std::uint64_t rate = 100000) {
        TsServiceConfig c;
        change(c);
        return [c, rate] { TsGenerator g(c, rate); };
    };
    // 0x11 is the PID the SDT is read from above.
    EXPECT_THROW(build([](TsServiceConfig& c) { c.videoPid = 0x0011; })(), TsConfigError);
    // 0x1FFF is the null-packet PID.
    EXPECT_THROW(build([](TsServiceConfig& c) { c.audioPid = 0x1FFF; })(), TsConfigError);
    EXPECT_THROW(build([](TsServiceConfig& c) { c.audioPid = c.videoPid; })(), TsConfigError);
    EXPECT_THROW(build([](TsServiceConfig& c) { c.serviceName = std::string(150, 'x'); })(), TsConfigError);
    EXPECT_THROW(build([](TsServiceConfig& c) { c.videoShare = 0.99; })(), TsConfigError);
    EXPECT_THROW(build([](TsServiceConfig&) {}, 100)(), TsConfigError);
    // The same 150-character service name is accepted with a 7-character provider, so the refusal
    // above depends on both names together, not on the service name alone.
    EXPECT_NO_THROW(build([](TsServiceConfig& c) { c.serviceName = std::string(150, 'x'); c.providerName = "1234567"; })());
}

TEST(TsStream, ScenarioSourceFeedsTheStreamChannel) {
    const auto dir = std::filesystem::temp_directory_path() / ("vortle_ts_box_" + std::to_string(::getpid()));
    const std::string text = "[box]\nmodel = pro\nstate_folder = " + dir.string() +
                             "\n[stream]\ntype = generated\nchannel = B\nrate = 188000\n"
                             "service_name = \"TEST ONE\"\nio_error_at_ms = 20\n";
    platform::VirtualClock clock(5000000);
    // The virtual clock also paces the streams, so each advance of 1 ms lets one packet through at
    // 188000 B/s.
    SimBox box(Scenario::parse(text), clock, SimBox::Options{.strictTypes = true, .paceClock = &clock});
    box.pumpStreams();
    for (int i = 0; i < 30; ++i) {
        clock.advance(1000);
        box.pumpStreams();
    }
    StreamQueue& q = box.streamQueue(0);
    // 30 steps of 1 ms give 30 packets; the first pump only starts the pacing.
    ASSERT_EQ(q.size(), 30u * 188);
    Bytes got(q.size());
    q.pop(got.data(), got.size());
    for (std::size_t at = 0; at < got.size(); at += kTsPacketSize) ASSERT_EQ(got[at], kTsSync);
    // The error set for 20 ms is reported once on the first Read, and the next Read succeeds.
    EXPECT_EQ(box.injected("Read", 1), platform::FT_IO_ERROR);
    EXPECT_EQ(box.injected("Read", 1), platform::FT_OK);
    std::filesystem::remove_all(dir);

    // A bad value is named with its place.
    const std::string bad = "[box]\nmodel = pro\nstate_folder = " + dir.string() +
                            "\n[stream]\ntype = generated\nvideo_pid = 0x11\n";
    try {
        SimBox b(Scenario::parse(bad, "bad.scenario"), clock);
        ADD_FAILURE() << "accepted a reserved PID";
    } catch (const ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find("bad.scenario"), std::string::npos) << e.what();
        // The message names the file and the PID as four hex digits, even though the scenario
        // wrote 0x11.
        EXPECT_NE(std::string(e.what()).find("0x0011"), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(dir);
}

// What a decoder makes of the generated stream: pictures, 20 a second, of as many colour bars as the
// video's room at the stream's rate allows (the default carrier's rate, the receiver's 2.38 Mbit/s
// and a narrow carrier's), each bar in its colour, and sound. ffmpeg decodes a few seconds of it
// from a file.
TEST(TsStream, generated_stream_shows_a_picture) {
    // command -v succeeds only if both tools are on the PATH.
    if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    const struct Case {
        const char* what;
        std::uint64_t byteRate;
        int width, height, bars;
    } cases[] = {
        {"default carrier, 1500 kS/s 3/4", TsByteRate(*DvbSTsBitRate(1500000, 3, 4)), 256, 144, 8},
        {"2.38 Mbit/s", 2380000 / 8, 256, 144, 8},
        {"250 kS/s 1/2", TsByteRate(*DvbSTsBitRate(250000, 1, 2)), 256, 144, 1},
    };
    // The bars at 75 %, as RGB.
    const int colours[8][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                               {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vortle-generated-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TsGenerator gen(TsServiceConfig{}, c.byteRate);
        ASSERT_TRUE(gen.carriesPicture());
        constexpr int kSeconds = 3;
        // Three seconds' worth, rounded down to whole packets.
        Bytes ts(static_cast<std::size_t>(c.byteRate * kSeconds / kTsPacketSize * kTsPacketSize));
        gen.read(0, ts.data(), ts.size());
        const std::filesystem::path file = dir / "generated.ts";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(ts.data()), static_cast<std::streamsize>(ts.size()));

        // Its size, as ffprobe reads the stream.
        const std::string probe = FirstLine(Capture("ffprobe -v error -select_streams v:0 -show_entries "
                                                    "stream=codec_name,width,height -of csv=p=0 '" + file.string() + "'"));
        EXPECT_EQ(probe, "h264," + std::to_string(c.width) + "," + std::to_string(c.height));
        // Its sound: silence a decoder plays for the whole length of the stream.
        EXPECT_EQ(FirstLine(Capture("ffprobe -v error -select_streams a:0 -show_entries "
                                    "stream=codec_name,sample_rate,channels -of csv=p=0 '" + file.string() + "'")),
                  "mp2,32000,1");
        const std::string sound = Capture("ffmpeg -v quiet -i '" + file.string() + "' -map 0:a:0 -f s16le -");
        // Decoded as 16-bit mono at 32 kHz, the sound's bytes divided by 64000 give its length in
        // seconds, which must be within 0.6 s of three.
        EXPECT_NEAR(static_cast<double>(sound.size()) / (32000 * 2), kSeconds, 0.6);
        // Every picture decoded, as RGB.
        const std::string raw = Capture("ffmpeg -v quiet -i '" + file.string() +
                                        "' -map 0:v:0 -f rawvideo -pix_fmt rgb24 -vsync passthrough -");
        const std::size_t pictureBytes = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 3;
        // Integer division drops a trailing part of a picture.
        const std::size_t pictures = raw.size() / pictureBytes;
        // Two pictures in every 100 ms of the stream; those still before the first clock reference or
        // late at the end may be left out.
        EXPECT_GE(pictures, static_cast<std::size_t>(kSeconds * 20 - 10));
        // (The last may be cut short with the file.)
        for (std::size_t k = 0; k + 1 < pictures; k += pictures / 4 + 1) {
            const auto* px = reinterpret_cast<const std::uint8_t*>(raw.data() + k * pictureBytes);
            for (int bar = 0; bar < c.bars; ++bar) {
                // The middle column of each bar: with 8 bars of a 256-wide picture, bar 0 is at x
                // = 16 and bar 7 at x = 240.
                const int x = (2 * bar + 1) * c.width / (2 * c.bars);
                const std::uint8_t* p = px + (static_cast<std::size_t>(c.height / 2 * c.width + x)) * 3;
                // Fewer bars map onto the eight colours in order; with one bar, index 0, the grey.
                const int* want = colours[bar * 8 / c.bars];
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(p[i], want[i], 24) << "picture " << k << ", bar " << bar << ", component " << i;
            }
        }
    }
    // A carrier too narrow for the smallest picture carries none, and says so.
    EXPECT_FALSE(TsGenerator(TsServiceConfig{}, 8000).carriesPicture());
    TsServiceConfig mpeg2;
    mpeg2.videoStreamType = 0x02;
    // The same default rate class as the 2.38 Mbit/s case, which has a picture, gives none once
    // the video stream type is set to 0x02.
    EXPECT_FALSE(TsGenerator(mpeg2, 300000).carriesPicture());
    std::filesystem::remove_all(dir);
}

}  // namespace
