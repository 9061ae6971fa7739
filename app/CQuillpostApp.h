#pragma once

#include "base/Result.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>

class CQuillpostDlg;

// The desktop program: the application object that runs the hidden main window until Exit,
// the end of the desktop session or a termination signal, and saves every note on the way out.
// An exception that escapes an event handler, on any thread, does not end the run: it is
// reported ("Erro desconhecido no Quillpost") and the notes are written.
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

    // The main window whose notes are written after an unexpected exception.
    void setMainDialog(CQuillpostDlg* dialog);
    // The text shown after an unexpected exception.
    static QString unexpectedErrorText();

Q_SIGNALS:
    // An exception escaped an event handler; what it said, when it said anything.
    void unexpectedException(const QString& what);

private:
    void reportUnexpected(const QString& what);

    QPointer<CQuillpostDlg> m_dialog;
    bool m_reporting = false;
};
