// A dialog's base units, for the tests: the horizontal ones are 4 dialog
// units, the vertical 8, measured on the dialog's font when the dialog is made
// from its template.
//
// Not supported: GetDialogBaseUnits (the system font's units) and
// MapDialogRect.
#include "platform/detail/WindowQt.h"
#include "platform/detail/WindowTesting.h"

namespace platform::detail {

bool DialogBaseUnits(HWND dialog, int* x, int* y)
{
    const WindowHandle* handle = LiveWindow(dialog);
    if (!handle || handle->baseUnitX == 0)
        return false;
    *x = handle->baseUnitX;
    *y = handle->baseUnitY;
    return true;
}

} // namespace platform::detail
