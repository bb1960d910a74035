#include "platform/ProfileStore.h"

#include "platform/detail/PrivateFiles.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include <cstdint>

// Stands in for the registry under HKEY_CURRENT_USER\Software\<company>\<application>:
// one INI file $XDG_CONFIG_HOME/<company>/<application>.conf written atomically
// (temporary file and rename), mode 0600. Unlike the registry, a read never
// creates the key, numbers are kept as decimal text, and "/" or "\" in a name
// separate groups as they would subkeys.

namespace {

QString ToQString(LPCWSTR text)
{
    return text ? QString::fromUtf16(text) : QString();
}

bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/')
        && !name.contains(QChar(0));
}

QString KeyOf(LPCWSTR section, LPCWSTR entry)
{
    const QString group = ToQString(section);
    const QString name = ToQString(entry);
    if (name.isEmpty())
        return {};
    return group.isEmpty() ? name : group + u'/' + name;
}

} // namespace

void ProfileStore::SetRegistryKey(LPCWSTR company, LPCWSTR application)
{
    m_filePath.clear();
    const QString companyName = ToQString(company);
    const QString applicationName = ToQString(application);
    if (!IsPlainFileName(companyName) || !IsPlainFileName(applicationName))
        return;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return;
    const QString path = base + u'/' + companyName + u'/' + applicationName + QStringLiteral(".conf");
    m_filePath = QFile::encodeName(path).toStdString();
}

CString ProfileStore::GetFilePath() const
{
    return CString(QFile::decodeName(m_filePath.c_str()).toStdU16String());
}

namespace {

// The stored value, or an invalid one when there is none to be had.
QVariant ReadValue(const std::string& filePath, const QString& key)
{
    if (filePath.empty() || key.isEmpty())
        return {};
    const QSettings settings(QFile::decodeName(filePath.c_str()), QSettings::IniFormat);
    if (settings.status() == QSettings::AccessError)
        return {};
    return settings.value(key);
}

template <class Change>
BOOL WriteValue(const std::string& filePath, Change change)
{
    using namespace platform_detail;
    if (filePath.empty())
        return FALSE;
    // Create the file ourselves so it is private before it holds anything;
    // the rename on saving keeps the mode of the file it replaces.
    if (!MakePrivateDirectories(ParentDirectory(filePath)) || !EnsurePrivateFile(filePath))
        return FALSE;
    QSettings settings(QFile::decodeName(filePath.c_str()), QSettings::IniFormat);
    // A file we cannot read must not be replaced by one holding only this value.
    if (settings.status() == QSettings::AccessError)
        return FALSE;
    change(settings);
    settings.sync();
    // A format error of the old contents stays reported but does not stop the write.
    return settings.status() == QSettings::AccessError ? FALSE : TRUE;
}

} // namespace

UINT ProfileStore::GetProfileIntW(LPCWSTR section, LPCWSTR entry, int defaultValue) const
{
    const QVariant value = ReadValue(m_filePath, KeyOf(section, entry));
    if (value.typeId() != QMetaType::QString)
        return static_cast<UINT>(defaultValue);
    bool ok = false;
    const qlonglong number = value.toString().toLongLong(&ok, 10);
    // Either reading of 32 bits is a number: -1 and 4294967295 are the same value.
    if (!ok || number < INT32_MIN || number > static_cast<qlonglong>(UINT32_MAX))
        return static_cast<UINT>(defaultValue);
    return static_cast<UINT>(number);
}

CString ProfileStore::GetProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue) const
{
    const QVariant value = ReadValue(m_filePath, KeyOf(section, entry));
    if (value.typeId() != QMetaType::QString)
        return CString(defaultValue);
    return CString(value.toString().toStdU16String());
}

BOOL ProfileStore::WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value)
{
    const QString key = KeyOf(section, entry);
    if (key.isEmpty())
        return FALSE;
    return WriteValue(m_filePath, [&](QSettings& settings) { settings.setValue(key, QString::number(value)); });
}

BOOL ProfileStore::WriteProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR value)
{
    if (!entry) {
        const QString group = ToQString(section);
        if (group.isEmpty())
            return FALSE;
        return WriteValue(m_filePath, [&](QSettings& settings) { settings.remove(group); });
    }
    const QString key = KeyOf(section, entry);
    if (key.isEmpty())
        return FALSE;
    if (!value)
        return WriteValue(m_filePath, [&](QSettings& settings) { settings.remove(key); });
    const QString text = ToQString(value);
    return WriteValue(m_filePath, [&](QSettings& settings) { settings.setValue(key, text); });
}
