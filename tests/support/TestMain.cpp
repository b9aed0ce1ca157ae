// Entry point of every test program: windows are drawn offscreen, and the leak checker of the
// sanitizer build is told about the process-lifetime caches of system libraries.
#include <gtest/gtest.h>

#include <cstdlib>

extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    // fontconfig keeps its font cache until the process ends; libraries that GStreamer loads keep
    // what their initialisers allocate.
    return "leak:libfontconfig.so\n"
           "leak:_dl_init\n"
           // GLib's type system and umockdev's preload library keep what they register for the
           // process's life (the USB emulation's tests).
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libumockdev\n";
}

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
