// The dialog templates: the About box (100) and the main window (102).
#include "platform/DialogResource.h"
#include "platform/WinUser.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;

const DialogItemTemplate kAboutItems[] = {
    {IDC_STATIC, u"static", u"#128", kChild | SS_ICON, 0, 14, 14, 21, 20},
    {IDC_STATIC, u"static", u"Quorvane, Version 1.0", kChild | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0, 42, 14, 114, 8},
    {IDC_STATIC, u"static", u"Licensed background music", kChild | WS_GROUP | SS_LEFT, 0, 42, 26, 114, 8},
    {IDOK, u"button", u"OK", kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 113, 41, 50, 14},
};

const DialogTemplate kAbout = {
    100, u"About Quorvane", kDialogStyle, 0, 0, 0, 170, 62, u"MS Shell Dlg", 8,
    kAboutItems, static_cast<int>(sizeof(kAboutItems) / sizeof(kAboutItems[0])),
};

constexpr DWORD kPictureButton = kChild | WS_TABSTOP | BS_PUSHBUTTON | BS_BITMAP;
constexpr DWORD kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
constexpr DWORD kCaption = kChild | WS_GROUP | SS_LEFT;

const DialogItemTemplate kMainItems[] = {
    {1004, u"button", u" ", kPictureButton, 0, 70, 1990, 290, 140},
    {1005, u"button", u" ", kPictureButton, 0, 42, 179, 27, 140},
    {1006, u"button", u" ", kPictureButton, 0, 73, 179, 24, 140},
    {1007, u"button", u" ", kPictureButton, 0, 103, 179, 24, 140},
    {1008, u"button", u" ", kPictureButton, 0, 131, 179, 24, 140},
    {1009, u"edit", u"", kEdit, 0, 202, 113, 72, 14},
    {1012, u"static", u"Login", kCaption, 0, 167, 116, 18, 8},
    {1010, u"button", u"Zapisz", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 239, 154, 65, 10},
    {1013, u"static", u"Has\u0142o", kCaption, 0, 166, 132, 32, 8},
    {1011, u"edit", u"", kEdit | ES_PASSWORD, 0, 203, 133, 72, 14},
    {1014, u"msctls_trackbar32", u"", kChild | WS_TABSTOP | TBS_HORZ | TBS_BOTH | TBS_NOTICKS, 0, 154, 43, 129, 15},
    {1015, u"static", u"Volume", kCaption, 0, 112, 69, 22, 80},
    {1016, u"static", u"100 %%%%%", kCaption, 0, 149, 68, 20, 8},
};

const DialogTemplate kMain = {
    102, u"Quorvane", WS_VISIBLE | WS_MINIMIZEBOX | kDialogStyle, WS_EX_APPWINDOW, 0, 0, 520, 200, u"MS Shell Dlg", 8,
    kMainItems, static_cast<int>(sizeof(kMainItems) / sizeof(kMainItems[0])),
};

const bool kRegistered = RegisterDialogTemplate(&kAbout) && RegisterDialogTemplate(&kMain);

} // namespace
