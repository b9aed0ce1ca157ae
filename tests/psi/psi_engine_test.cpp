// The service-table engine on hand-made sections: CRC, the parsers' length checks, the private
// stream re-typing, the listing and the program slotList.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/psi/Crc32.h"
#include "common/psi/ServiceAnalysis.h"
#include "tests/psi/PsiFixtures.h"

using namespace psitest;
using vortle::psi::ProgramListing;
using vortle::psi::ServiceAnalysis;

namespace {

// Builds a null packet: sync byte 0x47, PID 0x1FFF (the low five bits of byte 1 with all of byte
// 2), payload only with continuity counter 0, and 0xFF in every other byte.
Bytes NullPacket() {
    Bytes p(188, 0xFF);
    p[0] = 0x47;
    p[1] = 0x1F;
    p[2] = 0xFF;
    p[3] = 0x10;
    return p;
}

// One pass of the analysis over the packets (padded with null packets to whole blocks).
void Pass(ServiceAnalysis& a, const std::vector<Bytes>& packets) {
    // AnalyseTS takes whole blocks of seven 188-byte packets (1316 bytes). Three packets make 564
    // bytes, so four null packets are appended to fill one block.
    Bytes blocks;
    for (const Bytes& p : packets) blocks.insert(blocks.end(), p.begin(), p.end());
    while (blocks.size() % 1316) {
        const Bytes n = NullPacket();
        blocks.insert(blocks.end(), n.begin(), n.end());
    }
    // The count passed is in blocks, not bytes or packets.
    a.AnalyseTS(blocks.data(), blocks.size() / 1316);
}

void Add(std::vector<Bytes>& to, const std::vector<Bytes>& packets) { to.insert(to.end(), packets.begin(), packets.end()); }

// A stream's tables: a PAT of the programs, their PMTs and an optional SDT.
struct StreamDef {
    // One program of the PAT. The PID of its first elementary stream also serves as its PCR PID.
    struct Program {
        unsigned number, pmtPid;
        std::vector<EsDef> streams;
    };
    std::vector<Program> programs;
    std::vector<SdtServiceDef> services;
    // When false, no SDT is sent, so the last packet is the last program's PMT, provided that PMT
    // fits in one packet.
    bool withSdt = true;

    // Order matters to the tests: the PAT on PID 0 comes first, then each PMT on its own PID, then
    // the SDT (table_id 0x42) on PID 0x11. Each call to Packets starts its continuity counter at
    // 0. A program without streams gets PCR PID 0x1FFF.
    std::vector<Bytes> packets() const {
        std::vector<std::pair<unsigned, unsigned>> pat;
        for (const Program& p : programs) pat.emplace_back(p.number, p.pmtPid);
        std::vector<Bytes> out = Packets(0, Section(0x00, 1, PatBody(pat)));
        for (const Program& p : programs)
            Add(out, Packets(p.pmtPid, Section(0x02, p.number, PmtBody(p.streams.empty() ? 0x1FFF : p.streams[0].pid, p.streams))));
        if (withSdt) Add(out, Packets(0x11, Section(0x42, 1, SdtBody(services))));
        return out;
    }
};

// True only for a line equal to `s` as a whole, not one that merely contains it.
bool Contains(const std::vector<std::string>& lines, const std::string& s) {
    return std::find(lines.begin(), lines.end(), s) != lines.end();
}

}  // namespace

// 0x0376E6E7 is the standard check value of the MPEG-2 CRC-32 over "123456789". Run over a whole
// section, including its own CRC, the result must be 0.
TEST(SectionCrc, CheckValueAndWholeSection) {
    const char* check = "123456789";
    EXPECT_EQ(vortle::psi::SectionCrc32(reinterpret_cast<const std::uint8_t*>(check), 9), 0x0376E6E7u);
    const Bytes s = Section(0x00, 7, PatBody({{1, 0x100}}));
    EXPECT_EQ(vortle::psi::SectionCrc32(s.data(), s.size()), 0u);
    Bytes bad = s;
    // Byte 9 is the low byte of the first program_number (the body starts at byte 8). Flipping one
    // bit there must give a non-zero result.
    bad[9] ^= 0x01;
    EXPECT_NE(vortle::psi::SectionCrc32(bad.data(), bad.size()), 0u);
}

