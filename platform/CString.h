#pragma once
// UTF-16 text, the text type of all window code.
#include "platform/WinTypes.h"
#include <string>

class CString {
public:
    CString() = default;
    CString(const char16_t* text) : m_text(text ? text : u"") {}
    CString(const char16_t* text, int length) : m_text(text, static_cast<std::size_t>(length)) {}
    CString(std::u16string text) : m_text(std::move(text)) {}

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const char16_t* GetString() const { return m_text.c_str(); }
    operator const char16_t*() const { return m_text.c_str(); }
    const std::u16string& str() const { return m_text; }
    // The characters in place, to be overwritten (e.g. wiped) without changing the length.
    char16_t* GetBuffer() { return m_text.data(); }
    char16_t GetAt(int index) const { return m_text.at(static_cast<std::size_t>(index)); }

    // Index of the first occurrence at or after start, or -1.
    int Find(const char16_t* sub, int start = 0) const;
    // Replaces every occurrence, scanning left to right; returns how many.
    int Replace(const char16_t* oldText, const char16_t* newText);
    // Inserts text before index (clamped to the length); returns the new length.
    int Insert(int index, const char16_t* text);
    // printf-style formatting with the C library's rules ("%d", "%s" as UTF-8 is not supported).
    void Format(const char16_t* format, ...);
    // The string resource with the id (platform/DialogResource.h); FALSE when
    // it is missing (the text unchanged) or empty.
    BOOL LoadStringW(UINT id);

    CString& operator+=(const CString& other) { m_text += other.m_text; return *this; }
    CString& operator+=(const char16_t* other) { m_text += other; return *this; }
    friend CString operator+(CString a, const CString& b) { a += b; return a; }
    friend CString operator+(CString a, const char16_t* b) { a += b; return a; }
    friend CString operator+(const char16_t* a, const CString& b) { return CString(a) += b; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_text != b.m_text; }

private:
    std::u16string m_text;
};

// UTF-8 for diagnostics and tests; the window code never needs it.
std::string ToUtf8(const CString& text);
CString FromUtf8(const std::string& text);
