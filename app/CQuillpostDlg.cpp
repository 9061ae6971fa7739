#include "app/CQuillpostDlg.h"

#include "app/AlertSound.h"
#include "app/AutostartAction.h"
#include "app/CNotifyIcon.h"
#include "app/COutboxDlg.h"
#include "app/CTrashDlg.h"
#include "app/DesktopNotifier.h"
#include "base/Ipv4.h"
#include "contacts/CListaContatos.h"
#include "net/CClientSocket.h"
#include "net/CListenSocket.h"
#include "net/NetSettings.h"
#include "net/NoteReceiver.h"
#include "net/PeerDiscovery.h"
#include "notes/NoteLoader.h"
#include "outbox/OutboxDelivery.h"
#include "platform/AtomicFile.h"
#include "platform/Logging.h"
#include "platform/Settings.h"
#include "ui/MessageBox.h"
#include "ui/note/CNoteButton.h"
#include "ui/note/CNoteDlg.h"
#include "ui/platform/HotKeys.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Says a thing once per run on standard error.
void sayOnce(bool& said, const QString& text)
{
    if (said)
        return;
    said = true;
    QTextStream(stderr) << "quillpost: " << text << '\n';
}

// A box that does not wait for its answer; none while boxes are recorded (tests).
QMessageBox* showErrorBox(const QString& caption, const QString& text,
                          QMessageBox::Icon icon = QMessageBox::Critical)
{
    if (MessageBox::isRecording()) {
        MessageBox::error(nullptr, caption, text);
        return nullptr;
    }
    auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    return box;
}

} // namespace

CQuillpostDlg::CQuillpostDlg(const NoteStore& store, std::unique_ptr<ITrayBackend> tray,
                             QWidget* parent)
    : QWidget(parent), m_serializer(store), m_storage(std::make_unique<StorageWorker>(store)),
      m_loader(std::make_unique<NoteLoader>(store))
{
    // The notes of the folder, read on a thread of their own at the start.
    connect(m_loader.get(), &NoteLoader::noteLoaded, this, &CQuillpostDlg::noteLoaded);
    connect(m_loader.get(), &NoteLoader::finished, this, &CQuillpostDlg::notesRead);
    // Notes are written by the storage thread, a while after they change.
    m_saves = new SaveScheduler(*m_storage, this);
    connect(m_saves, &SaveScheduler::saveFailed, this,
            [this](SavedNote*, const QString& error) { reportSaveError(error); });
    connect(m_saves, &SaveScheduler::removeFailed, this, &CQuillpostDlg::reportSaveError);
    m_trayIcon = new CNotifyIcon(tray ? std::move(tray) : ITrayBackend::createSystem(), this);
    connect(m_trayIcon, &CNotifyIcon::trayNotify, this, &CQuillpostDlg::trayNotify);
    connect(m_trayIcon, &CNotifyIcon::trayFlashNotify, this, &CQuillpostDlg::trayFlashNotify);
    m_notificationsOn = platform::Settings().dword(u"Notificacoes"_s).value_or(1) != 0;
    setNotifier(DesktopNotifier::createSystem());
    setWindowTitle(u"Quillpost"_s);
    createActions();
    // Notes from other computers are stored by the storage thread, which the windows' writes
    // share, so that a note's write and its removal keep their order.
    m_receiver = std::make_unique<NoteReceiver>(*m_storage);
    connect(m_receiver.get(), &NoteReceiver::noteArrived, this,
            [this](const NoteRecord& note, const Ipv4Bytes& peer, const QString& peerName,
                   quint64 job) {
                noteArrived(note, job, peerName.isEmpty() ? ipv4ToString(peer) : peerName);
            });
    connect(m_receiver.get(), &NoteReceiver::requestFailed, this, &CQuillpostDlg::showRequestError);
    // A received note's sender hears whether it is on disk.
    m_saves->setOutcomeHook([this](const StorageWorker::Outcome& outcome) {
        if (m_receiver)
            m_receiver->storageFinished(outcome);
        // A closed note reached the trash: an open list of it shows it.
        if (outcome.discarded && m_trashDlg)
            m_trashDlg->refresh();
    });
    // The outbox reads and writes its folder and sends: on a thread of its own too.
    m_outbox = new OutboxDelivery(Outbox(), store);
    m_outboxThread = std::make_unique<QThread>();
    m_outboxThread->setObjectName(u"quillpost-outbox"_s);
    connect(m_receiver->listener(), &CListenSocket::peerConnected, m_outbox,
            &OutboxDelivery::peerConnected);
    connect(m_outbox, &OutboxDelivery::delivered, this, &CQuillpostDlg::queuedNoteDelivered);
    connect(m_outbox, &OutboxDelivery::givenUp, this, &CQuillpostDlg::queuedNoteGivenUp);
    connect(m_outbox, &OutboxDelivery::failed, this,
            [this](const QString& message) { showRequestError(tr("Erro"), message); });
}

