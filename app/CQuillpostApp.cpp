#include "app/CQuillpostApp.h"

#include "app/CQuillpostDlg.h"
#include "platform/TerminationSignals.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QIcon>
#include <QSessionManager>

using namespace Qt::StringLiterals;

int CQuillpostApp::run(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quillpost"_s);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(u":/quillpost.svg"_s));

    CQuillpostDlg dialog;
    const Status started = dialog.initialize();
    if (!started) {
        MessageBox::error(nullptr, u"Erro"_s, started.error());
        return 1;
    }

    // Every way out writes the notes: Exit, the end of the desktop session, a signal.
    platform::TerminationSignals signals;
    QObject::connect(&signals, &platform::TerminationSignals::terminationRequested, &app,
                     [] { QCoreApplication::quit(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &dialog,
                     [&dialog](QSessionManager&) { dialog.SaveChangedNotes(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &dialog,
                     [&dialog] { dialog.SaveAllNotes(); });
    return app.exec();
}
