#pragma once
// Dialog templates and the string table of the executable. res/ registers them
// while the program starts; the stand-in looks them up by id.
#include "platform/WinTypes.h"

// Position and size in dialog units; the text of an SS_ICON static is the icon's
// resource id written "#id".
struct DialogItemTemplate {
    int id;
    LPCWSTR windowClass;
    LPCWSTR text;
    DWORD style;
    DWORD exStyle;
    short x;
    short y;
    short cx;
    short cy;
};

struct DialogTemplate {
    UINT id;
    LPCWSTR caption;
    DWORD style;
    DWORD exStyle;
    short x;
    short y;
    short cx;
    short cy;
    LPCWSTR fontName;
    int pointSize;
    const DialogItemTemplate* items;
    int itemCount;
};

// The template must outlive the program; returns true so that a registration
// can initialise a static.
bool RegisterDialogTemplate(const DialogTemplate* dialog);
// Null when there is none with that id.
const DialogTemplate* FindDialogTemplate(UINT id);

bool RegisterStringResource(UINT id, LPCWSTR text);
// Null when there is none with that id.
LPCWSTR FindStringResource(UINT id);
