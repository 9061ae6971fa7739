#pragma once

#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// A private settings file and program folder for one test, so that nothing touches the user's
// own settings or notes. Restores the defaults when it goes.
class TempEnvironment
{
public:
    TempEnvironment()
    {
        platform::Settings::setFileOverride(m_dir.filePath(QStringLiteral("Quillpost.conf")));
        QDir(m_dir.path()).mkpath(QStringLiteral("program"));
        platform::setProgramFolderOverride(programFolder());
    }
    ~TempEnvironment()
    {
        platform::Settings::setFileOverride(QString());
        platform::setProgramFolderOverride(QString());
    }
    TempEnvironment(const TempEnvironment&) = delete;
    TempEnvironment& operator=(const TempEnvironment&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString programFolder() const
    {
        return m_dir.filePath(QStringLiteral("program")) + QLatin1Char('/');
    }
    QString settingsFile() const { return m_dir.filePath(QStringLiteral("Quillpost.conf")); }

private:
    QTemporaryDir m_dir;
};

// Sets (or, given nothing, removes) an environment variable for the scope's length.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// What a program wrote to a pipe, as text whose lines end in "\n": Windows' C library ends
// them in "\r\n" there.
inline QString outputText(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
#ifdef Q_OS_WIN
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Bytes that look random and differ from seed to seed, the same in every run: a byte out of
// place, or the right bytes from the wrong offset, show.
inline QByteArray patternBytes(qsizetype n, int seed = 1)
{
    QByteArray out(n, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u;
    for (qsizetype i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = char(x >> 16);
    }
    return out;
}

// Ends a helper process the test started: asked first, killed when it does not go.
inline void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(2000);
}
