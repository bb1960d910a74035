#include "platform/detail/ModalLoops.h"

#include <algorithm>
#include <vector>

namespace platform::detail {

namespace {

// Only the window thread runs modal loops.
std::vector<ModalLoop*>& Running()
{
    static std::vector<ModalLoop*> loops;
    return loops;
}

} // namespace

ModalLoop::ModalLoop(std::function<void()> end) : m_end(std::move(end))
{
    Running().push_back(this);
}

ModalLoop::~ModalLoop()
{
    std::vector<ModalLoop*>& loops = Running();
    loops.erase(std::remove(loops.begin(), loops.end(), this), loops.end());
}

void ModalLoop::Ending()
{
    m_ending = true;
    const auto innermostRunningAbove = [this]() -> ModalLoop* {
        const std::vector<ModalLoop*>& loops = Running();
        for (auto loop = loops.rbegin(); loop != loops.rend() && *loop != this; ++loop) {
            if (!(*loop)->m_ending)
                return *loop;
        }
        return nullptr;
    };
    // Innermost first; an end may run code that starts or ends loops: look again each time.
    while (ModalLoop* above = innermostRunningAbove()) {
        above->m_ending = true;
        if (above->m_end)
            above->m_end();
    }
}

bool ModalLoop::BelowIsEnding()
{
    const std::vector<ModalLoop*>& loops = Running();
    return std::any_of(loops.begin(), loops.end(), [](const ModalLoop* loop) { return loop->m_ending; });
}

} // namespace platform::detail
