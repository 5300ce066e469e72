// Leaks that are not ours: fontconfig keeps a few allocations for the life of the process that
// LeakSanitizer reports once Qt has loaded fonts.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
