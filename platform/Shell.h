#pragma once

#include "base/Result.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryDir;

namespace platform {

// Opens attachments with the desktop's default program through temporary copies. Every copy
// lives in a folder of its own inside a private temporary folder (readable by this user only),
// so that two copies of the same name never meet. A copy is deleted when the program that
// opened it ends, where that can be known; otherwise it stays until the shell goes, which
// removes the private folder with everything left in it. Nothing here waits for a program.
class Shell : public QObject
{
    Q_OBJECT
public:
    enum class Opened
    {
        Failed,    // nothing opened the file
        Watched,   // a program opened it; ended() is called once that program has ended
        HandedOff, // a program opened it but its end cannot be known
    };
    // Starts the program that opens path. Calls ended on this object's thread, at most once.
    using Launcher = std::function<Opened(const QString& path, std::function<void()> ended)>;
    // Writes the copy to path; fails with a message for the user.
    using Writer = std::function<Status(const QString& path)>;

    explicit Shell(Launcher launcher, QObject* parent = nullptr);
    ~Shell() override;

    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }

    // Writes a copy of an attachment called name (made a bare file name first) and opens it.
    // Fails when the private folder cannot be made, the path would be too long, the copy cannot
    // be written or nothing opens it; no copy is left behind then.
    Status openCopy(const QString& name, const Writer& write);

    // The private folder; empty until the first copy is made.
    QString privateFolder() const;
    // Copies whose programs are still watched.
    int watchedCount() const;

private:
    Result<QString> newCopyFolder();
    void removeCopy(const QString& folder);

    Launcher m_launcher;
    std::unique_ptr<QTemporaryDir> m_dir;
    quint64 m_nextCopy = 1;
    QHash<QString, bool> m_copies; // copy folder -> watched
};

} // namespace platform
