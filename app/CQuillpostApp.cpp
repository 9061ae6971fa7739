#include "app/CQuillpostApp.h"

#include "app/CQuillpostDlg.h"
#include "app/CliOutput.h"
#include "net/CListenSocket.h"
#include "platform/TerminationSignals.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QSessionManager>

using namespace Qt::StringLiterals;

int CQuillpostApp::run(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quillpost"_s);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(u":/quillpost.svg"_s));
    // Caught from the start: a signal that comes while the notes load ends the run once its
    // event loop turns, with every note written, instead of killing it.
    platform::TerminationSignals signals;
    QObject::connect(&signals, &platform::TerminationSignals::terminationRequested, &app,
                     [] { QCoreApplication::quit(); });

    CQuillpostDlg dialog;
    // --bind and --port stand over the settings, as for the headless receiver.
    QCommandLineParser parser;
    const QCommandLineOption port(u"port"_s, u"Porta em que escutar."_s, u"P"_s);
    const QCommandLineOption bind(u"bind"_s, u"Endereço IPv4 em que escutar."_s, u"ADDRESS"_s);
    parser.addOptions({port, bind});
    if (!parser.parse(QApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        Cli::say(stderr, parser.errorText().isEmpty() ? u"Argumento inesperado: %1"_s.arg(
                                                            parser.positionalArguments().first())
                                                      : parser.errorText());
        return 2;
    }
    if (parser.isSet(port)) {
        const Result<quint16> p = Cli::parsePort(parser.value(port));
        if (!p) {
            Cli::say(stderr, p.error());
            return 2;
        }
        dialog.listenSocket()->setPort(p.value());
    }
    if (parser.isSet(bind)) {
        const Result<QHostAddress> address = Cli::parseIpv4(parser.value(bind));
        if (!address) {
            Cli::say(stderr, address.error());
            return 2;
        }
        dialog.listenSocket()->setListenAddress(address.value());
    }
    const Status started = dialog.initialize();
    if (!started) {
        MessageBox::error(nullptr, u"Erro"_s, started.error());
        return 1;
    }

    // Every way out writes the notes: Exit, the end of the desktop session, a signal.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &dialog,
                     [&dialog](QSessionManager&) {
                         dialog.SaveNotesNow();
                         dialog.reportUnsavedNotes(dialog.unsavedNotes());
                     });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &dialog,
                     [&dialog] { dialog.SaveAllNotes(); });
    return app.exec();
}
