#include "notes/NoteCodec.h"
#include "notes/NoteLoader.h"
#include "notes/StorageWorker.h"

#include "TestSupport.h"
#include "notes/ReadGate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

NoteRecord titled(const QString& title, const QByteArray& attachment = {})
{
    NoteRecord n;
    n.setTitleText(title);
    n.body = "{\\rtf1 " + title.toUtf8() + "\\par}";
    if (!attachment.isNull()) {
        CMemoryStream a = CMemoryStream::fromBytes(attachment);
        a.SetName(u"anexo.bin"_s);
        n.attachments << a;
    }
    return n;
}

// What a loader handed over, as the thread it belongs to saw it.
struct Seen
{
    explicit Seen(NoteLoader& loader)
    {
        QObject::connect(&loader, &NoteLoader::noteLoaded, &loader,
                         [this](const QString& path, const NoteRecord& note) {
                             paths << QFileInfo(path).fileName();
                             notes << note;
                         });
        QObject::connect(&loader, &NoteLoader::finished, &loader, [this](const QStringList& e) {
            ++finishedCount;
            errors = e;
            notesAtFinish = int(notes.size());
        });
    }
    bool waitFinished()
    {
        return QTest::qWaitFor([this] { return finishedCount > 0; }, 10000);
    }

    QStringList paths;
    QList<NoteRecord> notes;
    QStringList errors;
    int finishedCount = 0;
    int notesAtFinish = -1;
};

// Holds the storage thread in a job of its own until released, so that what is queued meanwhile
// waits in order behind it. Made after the worker, so that it lets the thread go first.
class HeldStorage
{
public:
    explicit HeldStorage(StorageWorker& storage) : m_state(std::make_shared<State>())
    {
        storage.run([state = m_state] {
            state->held.release();
            state->gate.acquire();
        });
    }
    ~HeldStorage() { release(); }
    bool waitHeld() { return m_state->held.tryAcquire(1, 10000); }
    void release()
    {
        if (!std::exchange(m_released, true))
            m_state->gate.release();
    }

private:
    struct State
    {
        QSemaphore held;
        QSemaphore gate;
    };
    std::shared_ptr<State> m_state;
    bool m_released = false;
};

} // namespace

class TestNoteLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsEveryNoteInNameOrder_data();
    void readsEveryNoteInNameOrder();
    void unreadableFilesAreReportedAfterTheLast_data();
    void unreadableFilesAreReportedAfterTheLast();
    void notesComeWhileTheRestIsRead();
    void writesAskedAfterTheStartAreNotRead();
    void stopHandsNothingMoreOver_data();
    void stopHandsNothingMoreOver();
    void endsWithoutWaitingForTheListing();
};

void TestNoteLoader::readsEveryNoteInNameOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("empty folder") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("more than are read ahead")
        << NoteLoader::kReadAhead + NoteLoader::kPerTurn * 2 + 1;
}

void TestNoteLoader::readsEveryNoteInNameOrder()
{
    QFETCH(int, count);
    TempEnvironment env;
    const QString folder = env.path() + u"/notes/"_s;
    QVERIFY(QDir().mkpath(folder));
    // Written in reverse, so that the folder's own order is not the names' order.
    QStringList expected;
    for (int i = count; i >= 1; --i)
        QVERIFY(writeFile(folder + NoteStore::fileName(i),
                          NoteCodec::encode(titled(u"nota %1"_s.arg(i)))));
    for (int i = 1; i <= count; ++i)
        expected << NoteStore::fileName(i);
    // Only "*.note" files are notes.
    QVERIFY(writeFile(folder + u"leia-me.txt"_s, "not a note"));
    QVERIFY(QDir().mkpath(folder + u"pasta.note"_s));

    StorageWorker storage{NoteStore(folder)};
    NoteLoader loader{NoteStore(folder)};
    Seen seen(loader);
    QVERIFY(!loader.isLoading());
    loader.start(storage);
    QVERIFY(loader.isLoading());
    QVERIFY(seen.waitFinished());
    QVERIFY(!loader.isLoading());
    QCOMPARE(seen.finishedCount, 1);
    QCOMPARE(seen.paths, expected);
    QCOMPARE(seen.notesAtFinish, count);
    QCOMPARE(seen.errors, QStringList());
    for (int i = 0; i < count; ++i) {
        QCOMPARE(seen.notes[i].titleText(), u"nota %1"_s.arg(i + 1));
        QCOMPARE(seen.notes[i].body, "{\\rtf1 nota " + QByteArray::number(i + 1) + "\\par}");
    }
}

void TestNoteLoader::unreadableFilesAreReportedAfterTheLast_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::newRow("empty file") << QByteArray("");
    QTest::newRow("cut short") << NoteCodec::encode(titled(u"cortada"_s)).chopped(3);
    QTest::newRow("not a note") << QByteArray(300, '\x7f');
}

void TestNoteLoader::unreadableFilesAreReportedAfterTheLast()
{
    QFETCH(QByteArray, bad);
    TempEnvironment env;
    const QString folder = env.path() + u"/"_s;
    QVERIFY(writeFile(folder + u"Note0001.note"_s, NoteCodec::encode(titled(u"a"_s))));
    QVERIFY(writeFile(folder + u"Note0002.note"_s, bad));
    // A large attachment stays in its file: reading it later still works.
    const QByteArray big = QByteArray(int(NoteStore::kAttachmentInMemory) + 17, 'z');
    QVERIFY(writeFile(folder + u"Note0003.note"_s, NoteCodec::encode(titled(u"c"_s, big))));

    StorageWorker storage{NoteStore(folder)};
    NoteLoader loader{NoteStore(folder)};
    Seen seen(loader);
    loader.start(storage);
    QVERIFY(seen.waitFinished());
    QCOMPARE(seen.paths, (QStringList{u"Note0001.note"_s, u"Note0003.note"_s}));
    QCOMPARE(seen.errors.size(), 1);
    QVERIFY2(seen.errors.first().contains(u"Note0002.note"_s), qPrintable(seen.errors.first()));
    // Left as it was.
    QCOMPARE(readFile(folder + u"Note0002.note"_s), bad);
    QCOMPARE(seen.notes[1].attachments.size(), 1);
    CMemoryStream attachment = seen.notes[1].attachments.first();
    QVERIFY(attachment.load().ok());
    QCOMPARE(attachment.bytes(), big);
}

