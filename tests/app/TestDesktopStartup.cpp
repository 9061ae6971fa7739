// The start of the desktop program: the notes of the folder are read on a thread of their own
// and shown one by one while the window thread goes on serving the user; what the user does
// meanwhile, a failing file, and the end of the run in the middle of it.
#include "app/CQuillpostDlg.h"
#include "notes/NoteCodec.h"
#include "notes/RtfReader.h"
#include "outbox/OutboxDelivery.h"
#include "ui/MessageBox.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"

#include "DesktopFixture.h"
#include "DesktopStart.h"
#include "FakeTray.h"
#include "TestSupport.h"
#include "notes/ReadGate.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

NoteRecord numbered(int i)
{
    NoteRecord n;
    n.setTitleText(u"nota %1"_s.arg(i));
    n.body = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 linha " +
             QByteArray::number(i) + "\\par}";
    n.windowRect = {20 + i, 30 + i, 220 + i, 230 + i};
    return n;
}

// A desktop over a fake tray whose folder holds notes 1 to count.
struct Desktop : DesktopFixture
{
    explicit Desktop(int count)
    {
        for (int i = 1; i <= count; ++i) {
            bytes << NoteCodec::encode(numbered(i));
            writeFile(folder + NoteStore::fileName(i), bytes.last());
        }
        dlg = std::make_unique<CQuillpostDlg>(NoteStore(folder), std::make_unique<FakeTray>());
        dlg->setAlertSound([] {});
    }
    ~Desktop()
    {
        // The reader is let go before the desktop waits for it.
        gate.reset();
        dlg.reset();
    }
    // Holds the reading before the note of that number.
    void holdAt(int number)
    {
        gate = std::make_unique<ReadGate>(*dlg->noteLoader(), NoteStore::fileName(number));
    }
    QStringList titles() const
    {
        QStringList t;
        for (CNoteDlg* note : dlg->notes())
            t << note->GetTitle();
        return t;
    }
    QStringList filesOnDisk() const { return NoteStore(folder).noteFiles(); }

    QList<QByteArray> bytes;
    std::unique_ptr<CQuillpostDlg> dlg;
    std::unique_ptr<ReadGate> gate;
};

QStringList firstTitles(int count)
{
    QStringList t;
    for (int i = 1; i <= count; ++i)
        t << u"nota %1"_s.arg(i);
    return t;
}

} // namespace

class TestDesktopStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notesAppearWhileTheWindowThreadServes();
    void readNotesKeepOrderAndContent();
    void showAndHideAllReachNotesStillToCome_data();
    void showAndHideAllReachNotesStillToCome();
    void unreadableFilesAreReportedAfterTheLast();
    void notesWrittenMeanwhileAreNotReadAgain();
    void outboxStartsAfterTheReading();
    void quittingWhileReadingKeepsEveryFile();
};

void TestDesktopStartup::notesAppearWhileTheWindowThreadServes()
{
    Desktop d(12);
    d.holdAt(8);
    QSignalSpy loaded(d.dlg.get(), &CQuillpostDlg::notesLoaded);
    QVERIFY(d.dlg->initialize().ok());
    QVERIFY(d.dlg->isLoadingNotes());
    QVERIFY(d.gate->waitHeld());
    // The eighth file is being read: the seven before it are on the screen, and the window
    // thread serves its timers and the user's commands.
    QTRY_COMPARE(d.titles(), firstTitles(7));
    for (CNoteDlg* note : d.dlg->notes())
        QVERIFY(note->isVisible());
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(1);
    QTRY_VERIFY(ticks >= 3);
    d.dlg->actions().newNote->trigger();
    QCOMPARE(d.dlg->notes().size(), 8);
    CNoteDlg* fresh = d.dlg->notes().last();
    QVERIFY(fresh->isVisible());
    QVERIFY(d.dlg->isLoadingNotes());
    QCOMPARE(loaded.count(), 0);

    d.gate->release();
    QVERIFY(loaded.wait(10000));
    QCOMPARE(loaded.count(), 1);
    QVERIFY(!d.dlg->isLoadingNotes());
    QCOMPARE(d.dlg->notes().size(), 13);
    QCOMPARE(d.gate->reads(), 12); // each file once
    QVERIFY(MessageBox::recorded().isEmpty());
}