TEST(ServiceAnalysis, OneProgramWithNamesIsListedWithOneSlot) {
    StreamDef d;
    // Program 5 with its PMT on 0x100 (256), H.264 (0x1B) on 0x101 (257) and MPEG audio (0x03) on
    // 0x102 (258). The PCR PID is therefore 257.
    d.programs = {{5, 0x100, {{0x1B, 0x101, {}}, {0x03, 0x102, {}}}}};
    // The stray 0x86 after the UTF-8 name is not a character of that table, so the expected name
    // ends at "Long". Service type 0x19 is the one listed below.
    d.services = {{5, ServiceDescriptor(0x19, "\x15Provider", "\x15ServiceNameLong\x86")}};
    ServiceAnalysis a;
    Pass(a, d.packets());
    ASSERT_TRUE(a.PatParsed());
    ASSERT_TRUE(a.SdtParsed());
    EXPECT_EQ(a.ProgramsInPat(), 1);
    EXPECT_EQ(a.PmtsApplied(), 1);
    EXPECT_EQ(a.Kind(0x100), vortle::psi::kPidPmt);
    EXPECT_EQ(a.Kind(0x101), vortle::psi::kPidElementary);
    EXPECT_TRUE(a.ListingDue(false, 0));
    const ProgramListing l = a.ListPrograms(false);
    const std::vector<std::string> expected{"number of programs found: 1",
                                            "------------------------------",
                                            "Program1: ServiceNameLong",
                                            "Provider : Provider",
                                            "Service Number: 5",
                                            "Type of Service : Advanced codec HD Digital Television Service",
                                            "PMt Pid : 256",
                                            "Pcr Pid : 257",
                                            "Video Pid : 257",
                                            "Video Codec : H264",
                                            "Audio Pid : 258",
                                            "Audio Codec : MPA"};
    EXPECT_EQ(l.lines, expected);
    ASSERT_EQ(l.slotList.size(), 1u);
    // The caption is the first ten characters of the name.
    EXPECT_EQ(l.slotList[0].caption, "ServiceNam");
    EXPECT_EQ(l.slotList[0].colour, 0xC0DCC0u);
    EXPECT_EQ(l.slotList[0].entry, (vortle::psi::ProgramEntry{"ServiceNameLong", "257", "258", "H264", "MPA", "Provider"}));
    EXPECT_EQ(l.slot1VideoIndex, 1);
    EXPECT_EQ(l.slot1AudioIndex, 0);
    EXPECT_EQ(a.CurrentPmtPid, 0x100);
}

