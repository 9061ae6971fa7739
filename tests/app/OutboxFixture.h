#pragma once

// A desktop of the outbox tests: its own settings, notes folder and port, a recipient that is
// switched off (its port refused) and can come back, and a fake notification service.

#include "app/CQuillpostDlg.h"
#include "app/DesktopNotifier.h"
#include "net/CEnviaNote.h"
#include "net/CListenSocket.h"
#include "outbox/OutboxDelivery.h"
#include "platform/Settings.h"
#include "ui/MessageBox.h"
#include "ui/dialogs/CSendToDlg.h"
#include "ui/dialogs/CStatusEnvioDlg.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"

#include "DesktopStart.h"
#include "FakeTray.h"
#include "RefusedPort.h"
#include "TestSupport.h"
#include "net/FakeDiscovery.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace outboxtest {

using namespace Qt::StringLiterals;

const QString kSender = u"127.0.0.2"_s;
const QString kAbsent = u"127.0.0.4"_s; // the recipient that is switched off, then comes back
constexpr int kWaitMs = 20000;

class FakeNotifier : public DesktopNotifier
{
public:
    void show(const QString& summary, const QString& body, const QIcon&,
              const QString& actionText) override
    {
        shown << QStringList{summary, body, actionText};
    }
    void close() override {}
    QList<QStringList> shown;
};

struct Fixture
{
    Fixture()
    {
        MessageBox::setRecording(true);
        QDir().mkpath(env.path() + u"/notes/"_s);
        // Held refused at the absent recipient until it comes back.
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress(kSender), 0))
                break;
            const quint16 candidate = probe.serverPort();
            absent = std::make_unique<RefusedPort>(QHostAddress(kAbsent), candidate);
            if (absent->isValid())
                port = candidate;
        }
        platform::Settings settings;
        settings.setDword(u"Porta"_s, port);
        settings.setDword(u"TempoLimiteConexao"_s, 3000);
        settings.setDword(u"TempoLimiteLeitura"_s, 3000);
        settings.setString(u"EnderecoEscuta"_s, kSender);
    }
    ~Fixture() { MessageBox::setRecording(false); }

    std::unique_ptr<CQuillpostDlg> start()
    {
        auto dlg = std::make_unique<CQuillpostDlg>(NoteStore(env.path() + u"/notes/"_s),
                                                   std::make_unique<FakeTray>());
        auto fake = std::make_unique<FakeNotifier>();
        notifier = fake.get();
        dlg->setNotifier(std::move(fake));
        auto found = std::make_unique<FakeDiscovery>();
        discovery = found.get();
        dlg->setPeerDiscovery(std::move(found));
        dlg->setSaveDelay(10);
        if (!startDesktop(*dlg).ok())
            return nullptr;
        return dlg;
    }

    // The absent recipient comes back: a receiver listens there now.
    bool comeBack()
    {
        absent.reset();
        receiver = std::make_unique<CListenSocket>();
        receiver->setListenAddress(QHostAddress(kAbsent));
        receiver->setPort(port);
        QObject::connect(receiver.get(), &CListenSocket::noteReceived, receiver.get(),
                         [this](const NoteRecord& note) { received << note.titleText(); });
        return receiver->Listen().ok();
    }

    TempEnvironment env;
    FakeDiscovery* discovery = nullptr; // what the desktop finds on the network
    quint16 port = 0;
    std::unique_ptr<RefusedPort> absent;
    std::unique_ptr<CListenSocket> receiver;
    QStringList received; // the titles of the notes that arrived
    FakeNotifier* notifier = nullptr;
};

// A note sent, as the user does it, to a recipient that does not answer; returns once the send
// has given up.
inline CNoteDlg* failedSend(CQuillpostDlg& desktop, const QString& title)
{
    CNoteDlg* note = desktop.NewNote();
    note->noteSender()->setLocalAddress(QHostAddress(kSender));
    NoteRecord titled = NoteRecord::newNote();
    titled.setTitleText(title);
    note->setRecord(titled);
    QTest::keyClicks(note->editor(), u"texto"_s);
    QTest::keyClick(note->editor(), Qt::Key_Return, Qt::ControlModifier);
    if (!QTest::qWaitFor([note] { return note->sendToDialog(); }, kWaitMs))
        return nullptr;
    CSendToDlg* dialog = note->sendToDialog();
    QTest::keyClicks(dialog->toEdit(), kAbsent);
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([note] { return !note->sendRunning(); }, kWaitMs))
        return nullptr;
    return note;
}

inline int rowOf(const CStatusEnvioDlg* status, const QString& address)
{
    for (int row = 0; row < status->rowCount(); ++row)
        if (status->addressAt(row) == address)
            return row;
    return -1;
}

inline void seen(CQuillpostDlg& desktop, const QString& address, quint16 port)
{
    OutboxDelivery* outbox = desktop.outboxDelivery();
    QMetaObject::invokeMethod(
        outbox, [outbox, address, port] { outbox->recipientSeen(QHostAddress(address), port); },
        Qt::QueuedConnection);
}

} // namespace outboxtest
