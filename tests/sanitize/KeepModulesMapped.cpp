// Sanitizer builds only: the test binaries and the executable they drive.
// The engine unloads its plug-ins before the process ends, and what a plug-in
// (or a library it loaded) keeps until exit is then reported as a leak with
// no function names in its stack; with the modules left mapped, it stays
// reachable from their data, and a leak of ours is still reported.
extern "C" int dlclose(void*)
{
    return 0;
}