void TestDesktopStartup::readNotesKeepOrderAndContent()
{
    Desktop d(30);
    QVERIFY(startDesktop(*d.dlg).ok());
    QCOMPARE(d.titles(), firstTitles(30));
    for (int i = 1; i <= 30; ++i) {
        CNoteDlg* note = d.dlg->notes().at(i - 1);
        QCOMPARE(note->FilePath, d.folder + NoteStore::fileName(i));
        QCOMPARE(NoteCodec::encode(note->record()), d.bytes.at(i - 1));
        QVERIFY(note->isVisible());
        QVERIFY(!note->IsUnread);
    }
    // Shown is not changed: nothing is written back.
    QVERIFY(!d.dlg->hasPendingSaves());
}

void TestDesktopStartup::showAndHideAllReachNotesStillToCome_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("shown"); // the notes read after the commands
    QTest::newRow("none") << QStringList() << true;
    QTest::newRow("hide all") << QStringList{u"H"_s} << false;
    QTest::newRow("hide all, then show all") << QStringList{u"H"_s, u"S"_s} << true;
    QTest::newRow("show all, then hide all") << QStringList{u"S"_s, u"H"_s} << false;
}

void TestDesktopStartup::showAndHideAllReachNotesStillToCome()
{
    QFETCH(QStringList, commands);
    QFETCH(bool, shown);
    Desktop d(8);
    d.holdAt(4);
    QVERIFY(d.dlg->initialize().ok());
    QVERIFY(d.gate->waitHeld());
    QTRY_COMPARE(d.dlg->notes().size(), 3);
    // The hot keys' own actions, as Alt+Shift+H and S trigger them.
    for (const QString& letter : commands)
        d.dlg->hotKeyAction(letter.at(0))->trigger();
    d.gate->release();
    QTRY_VERIFY(!d.dlg->isLoadingNotes());
    QCOMPARE(d.titles(), firstTitles(8));
    for (CNoteDlg* note : d.dlg->notes())
        QCOMPARE(note->isVisible(), shown);
}

void TestDesktopStartup::unreadableFilesAreReportedAfterTheLast()
{
    Desktop d(5);
    QVERIFY(writeFile(d.folder + NoteStore::fileName(2), "quebrada"));
    QVERIFY(writeFile(d.folder + NoteStore::fileName(4), QByteArray()));
    d.holdAt(5);
    QSignalSpy loaded(d.dlg.get(), &CQuillpostDlg::notesLoaded);
    QVERIFY(d.dlg->initialize().ok());
    QVERIFY(d.gate->waitHeld());
    QTRY_COMPARE(d.dlg->notes().size(), 2);
    // Both bad files are behind; their box waits for the last note.
    QVERIFY(MessageBox::recorded().isEmpty());
    d.gate->release();
    QVERIFY(loaded.wait(10000));
    QCOMPARE(d.titles(), (QStringList{u"nota 1"_s, u"nota 3"_s, u"nota 5"_s}));
    QCOMPARE(MessageBox::recorded().size(), 1);
    const QString box = MessageBox::recorded().first();
    QVERIFY2(box.startsWith(u"Erro: Estas notas não puderam ser lidas e foram deixadas como estão:"
                            u"\n\n"_s),
             qPrintable(box));
    const qsizetype second = box.indexOf(NoteStore::fileName(2));
    const qsizetype fourth = box.indexOf(NoteStore::fileName(4));
    QVERIFY2(second > 0 && fourth > second, qPrintable(box));
    QVERIFY2(!box.contains(NoteStore::fileName(1)) && !box.contains(NoteStore::fileName(5)),
             qPrintable(box));
    QCOMPARE(readFile(d.folder + NoteStore::fileName(2)), QByteArrayLiteral("quebrada"));
    QCOMPARE(readFile(d.folder + NoteStore::fileName(4)), QByteArray());
}

