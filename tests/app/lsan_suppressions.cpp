// The system's font configuration library keeps a cache for the life of the process, which the
// leak checker of sanitizer builds would report when a window test ends. Only that library is
// suppressed; nothing of ours is hidden by this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