void TestNoteLoader::notesComeWhileTheRestIsRead()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/"_s;
    for (int i = 1; i <= 6; ++i)
        QVERIFY(
            writeFile(folder + NoteStore::fileName(i), NoteCodec::encode(titled(u"n%1"_s.arg(i)))));
    StorageWorker storage{NoteStore(folder)};
    NoteLoader loader{NoteStore(folder)};
    ReadGate gate(loader, u"Note0004.note"_s);
    Seen seen(loader);
    loader.start(storage);
    QVERIFY(gate.waitHeld());
    // The fourth file is being read: the first three reach this thread meanwhile, and this
    // thread's own events go on.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(1);
    QTRY_COMPARE(seen.paths.size(), 3);
    QTRY_VERIFY(ticks >= 3);
    QVERIFY(loader.isLoading());
    QCOMPARE(seen.finishedCount, 0);
    gate.release();
    QVERIFY(seen.waitFinished());
    QCOMPARE(seen.paths.size(), 6);
    QCOMPARE(seen.notes.last().titleText(), u"n6"_s);
    QCOMPARE(gate.reads(), 6); // each file once
}

void TestNoteLoader::writesAskedAfterTheStartAreNotRead()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/"_s;
    QVERIFY(writeFile(folder + u"Note0001.note"_s, NoteCodec::encode(titled(u"velha"_s))));
    StorageWorker storage{NoteStore(folder)};
    // The storage thread is held, so that both writes wait in its queue around the listing.
    HeldStorage held(storage);
    QVERIFY(held.waitHeld());
    storage.writeNote(titled(u"antes"_s), QString());
    NoteLoader loader{NoteStore(folder)};
    Seen seen(loader);
    loader.start(storage);
    storage.writeNote(titled(u"depois"_s), QString());
    held.release();
    QVERIFY(seen.waitFinished());
    QStringList titles;
    for (const NoteRecord& note : std::as_const(seen.notes))
        titles << note.titleText();
    QCOMPARE(titles, (QStringList{u"velha"_s, u"antes"_s}));
    QTRY_VERIFY(storage.isIdle());
    // The later note is on the disk all the same, under a name of its own.
    QCOMPARE(NoteStore(folder).noteFiles().size(), 3);
    QCOMPARE(NoteStore(folder).LoadNote(folder + u"Note0003.note"_s)->titleText(), u"depois"_s);
}

void TestNoteLoader::stopHandsNothingMoreOver_data()
{
    QTest::addColumn<bool>("destroy"); // the loader goes at once, or is only stopped
    QTest::newRow("stopped") << false;
    QTest::newRow("destroyed") << true;
}

void TestNoteLoader::stopHandsNothingMoreOver()
{
    QFETCH(bool, destroy);
    TempEnvironment env;
    const QString folder = env.path() + u"/"_s;
    QList<QByteArray> bytes;
    for (int i = 1; i <= 5; ++i) {
        bytes << NoteCodec::encode(titled(u"n%1"_s.arg(i)));
        QVERIFY(writeFile(folder + NoteStore::fileName(i), bytes.last()));
    }
    StorageWorker storage{NoteStore(folder)};
    auto loader = std::make_unique<NoteLoader>(NoteStore(folder));
    auto gate = std::make_unique<ReadGate>(*loader, u"Note0003.note"_s);
    Seen seen(*loader);
    loader->start(storage);
    // The first two notes are read and wait for this thread, which has not taken them yet.
    QVERIFY(gate->waitHeld(false));
    loader->stop();
    QVERIFY(!loader->isLoading());
    gate->release();
    if (destroy)
        loader.reset(); // waits for the reader, which stops after the held file
    QCoreApplication::processEvents();
    QCOMPARE(seen.paths, QStringList());
    QCOMPARE(seen.finishedCount, 0);
    loader.reset();
    QCoreApplication::processEvents();
    QCOMPARE(seen.paths, QStringList());
    QCOMPARE(gate->reads(), 3);
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(readFile(folder + NoteStore::fileName(i)), bytes[i - 1]);
}

void TestNoteLoader::endsWithoutWaitingForTheListing()
{
    TempEnvironment env;
    const QString folder = env.path() + u"/"_s;
    QVERIFY(writeFile(folder + u"Note0001.note"_s, NoteCodec::encode(titled(u"a"_s))));
    StorageWorker storage{NoteStore(folder)};
    HeldStorage held(storage);
    QVERIFY(held.waitHeld());
    {
        NoteLoader loader{NoteStore(folder)};
        Seen seen(loader);
        loader.start(storage);
        // The listing waits behind the held job; the loader goes all the same.
    }
    held.release();
    // The listing runs later, for no one.
    QTRY_VERIFY(storage.isIdle());
    QCOMPARE(readFile(folder + u"Note0001.note"_s), NoteCodec::encode(titled(u"a"_s)));
}

QTEST_GUILESS_MAIN(TestNoteLoader)
#include "TestNoteLoader.moc"
