#pragma once

#include "base/Result.h"
#include "notes/CMemoryStream.h"
#include "notes/NoteRecord.h"
#include "notes/NoteStore.h"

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

    // A new hidden note window of the owner for a note read from its file at path.
    static CNoteDlg* NoteWindow(const NoteRecord& note, const QString& path, INoteOwner* owner);
    // Writes the note to its file, or to a new numbered one that it then keeps.
    Status SaveNote(CNoteDlg* note) const;

    const NoteStore& store() const { return m_store; }

private:
    NoteStore m_store;
};
