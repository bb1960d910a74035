#pragma once
// The Qt object behind a window's timers: one Qt timer per id, sending
// WM_TIMER (or calling the timer's procedure) until killed.
#include "platform/WinUser.h"

#include <QObject>
#include <map>

class QTimerEvent;

namespace platform::detail {

class TimerTarget : public QObject {
public:
    explicit TimerTarget(HWND window) : m_window(window) {}

    UINT_PTR Set(UINT_PTR id, UINT elapse, TIMERPROC proc);
    bool Period(UINT_PTR id, UINT* period) const;
    bool Kill(UINT_PTR id);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Timer {
        int qtId;
        TIMERPROC proc;
        UINT elapse;
    };
    HWND m_window;
    std::map<UINT_PTR, Timer> m_timers;
};

} // namespace platform::detail
