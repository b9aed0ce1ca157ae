// Cost of the service-table analysis: a multi-program transport stream made by ffmpeg (in a
// temporary folder) is offered to the analysis ring block by block, and the analysis passes over
// the whole ring as its timer does, first from reset tables (every section assembled, checked and
// parsed) and then again with the tables applied (what later ticks cost). The analysis reads the
// packets of the tables (PAT, SDT, PMTs) and passes over the payload of the others, so it is
// measured as time per pass and per megabyte of table packets in the ring. The key figures are
// the last line, as name=value pairs.
//
// Usage: bench_service_analysis [passes]   (default 50)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/psi/ServiceAnalysis.h"
#include "common/stream/AnalysisRing.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::vector<std::uint8_t> MakeStream(const std::filesystem::path& dir) {
    const auto file = dir / "programs.ts";
    // Four programs (MPEG-2 with MP2, each named) in one stream.
    std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -y";
    for (int i = 0; i < 4; ++i)
        cmd += " -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=" + std::to_string(400 + 100 * i) +
               ":sample_rate=48000";
    cmd += " -t 8";
    for (int i = 0; i < 4; ++i) cmd += " -map " + std::to_string(2 * i) + ":v -map " + std::to_string(2 * i + 1) + ":a";
    cmd += " -c:v mpeg2video -b:v 1000k -c:a mp2";
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        cmd += " -program program_num=" + std::to_string(i + 1) + ":st=" + std::to_string(2 * i) + ":st=" + std::to_string(2 * i + 1);
        cmd += " -metadata:p:" + n + " service_name=Bench" + n + " -metadata:p:" + n + " service_provider=Provider" + n;
    }
    cmd += " -f mpegts '" + file.string() + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    char tmpl[] = "/tmp/bench-psi-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::filesystem::path dir = tmpl;
    std::vector<std::uint8_t> ts = MakeStream(dir);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ts.size() < vortle::stream::kTSBlockSize) {
        std::fprintf(stderr, "bench_service_analysis: ffmpeg made no stream\n");
        return 1;
    }

    // The ring as the intake thread fills it: whole blocks up to the largest target.
    vortle::stream::AnalysisRing ring;
    ring.SetCapture(true);
    ring.SetTargetCount(vortle::stream::AnalysisRing::kMaxTargetCount);
    for (std::size_t at = 0; at + vortle::stream::kTSBlockSize <= ts.size(); at += vortle::stream::kTSBlockSize)
        if (ring.OfferBlock(ts.data() + at) == vortle::stream::AnalysisRing::Offer::NotTaken) break;
    const std::uint16_t blocks = ring.Count();
    const std::size_t bytes = static_cast<std::size_t>(blocks) * vortle::stream::kTSBlockSize;

    vortle::psi::ServiceAnalysis analysis;
    analysis.AnalyseTS(ring.Block(0), blocks);  // warm-up; it also learns the PMT PIDs

    // The table packets in the ring: PAT, SDT and the PMT PIDs the PAT gave.
    std::size_t tableBytes = 0;
    for (std::size_t at = 0; at < bytes; at += 188) {
        const std::uint8_t* p = ring.Block(0) + at;
        const std::uint16_t pid = static_cast<std::uint16_t>((p[1] & 0x1F) << 8 | p[2]);
        if (pid == 0 || pid == 0x11 || analysis.Kind(pid) == vortle::psi::kPidPmt) tableBytes += 188;
    }
    if (tableBytes == 0) {
        std::fprintf(stderr, "bench_service_analysis: no table packets in the stream\n");
        return 1;
    }
    std::size_t found = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < passes; ++i) {
        analysis.ResetDvbTables();
        analysis.AnalyseTS(ring.Block(0), blocks);
        found += analysis.ProgramsFound();
    }
    auto t1 = Clock::now();
    const double fresh = Seconds(t0, t1);

    t0 = Clock::now();
    for (int i = 0; i < passes; ++i) analysis.AnalyseTS(ring.Block(0), blocks);
    t1 = Clock::now();
    const double applied = Seconds(t0, t1);

    const double freshMs = fresh * 1e3 / passes;
    const double appliedMs = applied * 1e3 / passes;
    const double tableMb = static_cast<double>(tableBytes) / 1e6;
    std::printf("service analysis: %u blocks (%zu bytes) per pass, %zu bytes of table packets, %d passes, %zu programs "
                "found per pass\n",
                blocks, bytes, tableBytes, passes, found / static_cast<std::size_t>(passes));
    std::printf("  pass from reset tables   : %.3f ms per pass, %.2f ms per MB of tables\n", freshMs, freshMs / tableMb);
    std::printf("  pass over applied tables : %.3f ms per pass, %.2f ms per MB of tables\n", appliedMs,
                appliedMs / tableMb);
    std::printf("analysis_pass_ms=%.3f analysis_applied_pass_ms=%.3f analysis_ms_per_table_mb=%.2f "
                "analysis_applied_ms_per_table_mb=%.2f table_bytes=%zu\n",
                freshMs, appliedMs, freshMs / tableMb, appliedMs / tableMb, tableBytes);
    return 0;
}
