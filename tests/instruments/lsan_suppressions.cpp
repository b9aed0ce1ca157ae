// Under the leak checker: fontconfig keeps its font cache until the process
// ends, which the checker reports as a leak. Only that library is excused.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
