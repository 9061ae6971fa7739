#pragma once

#include "base/Result.h"
#include "notes/CMemoryStream.h"
#include "notes/NoteRecord.h"
#include "notes/NoteStore.h"

#include <QStringList>

#include <optional>

class CNoteDlg;
class INoteOwner;

// The adapters between note windows and the bytes of the note record and the notes folder.
class CNoteSerializer
{
public:
    explicit CNoteSerializer(const NoteStore& store = NoteStore()) : m_store(store) {}

    // The note's bytes; the sender, when given, replaces the note's own.
    void WriteNote(CMemoryStream& destination, const CNoteDlg* note,
                   const std::optional<Ipv4Bytes>& sender = std::nullopt) const;
    // A new hidden note window of the owner, filled from the bytes; no window on an error.
    Result<CNoteDlg*> ReadNote(const CMemoryStream& source, INoteOwner* owner) const;

    Result<CNoteDlg*> LoadNote(const QString& path, INoteOwner* owner) const;
    // Every note file becomes a shown window, in file-name order. Files that cannot be read
    // are left untouched; their errors come back, one per file.
    QStringList LoadAllNotes(INoteOwner* owner) const;
    // Writes the note to its file, or to a new numbered one that it then keeps.
    Status SaveNote(CNoteDlg* note) const;

    const NoteStore& store() const { return m_store; }

private:
    NoteStore m_store;
};