void CQuillpostDlg::setNotifier(std::unique_ptr<DesktopNotifier> notifier)
{
    m_notifier = std::move(notifier);
    connect(m_notifier.get(), &DesktopNotifier::actionInvoked, this,
            &CQuillpostDlg::showNotifiedNote);
}

CQuillpostDlg::~CQuillpostDlg()
{
    if (m_reportsContacts)
        CListaContatos::setSaveFailureReporter({});
    SaveAllNotes();
    // Ends after the file it is reading, if it still reads.
    m_loader.reset();
    // The listener hands its last contacts to the storage thread, which finishes them before
    // it goes.
    // A send under way ends first (within its time-outs); the outbox keeps what it did not do.
    OutboxDelivery* outbox = std::exchange(m_outbox, nullptr);
    // One that was never started (the run ended while the notes were read) still does what it
    // was asked meanwhile.
    if (outbox->thread() == m_outboxThread.get() && !m_outboxThread->isRunning())
        m_outboxThread->start();
    if (m_outboxThread->isRunning()) {
        QMetaObject::invokeMethod(
            outbox, [outbox] { delete outbox; }, Qt::BlockingQueuedConnection);
        m_outboxThread->quit();
        m_outboxThread->wait();
    } else {
        delete outbox;
    }
    m_receiver.reset();
    m_storage.reset();
}

CListenSocket* CQuillpostDlg::listenSocket() const
{
    return m_receiver->listener();
}

Status CQuillpostDlg::initialize()
{
    // The port first: a start that fails on it, or on its settings, leaves no notes folder and
    // no setting behind. Nothing is accepted before the listener's thread runs.
    const Status listening = m_receiver->listen();
    if (!listening)
        return listening;
    m_receiver->setNotesFolder(m_serializer.store().GetNotesFolder());
    // Sends and the listener write the contact file on threads of their own; a failure there
    // reaches the user here.
    CListaContatos::setSaveFailureReporter([this](const QString& error) {
        QMetaObject::invokeMethod(
            this, [this, error] { showContactsError(error); }, Qt::QueuedConnection);
    });
    m_reportsContacts = true;
    // Other Quillposts find this one on the network while it listens; the Send To dialog lists
    // them.
    if (!m_discovery)
        m_discovery = PeerDiscovery::create();
    m_discovery->reportProblemsOnStandardError();
    // A computer that comes back gets what waits for it in the outbox at once.
    connect(m_discovery.get(), &PeerDiscovery::peerSeen, m_outbox, &OutboxDelivery::recipientSeen);
    m_discovery->publish(m_receiver->listener()->port(), m_receiver->listener()->address());
    m_discovery->startBrowsing();
    // What an earlier run killed half-way through a write left behind, cleared on the storage
    // thread (the contact file's path is found, and recorded, there too), and closed notes kept
    // long enough go for good. Then the notes folder is listed there and read: the listing comes
    // before any note of this run is written, so no note is read twice.
    m_storage->run([store = m_serializer.store(), trash = m_storage->trash()] {
        store.removeLeftovers();
        trash.removeExpired();
        platform::removeLeftoverFiles(QFileInfo(CListaContatos().GetPath()).absolutePath());
    });
    m_loader->start(*m_storage);
    // The outbox's thread runs once the notes are read: a send given up puts its note into the
    // notes folder, which must not be read a second time. What it is asked meanwhile waits.
    m_outbox->moveToThread(m_outboxThread.get());
    QMetaObject::invokeMethod(m_outbox, &OutboxDelivery::start, Qt::QueuedConnection);
    // It writes arriving notes to the disk as their bytes come, which this thread never waits
    // for.
    m_receiver->runOnOwnThread();
    createTrayIcon();
    // At once: a new note needs nothing of the notes being read.
    registerHotKeys();
    return Status::success();
}

