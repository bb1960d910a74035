#pragma once
// Drives windows the way a person would, through Qt events, and runs modal
// dialogs with a script and a time limit so that no test waits for a person.
#include "platform/CDialog.h"

#include <QPoint>
#include <Qt>
#include <functional>

class QWidget;

QWidget* WidgetOf(HWND window);
// Left press and release at a point of the widget (its centre by default),
// delivered where a person's click lands: to the innermost widget there (a
// list's viewport, say).
void Click(QWidget* widget, QPoint at = QPoint(-1, -1), Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A click, then a second press that is a double click, and its release.
void DoubleClick(QWidget* widget, QPoint at);
void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A right click at a point of the window's widget, delivered to whatever
// widget lies there.
void RightClick(QWidget* window, QPoint at);
void ContextMenuKey(QWidget* focus);
// Runs the event loop for a while.
void Wait(int milliseconds);
// Turns the event loop until condition holds; false when the time ran out first.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& condition, int milliseconds);

// Runs the dialog modally; script runs once the dialog is up. A script that
// returns with a new failure of the running test (a failed ASSERT returns at
// once) ends the dialog with kScriptFailed, so the test need not wait for the
// limit; a dialog still open after the time limit is ended with kTimedOut.
constexpr int kTimedOut = -2;
constexpr int kScriptFailed = -3;
INT_PTR RunModal(CDialog& dialog, const std::function<void()>& script, int limitMilliseconds = 10000);
