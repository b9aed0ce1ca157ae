// An X server of the test's own (Xvfb) at a screen size, with openbox framing the windows, and the
// test's application on it through the platform the programs use there (xcb).
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace fittest {

// `size` as "WIDTHxHEIGHT"; the screen's free area is all of it (no panel on this desktop).
inline void UpOnRealScreen(const char* size, std::unique_ptr<testsupport::VirtualDisplay>& display) {
    const std::optional<std::string> xvfb = testsupport::FindProgram("Xvfb");
    const std::optional<std::string> wm = testsupport::FindProgram("openbox");
    ASSERT_TRUE(xvfb && wm) << "Xvfb and openbox are missing: scripts/setup installs them";
    display = std::make_unique<testsupport::VirtualDisplay>(*xvfb, std::string(size) + "x24");
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not come up";
    ASSERT_TRUE(display->startWindowManager(*wm)) << "openbox did not come up";
    ::setenv("DISPLAY", display->name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    rcvtest::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(QString("%1x%2").arg(screen.width()).arg(screen.height()), QString(size));
}

}  // namespace fittest
