// The string table.
#include "platform/DialogResource.h"

namespace {

const bool kRegistered = RegisterStringResource(101, u"&About Quorvane...");

} // namespace
