#pragma once

#include <QObject>

// Ends the desktop program when asked from outside its windows: a termination signal, the end
// of the desktop session, `quillpost --quit`. A box that waits for an answer runs an event loop
// of its own, which would hold the end back until someone clicks it: every such box and menu
// is closed, no new box waits, and the main loop ends, so that the notes are written the way a
// normal exit writes them. Asked before the main loop runs (while the start shows a box), the
// run does not enter it: isRequested() tells the start to end instead.
class EndOfRun : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void request();
    bool isRequested() const { return m_requested; }
    // The main loop runs from now on (or no longer): a request ends it, and with it every loop
    // nested in it. Before, only the boxes are closed; ending a loop that has not begun would
    // leave the next one to return at once.
    void setMainLoopRunning(bool running) { m_mainLoop = running; }

    // Closes every modal window and open menu, innermost first; bounded, so a window that
    // refuses to close cannot keep the end waiting.
    static void closeModalWindows();

Q_SIGNALS:
    // The first request; later ones only close what has opened since.
    void requested();

private:
    bool m_requested = false;
    bool m_mainLoop = false;
};
