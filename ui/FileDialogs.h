#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The file and folder dialogs of the program. Tests give the next answer instead of a person
// (setNextOpenFileNames, setNextDirectory) and read what the dialog was opened with.
namespace FileDialogs {

// Existing files to open, several allowed, in the order the dialog gives them; empty when
// cancelled.
QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& filter);

// An existing folder, starting at start; empty when cancelled.
QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& start);

// The user's desktop folder when it exists, else the home folder: a chooser never starts in a
// folder that is not there.
QString desktopFolder();

// Test hooks: while armed, the next call of the kind returns this answer (an empty list or
// name is Cancel) without opening anything, and disarms.
void setNextOpenFileNames(std::optional<QStringList> answer);
void setNextDirectory(std::optional<QString> answer);
// Disarms both and forgets what the last dialogs were opened with.
void resetHooks();
// The caption and filter (or start folder) of the last dialog asked for.
QString lastCaption();
QString lastFilter();
QString lastStart();

} // namespace FileDialogs
