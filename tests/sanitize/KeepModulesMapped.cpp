// Sanitizer builds of the tests only. The engine unloads its plug-ins before
// the process ends, and a leak found at exit then has no function names in
// its stack; with the modules left mapped, the leak suppressions can name the
// engine's own allocations by function instead of hiding whole libraries.
extern "C" int dlclose(void*)
{
    return 0;
}
