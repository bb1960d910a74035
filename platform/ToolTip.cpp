// Tool tips (CToolTipCtrl): there is no tip window of its own; a tool's tip
// is its widget's Qt tool tip, and names a tool without text of its own for
// assistive technology.
//
// Not supported: the tool tip window class ("tooltips_class32") and its TTM_
// messages, tools that are rectangles rather than windows, tip styles, delays
// and TTN_ notifications (the text is given when the tool is added).
#include "platform/Controls.h"

#include "platform/detail/WindowQt.h"

#include <QWidget>

using platform::detail::LiveWindow;

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD)
{
    m_created = parent && IsWindow(parent->m_hWnd);
    return m_created;
}

BOOL CToolTipCtrl::AddTool(CWnd* tool, LPCWSTR text)
{
    const WindowHandle* handle = tool ? LiveWindow(tool->m_hWnd) : nullptr;
    if (!m_created || !handle || !handle->widget || !text)
        return FALSE;
    const QString tip = QString::fromStdU16String(text);
    handle->widget->setToolTip(tip);
    if (QString::fromStdU16String(handle->text).trimmed().isEmpty())
        handle->widget->setAccessibleName(tip);
    return TRUE;
}
