#pragma once
// The modal loops running on the window thread (a dialog's, a message box's),
// innermost last. Each runs nested in the one below, which can only return
// once every loop above it has: a window that ends while a box is up over it
// ends that box first, or the box would hold the whole application until
// someone answered it.

#include <functional>

namespace platform::detail {

class ModalLoop {
public:
    // end ends the loop as its window's Cancel would, from any depth.
    explicit ModalLoop(std::function<void()> end);
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    // This loop is ending: the loops started after it end now, innermost
    // first, and any started from now on ends at once.
    void Ending();

    // True when a loop below has ended: one started now would only keep the
    // application from ending, so the caller returns as cancelled instead.
    static bool BelowIsEnding();

private:
    std::function<void()> m_end;
    bool m_ending = false;
};

} // namespace platform::detail
