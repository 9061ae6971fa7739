/*
 * Wraps Qt's file and folder choosers with one-shot canned answers for tests. Each call first
 * records its caption and its filter or start folder, then either returns the armed answer and
 * disarms it, or opens the real dialog. The state lives in file-level statics shared by the
 * setters, the getters and resetHooks.
 */
#include "ui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace FileDialogs {

namespace {

std::optional<QStringList> s_nextFiles;
std::optional<QString> s_nextDirectory;
QString s_lastCaption;
QString s_lastFilter;
QString s_lastStart;

} // namespace

QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& filter)
{
    // Recorded before the hook check, so tests also see what a canned call was opened with;
    // lastStart keeps its earlier value.
    s_lastCaption = caption;
    s_lastFilter = filter;
    if (s_nextFiles) {
        const QStringList answer = *s_nextFiles;
        s_nextFiles.reset();
        return answer;
    }
    // No start folder is passed, which leaves Qt to choose where the dialog opens.
    return QFileDialog::getOpenFileNames(parent, caption, QString(), filter);
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& start)
{
    s_lastCaption = caption;
    s_lastStart = start;
    if (s_nextDirectory) {
        const QString answer = *s_nextDirectory;
        s_nextDirectory.reset();
        return answer;
    }
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

QString desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // writableLocation can name a folder that does not exist, hence the isDir check.
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

void setNextOpenFileNames(std::optional<QStringList> answer)
{
    s_nextFiles = std::move(answer);
}

void setNextDirectory(std::optional<QString> answer)
{
    s_nextDirectory = std::move(answer);
}

void resetHooks()
{
    s_nextFiles.reset();
    s_nextDirectory.reset();
    s_lastCaption.clear();
    s_lastFilter.clear();
    s_lastStart.clear();
}

QString lastCaption()
{
    return s_lastCaption;
}

QString lastFilter()
{
    return s_lastFilter;
}

QString lastStart()
{
    return s_lastStart;
}

} // namespace FileDialogs
