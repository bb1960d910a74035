#pragma once
// Resources built into the executable: pictures by type name and integer id,
// and the application icon.
#include "platform/Gdi.h"
#include "platform/GlobalMemory.h"

struct ResourceModule;
struct ResourceEntry;

using HMODULE = ResourceModule*;
using HINSTANCE = HMODULE;
using HRSRC = ResourceEntry*;

// An integer resource name or type: the id in the low word of the pointer.
inline LPWSTR MAKEINTRESOURCEW(int id)
{
    return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(LPCWSTR name)
{
    return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0;
}

// Null name: the executable, the only module with resources. Any other name: null.
HMODULE GetModuleHandleW(LPCWSTR moduleName);

// Looks a resource up by name (string or MAKEINTRESOURCEW id) and type (a type name
// such as u"PNG", compared without regard to case). A null module means the
// executable. Null when there is no such resource.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// The resource's bytes stay valid and unchanged for the life of the process.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resourceData);

// The icon resource (type "ICON") at the standard icon size, 32 x 32; null when
// missing. Release it with DestroyIcon.
HICON LoadIconW(HINSTANCE module, LPCWSTR name);
