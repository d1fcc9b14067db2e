// Allocations the leak checker must not count against us.
extern "C" const char* __lsan_default_suppressions() {
    // SDL opens a D-Bus connection (screensaver inhibition, input methods) that libdbus keeps for the process.
    // Mesa's software rasterizer (the CI's GL) loses a few blocks of its own during multi-pass frames.
    return "leak:libdbus-1.so\n"
           "leak:swrast_dri.so\n";
}
