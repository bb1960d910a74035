// Linked into every test program: the process gets a cache folder of its own
// (XDG_CACHE_HOME), empty at the start and removed at the end, so that the
// stream cache one test leaves never plays in another, nor in the user's
// own player, nor the user's in a test.
#include "tests/support/each_test/ProcessFolder.h"

namespace {

const ProcessFolder g_cacheHome("quorvane-test-cache", "XDG_CACHE_HOME");

} // namespace
