// The receiver's command line: the settings file it names, or the refusal and the default file.
#include <gtest/gtest.h>

#include "receiver/StartupLogic.h"

using namespace receiver;

TEST(CommandLine, ParameterTable) {
    struct Case {
        std::vector<std::string> params;
        std::string file;
        std::string message;  // empty: none
    } cases[] = {
        {{}, "minivortleConfig.ini", ""},
        {{"minivortleConfigQO100.ini"}, "minivortleConfigQO100.ini", ""},
        {{"minivortleConfig"}, "minivortleConfig", ""},
        // One letter in another case: refused, default used, the first 16 characters shown.
        {{"MinivortleConfigQO100.ini"}, "minivortleConfig.ini", "parameter no conform: (MinivortleConfig)"},
        {{"short.ini"}, "minivortleConfig.ini", "parameter no conform: (short.ini)"},
        // Characters, not bytes: "é" counts once.
        {{"éinivortleConfigXX"}, "minivortleConfig.ini", "parameter no conform: (éinivortleConfig)"},
        // Two parameters: default without a message.
        {{"minivortleConfigA.ini", "x"}, "minivortleConfig.ini", ""},
    };
    for (const Case& c : cases) {
        const CommandLineResult r = ParseCommandLine(c.params);
        EXPECT_EQ(r.SettingsFileName, c.file) << (c.params.empty() ? "" : c.params[0]);
        EXPECT_EQ(r.Message.value_or(""), c.message) << (c.params.empty() ? "" : c.params[0]);
    }
}
