// Under AddressSanitizer, allocations are traced through the full stack: glib is built without
// frame pointers, and the leak checker can only match the start-up allocations of the system
// libraries (allocated from _dl_init) when it sees the whole stack.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
