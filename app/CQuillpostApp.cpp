#include "app/CQuillpostApp.h"

#include "app/CQuillpostDlg.h"
#include "app/EndOfRun.h"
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

CQuillpostApp::CQuillpostApp(int& argc, char** argv)
    : QApplication(argc, argv), m_endOfRun(new EndOfRun(this))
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

bool CQuillpostApp::event(QEvent* event)
{
    // The end of the desktop session (the session manager's last word, Windows' end of
    // session): the same way out as a signal, so that no box holds it back.
    if (event->type() == QEvent::Quit) {
        m_endOfRun->request();
        return true;
    }
    return QApplication::event(event);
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
    if (const Result<Cli::DesktopArguments> parsed =
            Cli::parseDesktopArguments(QApplication::arguments().mid(1));
        parsed && parsed->quit) {
        // --quit: the run on this display writes its notes and ends; this one only asks.
        const Status ended = instance.requestQuit();
        if (!ended) {
            Cli::say(stderr, u"quillpost: "_s + ended.error());
            return 1;
        }
        return 0;
    }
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

    // Caught from the start: a signal that comes while the notes load ends the run once an
    // event loop turns, with every note written, instead of killing it; one that comes while a
    // box waits closes the box. --quit from another start does the same.
    platform::TerminationSignals signals;
    EndOfRun& end = *app.endOfRun();
    QObject::connect(&signals, &platform::TerminationSignals::terminationRequested, &end,
                     &EndOfRun::request);
    QObject::connect(&instance, &SingleInstance::quitRequested, &end, &EndOfRun::request);

    if (const Status options = applyCommandLine(QApplication::arguments()); !options) {
        Cli::say(stderr, options.error());
        return 2;
    }
    QStringList unsaved;
    int code = 0;
    try {
        {
            CQuillpostDlg dialog;
            app.setMainDialog(&dialog);
            const Status started = dialog.initialize();
            if (!started) {
                // Also where a session started without anyone watching keeps it.
                qCWarning(lcApp).noquote() << QString(started.error()).replace(u'\n', u": "_s);
                MessageBox::error(nullptr, tr("Erro"), started.error());
                instance.answerQuit({});
                return 1;
            }

            QObject::connect(&instance, &SingleInstance::newNoteRequested, &dialog,
                             [&dialog] { dialog.actions().newNote->trigger(); });

            // Every way out writes the notes: Exit, the end of the desktop session, a signal,
            // --quit.
            QObject::connect(&app, &QGuiApplication::commitDataRequest, &dialog,
                             [&dialog](QSessionManager& manager) {
                                 dialog.SaveNotesNow();
                                 const QStringList failed = dialog.unsavedNotes();
                                 // The session manager may not let a box wait: then the
                                 // standard error only.
                                 if (failed.isEmpty() || !manager.allowsInteraction()) {
                                     for (const QString& line : failed)
                                         qCWarning(lcApp).noquote() << line;
                                     return;
                                 }
                                 dialog.reportUnsavedNotes(failed);
                                 manager.release();
                             });
            QObject::connect(&app, &QCoreApplication::aboutToQuit, &dialog,
                             [&dialog, &unsaved] { unsaved = dialog.SaveAllNotes(); });
            // Asked to end while the start still had a box up: the main loop is not entered.
            if (end.isRequested()) {
                unsaved = dialog.SaveAllNotes();
            } else {
                end.setMainLoopRunning(true);
                code = app.exec();
                end.setMainLoopRunning(false);
            }
        }
        // Every note written and every thread ended: a --quit that waits hears it now.
        instance.answerQuit(unsaved);
        return code;
    } catch (const std::exception& e) {
        // Outside any event handler (the start, the end): the main window has written its
        // notes as it went.
        qCCritical(lcApp).noquote()
            << unexpectedErrorText() + u": "_s + QString::fromLocal8Bit(e.what());
    } catch (...) {
        qCCritical(lcApp).noquote() << unexpectedErrorText();
    }
    instance.answerQuit({unexpectedErrorText()});
    MessageBox::error(nullptr, tr("Erro"), unexpectedErrorText());
    return 1;
}
