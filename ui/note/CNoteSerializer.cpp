#include "ui/note/CNoteSerializer.h"

#include "notes/NoteCodec.h"
#include "ui/note/CNoteDlg.h"

void CNoteSerializer::WriteNote(CMemoryStream& destination, const CNoteDlg* note,
                                const std::optional<Ipv4Bytes>& sender) const
{
    destination = CMemoryStream::fromBytes(NoteCodec::encode(note->record(), sender));
    destination.Seek(0, CMemoryStream::End);
}

Result<CNoteDlg*> CNoteSerializer::ReadNote(const CMemoryStream& source, INoteOwner* owner) const
{
    Result<NoteRecord> note = NoteCodec::decode(source.bytes());
    if (!note)
        return Error{note.error()};
    CNoteDlg* window = CNoteDlg::NewNoteWindow(owner, false);
    window->setRecord(note.value());
    return window;
}

Result<CNoteDlg*> CNoteSerializer::LoadNote(const QString& path, INoteOwner* owner) const
{
    Result<NoteRecord> note = m_store.LoadNote(path);
    if (!note)
        return Error{note.error()};
    CNoteDlg* window = CNoteDlg::NewNoteWindow(owner, false);
    window->setRecord(note.value());
    window->FilePath = path;
    return window;
}

QStringList CNoteSerializer::LoadAllNotes(INoteOwner* owner) const
{
    QStringList errors;
    for (const QString& path : m_store.noteFiles()) {
        Result<CNoteDlg*> window = LoadNote(path, owner);
        if (window) {
            // Shown without taking the focus from whatever the user is doing.
            window.value()->setAttribute(Qt::WA_ShowWithoutActivating);
            window.value()->show();
            window.value()->setAttribute(Qt::WA_ShowWithoutActivating, false);
        } else
            errors << window.error();
    }
    return errors;
}

Status CNoteSerializer::SaveNote(CNoteDlg* note) const
{
    Result<QString> saved = m_store.SaveNote(note->record(), note->FilePath);
    if (!saved)
        return Error{saved.error()};
    note->FilePath = saved.value();
    return Status::success();
}
