/*
 * Checks that VlcLibrary binds the player library's entry points by name, lists any it cannot
 * resolve, and keeps nothing bound after a failed bind, a missing file or unload. The last test
 * checks how the machine's sound setup maps to the player's start arguments.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/VlcLibrary.h"

TEST(VlcLibrary, BindsEveryEntryPointOfTheInstalledLibrary) {
    vortle::VlcLibrary vlc;
    // load() with no argument targets the installed library. The assertion ends the test early
    // because every later line calls through bound pointers.
    ASSERT_TRUE(vlc.load()) << "libvlc.so.5 missing or incomplete";
    EXPECT_TRUE(vlc.missing().empty());
    ASSERT_NE(vlc.libvlc_get_version, nullptr);
    // The version text must begin with "3.".
    EXPECT_EQ(std::string(vlc.libvlc_get_version()).substr(0, 2), "3.");
    // The test requires both members to resolve to the same address.
    EXPECT_EQ(vlc.libvlc_video_get_track, vlc.libvlc_video_get_track2);
    vlc.unload();
    EXPECT_FALSE(vlc.loaded());
    EXPECT_EQ(vlc.libvlc_new, nullptr);
}

TEST(VlcLibrary, MissingEntryPointsAreListedByNameAndNothingStaysBound) {
    static int dummy;
    vortle::VlcLibrary vlc;
    // bind takes a lookup callback instead of a file. Every name gets the address of dummy except
    // the two listed, which resolve to nullptr.
    const bool ok = vlc.bind([](const char* name) -> void* {
        const std::string n(name);
        if (n == "libvlc_media_get_stats" || n == "libvlc_toggle_fullscreen") return nullptr;
        return &dummy;
    });
    EXPECT_FALSE(ok);
    // The expected list is compared as a whole, so both its order and its contents must match.
    // Members that did resolve, such as libvlc_new, are cleared as well.
    EXPECT_EQ(vlc.missing(), (std::vector<std::string>{"libvlc_media_get_stats", "libvlc_toggle_fullscreen"}));
    EXPECT_EQ(vlc.libvlc_new, nullptr);
    EXPECT_FALSE(vlc.loaded());
}

TEST(VlcLibrary, AMissingFileLoadsNothing) {
    vortle::VlcLibrary vlc;
    EXPECT_FALSE(vlc.load("libdoes-not-exist.so.5"));
    EXPECT_FALSE(vlc.loaded());
}

// The player is kept quiet on a machine without sound, and only there.
TEST(VlcLibrary, ArgumentsFollowTheMachinesSound) {
    const char* const card = " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n";
    const struct {
        const char* name;
        vortle::SoundSystem sound;
        std::vector<std::string> args;
    } cases[] = {
        {"no sound at all", {"", "", false}, {"--aout=dummy"}},
        {"the kernel's no-card text", {"--- no soundcards ---\n", "", false}, {"--aout=dummy"}},
        {"a card", {card, "", false}, {}},
        {"a sound server without a card", {"", "", true}, {}},
        {"a remote sound server", {"", "tcp:host", false}, {}},
    };
    // The first SoundSystem field is the card listing text. A real card line, a true flag or a
    // non-empty second field each leave the arguments empty, while an empty listing or the no-card
    // text gives --aout=dummy.
    for (const auto& c : cases) EXPECT_EQ(vortle::PlayerEnvironmentArguments(c.sound), c.args) << c.name;
}
