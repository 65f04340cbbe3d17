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

extern "C" {

__attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "allocator_release_to_os_interval_ms=-1:detect_leaks=1:halt_on_error=1:abort_on_error=0";
}

__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}

}