void TestDesktopStartup::notesWrittenMeanwhileAreNotReadAgain()
{
    Desktop d(6);
    d.dlg->setSaveDelay(1);
    // The storage thread is held in its first job, so that the writes asked below wait in its
    // queue; the reading is held half-way.
    auto storageHeld = std::make_shared<QSemaphore>();
    auto storageGate = std::make_shared<QSemaphore>();
    auto first = std::make_shared<std::atomic<bool>>(true);
    d.dlg->storage()->setJobHook([=](quint64) {
        if (first->exchange(false)) {
            storageHeld->release();
            storageGate->acquire();
        }
    });
    d.holdAt(3);
    QVERIFY(d.dlg->initialize().ok());
    QVERIFY(storageHeld->tryAcquire(1, 10000));
    CNoteDlg* fresh = d.dlg->NewNote();
    NoteRecord arriving;
    arriving.setTitleText(u"chegou"_s);
    CNoteDlg* arrived = d.dlg->noteArrived(arriving);
    storageGate->release();
    QVERIFY(d.gate->waitHeld());
    // Written meanwhile, under numbers of their own.
    QTRY_VERIFY(!fresh->FilePath.isEmpty() && !arrived->FilePath.isEmpty());
    d.gate->release();
    QTRY_VERIFY(!d.dlg->isLoadingNotes());
    QTRY_VERIFY(!d.dlg->hasPendingSaves());
    QCOMPARE(d.dlg->notes().size(), 8);
    QCOMPARE(d.filesOnDisk().size(), 8);
    // One window per file, and one file per window.
    QStringList paths;
    for (CNoteDlg* note : d.dlg->notes())
        paths << note->FilePath;
    paths.sort();
    QCOMPARE(paths, d.filesOnDisk());
    QCOMPARE(d.gate->reads(), 6);
}

void TestDesktopStartup::outboxStartsAfterTheReading()
{
    Desktop d(3);
    d.holdAt(2);
    QVERIFY(d.dlg->initialize().ok());
    QVERIFY(d.gate->waitHeld());
    QThread* outboxThread = d.dlg->outboxDelivery()->thread();
    QVERIFY(outboxThread != QThread::currentThread());
    QVERIFY(!outboxThread->isRunning());
    d.gate->release();
    QTRY_VERIFY(!d.dlg->isLoadingNotes());
    QVERIFY(outboxThread->isRunning());
}

void TestDesktopStartup::quittingWhileReadingKeepsEveryFile()
{
    Desktop d(6);
    d.dlg->setSaveDelay(600000); // only the end of the run writes
    d.holdAt(4);
    QVERIFY(d.dlg->initialize().ok());
    QVERIFY(d.gate->waitHeld());
    QTRY_COMPARE(d.dlg->notes().size(), 3);
    QTest::keyClicks(d.dlg->notes().first()->editor(), u"mudou "_s);
    QTest::keyClicks(d.dlg->NewNote()->editor(), u"nova"_s);
    // The end of the run: every window is written and goes; no note read after it gets one.
    d.dlg->SaveAllNotes();
    QVERIFY(d.dlg->notes().isEmpty());
    QVERIFY(!d.dlg->isLoadingNotes());
    d.gate->release();
    d.dlg.reset();
    QCoreApplication::processEvents();

    const auto text = [&d](int number) {
        const Result<NoteRecord> note =
            NoteStore(d.folder).LoadNote(d.folder + NoteStore::fileName(number));
        return note ? RtfReader::toPlainText(note->body) : u"<unreadable>"_s;
    };
    QVERIFY2(text(1).contains(u"mudou"_s) && text(1).contains(u"linha 1"_s), qPrintable(text(1)));
    for (int i = 2; i <= 6; ++i)
        QCOMPARE(readFile(d.folder + NoteStore::fileName(i)), d.bytes.at(i - 1));
    QVERIFY2(text(7).contains(u"nova"_s), qPrintable(text(7)));
    QCOMPARE(d.filesOnDisk().size(), 7);
    QVERIFY(MessageBox::recorded().isEmpty());
}

QTEST_MAIN(TestDesktopStartup)
#include "TestDesktopStartup.moc"
