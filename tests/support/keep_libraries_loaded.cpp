// Linked into the test programs of the sanitizer build only. The GL driver loads its modules at
// run time and unloads them at exit, after which the leak checker can no longer name their
// frames, so its own allocations could not be told from the game's. Keeping every library
// loaded to the end keeps those names, and tests/lsan.supp suppresses the driver's by name.
extern "C" int dlclose(void*) {
    return 0;
}
