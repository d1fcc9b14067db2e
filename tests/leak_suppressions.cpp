// Allocations the leak checker must not count against us.
extern "C" const char* __lsan_default_suppressions() {
    // SDL opens a D-Bus connection (screensaver inhibition, input methods) that libdbus keeps for the process.
    return "leak:libdbus-1.so\n";
}