bool CQuillpostDlg::isLoadingNotes() const
{
    return m_loader && m_loader->isLoading();
}

void CQuillpostDlg::noteLoaded(const QString& path, const NoteRecord& note)
{
    CNoteDlg* window = CNoteSerializer::NoteWindow(note, path, this);
    if (!m_showLoaded)
        return; // the user hid every note meanwhile
    // Shown without taking the focus from whatever the user is doing.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void CQuillpostDlg::notesRead(const QStringList& errors)
{
    m_outboxThread->start();
    if (!errors.isEmpty()) {
        for (const QString& e : errors)
            qCWarning(lcApp).noquote() << e;
        // The user's work goes on meanwhile: the box does not wait for its answer.
        showErrorBox(tr("Erro"),
                     tr("Estas notas não puderam ser lidas e foram deixadas como estão:\n\n") +
                         errors.join(u'\n'));
    }
    Q_EMIT notesLoaded();
}

void CQuillpostDlg::setPeerDiscovery(std::unique_ptr<PeerDiscovery> discovery)
{
    m_discovery = std::move(discovery);
}

void CQuillpostDlg::createTrayIcon()
{
    static bool said = false;
    if (!m_trayIcon->isAvailable()) {
        // Nothing may become unreachable: arriving notes show at once, the hot keys still work.
        sayOnce(said, tr("esta área de trabalho não tem área de notificação; as notas recebidas "
                         "aparecem na hora, e Alt+Shift+N, S e H fazem, mostram e escondem notas"));
        // Started before the panel: the icon comes with it, and arriving notes wait there
        // again (noteArrived asks each time).
        if (!m_watchingTray) {
            m_watchingTray = true;
            connect(m_trayIcon, &CNotifyIcon::becameAvailable, this, [this] {
                qCInfo(lcApp).noquote() << tr("a área de notificação apareceu; o ícone está nela");
                createTrayIcon();
            });
        }
        m_trayIcon->watchForNotificationArea();
        return;
    }
    m_trayIcon->SetIcon(QApplication::windowIcon(), QApplication::applicationName());
    m_trayIcon->AddIcon();
}

void CQuillpostDlg::createActions()
{
    const auto add = [this](const QString& text, int bitmap, auto run) {
        auto* action = bitmap ? new QAction(CNoteButton::bitmapIcon(bitmap), text, this)
                              : new QAction(text, this);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    m_actions.newNote = add(tr("New Note\tAlt+Shift+N"), 244, [this] { NewNote(); });
    m_actions.showAll = add(tr("Show All\tAlt+Shift+S"), 242, [this] { ShowAllNotes(); });
    m_actions.hideAll = add(tr("Hide All\tAlt+Shift+H"), 243, [this] { HideAllNotes(); });
    // The end of the run saves every note (aboutToQuit). The main loop ends straight away, not
    // by the way out from outside, which would keep the user from seeing which notes could not
    // be written.
    m_actions.exit = add(tr("Exit"), 241, [] { QCoreApplication::exit(0); });
    m_actions.outbox = add(tr("Fila de saída..."), 0, [this] { showOutbox(); });
    m_actions.trash = add(tr("Notas descartadas..."), 0, [this] { showTrash(); });
    m_actions.autostart = new QAction(tr("Iniciar com a sessão"), this);
    m_autostart =
        new AutostartAction(m_actions.autostart, QCoreApplication::applicationFilePath(), this);
    connect(m_autostart, &AutostartAction::failed, this,
            [](const QString& error) { showErrorBox(tr("Erro"), error); });
    m_actions.about =
        add(tr("About..."), 0, [this] { noteChanged(CNoteDlg::NewAboutNote(this, true)); });
    m_hotKeyActions = {
        {u'N', m_actions.newNote}, {u'S', m_actions.showAll}, {u'H', m_actions.hideAll}};
}

QAction* CQuillpostDlg::hotKeyAction(QChar letter) const
{
    for (const auto& [key, action] : m_hotKeyActions) {
        if (key == letter)
            return action;
    }
    return nullptr;
}

void CQuillpostDlg::registerHotKeys()
{
    if (!m_hotKeys) {
        m_hotKeys = HotKeys::create();
        connect(m_hotKeys.get(), &HotKeys::activated, this, [this](int id) {
            if (id >= 1 && id <= m_hotKeyActions.size())
                m_hotKeyActions.at(id - 1).second->trigger();
        });
    }
    static bool said = false;
    if (!m_hotKeys->isAvailable()) {
        sayOnce(said, m_hotKeys->unavailableReason());
        return;
    }
    // A hot key another program holds is skipped: it simply does nothing.
    for (qsizetype i = 0; i < m_hotKeyActions.size(); ++i)
        (void)m_hotKeys->registerHotKey(int(i + 1), m_hotKeyActions.at(i).first);
}

QMenu* CQuillpostDlg::trayMenu()
{
    if (m_trayMenu)
        return m_trayMenu;
    m_trayMenu = new QMenu(this);
    m_trayMenu->addAction(m_actions.newNote);
    m_trayMenu->addSeparator();
    m_trayMenu->addActions(
        {m_actions.showAll, m_actions.hideAll, m_actions.outbox, m_actions.trash});
    m_trayMenu->addAction(m_actions.autostart);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_actions.exit);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_actions.about);
    return m_trayMenu;
}

