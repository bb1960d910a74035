#pragma once
// Owning wrappers of drawing objects, in the toolkit's manner.
#include "platform/Gdi.h"

class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject() { DeleteObject(); }

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    // Deletes the object and detaches it; FALSE when there is none or it is still
    // selected into a device context.
    BOOL DeleteObject();
    int GetObject(int size, LPVOID buffer) const { return ::GetObjectW(m_hObject, size, buffer); }

    HGDIOBJ m_hObject = nullptr;
};

class CFont : public CGdiObject {
public:
    // The wrapper that belongs to a font handle for as long as the font lives; it
    // never deletes the font.
    static CFont* FromHandle(HFONT font);

    BOOL CreateFontW(int height, int width, int escapement, int orientation, int weight,
                     BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet,
                     BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                     BYTE pitchAndFamily, LPCWSTR faceName);
    BOOL CreateFontIndirectW(const LOGFONTW* logFont);
    int GetLogFont(LOGFONTW* logFont) const { return GetObject(sizeof(LOGFONTW), logFont); }

    operator HFONT() const { return m_hObject; }
};
