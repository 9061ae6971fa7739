/*
 * openCopy drives each copy: newCopyFolder makes the owner-only private folder on first use and a
 * numbered subfolder per copy, the Writer fills it, and the launcher opens it. m_copies tracks
 * every copy folder still on disk, with whether its program is watched; removeCopy drops the entry
 * and deletes the folder, both on any failure and from the ended callback.
 */
#include "platform/Shell.h"

#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(Shell)
};

} // namespace

namespace platform {

namespace {

// Both the owner and the user flags are set, so that only this user can list, read or enter the
// folders.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

} // namespace

Shell::Shell(Launcher launcher, QObject* parent) : QObject(parent), m_launcher(std::move(launcher))
{
}

Shell::~Shell() = default; // the private folder goes with everything left in it

QString Shell::privateFolder() const
{
    return m_dir ? m_dir->path() : QString();
}

int Shell::watchedCount() const
{
    // Handed-off copies stay in m_copies with false and are not counted.
    int n = 0;
    for (const bool watched : m_copies)
        n += watched ? 1 : 0;
    return n;
}

Result<QString> Shell::newCopyFolder()
{
    if (!m_dir) {
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/quillpost-XXXXXX"_s);
        // On failure the QTemporaryDir goes out of scope and m_dir stays empty, so the next call
        // tries again.
        if (!dir->isValid() || !QFile::setPermissions(dir->path(), kOwnerOnly))
            return Error{
                Text::tr("Não foi possível criar a pasta temporária: %1").arg(dir->errorString())};
        m_dir = std::move(dir);
    }
    // A fresh name each time; one left over (it cannot be, but) is skipped.
    for (int tries = 0; tries < 100; ++tries) {
        // Numbers count up for the shell's whole life: the first copy goes in <private>/1, the
        // next in <private>/2.
        const QString folder = QDir(m_dir->path()).filePath(QString::number(m_nextCopy++));
        if (QDir().mkdir(folder, kOwnerOnly))
            return folder;
    }
    return Error{Text::tr("Não foi possível criar a pasta temporária em %1")
                     .arg(QDir::toNativeSeparators(m_dir->path()))};
}

void Shell::removeCopy(const QString& folder)
{
    m_copies.remove(folder);
    QDir(folder).removeRecursively();
}

Status Shell::openCopy(const QString& name, const Writer& write)
{
    const Result<QString> folder = newCopyFolder();
    if (!folder)
        return Error{folder.error()};
    const Result<QString> path = attachmentPath(*folder, name);
    if (!path) {
        removeCopy(*folder);
        return Error{path.error()};
    }
    if (const Status written = write(*path); !written) {
        removeCopy(*folder);
        return written;
    }
    if (!m_launcher) {
        removeCopy(*folder);
        return Error{Text::tr("Não há programa para abrir o arquivo %1")
                         .arg(QDir::toNativeSeparators(*path))};
    }

    m_copies.insert(*folder, true);
    // Becomes null once the shell is destroyed, so an ended call that comes later touches nothing.
    QPointer<Shell> self(this);
    const QString& copyFolder = *folder;
    auto ended = [self, copyFolder] {
        // The shell may be gone (the program outlived this run); its folder went with it.
        if (self && self->m_copies.contains(copyFolder))
            self->removeCopy(copyFolder);
    };
    switch (m_launcher(*path, ended)) {
    case Opened::Watched:
        break;
    case Opened::HandedOff:
        // The program may not even have read the file yet: it stays until the end of the run.
        if (m_copies.contains(copyFolder))
            m_copies[copyFolder] = false;
        break;
    case Opened::Failed:
        removeCopy(copyFolder);
        return Error{
            Text::tr("Não foi possível abrir o arquivo %1").arg(QDir::toNativeSeparators(*path))};
    }
    return Status::success();
}

} // namespace platform
