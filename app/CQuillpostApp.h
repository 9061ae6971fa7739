#pragma once

#include "base/Result.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>

class CQuillpostDlg;
class EndOfRun;

// The desktop program: the application object that runs the hidden main window until Exit,
// the end of the desktop session, a termination signal or `quillpost --quit`, and saves every note
// on the way out. An exception that escapes an event handler, on any thread, does not end the run:
// it is reported ("Erro desconhecido no Quillpost") and the notes are written.
class CQuillpostApp : public QApplication
{
    Q_OBJECT
public:
    CQuillpostApp(int& argc, char** argv);

    static int run(int argc, char* argv[]);

    // --port and --bind of the desktop program, which stand in for the settings "Porta" and
    // "EnderecoEscuta" for the whole run, sending included. The error is the text to show.
    static Status applyCommandLine(const QStringList& arguments);

    bool notify(QObject* receiver, QEvent* event) override;

    // How the run ends when asked from outside its windows.
    EndOfRun* endOfRun() const { return m_endOfRun; }

    // The main window whose notes are written after an unexpected exception.
    void setMainDialog(CQuillpostDlg* dialog);
    // The text shown after an unexpected exception.
    static QString unexpectedErrorText();

Q_SIGNALS:
    // An exception escaped an event handler; what it said, when it said anything.
    void unexpectedException(const QString& what);

protected:
    bool event(QEvent* event) override;

private:
    void reportUnexpected(const QString& what);

    QPointer<CQuillpostDlg> m_dialog;
    EndOfRun* m_endOfRun;
    bool m_reporting = false;
};
