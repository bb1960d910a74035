#pragma once
// Lets tests answer what would otherwise wait for a person (message boxes, the
// window menu) and stand in another screen size.
#include "platform/CWnd.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::detail {

struct MessageBoxRecord {
    std::u16string text;
    std::u16string caption;
    UINT type;
    HWND owner; // the window the box is modal over (null: none)
};
// Called once each message box is up, with what it shows; returning true closes
// it as if OK were pressed. Without an observer boxes wait for the user.
void SetMessageBoxObserver(std::function<bool(const MessageBoxRecord&)> observer);

struct MenuItemRecord {
    UINT flags;
    UINT_PTR id;
    std::u16string text;
};
std::vector<MenuItemRecord> MenuItems(HMENU menu);
// Called instead of opening a window menu; returns the chosen command id, 0
// for none. Without a chooser the menu opens for the user.
void SetMenuChooser(std::function<UINT_PTR(HWND window, const std::vector<MenuItemRecord>& items)> chooser);

// Whether the window's timer id is running, and its period.
bool RunningTimer(HWND window, UINT_PTR id, UINT* period);

// Stands in for the primary screen's rectangle; null goes back to the screen.
void SetDesktopRect(const RECT* rect);

// Called with each message of a class's own range that the class does not
// support (debug builds also print it); null for none.
void SetUnsupportedMessageObserver(std::function<void(HWND window, UINT message)> observer);

// A dialog's base units (the horizontal ones are 4 dialog units, the vertical 8).
bool DialogBaseUnits(HWND dialog, int* x, int* y);

} // namespace platform::detail