void CQuillpostDlg::trayNotify(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Context)
        m_trayIcon->popUp(trayMenu());
    else if (reason == QSystemTrayIcon::DoubleClick)
        m_actions.newNote->trigger();
}

void CQuillpostDlg::trayFlashNotify(QSystemTrayIcon::ActivationReason reason)
{
    // A press or a double click on the flashing icon shows a note; no menu, no new note.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        ShowNextUnread();
}

void CQuillpostDlg::AddNote(CNoteDlg* note)
{
    m_notes.append(note);
    m_saves->add(note);
    connect(note, &CNoteDlg::changed, this, &CQuillpostDlg::noteChanged);
}

void CQuillpostDlg::RemoveNote(CNoteDlg* note)
{
    const qsizetype index = m_notes.indexOf(note);
    if (index < 0)
        return;
    m_notes.removeAt(index);
    // Its file goes to the trash, on the storage thread.
    m_saves->trash(note);
    note->hide();
    note->deleteLater();
}

CNoteDlg* CQuillpostDlg::NewNote()
{
    CNoteDlg* note = CNoteDlg::NewNoteWindow(this, false);
    note->placeApartFrom(cornersInSight(note), CNoteDlg::Place::New);
    note->show();
    note->raise();
    note->activateWindow();
    // A new note is written soon too, so that it survives a crash like an edited one.
    noteChanged(note);
    return note;
}

QList<QPoint> CQuillpostDlg::cornersInSight(const CNoteDlg* except) const
{
    QList<QPoint> corners;
    for (const CNoteDlg* note : std::as_const(m_notes)) {
        // An unread note is not shown yet, but will be where it is.
        if (note != except && (note->isVisible() || note->IsUnread))
            corners.append(note->geometry().topLeft());
    }
    return corners;
}

void CQuillpostDlg::ShowAllNotes()
{
    m_showLoaded = true;
    for (CNoteDlg* note : std::as_const(m_notes)) {
        note->show();
        note->raise();
        note->activateWindow();
    }
}

void CQuillpostDlg::HideAllNotes()
{
    m_showLoaded = false;
    for (CNoteDlg* note : std::as_const(m_notes))
        note->hide();
}

void CQuillpostDlg::noteChanged(CNoteDlg* note)
{
    m_saves->noteChanged(note);
}

void CQuillpostDlg::reportSaveError(const QString& error)
{
    qCWarning(lcApp).noquote() << QString(error).replace(u'\n', u"; "_s);
    // One box at a time; the others are on standard error and in the report at the end.
    if (m_saveError)
        return;
    if (MessageBox::isRecording()) {
        MessageBox::error(nullptr, tr("Erro"), error);
        return;
    }
    m_saveError = new QMessageBox(QMessageBox::Critical, tr("Erro"), error, QMessageBox::Ok);
    m_saveError->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_saveError, &QObject::destroyed, this, [this] { m_saveError = nullptr; });
    m_saveError->show();
}

QStringList CQuillpostDlg::unsavedNotes() const
{
    QStringList lines;
    for (CNoteDlg* note : m_notes) {
        const auto error = m_saves->failures().constFind(note);
        if (error != m_saves->failures().cend())
            lines << u"\"%1\": %2"_s.arg(note->GetTitle(),
                                         error->trimmed().replace(u'\n', u": "_s));
    }
    return lines;
}

