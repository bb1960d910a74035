#pragma once
#include "platform/CString.h"
#include "platform/LastError.h"

// The lines that tell which file could not be written and why, as every box
// about a file says it.
inline void AppendFileProblem(CString& text, const CString& file, DWORD code)
{
    text += u"\n\nPlik: ";
    text += file.IsEmpty() ? CString(u"(nieznany)") : file;
    text += u"\nPrzyczyna: ";
    text += FormatErrorMessage(code);
    text += u".";
}
