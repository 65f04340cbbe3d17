// Linked into every program of the sanitized build, and only there (see the
// root CMakeLists.txt). The sanitizers read these settings before their
// environment variables, so they hold even for a program whose
// ASAN_OPTIONS a test replaced with its own.
//
// allocator_release_to_os_interval_ms=-1: with the runtime linked in
// statically, the allocator reads the monotonic clock when it first maps
// memory for an allocation size; a preloaded libfaketime answers that first
// call by looking its own symbols up with dlsym, which allocates while the
// allocator's lock is held, and the program hangs before main. Without the
// timed release of memory to the system the allocator never reads the clock.
//
// exitcode=86: a report must not pass for a way out the test expects, such
// as status 1 after a fatal error.
//
// log_path: reports also land in the build's report folder, where
// tests/sanitized.sh looks for them, so that a report from a game run in a
// pseudo-terminal is not lost on its screen.

#define KRAWLS_ALWAYS "halt_on_error=1:exitcode=86"

extern "C" {

__attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return KRAWLS_ALWAYS ":detect_leaks=1:allocator_release_to_os_interval_ms=-1"
#ifdef KRAWLS_SANITIZER_REPORTS
         ":log_path=" KRAWLS_SANITIZER_REPORTS "/asan"
#endif
      ;
}

__attribute__((used, visibility("default"))) const char* __ubsan_default_options() { return KRAWLS_ALWAYS ":print_stacktrace=1"; }

__attribute__((used, visibility("default"))) const char* __lsan_default_options() { return "print_suppressions=0"; }

}
