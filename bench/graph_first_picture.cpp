// Feeds the simulated box's demo stream to the media graph in batches of the intake's size and
// prints the time from the first batch to the first picture and the CPU time the graph spends per
// second of stream. Usage: bench_graph_first_picture [stream.ts] [blocks per batch]
#include <QApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "controls/mediagraph/GraphTools.h"

namespace {

// Sums user and system CPU time of the whole process, every thread included, in seconds; only the
// difference of two readings is used.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The stream's length in seconds, as ffprobe reads it.
double StreamSeconds(const std::string& file) {
    // The path goes to the shell inside single quotes, and ffprobe prints the duration as a bare
    // number with its errors discarded.
    const std::string cmd =
        "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + file + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return 0;
    double d = 0;
    // A failed launch or unreadable output yields 0, and a 0 later suppresses the CPU-per-second
    // line.
    if (std::fscanf(p, "%lf", &d) != 1) d = 0;
    ::pclose(p);
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const char* home = std::getenv("HOME");
    const std::string file =
        argc > 1 ? argv[1] : std::string(home ? home : "") + "/.local/state/minivortle-sim/demo.ts";
    const int blocks = argc > 2 ? std::atoi(argv[2]) : 10;
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> ts{std::istreambuf_iterator<char>(in), {}};
    // Example: the default 10 blocks give 10 × 1316 = 13160 bytes per batch.
    const std::size_t batch = static_cast<std::size_t>(blocks) * 1316;
    // An unreadable file arrives as an empty vector and fails here too, as does a file shorter
    // than one batch.
    if (ts.size() < batch || blocks < 1) {
        std::fprintf(stderr, "cannot read %s (run sim/scenarios/make-demo-stream)\n", file.c_str());
        return 1;
    }

    platform::RecordingMessageSink messages;
    mediagraph::GraphOptions options;
    options.audioSink = "fakesink";
    options.sync = false;
    mediagraph::GraphTools tools(messages, options);
    QWidget owner;
    owner.resize(720, 576);
    std::string error;
    if (!tools.CreateDirectShowGraph(&owner, false, false, "decod Mpeg2MPA.grf", false, error)) {
        std::fprintf(stderr, "graph not built: %s\n", error.c_str());
        return 1;
    }
    // The source's buffer is sized to exactly one batch before any data is sent.
    tools.UniversalSourceSetBuffer(static_cast<int>(batch));
    tools.Mpeg2DemultiplexerSetNewPids(0x100, 0x101);

    const double cpu0 = CpuSeconds();
    QElapsedTimer clock;
    clock.start();
    // Only whole batches are sent, so a tail shorter than a batch never reaches the graph; feeding
    // runs alongside the polling loop below.
    std::thread feed([&] {
        for (std::size_t off = 0; off + batch <= ts.size(); off += batch)
            tools.UniversalSourceSendData(ts.data() + off, static_cast<int>(batch));
    });
    qint64 firstPicture = -1;
    std::uint64_t lastCount = 0;
    qint64 lastChange = 0;
    // Until no new frame came for half a second (at most 60 s).
    while (clock.elapsed() < 60000) {
        app.processEvents(QEventLoop::AllEvents, 5);
        const std::uint64_t n = tools.FramesShown();
        // Recorded in microseconds since the clock started, just before the feeder began.
        if (n > 0 && firstPicture < 0) firstPicture = clock.nsecsElapsed() / 1000;
        if (n != lastCount) {
            lastCount = n;
            lastChange = clock.elapsed();
        }
        // With no frame ever shown, this never fires and the loop runs the full 60 s.
        if (lastCount > 0 && clock.elapsed() - lastChange > 500) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loop can end before the feeder is done, so its remaining batches still go through here.
    feed.join();
    // This total also counts this thread's polling and the feeder's work.
    const double cpu = CpuSeconds() - cpu0;
    const double seconds = StreamSeconds(file);
    std::printf("stream: %s, %zu bytes, %.2f s, batch %zu bytes\n", file.c_str(), ts.size(), seconds, batch);
    std::printf("first batch to first picture: %.1f ms\n", static_cast<double>(firstPicture) / 1000.0);
    std::printf("frames shown: %llu, batches dropped: %llu\n", static_cast<unsigned long long>(lastCount),
                static_cast<unsigned long long>(tools.DroppedBatches()));
    // Example: 2.0 s of CPU over a 40 s stream prints 50.0 ms.
    if (seconds > 0) std::printf("CPU time per second of stream: %.1f ms\n", 1000.0 * cpu / seconds);
    tools.FreeDirectShowGraph();
    // With no picture, firstPicture stays -1, so the time above prints as -0.0 ms and the status
    // is 1.
    return firstPicture >= 0 ? 0 : 1;
}
