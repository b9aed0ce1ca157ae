// Recording files: their names, their creation by the stream thread, and that none is replaced.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "common/stream/Recorder.h"
#include "tests/stream/StreamTestSupport.h"

using namespace vortle::stream;
using namespace streamtest;

TEST(Recorder, FileNames) {
    const LocalDateTime t{2026, 3, 4, 7, 8, 9};
    EXPECT_EQ(RecordingFileName(ReceiverRecordingPrefix("F1ABC"), t), "F1ABC_04_03_2026_07h08_09.TS");
    EXPECT_EQ(RecordingFileName(kScannerRecordingPrefix, t), "video_04_03_2026_07h08_09.TS");
    EXPECT_EQ(SanitizeCallSign("../F6-DEF/p_2 é"), "F6-DEFp_2");
    EXPECT_EQ(RecordingFileName(ReceiverRecordingPrefix(""), {2026, 12, 31, 23, 59, 58}), "_31_12_2026_23h59_58.TS");
}

TEST(Recorder, ToggleClosesAndOpensANewFileWithItsOwnTimeAndBytes) {
    TempDir dir;
    LocalDateTime now{2026, 12, 12, 13, 5, 9};
    Recorder rec(dir.path(), ReceiverRecordingPrefix("F1ABC"), [&] { return now; });
    const Bytes a = MakeStream(7, 1), b = MakeStream(7, 2), c = MakeStream(7, 3);

    rec.SetRecordArmed(true);
    rec.OnBlock(a.data(), a.size());
    rec.OnBlock(b.data(), b.size());
    EXPECT_TRUE(rec.Recording());
    const std::string first = rec.CurrentFile();

    rec.SetRecordArmed(false);
    rec.OnBlock(c.data(), c.size());  // closes, writes nothing
    EXPECT_FALSE(rec.Recording());

    now.second = 30;
    rec.SetRecordArmed(true);
    rec.OnBlock(c.data(), c.size());
    rec.Close();

    EXPECT_EQ(dir.files(), (std::vector<std::string>{"F1ABC_12_12_2026_13h05_09.TS", "F1ABC_12_12_2026_13h05_30.TS"}));
    EXPECT_EQ(ReadFile(first), Cat(a, b));
    EXPECT_EQ(ReadFile(rec.CurrentFile()), c);
    EXPECT_FALSE(rec.RecordArmed());
}

TEST(Recorder, NeverReplacesAFile) {
    TempDir dir;
    const std::string taken = dir.path() + "/video_01_02_2026_03h04_05.TS";
    {
        std::FILE* f = std::fopen(taken.c_str(), "wb");
        std::fputs("older recording", f);
        std::fclose(f);
    }
    Recorder rec(dir.path(), kScannerRecordingPrefix, [] { return LocalDateTime{2026, 2, 1, 3, 4, 5}; });
    const Bytes a = MakeStream(7);
    for (int i = 0; i < 2; ++i) {  // two recordings within the same second
        rec.SetRecordArmed(true);
        rec.OnBlock(a.data(), a.size());
        rec.SetRecordArmed(false);
        rec.ApplyRequest();
    }
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"video_01_02_2026_03h04_05.TS", "video_01_02_2026_03h04_05_2.TS",
                                                     "video_01_02_2026_03h04_05_3.TS"}));
    const Bytes older = ReadFile(taken);
    EXPECT_EQ(std::string(older.begin(), older.end()), "older recording");
    EXPECT_EQ(ReadFile(dir.path() + "/video_01_02_2026_03h04_05_3.TS"), a);
}

TEST(Recorder, NoBlockNoFileAndAFailedCreationDisarms) {
    TempDir dir;
    Recorder rec(dir.path(), "X_", [] { return LocalDateTime{}; });
    rec.SetRecordArmed(true);
    rec.SetRecordArmed(false);
    rec.ApplyRequest();
    EXPECT_TRUE(dir.files().empty());

    Recorder lost(dir.path() + "/no/such/folder", "X_", [] { return LocalDateTime{}; });
    lost.SetRecordArmed(true);
    const Bytes a = MakeStream(7);
    lost.OnBlock(a.data(), a.size());
    EXPECT_FALSE(lost.RecordArmed());
    EXPECT_FALSE(lost.Recording());
    EXPECT_FALSE(lost.LastError().empty());
}

namespace {

// A limit on the size of the files this process writes, lifted again at the end of its scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, SIG_IGN);  // an oversized write then fails with EFBIG
        rlimit l = old_;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, SIG_DFL);
    }

private:
    rlimit old_{};
};

}  // namespace

// A recording that cannot be created or written is reported once, switches itself off and
// leaves whole packets only: a folder that is no folder, and a file that hits a size limit in
// the middle of a packet.
TEST(Recorder, FailuresAreReportedAndTheFileKeepsWholePackets) {
    TempDir dir;
    const std::string notAFolder = dir.path() + "/plain";
    { std::FILE* f = std::fopen(notAFolder.c_str(), "wb"); std::fclose(f); }
    struct Case {
        const char* name;
        std::string folder;
        rlim_t limit;            // 0: none
        std::size_t blocks;      // offered while armed
        std::uint64_t fileSize;  // what the file holds afterwards; -1: no file
    } cases[] = {
        {"unwritable folder", notAFolder, 0, 3, ~0ull},
        // 200 blocks of 1316 bytes pass the 64 KiB write chunk several times; the limit falls
        // 100 bytes into a packet.
        {"size limit", dir.path() + "/sized", 188 * 700 + 100, 200, 188 * 700},
        // The limit is met by the final write, at close.
        {"size limit at close", dir.path() + "/closing", 188 * 20 + 7, 5, 188 * 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(dir.path() + "/sized");
        std::filesystem::create_directories(dir.path() + "/closing");
        std::vector<std::string> reported;
        Recorder rec(c.folder, "X_", [] { return LocalDateTime{}; });
        rec.SetFailureHandler([&](const std::string& e) { reported.push_back(e); });
        const Bytes block = MakeStream(7, 5);
        Bytes offered;
        {
            std::optional<FileSizeLimit> limit;
            if (c.limit) limit.emplace(c.limit);
            rec.SetRecordArmed(true);
            for (std::size_t i = 0; i < c.blocks && rec.RecordArmed(); ++i) {
                rec.OnBlock(block.data(), block.size());
                offered.insert(offered.end(), block.begin(), block.end());
            }
            rec.SetRecordArmed(false);
            rec.ApplyRequest();
        }
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0], rec.LastError());
        EXPECT_FALSE(rec.RecordArmed());
        EXPECT_FALSE(rec.Recording());
        if (c.fileSize == ~0ull) {
            EXPECT_NE(reported[0].find("Not a directory"), std::string::npos) << reported[0];
            continue;
        }
        EXPECT_NE(reported[0].find("File too large"), std::string::npos) << reported[0];
        const Bytes got = ReadFile(rec.CurrentFile());
        EXPECT_EQ(got.size(), c.fileSize);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), offered.begin()));  // a prefix of what came
    }
}
