// Under the leak checker: fontconfig keeps its font cache until the process ends, which the leak
// checker reports when the window's labels first load a font. Not ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
