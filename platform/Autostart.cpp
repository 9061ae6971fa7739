/*
 * Builds the entry that starts the program with the desktop session, and writes, checks or removes
 * it. Outside Windows it is a Desktop Entry file under the XDG config folder, written through
 * writeFileAtomically. On Windows it is a string value in the user's Run registry key, reached
 * through QSettings. execValue quotes and escapes the executable in two layers before entryText
 * puts it in the entry. Errors come back as translated user text.
 */
#include "platform/Autostart.h"

#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Gives tr() the "Autostart" context in a namespace that has no QObject.
struct Text
{
    Q_DECLARE_TR_FUNCTIONS(Autostart)
};

#ifdef Q_OS_WIN
const QString kRunKey = u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s;
const QString kRunValue = u"Quillpost"_s;
#endif

} // namespace

QString Autostart::execValue(const QString& executable)
{
    // An argument holding any of these characters is quoted; inside the quotes, the double
    // quote, the backquote, the dollar sign and the backslash take a backslash.
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    // Quoting is decided once for the whole path: "/opt/a b/q" holds a space, so all of it is
    // quoted.
    const bool quoted = std::any_of(executable.cbegin(), executable.cend(),
                                    [](QChar c) { return reserved.contains(c); });
    QString argument;
    for (const QChar c : executable) {
        if (quoted && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            argument += u'\\';
        argument += c;
    }
    if (quoted)
        argument = u'"' + argument + u'"';
    // A percent sign would start a field code.
    argument.replace(u'%', u"%%"_s);
    // The key's value is a string: its own escapes come last.
    QString value;
    // The quoting layer's backslashes are doubled here too: /opt/a b/q"x becomes "/opt/a b/q\"x"
    // first, then "/opt/a b/q\\"x".
    for (const QChar c : argument) {
        if (c == u'\\')
            value += u"\\\\"_s;
        else if (c == u'\n')
            value += u"\\n"_s;
        else if (c == u'\t')
            value += u"\\t"_s;
        else if (c == u'\r')
            value += u"\\r"_s;
        else
            value += c;
    }
    return value;
}

QByteArray Autostart::entryText(const QString& executable)
{
    return (u"[Desktop Entry]\n"
            u"Type=Application\n"
            u"Name=Quillpost\n"
            u"Exec="_s +
            execValue(executable) +
            u"\n"
            u"Icon=quillpost\n"
            u"Terminal=false\n"
            u"X-GNOME-Autostart-enabled=true\n"_s)
        .toUtf8();
}

#ifndef Q_OS_WIN

QString Autostart::entryPath()
{
    // Only an absolute path counts; anything else is as good as unset.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + u"/.config"_s;
    return config + u"/autostart/quillpost.desktop"_s;
}

bool Autostart::isEnabled()
{
    return QFileInfo::exists(entryPath());
}

Status Autostart::enable(const QString& executable)
{
    const QString path = entryPath();
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        return Error{
            Text::tr("Não foi possível criar a pasta %1.").arg(QDir::toNativeSeparators(folder))};
    // The file is replaced whole, so a failed write leaves any previous entry as it was.
    const Status written = writeFileAtomically(path, entryText(executable));
    if (!written)
        return Error{Text::tr("Não foi possível gravar %1:\n%2")
                         .arg(QDir::toNativeSeparators(path), written.error())};
    return Status::success();
}

Status Autostart::disable()
{
    const QString path = entryPath();
    QFile file(path);
    // remove() runs only when the file exists; a missing entry already counts as disabled.
    if (!file.exists() || file.remove())
        return Status::success();
    return Error{Text::tr("Não foi possível apagar %1:\n%2")
                     .arg(QDir::toNativeSeparators(path), file.errorString())};
}

#else

QString Autostart::entryPath()
{
    return kRunKey;
}

bool Autostart::isEnabled()
{
    return QSettings(kRunKey, QSettings::NativeFormat).contains(kRunValue);
}

Status Autostart::enable(const QString& executable)
{
    QSettings run(kRunKey, QSettings::NativeFormat);
    // The quotes keep spaces in the path from splitting the command line.
    run.setValue(kRunValue, u'"' + QDir::toNativeSeparators(executable) + u'"');
    // sync() writes now, so status() shows whether the write failed.
    run.sync();
    if (run.status() != QSettings::NoError)
        return Error{Text::tr("Não foi possível gravar %1 no registro.").arg(kRunKey)};
    return Status::success();
}

Status Autostart::disable()
{
    QSettings run(kRunKey, QSettings::NativeFormat);
    // Removing a value that is not there is no error; only a failed sync is reported.
    run.remove(kRunValue);
    run.sync();
    if (run.status() != QSettings::NoError)
        return Error{Text::tr("Não foi possível apagar %1 do registro.").arg(kRunKey)};
    return Status::success();
}

#endif

} // namespace platform