// Private streams take their type from their descriptors; the first stream of each class wins.
TEST(ServiceAnalysis, PrivateStreamsAreRetypedFromTheirDescriptors) {
    struct Case {
        const char* what;
        std::vector<EsDef> streams;
        const char* video;
        const char* audio;
        const char* audioPid;
    };
    // Each descriptor is tag, length, data: AC-3 (0x6A), enhanced AC-3 (0x7A), registration (0x05)
    // with a four-letter format, ISO 639 language (0x0A), subtitling (0x59), and one tagged 0x56
    // followed by an AC-3 descriptor.
    const Bytes ac3{0x6A, 1, 0x00};
    const Bytes eac3{0x7A, 1, 0x00};
    const Bytes hevcReg{0x05, 4, 'H', 'E', 'V', 'C'};
    const Bytes ac3Reg{0x05, 4, 'A', 'C', '-', '3'};
    const Bytes lang{0x0A, 4, 'e', 'n', 'g', 0};
    const Bytes subs{0x59, 8, 'e', 'n', 'g', 0x10, 0, 1, 0, 1};
    const Bytes unknownThenAc3{0x56, 2, 0, 0, 0x6A, 1, 0};
    Bytes langThenAc3 = lang;
    langThenAc3.insert(langThenAc3.end(), ac3.begin(), ac3.end());
    // In "unknown tag first" the AC-3 descriptor that follows does not retype the stream. The
    // program is left without audio, and its audio PID reads as the PMT PID, 256.
    const std::vector<Case> cases{
        {"AC-3 descriptor", {{0x02, 0x101, {}}, {0x06, 0x102, ac3}}, "Mpeg2", "AC3", "258"},
        {"enhanced AC-3", {{0x02, 0x101, {}}, {0x06, 0x102, eac3}}, "Mpeg2", "AC3", "258"},
        {"language then AC-3", {{0x02, 0x101, {}}, {0x06, 0x102, langThenAc3}}, "Mpeg2", "AC3", "258"},
        {"registration HEVC", {{0x06, 0x101, hevcReg}, {0x0F, 0x102, {}}}, "H265", "AAC", "258"},
        {"registration AC-3", {{0x1B, 0x101, {}}, {0x06, 0x102, ac3Reg}}, "H264", "AC3", "258"},
        {"unknown tag first", {{0x1B, 0x101, {}}, {0x06, 0x102, unknownThenAc3}}, "H264", "", "256"},
        {"subtitles are no audio", {{0x1B, 0x101, {}}, {0x06, 0x102, subs}, {0x04, 0x103, {}}}, "H264", "MPA", "259"},
        {"two audios: first wins", {{0x1B, 0x101, {}}, {0x0F, 0x102, {}}, {0x03, 0x103, {}}}, "H264", "AAC", "258"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamDef d;
        d.programs = {{1, 0x100, c.streams}};
        d.withSdt = false;
        ServiceAnalysis a;
        Pass(a, d.packets());
        ASSERT_EQ(a.ProgramsFound(), 1);
        const ProgramListing l = a.ListPrograms(false);
        ASSERT_EQ(l.slotList.size(), 1u);
        EXPECT_EQ(l.slotList[0].entry.videoCodec, c.video);
        EXPECT_EQ(l.slotList[0].entry.audioCodec, c.audio);
        EXPECT_EQ(l.slotList[0].entry.audioPid, c.audioPid);
    }
}

// Eight programs, one of them audio-only: six slotList in program-list order, the rest only listed.
TEST(ServiceAnalysis, MoreProgramsThanSlots) {
    StreamDef d;
    for (unsigned n = 1; n <= 8; ++n) {
        // Program n gets PMT PID 0x200 + n*0x10, video at +1 and AAC (0x0F) at +2. Odd n use
        // MPEG-2 video and even n use H.264. Program 3 has only MPEG audio, at 0x232.
        const unsigned base = 0x200 + n * 0x10;
        if (n == 3) d.programs.push_back({n, base, {{0x03, base + 2, {}}}});
        else d.programs.push_back({n, base, {{n % 2 ? std::uint8_t{0x02} : std::uint8_t{0x1B}, base + 1, {}}, {0x0F, base + 2, {}}}});
        d.services.push_back({n, ServiceDescriptor(0x01, "Prov" + std::to_string(n), "Name" + std::to_string(n))});
    }
    ServiceAnalysis a;
    Pass(a, d.packets());
    ASSERT_EQ(a.ProgramsFound(), 8);
    // Passing true gives the listing in French, as the first line checks.
    const ProgramListing l = a.ListPrograms(true);
    EXPECT_EQ(l.lines.front(), "nombre de programmes trouvés: 8");
    ASSERT_EQ(l.slotList.size(), 6u);
    // Program 3 (audio only) gets no slot, and program 8 falls past the sixth slot. Both are still
    // listed.
    const std::vector<std::string> names{"Name1", "Name2", "Name4", "Name5", "Name6", "Name7"};
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(l.slotList[k].entry.name, names[k]);
    EXPECT_EQ(l.slotList[0].colour, 0xF0CAA6u);
    EXPECT_EQ(l.slotList[1].colour, 0xC0DCC0u);
    EXPECT_TRUE(Contains(l.lines, "Program8: Name8"));
    EXPECT_TRUE(Contains(l.lines, "Type de service : Digital Television Service"));
    // 0x232 is the audio-only program 3's PID, 562, which appears only in the listing.
    EXPECT_TRUE(Contains(l.lines, "Audio Pid : " + std::to_string(0x232)));
    // The listing leaves CurrentPmtPid at the last program's PMT.
    EXPECT_EQ(a.CurrentPmtPid, 0x280);
}

// Without an SDT: names "StationN", provider and type "?", and the listing waits for every PMT of
// the PAT and a full ring (or the end of the wait).
TEST(ServiceAnalysis, NoSdtGivesStationNames) {
    StreamDef d;
    d.programs = {{1, 0x100, {{0x02, 0x101, {}}}}, {2, 0x110, {{0x02, 0x111, {}}}}};
    d.withSdt = false;
    std::vector<Bytes> only1 = d.packets();
    // Without an SDT, the last packet is program 2's PMT, so this pass sees only program 1's.
    only1.pop_back();  // the second PMT
    ServiceAnalysis a;
    Pass(a, only1);
    EXPECT_EQ(a.ProgramsFound(), 1);
    // With one PMT of the PAT missing, the listing is due only in the second call's form (false,
    // 21). After the full pass the results reverse.
    EXPECT_FALSE(a.ListingDue(true, 0));
    EXPECT_TRUE(a.ListingDue(false, 21));
    Pass(a, d.packets());
    EXPECT_FALSE(a.ListingDue(false, 0));
    EXPECT_TRUE(a.ListingDue(true, 0));
    const ProgramListing l = a.ListPrograms(false);
    ASSERT_EQ(l.slotList.size(), 2u);
    EXPECT_EQ(l.slotList[1].entry.name, "Station2");
    EXPECT_EQ(l.slotList[1].entry.provider, "?");
    // 272 is 0x110, program 2's PMT PID.
    EXPECT_EQ(l.slotList[1].entry.audioPid, "272");  // no audio: the PMT PID
    EXPECT_TRUE(Contains(l.lines, "*** No Audio ***"));
    EXPECT_TRUE(Contains(l.lines, "Type of Service : ?"));
}

// The SDT: a time-shift descriptor first, an unknown first tag, a service the SDT does not list
// and a service_id above 8191.
TEST(ServiceAnalysis, SdtServicesAndTheirNames) {
    StreamDef d;
    // 9000 needs more than 13 bits. Program 4 is not in the SDT, so its names stay "?".
    d.programs = {{9000, 0x100, {{0x1B, 0x101, {}}}}, {2, 0x110, {{0x1B, 0x111, {}}}}, {3, 0x120, {{0x1B, 0x121, {}}}},
                  {4, 0x130, {{0x1B, 0x131, {}}}}};
    // Service 2 opens with a time-shifted service descriptor (0x4C), and service 3 with tag 0x50.
    // Each gives one note, in that order. Service 9000 has an empty provider, which reads "not
    // indicated".
    d.services = {{2, {0x4C, 2, 0, 1}}, {3, {0x50, 0}}, {9000, ServiceDescriptor(0x1F, "", "High")}};
    ServiceAnalysis a;
    Pass(a, d.packets());
    ASSERT_TRUE(a.SdtParsed());
    const std::vector<std::string> notes = a.TakeNotes();
    EXPECT_EQ(notes, (std::vector<std::string>{"Timeshift Service descriptor tag $4C trouvé dans SDT mais non décodé",
                                               "Service descriptor tag pas trouvé: 50"}));
    EXPECT_EQ(a.Names(9000).name, "High");
    EXPECT_EQ(a.Names(9000).provider, "not indicated");
    EXPECT_EQ(a.Names(9000).type, "HEVC Digital Television Service");
    const ProgramListing l = a.ListPrograms(false);
    ASSERT_EQ(l.slotList.size(), 4u);
    for (const auto& s : l.slotList) {
        // Video PID 257 belongs to program 9000.
        if (s.entry.videoPid == "257") EXPECT_EQ(s.entry.name, "High");
        else EXPECT_EQ(s.entry.name, "?");
    }
}

// Sections whose CRC or length fields do not hold are never applied, and nothing is read past
// the bytes held.
TEST(ServiceAnalysis, DamagedSectionsAreNotApplied) {
    const Bytes pat = Section(0x00, 1, PatBody({{1, 0x100}}));
    const Bytes pmt = Section(0x02, 1, PmtBody(0x101, {{0x02, 0x101, {}}, {0x03, 0x102, {}}}));
    struct Case {
        const char* what;
        Bytes pmt;
    };
    // Writes two bytes of the PMT at `at` and re-signs, unless told not to. Offsets: 8–9 PCR PID,
    // 10–11 program_info_length, 12 first stream_type, 13–14 its PID, 15–16 its ES_info_length.
    auto edit = [&](std::size_t at, std::uint8_t hi, std::uint8_t lo, bool resign = true) {
        Bytes s = pmt;
        s[at] = hi;
        s[at + 1] = lo;
        if (resign) Resign(s);
        return s;
    };
    Bytes lengthPastSection = pmt;
    lengthPastSection[1] = 0xB3;  // section_length 0x3xx: the section never ends in 1023 bytes
    Bytes trailing = PmtBody(0x101, {{0x02, 0x101, {}}, {0x03, 0x102, {}}});
    // Entries are five bytes each, so one extra byte leaves a partial entry before the CRC.
    trailing.push_back(0x1B);  // half an entry before the CRC
    // The first case changes the stream PID to 0x111 without re-signing, so only the CRC fails.
    // The others are re-signed, so only their length or header fields fail. Examples are a
    // program_info_length of 255 and an ES_info_length of 64 in a section far shorter.
    const std::vector<Case> cases{
        {"wrong CRC", edit(13, 0xE1, 0x11, false)},
        {"program_info_length past the section", edit(10, 0xF0, 0xFF)},
        {"ES_info_length past the section", edit(15, 0xF0, 0x40)},
        {"section_length too large", lengthPastSection},
        {"entries do not end at the CRC", Section(0x02, 1, trailing)},
        {"not current", Section(0x02, 1, PmtBody(0x101, {{0x02, 0x101, {}}}), false)},
        {"wrong table_id", Section(0x03, 1, PmtBody(0x101, {{0x02, 0x101, {}}}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceAnalysis a;
        std::vector<Bytes> packets = Packets(0, pat);
        Add(packets, Packets(0x100, c.pmt));
        Pass(a, packets);
        EXPECT_TRUE(a.PatParsed());
        EXPECT_EQ(a.PmtsApplied(), 0);
        EXPECT_EQ(a.ProgramsFound(), 0);
        // The PAT is applied in every case, yet no damaged PMT classifies its streams.
        EXPECT_EQ(a.Kind(0x101), vortle::psi::kPidUnclassified);
    }
}

TEST(ServiceAnalysis, DamagedSdtIsNotUsed) {
    const Bytes good = Section(0x42, 1, SdtBody({{1, ServiceDescriptor(1, "P", "N")}}));
    // Bytes 14–15 hold the descriptors_loop_length, with the top bits 0x80 kept. 0x200 runs past
    // the section, and 3 ends inside the seven-byte service descriptor.
    auto withLoopLength = [&](unsigned len) {
        Bytes s = good;
        s[14] = static_cast<std::uint8_t>(0x80 | len >> 8);
        s[15] = static_cast<std::uint8_t>(len);
        Resign(s);
        return s;
    };
    Bytes nameTooLong = good;
    // The section ends with name length, 'N', then the four CRC bytes, so size-6 is the name
    // length. 64 runs past the section.
    nameTooLong[good.size() - 4 - 2] = 0x40;  // service_name_length
    Resign(nameTooLong);
    Bytes badCrc = good;
    // Byte 20 is the provider letter 'P'. Without re-signing, the CRC no longer holds.
    badCrc[20] ^= 0x20;
    for (const Bytes& sdt : {withLoopLength(0x200), withLoopLength(3), nameTooLong, badCrc}) {
        ServiceAnalysis a;
        Pass(a, Packets(0x11, sdt));
        EXPECT_FALSE(a.SdtParsed());
        EXPECT_EQ(a.Names(1).name, "?");
    }
    ServiceAnalysis a;
    Pass(a, Packets(0x11, good));
    EXPECT_TRUE(a.SdtParsed());
    EXPECT_EQ(a.Names(1).name, "N");
}

// A PMT over two packets is assembled; a section start arriving before it is whole is dropped;
// a section begun at the end of one pass is not completed by packets of the next.
TEST(ServiceAnalysis, SectionAssemblyAcrossPacketsAndPasses) {
    std::vector<EsDef> many;
    // The first stream plus 30 audio entries of eleven bytes each exceed one packet's 183 bytes
    // after the pointer_field. The assertion below confirms two packets.
    for (unsigned i = 0; i < 30; ++i) many.push_back({0x03, 0x110 + i, {0x0A, 4, 'e', 'n', 'g', 0}});
    many.insert(many.begin(), EsDef{0x02, 0x101, {}});
    const Bytes pmt = Section(0x02, 1, PmtBody(0x101, many));
    const std::vector<Bytes> pmtPackets = Packets(0x100, pmt);
    ASSERT_EQ(pmtPackets.size(), 2u);
    const std::vector<Bytes> pat = Packets(0, Section(0x00, 1, PatBody({{1, 0x100}})));

    {  // whole, with an interleaved section start of another version that is dropped
        // A version-3 PMT of one stream on the same PID. Its start arrives between the two halves
        // of the version-0 PMT, which is the one expected to be stored.
        const std::vector<Bytes> other = Packets(0x100, Section(0x02, 1, PmtBody(0x101, {{0x1B, 0x101, {}}}), true, 3));
        std::vector<Bytes> p = pat;
        p.push_back(pmtPackets[0]);
        Add(p, other);
        p.push_back(pmtPackets[1]);
        ServiceAnalysis a;
        Pass(a, p);
        ASSERT_EQ(a.PmtsApplied(), 1);
        const vortle::psi::PmtTable* t = a.StoredPmt(0x100);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->streams.size(), 31u);
        EXPECT_EQ(t->versionNumber, 0);
    }
    {  // the start in one pass, the rest in the next: not spliced
        ServiceAnalysis a;
        std::vector<Bytes> p = pat;
        p.push_back(pmtPackets[0]);
        Pass(a, p);
        // The second half arrives in a new pass after the first half ended the previous one. It
        // must not complete the section, but a whole PMT in a later pass is applied.
        Pass(a, {pmtPackets[1]});
        EXPECT_EQ(a.PmtsApplied(), 0);
        Pass(a, pmtPackets);
        EXPECT_EQ(a.PmtsApplied(), 1);
    }
}

// A PAT section with another table_id or not current is not applied; the next PAT start is tried.
TEST(ServiceAnalysis, PatAppliedOnlyWhenCurrent) {
    ServiceAnalysis a;
    Pass(a, Packets(0, Section(0x00, 1, PatBody({{1, 0x100}}), false)));
    EXPECT_FALSE(a.PatParsed());
    // Program 0 points to PID 0x10. It is not counted among the programs and its PID stays
    // unclassified. CurrentPmtPid ends at the last entry's PMT.
    Pass(a, Packets(0, Section(0x00, 1, PatBody({{0, 0x10}, {1, 0x100}, {2, 0x110}}))));
    EXPECT_TRUE(a.PatParsed());
    EXPECT_EQ(a.ProgramsInPat(), 2);
    EXPECT_EQ(a.Kind(0x10), vortle::psi::kPidUnclassified);
    EXPECT_EQ(a.CurrentPmtPid, 0x110);
    // Resetting clears the PAT, the counts and the PID kinds.
    a.ResetDvbTables();
    EXPECT_FALSE(a.PatParsed());
    EXPECT_EQ(a.Kind(0x110), vortle::psi::kPidUnclassified);
    EXPECT_EQ(a.ProgramsInPat(), 0);
}

// Packets without payload are counted; an adaptation field that fills the packet leaves none.
TEST(ServiceAnalysis, PacketHeaderPayload) {
    Bytes p = NullPacket();
    // Sets payload_unit_start on PID 0.
    p[1] = 0x40;
    p[2] = 0x00;
    vortle::psi::TsPacketHeader h;
    struct Case {
        std::uint8_t control, afLength;
        bool payload;
        std::size_t size;
    };
    // Each case gives adaptation_field_control, adaptation_field_length and the expected payload.
    // With control 3 and length 10, 184 - 1 - 10 leaves 173 bytes. A length of 183 leaves none,
    // and 200 overruns the packet, giving size 0. Control 2 has no payload, and 0 is reserved.
    for (const Case& c : {Case{1, 0, true, 184}, Case{3, 10, true, 173}, Case{3, 183, false, 0}, Case{3, 200, false, 0},
                          Case{2, 0, false, 0}, Case{0, 0, false, 0}}) {
        // The control sits in bits 5–4 of byte 3, with scrambling and continuity counter left at
        // 0.
        p[3] = static_cast<std::uint8_t>(c.control << 4);
        p[4] = c.afLength;
        EXPECT_EQ(vortle::psi::ParseTSPacketHeader(p.data(), h), c.payload) << int(c.control) << " " << int(c.afLength);
        EXPECT_EQ(h.payloadSize, c.size);
        EXPECT_TRUE(h.pusi);
    }
    ServiceAnalysis a;
    // 0x20 is adaptation field only, so each dispatch counts one packet without payload.
    p[3] = 0x20;
    a.DispatchAnalysisPacket(p.data());
    a.DispatchAnalysisPacket(p.data());
    EXPECT_EQ(a.NoPayloadCount(), 2);
}
