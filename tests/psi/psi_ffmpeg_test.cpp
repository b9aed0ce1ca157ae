// The service-table engine on transport streams made by ffmpeg, checked against what ffprobe
// reports for the same file.
#include <gtest/gtest.h>

#include "common/psi/ServiceAnalysis.h"
#include "tests/psi/PsiFixtures.h"

using namespace psitest;

namespace {

// Builds short transport streams with ffmpeg from lavfi test sources and checks the service-table
// analysis against what ffprobe reports for the same file. Each Fixture names the encoders it
// needs, the ffmpeg arguments and the program count, and any fixture whose encoders are missing is
// skipped. CheckAgainstProbe runs the analysis once over whole blocks and compares every listed
// program with ffprobe's entry. A second test builds a PMT that spans two packets and runs the
// same check.
struct Fixture {
    const char* what;
    std::vector<std::string> encoders;
    std::string args;  // between the inputs and the output file
    int programs;
};

// Runs the analysis over the file as the timer does (whole passes until the listing is due) and
// compares programs, PIDs, codecs and names with ffprobe.
void CheckAgainstProbe(const std::filesystem::path& file, int expectedPrograms) {
    const auto probed = Probe(file);
    ASSERT_EQ(static_cast<int>(probed.size()), expectedPrograms);
    const Bytes blocks = WholeBlocks(ReadFile(file));
    ASSERT_GT(blocks.size(), 0u);
    vortle::psi::ServiceAnalysis a;
    // The count passed is the number of 1316-byte blocks, each seven 188-byte packets; for
    // example, 13160 bytes gives 10 blocks.
    a.AnalyseTS(blocks.data(), blocks.size() / 1316);
    // The listing has to be due after this single pass, or the comparisons below would run on an
    // incomplete table.
    ASSERT_TRUE(a.ListingDue(true, 0));
    EXPECT_EQ(a.ProgramsFound(), expectedPrograms);
    const vortle::psi::ProgramListing l = a.ListPrograms(false);
    ASSERT_EQ(static_cast<int>(l.slotList.size()), expectedPrograms);
    for (std::size_t k = 0; k < l.slotList.size(); ++k) {
        // The k-th slot of the listing is paired with the k-th number of ProgramList(), so the
        // check relies on both being in the same order.
        const std::uint16_t number = a.ProgramList()[k];
        SCOPED_TRACE("program " + std::to_string(number));
        ASSERT_TRUE(probed.count(number));
        const ProbedProgram& p = probed.at(number);
        const vortle::psi::ProgramEntry& e = l.slotList[k].entry;
        EXPECT_EQ(a.PmtPidOfProgram(number), p.pmtPid);
        ASSERT_NE(a.StoredPmt(static_cast<std::uint16_t>(p.pmtPid)), nullptr);
        EXPECT_EQ(a.StoredPmt(static_cast<std::uint16_t>(p.pmtPid))->pcrPid, p.pcrPid);
        // The entry holds PIDs as text, so ffprobe's integers are compared as decimal strings.
        EXPECT_EQ(e.videoPid, std::to_string(p.videoPid));
        EXPECT_EQ(e.audioPid, std::to_string(p.audioPid));
        // ffprobe's codec names go through ReceiverCodec first so both sides use the receiver's
        // naming.
        EXPECT_EQ(e.videoCodec, ReceiverCodec(p.videoCodec));
        EXPECT_EQ(e.audioCodec, ReceiverCodec(p.audioCodec));
        EXPECT_EQ(e.name, p.serviceName);
        EXPECT_EQ(e.provider, p.serviceProvider);
    }
}

}  // namespace

