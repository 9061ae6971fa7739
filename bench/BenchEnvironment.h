#pragma once

// A bench's own settings file and program folder, in a temporary folder that goes with it: a
// bench never reads or writes the settings, contacts or notes of whoever runs it.

#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QString>
#include <QTemporaryDir>

namespace bench {

class Environment
{
public:
    Environment()
    {
        platform::Settings::setFileOverride(m_dir.filePath(QStringLiteral("bench.conf")));
        platform::setProgramFolderOverride(m_dir.path());
    }
    ~Environment()
    {
        platform::Settings::setFileOverride(QString());
        platform::setProgramFolderOverride(QString());
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace bench
