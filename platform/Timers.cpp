// Window timers (SetTimer, KillTimer): each is a Qt timer on the window
// thread that sends WM_TIMER with its id, or calls its procedure, every period
// until killed or until the window goes. The shortest period is 10 ms.
//
// Not supported:
// - timers without a window (thread timers) and the free functions: only
//   CWnd::SetTimer and CWnd::KillTimer;
// - WM_TIMER as a low-priority queued message: it is sent from Qt's timer
//   event when the timer fires;
// - coalescing tolerances (SetCoalescableTimer).
#include "platform/CWnd.h"

#include "platform/detail/TimerTarget.h"
#include "platform/detail/WindowQt.h"
#include "platform/detail/WindowTesting.h"

#include <QTimerEvent>

#include <algorithm>

namespace platform::detail {

UINT_PTR TimerTarget::Set(UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    Kill(id);
    // The toolkit's shortest period is 10 ms.
    const int qtId = startTimer(static_cast<int>(std::clamp<UINT>(elapse, 10, 0x7FFFFFFF)), Qt::PreciseTimer);
    if (qtId == 0)
        return 0;
    m_timers[id] = {qtId, proc, elapse};
    return id;
}

bool TimerTarget::Period(UINT_PTR id, UINT* period) const
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    if (period)
        *period = it->second.elapse;
    return true;
}

bool TimerTarget::Kill(UINT_PTR id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    killTimer(it->second.qtId);
    m_timers.erase(it);
    return true;
}

void TimerTarget::timerEvent(QTimerEvent* event)
{
    for (const auto& [id, timer] : m_timers) {
        if (timer.qtId != event->timerId())
            continue;
        const UINT_PTR windowsId = id;
        const TIMERPROC proc = timer.proc;
        if (proc)
            proc(m_window, WM_TIMER, windowsId, 0);
        else
            SendMessageW(m_window, WM_TIMER, windowsId, 0);
        return;
    }
}

bool RunningTimer(HWND window, UINT_PTR id, UINT* period)
{
    WindowHandle* handle = LiveWindow(window);
    return handle && handle->timers && handle->timers->Period(id, period);
}

} // namespace platform::detail

using namespace platform::detail;

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    WindowHandle* handle = LiveWindow(m_hWnd);
    if (!handle || !handle->widget || id == 0)
        return 0;
    if (!handle->timers)
        handle->timers = std::make_unique<TimerTarget>(m_hWnd);
    return handle->timers->Set(id, elapse, proc);
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    WindowHandle* handle = LiveWindow(m_hWnd);
    return handle && handle->timers && handle->timers->Kill(id);
}