TEST(ServiceAnalysisFfmpeg, StreamsAgreeWithFfprobe) {
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg/ffprobe are not installed";
    // Single-program fixtures take video from input 0 and audio from input 1; the two-program
    // fixture also maps inputs 2 and 3.
    const std::string av = "-map 0:v -map 1:a ";
    const std::vector<Fixture> fixtures{
        {"MPEG-2 video, MP2 audio", {"mpeg2video", "mp2"}, av + "-c:v mpeg2video -c:a mp2 -metadata service_name=Mpeg2Svc -metadata service_provider=ProvM", 1},
        {"H.264, AAC", {"libx264", "aac"}, av + "-c:v libx264 -preset ultrafast -c:a aac -metadata service_name=AvcSvc -metadata service_provider=ProvA -mpegts_service_id 77", 1},
        {"HEVC, AC-3", {"libx265", "ac3"}, av + "-c:v libx265 -preset ultrafast -x265-params log-level=none -c:a ac3 -metadata service_name=HevcSvc -metadata service_provider=ProvH", 1},
        {"two programs",
         {"mpeg2video", "libx264", "mp2", "aac"},
         "-map 0:v -map 1:a -map 2:v -map 3:a -c:v:0 mpeg2video -c:a:0 mp2 -c:v:1 libx264 -preset ultrafast -c:a:1 aac "
         "-program program_num=101:st=0:st=1 -program program_num=202:st=2:st=3 "
         "-metadata:p:0 service_name=AlphaTV -metadata:p:0 service_provider=ProvA "
         "-metadata:p:1 service_name=BravoTV -metadata:p:1 service_provider=ProvB",
         2},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.what);
        bool have = true;
        // Every missing encoder is printed, not only the first, before the fixture is skipped.
        for (const std::string& e : f.encoders)
            if (!HaveEncoder(e)) {
                have = false;
                std::printf("skipped '%s': ffmpeg has no encoder %s\n", f.what, e.c_str());
            }
        if (!have) continue;
        TempDir dir;
        const auto out = dir.path / "fixture.ts";
        // All four lavfi inputs are given on every run, and -t 1 keeps the output to one second;
        // inputs a fixture does not map go unused.
        const std::string cmd =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=sample_rate=48000 "
            "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=880:sample_rate=48000 -t 1 " +
            f.args + " '" + out.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        CheckAgainstProbe(out, f.programs);
    }
}

// A PMT with many audio streams fills more than one packet.
TEST(ServiceAnalysisFfmpeg, PmtOverTwoPackets) {
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg/ffprobe are not installed";
    if (!HaveEncoder("mpeg2video") || !HaveEncoder("mp2")) GTEST_SKIP() << "ffmpeg lacks mpeg2video or mp2";
    TempDir dir;
    const auto out = dir.path / "many.ts";
    std::string maps = "-map 0:v";
    // Twenty-four audio streams, each with a language tag, make the PMT long enough to need a
    // second packet.
    for (int i = 0; i < 24; ++i) maps += " -map 1:a -metadata:s:a:" + std::to_string(i) + " language=eng";
    const std::string cmd =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=sample_rate=48000 -t 1 " +
        maps + " -c:v mpeg2video -c:a mp2 -metadata service_name=Many -metadata service_provider=Split '" + out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // The PMT's first packet is followed by one without a section start on the same PID.
    const Bytes ts = ReadFile(out);
    const auto probed = Probe(out);
    ASSERT_EQ(probed.size(), 1u);
    const int pmtPid = probed.begin()->second.pmtPid;
    bool continued = false;
    // Consecutive packet pairs are scanned, and i + 376 <= size keeps both packets in range. The
    // PID is the low 5 bits of byte 1 followed by byte 2, and 0x40 is the section-start bit; for
    // example, bytes 0x50 0x00 give PID 0x1000 with the bit set.
    for (std::size_t i = 0; i + 376 <= ts.size(); i += 188)
        if (((ts[i + 1] & 0x1F) << 8 | ts[i + 2]) == pmtPid && (ts[i + 1] & 0x40) && ((ts[i + 189] & 0x1F) << 8 | ts[i + 190]) == pmtPid &&
            !(ts[i + 189] & 0x40))
            continued = true;
    ASSERT_TRUE(continued) << "ffmpeg wrote the PMT in one packet";
    // Only once the split is confirmed does the analysis have to rebuild the PMT from both
    // packets.
    CheckAgainstProbe(out, 1);
}
