#include "platform/Settings.h"

#include "notes/CodePage.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString& fileOverride()
{
    static QString path;
    return path;
}

std::unique_ptr<QSettings> openStore()
{
    QString path = fileOverride();
    if (path.isEmpty())
        path = qEnvironmentVariable("QUILLPOST_SETTINGS");
    if (!path.isEmpty())
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillpost"),
                                       QSettings::NativeFormat);
#else
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::make_unique<QSettings>(folder + QStringLiteral("/Quillpost/Quillpost.conf"),
                                       QSettings::IniFormat);
#endif
}

} // namespace

namespace platform {

Settings::Settings() : m_store(openStore()) {}

Settings::~Settings() = default;

void Settings::setFileOverride(const QString& iniPath)
{
    fileOverride() = iniPath;
}

QString Settings::location() const
{
    return QDir::toNativeSeparators(m_store->fileName());
}

bool Settings::contains(const QString& name) const
{
    return m_store->contains(name);
}

bool Settings::isEmpty() const
{
    return m_store->allKeys().isEmpty();
}

std::optional<QByteArray> Settings::rawBytes(const QString& name) const
{
    const QVariant v = m_store->value(name);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return CodePage::fromUnicode(v.toString()) + '\0';
}

std::optional<QString> Settings::string(const QString& name) const
{
    const QVariant v = m_store->value(name);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<QByteArray> Settings::binary(const QString& name) const
{
    const QVariant v = m_store->value(name);
    if (!v.isValid() || v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<quint32> Settings::dword(const QString& name) const
{
    const QVariant v = m_store->value(name);
    bool ok = false;
    const quint32 n = v.toUInt(&ok);
    if (!v.isValid() || !ok)
        return std::nullopt;
    return n;
}

bool Settings::commit()
{
    m_store->sync();
    return m_store->status() == QSettings::NoError && m_store->isWritable();
}

bool Settings::setString(const QString& name, const QString& value)
{
    m_store->setValue(name, value);
    return commit();
}

bool Settings::setBinary(const QString& name, const QByteArray& value)
{
    m_store->setValue(name, value);
    return commit();
}

bool Settings::setDword(const QString& name, quint32 value)
{
    m_store->setValue(name, value);
    return commit();
}

bool Settings::remove(const QString& name)
{
    m_store->remove(name);
    return commit();
}

} // namespace platform