void CQuillpostDlg::reportUnsavedNotes(const QStringList& unsaved) const
{
    if (unsaved.isEmpty())
        return;
    const QString text =
        tr("Estas notas não puderam ser gravadas e se perdem ao sair:\n\n") + unsaved.join(u'\n');
    qCWarning(lcApp).noquote() << text;
    // Asked to end from outside (a signal, --quit): standard error only, nobody is left to
    // answer a box.
    if (!MessageBox::isEnding())
        MessageBox::error(nullptr, tr("Erro"), text);
}

void CQuillpostDlg::SaveChangedNotes()
{
    m_saves->saveChanged();
}

void CQuillpostDlg::SaveNotesNow()
{
    m_saves->saveNow();
}

QStringList CQuillpostDlg::SaveAllNotes()
{
    if (m_saved)
        return {};
    m_saved = true;
    // No note read from now on gets a window: the files not read yet stay as they are.
    if (m_loader)
        m_loader->stop();
    // The hot keys go first: none may make a note while the notes are being written.
    if (m_hotKeys)
        m_hotKeys->unregisterAll();
    // Its action would call on a program that is gone.
    m_notifier->close();
    m_saves->saveAll();
    const QStringList unsaved = unsavedNotes();
    const QList<CNoteDlg*> notes = std::exchange(m_notes, {});
    m_saves->clear();
    qDeleteAll(notes);
    reportUnsavedNotes(unsaved);
    return unsaved;
}

CNoteDlg* CQuillpostDlg::noteArrived(const NoteRecord& note, std::optional<quint64> storing,
                                     const QString& from)
{
    CNoteDlg* window = CNoteDlg::NewNoteWindow(this, false);
    window->setRecord(note);
    window->placeApartFrom(cornersInSight(window), CNoteDlg::Place::Stored);
    // Stored at once: a received note exists nowhere else. The window learns its file from the
    // job that stores it.
    if (storing)
        m_saves->adoptWrite(window, *storing);
    else
        m_saves->writeNow(window);
    if (m_notificationsOn) {
        // One bubble, telling of the newest arrival; its action shows that note. Without a
        // notification area this is how the user learns that a note came.
        m_notifiedNote = window;
        m_notifier->show(
            tr("Nova nota de %1").arg(from.isEmpty() ? ipv4ToString(note.senderAddress) : from),
            note.titleText(), QApplication::windowIcon(), tr("Mostrar"));
    }
    if (!m_trayIcon->isAvailable()) {
        // Without a notification area nothing could show it later: it shows now.
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->show();
        window->setAttribute(Qt::WA_ShowWithoutActivating, false);
        playChime();
        return window;
    }
    window->IsUnread = true;
    Alert(true);
    return window;
}

void CQuillpostDlg::ShowNextUnread()
{
    qsizetype found = -1;
    for (qsizetype i = m_notes.size() - 1; i >= 0; --i) {
        if (m_notes[i]->IsUnread) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        CNoteDlg* note = m_notes[found];
        note->IsUnread = false;
        note->show();
        note->raise();
        note->activateWindow();
    }
    bool more = false;
    for (qsizetype i = 0; i < found; ++i)
        more = more || m_notes[i]->IsUnread;
    Alert(more);
}

void CQuillpostDlg::showNotifiedNote()
{
    CNoteDlg* note = m_notifiedNote;
    if (!note || !m_notes.contains(note)) {
        // Closed meanwhile: the next unread note stands in for it.
        ShowNextUnread();
        return;
    }
    note->IsUnread = false;
    note->show();
    note->raise();
    note->activateWindow();
    if (!m_trayIcon->isAvailable())
        return; // nothing was flashing
    const bool more =
        std::any_of(m_notes.cbegin(), m_notes.cend(), [](CNoteDlg* n) { return n->IsUnread; });
    Alert(more);
}

void CQuillpostDlg::playChime()
{
    if (!m_playSound) {
        auto* sound = new AlertSound(this);
        m_playSound = [sound] { sound->play(); };
    }
    m_playSound();
}

void CQuillpostDlg::Alert(bool unread)
{
    if (unread)
        playChime();
    m_alerting = unread;
    m_trayIcon->SetFlashing(unread);
    // Every note that came has been seen: the bubble has nothing more to tell.
    if (!unread)
        m_notifier->close();
}

