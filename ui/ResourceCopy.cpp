/*
 * Looks up a resource of the running executable by type and number and passes its bytes and size
 * to CoverCopy, returning the path that gives.
 */
#include "ui/ResourceCopy.h"

#include "platform/Resources.h"
#include "services/CoverCopies.h"

std::string CachedResourceCopy(const char16_t* type, int id, const char* folder, const char* fileName)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!resource)
        return {};
    const DWORD size = SizeofResource(module, resource);
    const void* bytes = LockResource(LoadResource(module, resource));
    return CoverCopy(bytes, size, folder, fileName);
}
