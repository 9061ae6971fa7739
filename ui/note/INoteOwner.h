#pragma once

class CNoteDlg;
class PeerDiscovery;
class QString;
struct NoteRecord;

// What a note window needs of the window that lists every note (the hidden main window).
class INoteOwner
{
public:
    virtual ~INoteOwner() = default;
    virtual void AddNote(CNoteDlg* note) = 0;
    // The user closed the note: it is discarded with its file.
    virtual void RemoveNote(CNoteDlg* note) = 0;
    // The computers seen on the network, for the Send To dialog; none where nobody looks.
    virtual PeerDiscovery* peerDiscovery() const { return nullptr; }
    // Keeps a copy of the note for a recipient that did not get it, to go when the recipient
    // comes back; false where there is no outbox.
    virtual bool queueSend(const NoteRecord& note, const QString& recipient, const QString& name,
                           const QString& reason)
    {
        (void)note;
        (void)recipient;
        (void)name;
        (void)reason;
        return false;
    }
};
