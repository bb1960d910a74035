/*
 * Serves resource lookups from Qt's resource tree. A name and a type become one path string, which
 * keys both the test overrides and the cache of files already read. FindResourceW tries these in
 * turn before opening the file, and its handle is a plain pointer to the entry that SizeofResource
 * and LoadResource then read. LoadIconW takes the same route, so a test override changes icons
 * too.
 */
#include "platform/Resources.h"
#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/ImageSignature.h"
#include "platform/detail/TestResources.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <deque>
#include <map>
#include <memory>

// Resources are the files of the Qt resource tree ":/<TYPE>/<id>" (res/resources.qrc).
// Everything here runs on the window thread only.

struct ResourceModule {};

struct ResourceEntry {
    QByteArray bytes;
};

namespace {

ResourceModule g_executable;

// Entries are never freed: like a loaded module's resources, their bytes stay
// valid until the process ends.
std::deque<std::unique_ptr<ResourceEntry>>& AllEntries()
{
    static std::deque<std::unique_ptr<ResourceEntry>> entries;
    return entries;
}

std::map<QString, ResourceEntry*>& Found()
{
    static std::map<QString, ResourceEntry*> found;
    return found;
}

// Test stand-ins: a null entry hides the resource.
std::map<QString, ResourceEntry*>& Overrides()
{
    static std::map<QString, ResourceEntry*> overrides;
    return overrides;
}

// Each entry has its own heap block, so its address stays fixed as the list grows and can serve as
// a handle.
ResourceEntry* NewEntry(QByteArray bytes)
{
    AllEntries().push_back(std::make_unique<ResourceEntry>(ResourceEntry{std::move(bytes)}));
    return AllEntries().back().get();
}

QString NamePart(LPCWSTR name)
{
    if (IS_INTRESOURCE(name))
        return QString::number(reinterpret_cast<ULONG_PTR>(name));
    return QString::fromUtf16(name);
}

// Only the type is upper-cased; the name keeps its case. Id 7 with type u"png" gives ":/PNG/7".
QString ResourcePath(LPCWSTR name, LPCWSTR type)
{
    return QStringLiteral(":/") + NamePart(type).toUpper() + u'/' + NamePart(name);
}

bool IsExecutable(HMODULE module)
{
    return module == nullptr || module == &g_executable;
}

} // namespace

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    return moduleName == nullptr ? &g_executable : nullptr;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    if (!IsExecutable(module) || !name || !type)
        return nullptr;
    const QString path = ResourcePath(name, type);
    // An override wins even over a cached entry, and a null one ends the search as not found.
    if (auto it = Overrides().find(path); it != Overrides().end())
        return it->second;
    if (auto it = Found().find(path); it != Found().end())
        return it->second;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    ResourceEntry* entry = NewEntry(file.readAll());
    // Only hits are cached: a repeated find returns the same handle, while a missing file is tried
    // again each time.
    Found()[path] = entry;
    return entry;
}

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    return IsExecutable(module) && resource ? static_cast<DWORD>(resource->bytes.size()) : 0;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    if (!IsExecutable(module) || !resource)
        return nullptr;
    // This is the entry's own buffer, not a copy, so writing through it would change what later
    // lookups see.
    return const_cast<char*>(resource->bytes.constData());
}

LPVOID LockResource(HGLOBAL resourceData)
{
    return resourceData;
}

HICON LoadIconW(HINSTANCE module, LPCWSTR name)
{
    HRSRC resource = FindResourceW(module, name, u"ICON");
    if (!resource)
        return nullptr;
    QByteArray bytes = resource->bytes;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    platform::detail::SetFormatBySignature(&reader, bytes);
    const QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    // Proportions are not kept: a 64 x 16 picture is stretched to 32 x 32.
    return platform::detail::CreateIconFromImage(
        image.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

namespace platform::detail {

void SetTestResource(LPCWSTR type, int id, const QByteArray& bytes)
{
    Overrides()[ResourcePath(MAKEINTRESOURCEW(id), type)] = NewEntry(bytes);
}

void HideTestResource(LPCWSTR type, int id)
{
    Overrides()[ResourcePath(MAKEINTRESOURCEW(id), type)] = nullptr;
}

void ResetTestResources()
{
    // Entries outlive the map, so handles already given out stay valid.
    Overrides().clear();
}

} // namespace platform::detail
