/*
 * Sends made-up mouse, key and context-menu events to Qt widgets and runs nested event loops while
 * a test waits. Events go out through sendEvent, so their handlers have run when the call returns;
 * whatever those post or put on a timer needs Wait or WaitUntil. RunModal works from inside the
 * dialog's own loop, with one timer to run the script and another to end the dialog.
 */
#include "tests/support/WindowDriver.h"

#include "platform/detail/WindowQt.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>

QWidget* WidgetOf(HWND window)
{
    const WindowHandle* handle = platform::detail::LiveWindow(window);
    return handle ? handle->widget.data() : nullptr;
}

namespace {

// The innermost widget at a point of widget, and the point in its coordinates.
QWidget* ReceiverAt(QWidget* widget, QPoint* at)
{
    // childAt gives null when no child covers the point; the event then belongs to widget itself
    // and the point stays as it is.
    QWidget* inner = widget->childAt(*at);
    if (!inner)
        return widget;
    *at = inner->mapFrom(widget, *at);
    return inner;
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton, buttons, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

void Click(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers)
{
    // The default argument stands for the centre, so the point (-1, -1) itself cannot be clicked.
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    QWidget* receiver = ReceiverAt(widget, &at);
    SendMouse(receiver, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    SendMouse(receiver, QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
}

void DoubleClick(QWidget* widget, QPoint at)
{
    Click(widget, at);
    // Looked up afresh, because the first click may have changed what lies at the point. Click
    // took its own copy of at, so it is still in widget's coordinates here.
    QWidget* receiver = ReceiverAt(widget, &at);
    SendMouse(receiver, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::NoModifier);
    SendMouse(receiver, QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::NoModifier);
}

void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(widget, &release);
}

void RightClick(QWidget* window, QPoint at)
{
    QWidget* target = window->childAt(at);
    if (!target)
        target = window;
    // Going through global coordinates works however deep target is nested in window.
    const QPoint global = window->mapToGlobal(at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, target->mapFromGlobal(global), global);
    QCoreApplication::sendEvent(target, &event);
}

void ContextMenuKey(QWidget* focus)
{
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), focus->mapToGlobal(QPoint(0, 0)));
    QCoreApplication::sendEvent(focus, &event);
}

void Wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool WaitUntil(const std::function<bool()>& condition, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        // The condition is tested before the clock, so one that already holds succeeds even with a
        // limit of 0. The limit is looked at between waits of 20 ms and can be overrun by about
        // one of them.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Wait(20);
    }
    return true;
}

namespace {

// Failed parts of the running test's result so far.
int FailuresSoFar()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return 0;
    const ::testing::TestResult* result = test->result();
    int failures = 0;
    // failed() covers fatal and non-fatal parts alike, so a failed EXPECT counts as well as a
    // failed ASSERT.
    for (int i = 0; i < result->total_part_count(); ++i)
        failures += result->GetTestPartResult(i).failed() ? 1 : 0;
    return failures;
}

} // namespace

INT_PTR RunModal(CDialog& dialog, const std::function<void()>& script, int limitMilliseconds)
{
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&dialog, &script] {
        // Counted before the script runs, so that failures from earlier in the test do not end the
        // dialog.
        const int failuresBefore = FailuresSoFar();
        script();
        // The script may have closed the dialog itself; it is ended here only while it still has a
        // window.
        if (FailuresSoFar() > failuresBefore && dialog.GetSafeHwnd())
            dialog.EndDialog(kScriptFailed);
    });
    // Both timers must be started before DoModal, which blocks until the dialog ends; they fire
    // from the event loop it runs. They are locals, so they stop on return and cannot fire later
    // on a dialog that is gone.
    start.start(0);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&dialog] { dialog.EndDialog(kTimedOut); });
    limit.start(limitMilliseconds);
    return dialog.DoModal();
}
