#pragma once
// Book-keeping of the picture library, for tests.

namespace platform::detail {

// Image objects alive now, those that hold no picture included.
int LiveBitmapCount();
bool IsStarted();
// Pixels decoded from streams so far, over every picture.
long long DecodedPixelCount();

struct ShutdownRecord {
    int shutdowns = 0;              // times the library was stopped
    int liveBitmapsAtLastShutdown = 0;
};
ShutdownRecord LastShutdown();

} // namespace platform::detail
