/*
 * Bridges note windows and a note's bytes. WriteNote and ReadNote pass the record through
 * NoteCodec on memory streams. SaveNote writes through the NoteStore copy held since construction
 * and adopts the path the store returns.
 */
#include "ui/note/CNoteSerializer.h"

#include "notes/NoteCodec.h"
#include "ui/note/CNoteDlg.h"

void CNoteSerializer::WriteNote(CMemoryStream& destination, const CNoteDlg* note,
                                const std::optional<Ipv4Bytes>& sender) const
{
    destination = CMemoryStream::fromBytes(NoteCodec::encode(note->record(), sender));
    // Leaves the stream at its end, ready for more writing.
    destination.Seek(0, CMemoryStream::End);
}

Result<CNoteDlg*> CNoteSerializer::ReadNote(const CMemoryStream& source, INoteOwner* owner) const
{
    Result<NoteRecord> note = NoteCodec::decode(source.bytes());
    // A decode error returns before any window is created.
    if (!note)
        return Error{note.error()};
    CNoteDlg* window = CNoteDlg::NewNoteWindow(owner, false);
    window->setRecord(note.value());
    return window;
}

CNoteDlg* CNoteSerializer::NoteWindow(const NoteRecord& note, const QString& path,
                                      INoteOwner* owner)
{
    CNoteDlg* window = CNoteDlg::NewNoteWindow(owner, false);
    window->setRecord(note);
    window->FilePath = path;
    return window;
}

Status CNoteSerializer::SaveNote(CNoteDlg* note) const
{
    Result<QString> saved = m_store.SaveNote(note->record(), note->FilePath);
    if (!saved)
        return Error{saved.error()};
    // Adopting the returned path makes the next save rewrite the same file.
    note->FilePath = saved.value();
    return Status::success();
}
