// The outbox on the desktop, offscreen: "Enviar quando voltar" in the Sending Status window,
// "FilaAutomatica", the "Fila de saída..." window of the tray menu, and the notification of a
// queued note delivered.

#include "app/COutboxDlg.h"
#include "notes/NoteCodec.h"
#include "outbox/Outbox.h"

#include "OutboxFixture.h"

#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

using namespace outboxtest;

class TestDesktopOutbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { qunsetenv("QUILLPOST_OUTBOX_RETRY_MS"); }

    // A queued note goes as soon as its recipient is found on the network, without waiting
    // for its back-off.
    void recipientFoundOnTheNetworkGetsItsNote()
    {
        Fixture f;
        QVERIFY(f.port != 0);
        auto desktop = f.start();
        QVERIFY(desktop);
        CNoteDlg* note = failedSend(*desktop, u"Quando voltar"_s);
        QVERIFY(note);
        CStatusEnvioDlg* status = note->statusDialog();
        QTest::mouseClick(note->sendingIndicator(), Qt::LeftButton);
        QTRY_VERIFY(status->isVisible());
        QTRY_VERIFY(status->queueButton()->isEnabled());
        QTest::mouseClick(status->queueButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Outbox().entries().size(), 1, kWaitMs);

        QVERIFY(f.comeBack());
        // Another computer, or the recipient on another port, is not the recipient.
        f.discovery->see(u"outro"_s, u"127.0.0.9"_s, f.port);
        f.discovery->see(u"ausente"_s, kAbsent, quint16(f.port + 1));
        QTest::qWait(300);
        QVERIFY(f.received.isEmpty());
        QCOMPARE(Outbox().entries().size(), 1);
        f.discovery->see(u"ausente"_s, kAbsent, f.port);
        QTRY_COMPARE_WITH_TIMEOUT(f.received, QStringList{u"Quando voltar"_s}, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(Outbox().entries().isEmpty(), kWaitMs);
    }

    // The status window offers "Enviar quando voltar" for the recipient that failed; the note
    // waits in the outbox and goes when the recipient is seen again; the user is told.
    void statusWindowQueues()
    {
        Fixture f;
        QVERIFY(f.port != 0);
        auto desktop = f.start();
        QVERIFY(desktop);
        CNoteDlg* note = failedSend(*desktop, u"Para depois"_s);
        QVERIFY(note);

        CStatusEnvioDlg* status = note->statusDialog();
        QTest::mouseClick(note->sendingIndicator(), Qt::LeftButton);
        QTRY_VERIFY(status->isVisible());
        const int row = rowOf(status, kAbsent);
        QVERIFY(row >= 0);
        QVERIFY(status->isFailed(row));
        QVERIFY(!status->isQueued(row));
        QVERIFY(status->queueButton()->isVisible());
        QVERIFY(status->queueButton()->isEnabled());
        QCOMPARE(status->queueButton()->text(), u"Enviar quando voltar"_s);
        QVERIFY(status->list()->actions().contains(status->queueAction()));

        // Edits after the send do not reach the queued note.
        QTest::keyClicks(note->editor(), u" mudado"_s);
        QTest::mouseClick(status->queueButton(), Qt::LeftButton);
        QVERIFY(status->isQueued(row));
        QVERIFY(!status->queueButton()->isEnabled());

        QList<OutboxEntry> entries;
        QVERIFY(QTest::qWaitFor(
            [&entries] {
                entries = Outbox().entries();
                return entries.size() == 1;
            },
            kWaitMs));
        QCOMPARE(entries.first().address, kAbsent);
        QCOMPARE(entries.first().port, f.port);
        QCOMPARE(entries.first().title, u"Para depois"_s);
        QCOMPARE(entries.first().attempts, 1);
        QVERIFY(!entries.first().lastReason.isEmpty());
        const Result<NoteRecord> kept = Outbox().loadNote(entries.first().id);
        QVERIFY(kept.ok());
        QVERIFY(QString::fromLatin1(kept->body).contains(u"texto"_s));
        QVERIFY(!QString::fromLatin1(kept->body).contains(u"mudado"_s));

        QVERIFY(f.comeBack());
        seen(*desktop, kAbsent, f.port);
        QTRY_COMPARE_WITH_TIMEOUT(f.received, QStringList{u"Para depois"_s}, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(Outbox().entries().isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!f.notifier->shown.isEmpty(), kWaitMs);
        QCOMPARE(f.notifier->shown.last(),
                 (QStringList{u"Nota entregue a 127.0.0.4"_s, u"Para depois"_s, QString()}));
        QVERIFY(MessageBox::recorded().isEmpty());
    }

    // With "FilaAutomatica" every recipient that failed is queued without a question.
    void automaticQueue_data()
    {
        QTest::addColumn<quint32>("automatic");
        QTest::newRow("off") << 0u;
        QTest::newRow("on") << 1u;
    }
    void automaticQueue()
    {
        QFETCH(quint32, automatic);
        Fixture f;
        QVERIFY(f.port != 0);
        QVERIFY(platform::Settings().setDword(u"FilaAutomatica"_s, automatic));
        auto desktop = f.start();
        QVERIFY(desktop);
        CNoteDlg* note = failedSend(*desktop, u"Automática"_s);
        QVERIFY(note);
        CStatusEnvioDlg* status = note->statusDialog();
        const int row = rowOf(status, kAbsent);
        QVERIFY(row >= 0);
        QCOMPARE(status->isQueued(row), automatic != 0);
        // The outbox's thread writes it; give it the time a write takes.
        QTest::qWait(300);
        QTRY_COMPARE_WITH_TIMEOUT(Outbox().entries().size(), qsizetype(automatic), kWaitMs);
        QVERIFY(MessageBox::recorded().isEmpty());
    }

    void expiredSendComesBackAsANote_data()
    {
        QTest::addColumn<bool>("originalOnTheDesktop");
        QTest::newRow("alone") << false;
        QTest::newRow("its original still on the desktop") << true;
    }

    // A send older than "ValidadeFila" comes back among the user's notes, shown, with its file,
    // and the user is told. Where the note it was sent from still lies, it comes one title bar
    // apart, its file keeping the place it was sent from.
    void expiredSendComesBackAsANote()
    {
        QFETCH(bool, originalOnTheDesktop);
        Fixture f;
        QVERIFY(f.port != 0);
        QVERIFY(platform::Settings().setDword(u"ValidadeFila"_s, 2));
        NoteRecord old = NoteRecord::newNote();
        old.setTitleText(u"Velha"_s);
        old.body = QByteArrayLiteral("{\\rtf1\\ansi antiga}");
        old.windowRect = {120, 140, 370, 340};
        const QString original = f.env.path() + u"/notes/Note0001.note"_s;
        if (originalOnTheDesktop)
            QVERIFY(writeFile(original, NoteCodec::encode(old)));
        const Result<OutboxEntry> queued =
            Outbox().queue(old, kAbsent, f.port, QString(), 5, u"recusada"_s,
                           QDateTime::currentDateTimeUtc().addDays(-3));
        QVERIFY(queued.ok());

        auto desktop = f.start();
        QVERIFY(desktop);
        const int notes = originalOnTheDesktop ? 2 : 1;
        QTRY_COMPARE_WITH_TIMEOUT(desktop->notes().size(), notes, kWaitMs);
        CNoteDlg* back = desktop->notes().last();
        QVERIFY(back->isVisible());
        const QPoint sentFrom(120, 140);
        if (originalOnTheDesktop) {
            QCOMPARE(desktop->notes().first()->FilePath, original);
            QCOMPARE(desktop->notes().first()->geometry().topLeft(), sentFrom);
            constexpr int step = CNoteBaseDlg::kTitleBarHeight;
            QCOMPARE(back->geometry().topLeft(), sentFrom + QPoint(step, step));
        } else {
            QCOMPARE(back->geometry().topLeft(), sentFrom);
        }
        QCOMPARE(back->record().titleText(), u"Velha"_s);
        QCOMPARE(back->bodyPlainText(), u"antiga"_s);
        QVERIFY(QFileInfo::exists(back->FilePath));
        QCOMPARE(readFile(back->FilePath), NoteCodec::encode(old));
        QVERIFY(!back->isChanged());
        QVERIFY(Outbox().entries().isEmpty());
        QCOMPARE(MessageBox::recorded().size(), 1);
        QVERIFY2(MessageBox::recorded().first().startsWith(
                     u"Fila de saída: A nota \"Velha\" não pôde ser entregue a 127.0.0.4:%1 em 2 "
                     u"dias"_s.arg(f.port)),
                 qPrintable(MessageBox::recorded().first()));
        QVERIFY(f.received.isEmpty());
    }

    // "Fila de saída..." in the tray menu lists the queued sends; "Cancelar envio" removes one,
    // "Enviar agora" sends one at once.
    void outboxWindowListsSendsAndCancels()
    {
        Fixture f;
        QVERIFY(f.port != 0);
        const Outbox outbox;
        NoteRecord first = NoteRecord::newNote();
        first.setTitleText(u"Primeira"_s);
        NoteRecord second = NoteRecord::newNote();
        second.setTitleText(u"Segunda"_s);
        const QDateTime t = QDateTime::currentDateTimeUtc();
        const Result<OutboxEntry> a =
            outbox.queue(first, kAbsent, f.port, u"PC4"_s, 1, u"recusada"_s, t);
        const Result<OutboxEntry> b = outbox.queue(second, u"127.0.0.9"_s, f.port, QString(), 2,
                                                   u"sem resposta"_s, t.addSecs(1));
        QVERIFY(a.ok() && b.ok());

        auto desktop = f.start();
        QVERIFY(desktop);
        QAction* open = nullptr;
        for (QAction* action : desktop->trayMenu()->actions())
            if (action->text() == u"Fila de saída..."_s)
                open = action;
        QVERIFY(open);
        open->trigger();
        auto* window = desktop->findChild<COutboxDlg*>();
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(window->ids(), (QStringList{a->id, b->id}), kWaitMs);
        const QTreeWidgetItem* row = window->list()->topLevelItem(0);
        QCOMPARE(row->text(0), u"PC4 (127.0.0.4:%1)"_s.arg(f.port));
        QCOMPARE(row->text(1), u"Primeira"_s);
        QCOMPARE(row->text(2), u"1"_s);
        QCOMPARE(row->text(3), u"recusada"_s);
        QCOMPARE(window->list()->topLevelItem(1)->text(2), u"2"_s);
        QVERIFY(!window->cancelButton()->isEnabled()); // nothing chosen yet

        window->list()->setCurrentItem(window->list()->topLevelItem(1));
        QVERIFY(window->cancelButton()->isEnabled());
        QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window->ids(), QStringList{a->id}, kWaitMs);
        QCOMPARE(Outbox().entries().size(), 1);

        QVERIFY(f.comeBack());
        window->list()->setCurrentItem(window->list()->topLevelItem(0));
        QTest::mouseClick(window->sendNowButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.received, QStringList{u"Primeira"_s}, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(window->ids().isEmpty(), kWaitMs);
        QVERIFY(Outbox().entries().isEmpty());
        QVERIFY(MessageBox::recorded().isEmpty());
    }
};

QTEST_MAIN(TestDesktopOutbox)
#include "TestDesktopOutbox.moc"
