#pragma once

#include "base/Ipv4.h"
#include "base/Result.h"
#include "notes/NoteRecord.h"
#include "notes/NoteStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>

// Where closed notes wait before they go for good: the folder "Lixeira" (setting
// "PathLixeira"; by default beside the notes folder in the program's data folder). A note the
// user closes has its file moved here whole, attachments included; it can be moved back into
// the notes folder, and it is removed once it has been here kKeepDays. A file is always in one
// of the two folders, never both.
//
// How long a file has been here is its modification time, which is set to the moment it came:
// nothing else changes a file here, and the time survives moves and restarts without a record
// that could disagree with the folder.
class NoteTrash
{
    Q_DECLARE_TR_FUNCTIONS(NoteTrash)

public:
    static constexpr int kKeepDays = 30;

    struct Entry
    {
        QString name; // the file name in the trash
        QString path;
        QDateTime discarded;
    };

    // What a list of the trash shows of a note; error says why its file could not be read.
    struct Summary
    {
        Entry entry;
        QString title;
        QString firstLine;
        qint64 noteTime = 0;
        Ipv4Bytes sender{};
        qsizetype attachments = 0;
        qsizetype bodyBytes = 0;
        QString error;
    };

    // A note brought back: where its file is now, and the note read from it.
    struct Restored
    {
        QString path;
        NoteRecord note;
    };

    // The folder comes from the "PathLixeira" setting, or is given (tests).
    explicit NoteTrash(const NoteStore& store, const QString& folder = QString());

    // The folder with a trailing separator, created (and recorded, when it comes from the
    // settings) when needed.
    Result<QString> folder() const;
    // The folder folder() would give, without creating or recording anything (for readers).
    QString existingFolder() const;

    // Moves a note file of the notes folder here, under its own name or, when a file here has
    // it, "NAME (2).note", "NAME (3).note", ... Nothing is ever overwritten; on a failure the
    // file stays where it was. Returns the path it took here.
    Result<QString> moveIn(const QString& notePath) const;
    // Moves the file of that name back into the notes folder, under the name it had there when
    // that is free, else under the first free number. Returns the path it took there.
    Result<QString> restore(const QString& name) const;
    // The path of a file of that name here, or why there is none (a name with a folder in it
    // is refused).
    Result<QString> pathOf(const QString& name) const;

    // The notes here, the most recently discarded first.
    QList<Entry> entries() const;
    // The same, each with what its file says (attachments are not read).
    QList<Summary> summaries() const;
    // restore(), then the note read from where it went. A file that came back but cannot be
    // read stays among the notes, and the error says so.
    Result<Restored> bringBack(const QString& name) const;
    // Removes the notes discarded more than kKeepDays before now, and what a writer killed
    // half-way left here. Returns how many notes went.
    int removeExpired(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    const NoteStore& store() const { return m_store; }

private:
    NoteStore m_store;
    QString m_folder;
};
