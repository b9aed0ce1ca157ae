// filterreg against the machine's GStreamer and against a plugin folder that lacks one plugin.
#include <gtest/gtest.h>

#include <gst/gst.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <filesystem>

#include "tests/box/BoxTestSupport.h"
#include "tools/checker/GraphElements.h"

namespace {

// Exit code -1 stands both for a run that did not finish in time and for one that did not exit
// normally; err holds all of stderr.
struct ToolRun {
    int exitCode = -1;
    std::string err;
};

// Runs the tool with exactly the environment given, so the GStreamer variables set by each test
// reach it.
ToolRun runFilterreg(const QProcessEnvironment& env, const QStringList& args = {}) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(FILTERREG_PATH, args);
    ToolRun r;
    // Waits 120000 ms at most; on time-out r is returned as built, with exitCode -1 and err empty.
    if (!p.waitForFinished(120000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// Folder of the plugin that holds an element.
std::filesystem::path pluginFile(const char* element) {
    // The factory and the plugin are references taken here and released before returning; an
    // unknown element gives an empty path.
    GstElementFactory* f = gst_element_factory_find(element);
    if (!f) return {};
    GstPlugin* plugin = gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(f));
    // The path is the plugin's own file, not its folder: the caller takes parent_path for the
    // folder and compares filename to leave that file out.
    std::filesystem::path path = plugin && gst_plugin_get_filename(plugin) ? gst_plugin_get_filename(plugin) : "";
    if (plugin) gst_object_unref(plugin);
    gst_object_unref(f);
    return path;
}

}  // namespace

TEST(Filterreg, ExitsZeroWithTheElementsAndNamesTheOneRemoved) {
    // The first run expects exit code 0, and the second run shows the tool fails when a graph
    // element is missing, so every element must be present here.
    if (!checker::MissingElements(checker::GstElementExists).empty())
        GTEST_SKIP() << "this machine lacks an element of the receiver's graph";
    const std::filesystem::path tmp = boxtest::freshFolder("vortle-filterreg-");
    std::filesystem::create_directories(tmp / "plugins");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tool's own output is what is checked here; the sanitizer build's leak report is not.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    // A registry file in the fresh folder keeps the tool from reading or writing the user's
    // registry cache.
    env.insert("GST_REGISTRY", QString::fromStdString((tmp / "full.bin").string()));
    const ToolRun full = runFilterreg(env);
    EXPECT_EQ(full.exitCode, 0) << full.err;
    // An empty stderr is required too, so any warning fails the test.
    EXPECT_EQ(full.err, "");

    // Every plugin of the system folder but the demultiplexer's.
    const auto demux = pluginFile("tsdemux");
    ASSERT_FALSE(demux.empty());
    // Symlinks each .so beside tsdemux's plugin except that plugin's own file, so only that plugin
    // is left out of the reduced folder.
    for (const auto& e : std::filesystem::directory_iterator(demux.parent_path()))
        if (e.path().filename() != demux.filename() && e.path().extension() == ".so")
            std::filesystem::create_symlink(e.path(), tmp / "plugins" / e.path().filename());
    // Both the plain and the _1_0 names are set and the extra plugin paths removed, so plugins are
    // looked for only in the reduced folder.
    env.insert("GST_PLUGIN_SYSTEM_PATH", QString::fromStdString((tmp / "plugins").string()));
    env.insert("GST_PLUGIN_SYSTEM_PATH_1_0", QString::fromStdString((tmp / "plugins").string()));
    env.remove("GST_PLUGIN_PATH");
    env.remove("GST_PLUGIN_PATH_1_0");
    // A new registry file, so the one built from the full plugin set in the first run is not
    // reused.
    env.insert("GST_REGISTRY", QString::fromStdString((tmp / "reduced.bin").string()));
    env.insert("GST_REGISTRY_1_0", QString::fromStdString((tmp / "reduced.bin").string()));
    const ToolRun reduced = runFilterreg(env);
    EXPECT_NE(reduced.exitCode, 0);
    EXPECT_NE(reduced.err.find("element \"tsdemux\" (MPEG-2 demultiplexer) not found: install the Debian package "
                               "gstreamer1.0-plugins-bad"),
              std::string::npos)
        << reduced.err;
    std::filesystem::remove_all(tmp);
}

// An argument it does not take: its use in one line on stderr, exit code 2, and no registry made;
// without one it checks as before (the test above).
TEST(Filterreg, filterreg_says_its_use) {
    const std::filesystem::path tmp = boxtest::freshFolder("vortle-filterreg-use-");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    env.insert("GST_REGISTRY", QString::fromStdString((tmp / "registry.bin").string()));
    env.insert("GST_REGISTRY_1_0", QString::fromStdString((tmp / "registry.bin").string()));
    // Help flags, an unknown word, a GStreamer option, an empty string and two words must each be
    // refused in the same way.
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"usrc.ax"},
                                    QStringList{"--gst-debug-level=2"}, QStringList{""}, QStringList{"a", "b"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const ToolRun r = runFilterreg(env, args);
        EXPECT_EQ(r.exitCode, 2);
        ASSERT_FALSE(r.err.empty());
        // rfind at position 0 is a starts-with test: stderr must begin with the usage line.
        EXPECT_EQ(r.err.rfind("usage: filterreg", 0), 0u) << r.err;
        // The first newline must be the last character, so stderr is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
        // Checked after every refused run, so none of them wrote the registry file.
        EXPECT_FALSE(std::filesystem::exists(tmp / "registry.bin")) << "the registry was refreshed";
    }
    std::filesystem::remove_all(tmp);
}
