#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace platform {

// The program's settings: on Windows the registry key HKEY_CURRENT_USER\Software\Quillpost, on
// other systems the INI file Quillpost/Quillpost.conf in the user's configuration folder. Value
// names are the registry's ("PathNotes", "CaminhoContatos", ...); binary values keep their exact
// bytes. Each instance reads the current state of the store. In the registry, binary values are
// written as REG_NONE, text as REG_SZ and numbers as REG_DWORD, the types other Quillposts use.
class Settings
{
public:
    Settings();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    std::optional<QString> string(const QString& name) const;
    std::optional<QByteArray> binary(const QString& name) const;
    std::optional<quint32> dword(const QString& name) const;
    bool contains(const QString& name) const;
    // No value at all: the registry key does not exist yet.
    bool isEmpty() const;
    // A value's bytes whatever its type, as the registry hands them out: binary as it is, text
    // as Windows-1252 with its terminating zero.
    std::optional<QByteArray> rawBytes(const QString& name) const;

    // false when the store cannot be written.
    bool setString(const QString& name, const QString& value);
    bool setBinary(const QString& name, const QByteArray& value);
    bool setDword(const QString& name, quint32 value);
    bool remove(const QString& name);

    // Where the values live, for messages and the README.
    QString location() const;

    // Points every later instance at an INI file of the caller's (tests, --settings); an empty
    // path restores the user's own store. The QUILLPOST_SETTINGS environment variable does
    // the same for a whole process.
    static void setFileOverride(const QString& iniPath);

private:
    bool commit();

    // The INI file; none where the registry is used.
    std::unique_ptr<QSettings> m_store;
};

} // namespace platform
