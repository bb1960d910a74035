/*
 * Keeps two tables keyed by id, dialog templates held by pointer and strings held as copies;
 * registration fills them, and the Find functions and CString::LoadStringW read them.
 */
#include "platform/DialogResource.h"

#include "platform/CString.h"

#include <map>

namespace {

std::map<UINT, const DialogTemplate*>& Dialogs()
{
    // Made on first use, so a registration that runs during static initialisation finds it ready.
    static std::map<UINT, const DialogTemplate*> dialogs;
    return dialogs;
}

std::map<UINT, std::u16string>& Strings()
{
    static std::map<UINT, std::u16string> strings;
    return strings;
}

} // namespace

bool RegisterDialogTemplate(const DialogTemplate* dialog)
{
    if (dialog)
        Dialogs()[dialog->id] = dialog;
    return dialog != nullptr;
}

const DialogTemplate* FindDialogTemplate(UINT id)
{
    const auto it = Dialogs().find(id);
    return it == Dialogs().end() ? nullptr : it->second;
}

bool RegisterStringResource(UINT id, LPCWSTR text)
{
    if (text)
        Strings()[id] = text;
    return text != nullptr;
}

LPCWSTR FindStringResource(UINT id)
{
    const auto it = Strings().find(id);
    return it == Strings().end() ? nullptr : it->second.c_str();
}

BOOL CString::LoadStringW(UINT id)
{
    const LPCWSTR text = FindStringResource(id);
    if (!text)
        return FALSE;
    *this = CString(text);
    // An id registered with an empty text empties the string and answers FALSE, while an unknown
    // id leaves the string as it was.
    return !IsEmpty();
}
