#pragma once

#include "base/Result.h"
#include "notes/NoteRecord.h"
#include "notes/NoteStreamDecoder.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {
class PendingFile;
class ReadOnlyFile;
} // namespace platform

// The folder of note files: where it is, how files are named, loading and saving records.
// Windows are not its business; the note windows' adapters sit on top of it.
class NoteNumbers;

class NoteStore
{
public:
    // The folder comes from the "PathNotes" setting, or is given (command line, tests).
    explicit NoteStore(const QString& folder = QString());

    // The notes folder with a trailing separator, created and recorded when needed: the
    // setting when it names a folder; else "Notes" beside the executable (also when that folder
    // already exists); else the folder beside the executable itself.
    QString GetNotesFolder() const;
    // The folder GetNotesFolder() would give, found without creating or recording anything,
    // for callers that only read; "Notes" counts only when it exists.
    QString existingNotesFolder() const;
    // Where the notes folder is, or where GetNotesFolder() would make it: "Notes" also when it
    // does not exist yet. Creates and records nothing.
    QString notesFolderPath() const;

    // The first "NoteNNNN.note" name that is free, counting on past 9999. The folder is listed
    // once; copies of a store share what it learnt, so later names come without a search.
    QString GetNewNoteFileName() const;

    // Every "*.note" file of the folder, ascending by file name.
    QStringList noteFiles() const;

    // Reads a note file. Its header, title and body come into memory; an attachment of
    // kAttachmentInMemory bytes or more stays where it lies in the file, which is held open
    // (files are replaced by renaming, so the bytes it holds never change).
    Result<NoteRecord> LoadNote(const QString& path) const;
    static constexpr quint32 kAttachmentInMemory = 256 * 1024;
    // The attachments a decoder found, as they lie in file (which holds the record from its
    // first byte): ranges of it from kAttachmentInMemory bytes on, the smaller ones read in.
    static Result<QList<CMemoryStream>>
    attachmentsIn(const std::shared_ptr<const platform::ReadOnlyFile>& file,
                  const QList<NoteStreamDecoder::Span>& spans);

    // Writes the record to path, replacing the file atomically; with an empty path, to a new
    // file that takes the first free number (claimed so that two writers never share a name).
    // Returns the path written.
    Result<QString> SaveNote(const NoteRecord& note, const QString& path = QString()) const;

    // Gives a finished pending note file (one written as it arrived) the first free number.
    // Returns the path it took.
    Result<QString> claimNote(platform::PendingFile& file) const;

    // Removes what a writer killed half-way left in the notes folder (temporary files, second
    // names of note files); for the start of a run. Returns how many files went.
    int removeLeftovers() const;

    // Removes a note's file (a note the user closed).
    Status DeleteNote(const QString& path) const;

    // Moves a note file from elsewhere (the trash) into the folder, under wantedName when that
    // name is a note's and free, else under the first free number; never over another file.
    // Returns the path it took.
    Result<QString> adoptFile(const QString& source, const QString& wantedName) const;
    // A note file of the folder was moved away: its number is free again.
    void fileLeft(const QString& path) const;

    static QString fileName(int number);

private:
    // The name a new note would take, for a message about one that could not be written.
    QString nameToTake(const QString& folder) const;
    Result<QString> claimNumberedName(platform::PendingFile& file, const QString& folder) const;

    QString m_folder;
    std::shared_ptr<NoteNumbers> m_numbers;
};
