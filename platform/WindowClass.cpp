// Window classes: a name, how to make a window's widget and the procedure
// that gives the window's default handling. The stand-in registers its own
// classes (dialogs, the controls, the list view) once at start-up; names are
// found without regard to case.
//
// Not supported: classes of the application's own (RegisterClass and
// WNDCLASS), class styles, extra bytes, cursors, background brushes and class
// menus; unregistering a class; superclassing.
#include "platform/detail/WindowQt.h"

#include <deque>

namespace platform::detail {

namespace {

std::deque<WindowClass>& Classes()
{
    static std::deque<WindowClass> classes; // windows keep pointers to their class
    return classes;
}

} // namespace

void RegisterWindowClass(const WindowClass& windowClass)
{
    if (!FindWindowClass(windowClass.name.c_str()))
        Classes().push_back(windowClass);
}

void RegisterWindowClasses()
{
    RegisterDialogClass();
    RegisterControlClasses();
    RegisterListViewClass();
}

const WindowClass* FindWindowClass(LPCWSTR name)
{
    if (!name)
        return nullptr;
    const QString wanted = QString::fromUtf16(name);
    for (const WindowClass& windowClass : Classes()) {
        if (QString::fromStdU16String(windowClass.name).compare(wanted, Qt::CaseInsensitive) == 0)
            return &windowClass;
    }
    return nullptr;
}

void RegisterControlClasses()
{
    RegisterButtonClass();
    RegisterEditClass();
    RegisterStaticClass();
    RegisterComboBoxClass();
    RegisterTrackbarClass();
}

} // namespace platform::detail
