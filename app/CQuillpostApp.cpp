#include "app/CQuillpostApp.h"

#include "app/CQuillpostDlg.h"
#include "app/SingleInstance.h"
#include "cli/CliArguments.h"
#include "cli/CliOutput.h"
#include "net/NetSettings.h"
#include "platform/Language.h"
#include "platform/Logging.h"
#include "platform/TerminationSignals.h"
#include "ui/MessageBox.h"

#include <QIcon>
#include <QSessionManager>

#include <exception>

using namespace Qt::StringLiterals;

CQuillpostApp::CQuillpostApp(int& argc, char** argv) : QApplication(argc, argv)
{
    // Reported on the window thread, whichever thread the exception came from.
    connect(this, &CQuillpostApp::unexpectedException, this, &CQuillpostApp::reportUnexpected,
            Qt::QueuedConnection);
}

void CQuillpostApp::setMainDialog(CQuillpostDlg* dialog)
{
    m_dialog = dialog;
}

QString CQuillpostApp::unexpectedErrorText()
{
    return tr("Erro desconhecido no Quillpost");
}

bool CQuillpostApp::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Q_EMIT unexpectedException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Q_EMIT unexpectedException(QString());
    }
    return false;
}

void CQuillpostApp::reportUnexpected(const QString& what)
{
    qCCritical(lcApp).noquote() << unexpectedErrorText() +
                                       (what.isEmpty() ? QString() : u": "_s + what);
    // The notes first: whatever the user does with the box, nothing is lost.
    if (m_dialog)
        m_dialog->SaveChangedNotes();
    // One box at a time: a fault that repeats must not pile boxes up.
    if (m_reporting)
        return;
    m_reporting = true;
    MessageBox::error(nullptr, tr("Erro"), unexpectedErrorText());
    m_reporting = false;
}

Status CQuillpostApp::applyCommandLine(const QStringList& arguments)
{
    // The GUI library's options are still there when it does not know them (-display on a
    // platform other than X11): the desktop's own reading passes over them.
    const Result<Cli::DesktopArguments> parsed = Cli::parseDesktopArguments(arguments.mid(1));
    if (!parsed)
        return Error{parsed.error()};
    NetSettings::setCommandLine(parsed->port, parsed->bind);
    return Status::success();
}

int CQuillpostApp::run(int argc, char* argv[])
{
    // The application takes its own options out of argv; -display names the X server.
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    CQuillpostApp app(argc, argv);
    QApplication::setApplicationName(u"Quillpost"_s);
    platform::installLanguage();
    QApplication::setQuitOnLastWindowClosed(false);
#ifdef QUILLPOST_NO_SVG
    // No SVG renderer in this build: the icon was rendered at its usual sizes when it was built.
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(u":/icons/quillpost-%1.png"_s.arg(size));
    QApplication::setWindowIcon(icon);
#else
    QApplication::setWindowIcon(QIcon(u":/quillpost.svg"_s));
#endif

    // A second start on this display asks the first for a new note, as Alt+Shift+N would,
    // instead of fighting it over the port and the notes folder.
    SingleInstance instance(SingleInstance::defaultName(Cli::desktopOption(given, u"display"_s)));
    const Result<SingleInstance::Role> role = instance.claim();
    if (!role) {
        qCWarning(lcApp).noquote() << role.error();
        return 1;
    }
    if (role.value() == SingleInstance::Role::HandedOver)
        return 0;
    if (QGuiApplication::platformName().startsWith("wayland"_L1)) {
        // No X server in this session, or Wayland chosen: the compositor places the windows.
        qCWarning(lcApp).noquote() << QCoreApplication::translate(
            "CQuillpostApp", "sessão Wayland: as notas podem não voltar aos seus lugares na tela");
    }

    // Caught from the start: a signal that comes while the notes load ends the run once its
    // event loop turns, with every note written, instead of killing it.
    platform::TerminationSignals signals;
    QObject::connect(&signals, &platform::TerminationSignals::terminationRequested, &app,
                     [] { QCoreApplication::quit(); });

    if (const Status options = applyCommandLine(QApplication::arguments()); !options) {
        Cli::say(stderr, options.error());
        return 2;
    }
    try {
        CQuillpostDlg dialog;
        app.setMainDialog(&dialog);
        const Status started = dialog.initialize();
        if (!started) {
            MessageBox::error(nullptr, tr("Erro"), started.error());
            return 1;
        }

        QObject::connect(&instance, &SingleInstance::newNoteRequested, &dialog,
                         [&dialog] { dialog.actions().newNote->trigger(); });

        // Every way out writes the notes: Exit, the end of the desktop session, a signal.
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &dialog,
                         [&dialog](QSessionManager&) {
                             dialog.SaveNotesNow();
                             dialog.reportUnsavedNotes(dialog.unsavedNotes());
                         });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &dialog,
                         [&dialog] { dialog.SaveAllNotes(); });
        return app.exec();
    } catch (const std::exception& e) {
        // Outside any event handler (the start, the end): the main window has written its
        // notes as it went.
        qCCritical(lcApp).noquote()
            << unexpectedErrorText() + u": "_s + QString::fromLocal8Bit(e.what());
    } catch (...) {
        qCCritical(lcApp).noquote() << unexpectedErrorText();
    }
    MessageBox::error(nullptr, tr("Erro"), unexpectedErrorText());
    return 1;
}
