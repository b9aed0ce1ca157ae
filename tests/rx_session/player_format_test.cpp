// The video panel's answer to the player's format callback: pictures in memory come as RV32 at
// the stream's own size; pictures held by the graphics card and sizes no stream has are refused.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstring>
#include <string>

#include "controls/PlayerVideoPanel.h"

namespace {

// Makes one QApplication on the first call and keeps it for the whole process, since the panel is
// a widget and needs one; argc and argv are static because QApplication keeps referring to them.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_rx_session";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

}  // namespace

TEST(PlayerFormat, PicturesInMemoryComeAsRv32AtTheirSizeAndCardSurfacesAreRefused) {
    App();
    struct Case {
        const char* chroma;
        unsigned width, height;
        bool accepted;
    } cases[] = {
        {"I420", 720, 576, true},   {"J420", 1920, 1080, true}, {"I422", 64, 48, true},
        {"VAOP", 720, 576, false},  {"VAO0", 720, 576, false},  {"VDV0", 720, 576, false},
        {"VDV2", 720, 576, false},  {"VDV4", 720, 576, false},  {"VDOR", 720, 576, false},
        {"I420", 0, 576, false},    {"I420", 720, 0, false},    {"I420", 8193, 576, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chroma) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        controls::TPlayerVideoPanel panel;
        panel.prepare(0, 0);
        // The player's format callback receives the panel through this pointer to its opaque
        // value.
        void* opaque = &panel;
        // Five zeroed bytes: the four-letter code stays terminated, and the callback may write its
        // own code back into it.
        char chroma[5] = {};
        std::memcpy(chroma, c.chroma, 4);
        unsigned width = c.width, height = c.height, pitches[3] = {}, lines[3] = {};
        // The count of picture buffers asked for; 0 means the format was refused.
        const unsigned n = controls::TPlayerVideoPanel::formatCallback(&opaque, chroma, &width, &height, pitches, lines);
        if (!c.accepted) {
            EXPECT_EQ(n, 0u);
            // A refused format leaves the panel's picture width at 0.
            EXPECT_EQ(panel.pictureWidth(), 0);
            continue;
        }
        EXPECT_EQ(n, 1u);
        EXPECT_EQ(std::string(chroma, 4), "RV32");
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // RV32 takes 4 bytes a pixel, so a 720-wide picture has rows of 2880 bytes.
        EXPECT_EQ(pitches[0], c.width * 4);
        EXPECT_EQ(lines[0], c.height);
        EXPECT_EQ(panel.pictureWidth(), static_cast<int>(c.width));
        EXPECT_EQ(panel.pictureHeight(), static_cast<int>(c.height));
    }
}