void CQuillpostDlg::showRequestError(const QString& caption, const QString& message)
{
    qCWarning(lcApp).noquote() << caption + u": "_s + message;
    // One box at a time: a peer that keeps failing must not bury the desktop under boxes.
    if (m_requestError)
        return;
    // A request that could not be read is a warning under the program's name; the rest are
    // errors with captions of their own.
    const QMessageBox::Icon icon =
        message == CClientSocket::readFailedText() ? QMessageBox::Warning : QMessageBox::Critical;
    m_requestError = showErrorBox(caption, message, icon);
    if (m_requestError)
        connect(m_requestError, &QObject::destroyed, this, [this] { m_requestError = nullptr; });
}

void CQuillpostDlg::showContactsError(const QString& error)
{
    // Once per run: every later send and identification would only say it again.
    if (std::exchange(m_contactsErrorShown, true))
        return;
    showErrorBox(tr("Erro"), error);
}

bool CQuillpostDlg::queueSend(const NoteRecord& note, const QString& recipient, const QString& name,
                              const QString& reason)
{
    if (!m_outbox)
        return false;
    const quint16 port = NetSettings::load().port;
    OutboxDelivery* outbox = m_outbox;
    // Written on the outbox's thread; a failure comes back as a box.
    QMetaObject::invokeMethod(
        outbox,
        [outbox, note, recipient, port, name, reason] {
            outbox->queueNote(note, recipient, port, name, reason);
        },
        Qt::QueuedConnection);
    return true;
}

COutboxDlg* CQuillpostDlg::showOutbox()
{
    if (!m_outboxDlg)
        m_outboxDlg = new COutboxDlg(m_outbox, this);
    m_outboxDlg->show();
    m_outboxDlg->raise();
    m_outboxDlg->activateWindow();
    return m_outboxDlg;
}

CTrashDlg* CQuillpostDlg::showTrash()
{
    if (!m_trashDlg) {
        m_trashDlg = new CTrashDlg(m_storage.get(), this);
        connect(m_trashDlg, &CTrashDlg::restoreRequested, this, &CQuillpostDlg::restoreNote);
    }
    m_trashDlg->show();
    m_trashDlg->raise();
    m_trashDlg->activateWindow();
    return m_trashDlg;
}

void CQuillpostDlg::restoreNote(const QString& name)
{
    using Answer = Result<NoteTrash::Restored>;
    auto* watcher = new QFutureWatcher<Answer>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Answer restored = watcher->result();
        if (m_trashDlg)
            m_trashDlg->refresh();
        if (!restored) {
            reportSaveError(restored.error());
            return;
        }
        if (m_saved)
            return; // the run is ending: the note shows at the next start
        CNoteDlg* note = showStoredNote(restored->note, restored->path);
        // The user asked for it: it comes to the front.
        note->raise();
        note->activateWindow();
        Q_EMIT noteRestored(note);
    });
    watcher->setFuture(
        m_storage->call([trash = m_storage->trash(), name] { return trash.bringBack(name); }));
}

CNoteDlg* CQuillpostDlg::showStoredNote(const NoteRecord& note, const QString& path)
{
    CNoteDlg* window = CNoteSerializer::NoteWindow(note, path, this);
    window->setSaved();
    // Back where it was, unless a note now lies exactly there: its own copy left on the
    // desktop by a send, or the one made after it was closed.
    window->placeApartFrom(cornersInSight(window), CNoteDlg::Place::Stored);
    window->show();
    return window;
}

void CQuillpostDlg::queuedNoteDelivered(const OutboxEntry& entry)
{
    qCInfo(lcApp).noquote() << u"queued note %1 delivered to %2"_s.arg(entry.id,
                                                                       entry.recipientText());
    if (m_notificationsOn)
        m_notifier->show(
            tr("Nota entregue a %1").arg(entry.name.isEmpty() ? entry.address : entry.name),
            entry.title, QApplication::windowIcon(), QString());
}

void CQuillpostDlg::queuedNoteGivenUp(const OutboxEntry& entry, const NoteRecord& note,
                                      const QString& path)
{
    // Back among the user's notes, shown, with its file: nothing was lost.
    showStoredNote(note, path);
    const QString text =
        tr("A nota \"%1\" não pôde ser entregue a %2 em %3 dias e voltou para as suas notas.")
            .arg(entry.title, entry.recipientText(), QString::number(Outbox::validityDays()));
    showErrorBox(tr("Fila de saída"), text, QMessageBox::Information);
}
