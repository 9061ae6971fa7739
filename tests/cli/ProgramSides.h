#pragma once

// The real program run in a process of its own, to its end. On two sides of one temporary
// folder each side has its own settings file (<side>.conf) and data folder (<side>/), so a
// sender and a receiver on loopback share nothing but the port.

#include "platform/Settings.h"

#include "TestSupport.h"

#include <QMap>
#include <QProcess>
#include <QTest>

namespace programsides {

struct Run
{
    int code = -1;
    QString out, err;
};

inline QProcessEnvironment environment(const QString& folder, const QString& side)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLPOST_SETTINGS"),
               folder + u'/' + side + QStringLiteral(".conf"));
    env.insert(QStringLiteral("QUILLPOST_DATA_DIR"), folder + u'/' + side);
    return env;
}

// env with the given variables set; an empty value removes one.
inline QProcessEnvironment changed(QProcessEnvironment env, const QMap<QString, QString>& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    return env;
}

// Time-outs short enough for tests, and the port both sides use.
inline void writeSettings(const QString& folder, const QString& side, quint16 port)
{
    platform::Settings::setFileOverride(folder + u'/' + side + QStringLiteral(".conf"));
    {
        platform::Settings settings;
        QVERIFY(settings.setDword(QStringLiteral("TempoLimiteConexao"), 1000));
        QVERIFY(settings.setDword(QStringLiteral("TempoLimiteLeitura"), 2000));
        QVERIFY(settings.setDword(QStringLiteral("Porta"), port));
    }
    platform::Settings::setFileOverride(QString());
}

// One run of the program to its end, with the input given on standard input; a run that
// does not start or end in time has code -1.
inline Run run(const QProcessEnvironment& env, const QStringList& arguments,
               const QByteArray& input = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLPOST_BINARY), arguments);
    if (!p.waitForStarted(5000))
        return {};
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        stopProcess(p);
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            outputText(p.readAllStandardOutput()), outputText(p.readAllStandardError())};
}

} // namespace programsides
