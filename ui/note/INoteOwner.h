#pragma once

class CNoteDlg;
class PeerDiscovery;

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
};
