/*
 * Works out the program's data folder from an override set in code, else QUILLPOST_DATA_DIR, else
 * a per-platform default. The folder is always returned with native separators and a trailing
 * separator; programFolder() also creates it on disk.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

// Empty until setProgramFolderOverride() is called. Setting an empty string later brings back the
// environment and default lookup.
QString& folderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

namespace platform {

QString withTrailingSeparator(const QString& folder)
{
    // An empty folder stays empty, so an unset folder never becomes the root "/".
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator()))
        return folder;
    return folder + QDir::separator();
}

void setProgramFolderOverride(const QString& folder)
{
    folderOverride() = folder;
}

QString programFolder()
{
    const QString folder = programFolderPath();
    QDir().mkpath(folder);
    return folder;
}

QString programFolderPath()
{
    QString folder = folderOverride();
    if (folder.isEmpty())
        folder = qEnvironmentVariable("QUILLPOST_DATA_DIR");
    if (folder.isEmpty()) {
#ifdef Q_OS_WIN
        folder = QCoreApplication::applicationDirPath();
#else
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/Quillpost");
#endif
    }
    return withTrailingSeparator(QDir::toNativeSeparators(folder));
}

} // namespace platform
