// The string table.
#include "platform/DialogResource.h"

namespace {

// Registers numbered texts as a side effect of initialising one constant; the && chain skips the
// remaining registrations as soon as one returns false.
const bool kRegistered = RegisterStringResource(101, u"&About Quorvane...") &&
                         RegisterStringResource(103, u"&Play on start") &&
                         RegisterStringResource(104, u"&Start with the desktop") &&
                         RegisterStringResource(105, u"&Follow the schedule") &&
                         RegisterStringResource(106, u"Sc&hedule...");

} // namespace
