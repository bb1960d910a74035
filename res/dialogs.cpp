// The dialog templates: the About box (100), the main window (102), the
// schedule (110) and one block of it (111).
#include "platform/DialogResource.h"
#include "platform/CListCtrl.h"
#include "platform/WinUser.h"

namespace {

// WS_VISIBLE belongs here because a control without it stays hidden until code shows it.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// DS_SETFONT makes the font name and size in each template count. WS_VISIBLE is left out, so a
// dialog that should appear on creation must add it, as the main window does.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;

// Each row gives id, class, text, style, extended style, then x, y, width and height in dialog
// units, which scale with the font. For the SS_ICON control the text "#128" is not shown: it names
// icon resource 128.
const DialogItemTemplate kAboutItems[] = {
    {IDC_STATIC, u"static", u"#128", kChild | SS_ICON, 0, 14, 14, 21, 20},
    {IDC_STATIC, u"static", u"Quorvane, Version 1.0", kChild | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0, 42, 14, 114, 8},
    {IDC_STATIC, u"static", u"Licensed background music", kChild | WS_GROUP | SS_LEFT, 0, 42, 26, 114, 8},
    {IDOK, u"button", u"OK", kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 113, 41, 50, 14},
};

// The item count is computed from the array, so a row can be added without touching it. The size
// is kept by hand: OK ends at 113 + 50 = 163 across and 41 + 14 = 55 down, leaving a margin of 7
// inside 170 by 62.
const DialogTemplate kAbout = {
    100, u"About Quorvane", kDialogStyle, 0, 0, 0, 170, 62, u"MS Shell Dlg", 8,
    kAboutItems, static_cast<int>(sizeof(kAboutItems) / sizeof(kAboutItems[0])),
};

// BS_BITMAP makes the button show an image, which code must supply as the template has no field
// for it.
constexpr DWORD kPictureButton = kChild | WS_TABSTOP | BS_PUSHBUTTON | BS_BITMAP;
constexpr DWORD kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
// WS_GROUP starts a new group at each caption, which bounds how far the arrow keys move among the
// controls before it.
constexpr DWORD kCaption = kChild | WS_GROUP | SS_LEFT;

// Tab order is the order of the rows, not the position on screen: the login box 1009 is followed
// by the check box 1010 and then the password box 1011.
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

constexpr DWORD kPushButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheckBox = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// LVS_SHOWSELALWAYS keeps the chosen row marked when the focus moves to a button such as Edit.
// Report view shows rows only under columns, and those must be added by code.
constexpr DWORD kBlockList =
    kChild | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;

const DialogItemTemplate kScheduleItems[] = {
    {1020, u"static", u"&Blocks of the week:", kCaption, 0, 7, 7, 200, 8},
    {1021, u"SysListView32", u"Blocks of the week", kBlockList, 0, 7, 18, 256, 132},
    {1022, u"button", u"&Add...", kPushButton, 0, 271, 18, 58, 14},
    {1023, u"button", u"&Edit...", kPushButton, 0, 271, 36, 58, 14},
    {1024, u"button", u"&Remove", kPushButton, 0, 271, 54, 58, 14},
    {1025, u"static", u"", kCaption | SS_NOPREFIX, 0, 7, 156, 322, 8},
    {IDOK, u"button", u"OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 217, 172, 54, 14},
    {IDCANCEL, u"button", u"Cancel", kPushButton, 0, 277, 172, 54, 14},
};

// Widening the list or moving the buttons means changing this size too: Cancel ends at 277 + 54 =
// 331 and 172 + 14 = 186, 7 short of 338 and 193.
const DialogTemplate kSchedule = {
    110, u"Schedule", kDialogStyle, 0, 0, 0, 338, 193, u"MS Shell Dlg", 8,
    kScheduleItems, static_cast<int>(sizeof(kScheduleItems) / sizeof(kScheduleItems[0])),
};

// The weekdays' boxes stand in two rows, Monday to Sunday in tab order.
const DialogItemTemplate kBlockItems[] = {
    {1030, u"static", u"Days:", kCaption, 0, 7, 7, 100, 8},
    {1031, u"button", u"&Monday", kCheckBox, 0, 7, 19, 58, 10},
    {1032, u"button", u"T&uesday", kCheckBox, 0, 67, 19, 58, 10},
    {1033, u"button", u"&Wednesday", kCheckBox, 0, 127, 19, 62, 10},
    {1034, u"button", u"T&hursday", kCheckBox, 0, 191, 19, 58, 10},
    {1035, u"button", u"&Friday", kCheckBox, 0, 7, 32, 58, 10},
    {1036, u"button", u"S&aturday", kCheckBox, 0, 67, 32, 58, 10},
    {1037, u"button", u"Su&nday", kCheckBox, 0, 127, 32, 62, 10},
    {1040, u"static", u"&Start (HH:MM):", kCaption, 0, 7, 52, 72, 8},
    {1041, u"edit", u"", kEdit, 0, 82, 50, 40, 14},
    {1042, u"static", u"&End (HH:MM):", kCaption, 0, 7, 70, 72, 8},
    {1043, u"edit", u"", kEdit, 0, 82, 68, 40, 14},
    {1044, u"static", u"An end at or before the start is on the next day.", kCaption, 0, 7, 86, 242, 8},
    {1045, u"static", u"&Channel:", kCaption, 0, 7, 104, 72, 8},
    {1046, u"combobox", u"Channels", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 82, 102, 120, 14},
    {1047, u"static", u"&Volume (0-100):", kCaption, 0, 7, 122, 72, 8},
    {1048, u"edit", u"", kEdit, 0, 82, 120, 40, 14},
    {IDOK, u"button", u"OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 135, 146, 54, 14},
    {IDCANCEL, u"button", u"Cancel", kPushButton, 0, 195, 146, 54, 14},
};

// In the block's items the captions 1040, 1042, 1045 and 1047 each stand right before the field
// their access key leads to, so a caption and its field must move together.
const DialogTemplate kBlock = {
    111, u"Schedule block", kDialogStyle, 0, 0, 0, 256, 167, u"MS Shell Dlg", 8,
    kBlockItems, static_cast<int>(sizeof(kBlockItems) / sizeof(kBlockItems[0])),
};

// The initialiser registers the templates during static initialisation, so a new template has to
// be added to this chain. The && stops at the first failure and leaves the later ones
// unregistered.
const bool kRegistered = RegisterDialogTemplate(&kAbout) && RegisterDialogTemplate(&kMain) &&
                         RegisterDialogTemplate(&kSchedule) && RegisterDialogTemplate(&kBlock);

} // namespace
