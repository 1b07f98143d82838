// Built into every executable of a sanitizer build (-DKELVARA_SANITIZE=ON) only: the run-time
// options of AddressSanitizer and UndefinedBehaviorSanitizer, so that the program, its tools and
// the test programs (and the programs those start) all run with them without any environment.

// The program takes hardware faults on purpose and recovers from them in its own handlers
// (platform/Faults.h): a worker's null write or stack overflow (SIGSEGV), a division by zero
// (SIGFPE), an illegal instruction (SIGILL). AddressSanitizer would report each of those signals
// as a crash and end the process, so they are left to the program's handlers. Memory errors are
// still found: AddressSanitizer finds them through its instrumentation, not through signals, and
// a fault outside a protected part still ends the process with the signal's default action.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:allow_user_segv_handler=1:"
         "detect_leaks=1";
}

extern "C" __attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}
