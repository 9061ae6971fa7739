/*
 * Reads and writes named settings in an INI file or, on Windows when no file is named, in the
 * registry under the current user's Software\Quillpost key. openStore() picks the store once, when
 * a Settings object is built: a file set with setFileOverride(), else QUILLPOST_SETTINGS, else the
 * registry on Windows (a null store) or the user's config folder elsewhere. Every getter and
 * setter branches on that null store. Registry values are converted between types, so a value
 * stored as text, DWORD or bytes reads sensibly through each getter, and each INI write is synced
 * at once.
 */
#include "platform/Settings.h"

#include "base/CodePage.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QtEndian>

#ifdef Q_OS_WIN
#include <windows.h>

#include <string>
#endif

namespace {

// Empty until setFileOverride() is called. It affects only Settings objects made afterwards,
// because openStore() runs in the constructor.
QString& fileOverride()
{
    static QString path;
    return path;
}

// The INI file to use, or none for the registry.
std::unique_ptr<QSettings> openStore()
{
    QString path = fileOverride();
    if (path.isEmpty())
        path = qEnvironmentVariable("QUILLPOST_SETTINGS");
#ifdef Q_OS_WIN
    if (path.isEmpty())
        return nullptr;
#else
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/Quillpost/Quillpost.conf");
#endif
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

#ifdef Q_OS_WIN
// The registry's side. Values are read and written with the wide-character calls; the data of
// a REG_SZ value is UTF-16 whichever call wrote it, so text written here reads the same through
// the 8-bit calls other programs use.
const wchar_t* const kKey = L"Software\\Quillpost";

// A registry value's type and its raw data as stored.
struct RegistryValue
{
    DWORD type = REG_NONE;
    QByteArray bytes;
};

// Opens the key for a single operation and closes it on destruction. A failed open leaves m_key
// null, and every member then reports absence or failure. Reads open without creating, so reading
// never makes the key appear.
class RegistryKey
{
public:
    explicit RegistryKey(bool create)
    {
        const LSTATUS status =
            create ? RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0,
                                     KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &m_key, nullptr)
                   : RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &m_key);
        if (status != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~RegistryKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool isOpen() const { return m_key != nullptr; }

    std::optional<RegistryValue> value(const QString& name) const
    {
        if (!m_key)
            return std::nullopt;
        const std::wstring wname = name.toStdWString();
        RegistryValue v;
        DWORD size = 0;
        // The first call passes no buffer and only learns the size.
        LSTATUS status = RegQueryValueExW(m_key, wname.c_str(), nullptr, &v.type, nullptr, &size);
        // The value may grow between the two calls: a few tries, then give up.
        for (int tries = 0; tries < 4 && status == ERROR_SUCCESS; ++tries) {
            v.bytes.resize(qsizetype(size));
            DWORD got = size;
            status = RegQueryValueExW(m_key, wname.c_str(), nullptr, &v.type,
                                      reinterpret_cast<BYTE*>(v.bytes.data()), &got);
            if (status == ERROR_SUCCESS) {
                v.bytes.resize(qsizetype(got));
                return v;
            }
            // ERROR_MORE_DATA leaves the size now needed in got, which becomes the next buffer
            // size.
            if (status == ERROR_MORE_DATA) {
                size = got;
                status = ERROR_SUCCESS;
            }
        }
        // A missing value, any other error, or a value still growing after four tries all read as
        // absent.
        return std::nullopt;
    }

    bool setValue(const QString& name, DWORD type, const QByteArray& bytes)
    {
        return m_key && RegSetValueExW(m_key, name.toStdWString().c_str(), 0, type,
                                       reinterpret_cast<const BYTE*>(bytes.constData()),
                                       DWORD(bytes.size())) == ERROR_SUCCESS;
    }

    bool remove(const QString& name)
    {
        if (!m_key)
            return false;
        const LSTATUS status = RegDeleteValueW(m_key, name.toStdWString().c_str());
        // Removing a value that is not there counts as success.
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }

private:
    HKEY m_key = nullptr;
};

bool isText(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// REG_SZ data up to its first zero; a value written without one ends with its data.
QString textOf(const QByteArray& utf16)
{
    // An odd trailing byte is dropped by the division: 7 bytes give 3 characters.
    QString text(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
    const qsizetype end = text.indexOf(QChar(0));
    return end < 0 ? text : text.left(end);
}

// Other types read as 8-bit text up to the first zero: the notes folder's value is taken as
// text whatever its type.
QString ansiTextOf(const QByteArray& bytes)
{
    return CodePage::toUnicode(bytes.left(qsizetype(qstrnlen(bytes.constData(), bytes.size()))));
}

QByteArray utf16Bytes(const QString& text)
{
    // size() + 1 characters, so the zero that QString keeps after its data is written too: "ab"
    // gives 6 bytes.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), (text.size() + 1) * 2);
}
#endif

} // namespace

namespace platform {

// The store is chosen here, so an override set later does not affect this object.
Settings::Settings() : m_store(openStore()) {}

Settings::~Settings() = default;

void Settings::setFileOverride(const QString& iniPath)
{
    fileOverride() = iniPath;
}

QString Settings::location() const
{
#ifdef Q_OS_WIN
    // The registry path shown to the user when no file is in use.
    if (!m_store)
        return QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillpost");
#endif
    return QDir::toNativeSeparators(m_store->fileName());
}

bool Settings::contains(const QString& name) const
{
#ifdef Q_OS_WIN
    // Opens without creating, so a missing key and a missing value both give false.
    if (!m_store)
        return RegistryKey(false).value(name).has_value();
#endif
    return m_store->contains(name);
}

bool Settings::isEmpty() const
{
#ifdef Q_OS_WIN
    if (!m_store)
        return !RegistryKey(false).isOpen();
#endif
    return m_store->allKeys().isEmpty();
}

// The bytes an 8-bit reader would see. Text comes back in the code page with a terminating zero,
// so REG_SZ "ab" gives "ab\0"; other data is returned unchanged. In an INI file a string gets the
// same treatment, while a stored byte array comes back as it is.
std::optional<QByteArray> Settings::rawBytes(const QString& name) const
{
#ifdef Q_OS_WIN
    if (!m_store) {
        const auto v = RegistryKey(false).value(name);
        if (!v)
            return std::nullopt;
        if (isText(v->type))
            return CodePage::fromUnicode(textOf(v->bytes)) + '\0';
        return v->bytes;
    }
#endif
    const QVariant v = m_store->value(name);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return CodePage::fromUnicode(v.toString()) + '\0';
}

std::optional<QString> Settings::string(const QString& name) const
{
#ifdef Q_OS_WIN
    if (!m_store) {
        const auto v = RegistryKey(false).value(name);
        if (!v)
            return std::nullopt;
        if (isText(v->type))
            return textOf(v->bytes);
        // A DWORD reads as its decimal text: the bytes 2A 00 00 00 give "42".
        if (v->type == REG_DWORD && v->bytes.size() == 4)
            return QString::number(qFromLittleEndian<quint32>(v->bytes.constData()));
        // Anything else, REG_BINARY or a DWORD of the wrong size included, is read as 8-bit text.
        return ansiTextOf(v->bytes);
    }
#endif
    const QVariant v = m_store->value(name);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<QByteArray> Settings::binary(const QString& name) const
{
#ifdef Q_OS_WIN
    if (!m_store) {
        const auto v = RegistryKey(false).value(name);
        // Only untyped or binary values count as binary; setBinary() writes REG_NONE, so its
        // values read back here.
        if (!v || (v->type != REG_NONE && v->type != REG_BINARY))
            return std::nullopt;
        return v->bytes;
    }
#endif
    const QVariant v = m_store->value(name);
    if (!v.isValid() || v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<quint32> Settings::dword(const QString& name) const
{
#ifdef Q_OS_WIN
    if (!m_store) {
        const auto v = RegistryKey(false).value(name);
        if (!v)
            return std::nullopt;
        // Text that holds a number is accepted: "42" gives 42, while "4x" gives none.
        if (isText(v->type)) {
            bool ok = false;
            const quint32 n = textOf(v->bytes).toUInt(&ok);
            return ok ? std::optional<quint32>(n) : std::nullopt;
        }
        // Any other type with exactly four bytes is taken as a little-endian number.
        if (v->bytes.size() != 4)
            return std::nullopt;
        return qFromLittleEndian<quint32>(v->bytes.constData());
    }
#endif
    const QVariant v = m_store->value(name);
    bool ok = false;
    const quint32 n = v.toUInt(&ok);
    // A missing INI value, or one that does not convert to an unsigned number, gives none.
    if (!v.isValid() || !ok)
        return std::nullopt;
    return n;
}

bool Settings::commit()
{
    // Writes the file at once, so a failed write or a read-only file shows up as false.
    m_store->sync();
    return m_store->status() == QSettings::NoError && m_store->isWritable();
}

bool Settings::setString(const QString& name, const QString& value)
{
#ifdef Q_OS_WIN
    // With its terminating zero, which Windows would add anyway.
    if (!m_store)
        return RegistryKey(true).setValue(name, REG_SZ, utf16Bytes(value));
#endif
    m_store->setValue(name, value);
    return commit();
}

bool Settings::setBinary(const QString& name, const QByteArray& value)
{
#ifdef Q_OS_WIN
    // Stored as REG_NONE, which binary() accepts alongside REG_BINARY.
    if (!m_store)
        return RegistryKey(true).setValue(name, REG_NONE, value);
#endif
    m_store->setValue(name, value);
    return commit();
}

bool Settings::setDword(const QString& name, quint32 value)
{
#ifdef Q_OS_WIN
    if (!m_store) {
        // Four little-endian bytes, the layout REG_DWORD holds and dword() reads back.
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return RegistryKey(true).setValue(name, REG_DWORD, bytes);
    }
#endif
    m_store->setValue(name, value);
    return commit();
}

bool Settings::remove(const QString& name)
{
#ifdef Q_OS_WIN
    // Opens with create, so removing from a missing key creates the key and then reports success.
    if (!m_store)
        return RegistryKey(true).remove(name);
#endif
    m_store->remove(name);
    return commit();
}

} // namespace platform
