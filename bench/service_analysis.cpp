// Throughput of the service-table analysis: a multi-program transport stream made by ffmpeg (in a
// temporary folder) is offered to the analysis ring block by block, and the analysis passes over
// the whole ring as its timer does, first from reset tables (every section assembled, checked and
// parsed) and then again with the tables applied (what later ticks cost). Prints bytes per
// second of each and the ratio to a plain memory copy of the same bytes.
//
// Usage: bench_service_analysis [passes]   (default 50)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    analysis.AnalyseTS(ring.Block(0), blocks);  // warm-up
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

    std::vector<std::uint8_t> copy(bytes);
    std::uint64_t sum = 0;
    t0 = Clock::now();
    for (int i = 0; i < passes; ++i) {
        std::memcpy(copy.data(), ring.Block(0), bytes);
        sum += copy[static_cast<std::size_t>(i) % bytes];
    }
    t1 = Clock::now();
    const double memcopy = Seconds(t0, t1);

    const double total = static_cast<double>(bytes) * passes;
    std::printf("service analysis: %u blocks (%zu bytes) per pass, %d passes, %zu programs found per pass\n", blocks, bytes,
                passes, found / static_cast<std::size_t>(passes));
    std::printf("  pass from reset tables : %.1f MB/s (%.3f ms per pass)\n", total / fresh / 1e6, fresh * 1e3 / passes);
    std::printf("  pass over applied tables: %.1f MB/s (%.3f ms per pass)\n", total / applied / 1e6, applied * 1e3 / passes);
    std::printf("  memory copy            : %.1f MB/s (checksum %llu)\n", total / memcopy / 1e6,
                static_cast<unsigned long long>(sum));
    std::printf("  ratio to memory copy   : %.3f (reset), %.3f (applied)\n", memcopy / fresh, memcopy / applied);
    return 0;
}
