/*
 * Drives note windows through what a user or the program does to them: loading a decoded sample
 * record, typing, menu commands, keys, file drops and sending. Each test then checks both what the
 * window shows and what record() hands back for saving. Every test first makes its own
 * TempEnvironment, so settings and contact lists it writes stay within that test. init and cleanup
 * switch MessageBox recording on and off, so error boxes are collected for checking. Attachment
 * reads are held on their worker thread through HeldWork, and the steps passed to duringTheWait
 * act while the drop that follows is still waiting for its files.
 */
#include "contacts/CListaContatos.h"
#include "notes/NoteCodec.h"
#include "platform/Settings.h"
#include "ui/MessageBox.h"
#include "ui/PickDialogs.h"
#include "ui/dialogs/CSendToDlg.h"
#include "ui/note/CEditTitulo.h"
#include "ui/note/CNoteButton.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"
#include "ui/note/CNoteSerializer.h"
#include "ui/note/INoteOwner.h"

#include "HeldWork.h"
#include "NoteMenu.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QThreadPool>
#include <QTreeWidget>
#include <QUrl>

#include <atomic>
#include <cstring>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Appends each note handed to AddNote or RemoveNote, in call order, and does nothing else. A test
// can see which calls the window made, while the window itself stays owned by the test.
class FakeOwner : public INoteOwner
{
public:
    void AddNote(CNoteDlg* note) override { added << note; }
    void RemoveNote(CNoteDlg* note) override { removed << note; }
    QList<CNoteDlg*> added, removed;
};

// Lets a closed note go as the main window does: hidden now, deleted once back in the loop.
class DeletingOwner : public FakeOwner
{
public:
    // Calls the base first so removed still logs the note, then hides it at once and defers
    // deletion. A QPointer held by the test turns null only after the event loop runs again.
    void RemoveNote(CNoteDlg* note) override
    {
        FakeOwner::RemoveNote(note);
        note->hide();
        note->deleteLater();
    }
};

// Keeps the stored order, so comparing against a list also checks the order of the attachments.
QStringList attachmentNames(const CNoteDlg& note)
{
    QStringList names;
    for (const CMemoryStream& a : note.m_attachments)
        names << a.GetName();
    return names;
}

QByteArray sampleBytes()
{
    // QUILLPOST_TEST_DATA must be a string literal, since it is joined to the path at compile time
    // inside QStringLiteral.
    return readFile(QStringLiteral(QUILLPOST_TEST_DATA "/notes/sample.note"));
}

NoteRecord sampleNote()
{
    // Decodes fresh bytes on each call, so every caller gets its own record it can modify.
    return NoteCodec::decode(sampleBytes()).value();
}

// A note window made as the program makes them, deleted at the end of the test.
std::unique_ptr<CNoteDlg> makeNote(const std::optional<NoteRecord>& record = std::nullopt)
{
    // The unique_ptr deletes the window even when a QVERIFY returns from the test early.
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, false));
    // Without a record the window keeps what a new note starts with, as newNoteTakesDefaults
    // checks.
    if (record)
        note->setRecord(*record);
    return note;
}

// Sends a drag-enter and then a drop at the same point, both through sendEvent. Any handling that
// does not wait for later events is therefore over when this returns.
void dropFiles(QWidget* target, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    const QPointF at(40, 40);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    // A failed QVERIFY returns from this helper only; the caller goes on, and its own later checks
    // then fail too.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
}

} // namespace

// Each private slot is a test function; a slot ending in _data fills a table, and the slot of the
// same name without the suffix runs once per row.
class TestCNoteDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Turned on before each test function, so boxes the window raises are kept for
    // MessageBox::recorded() to check.
    void init() { MessageBox::setRecording(true); }
    void cleanup() { MessageBox::setRecording(false); }
    void showsRecord();
    void untouchedNoteStaysUnchanged();
    void longTitleAndOddValuesSurviveAnEditElsewhere();
    void typingChangesRecordAndSignals();
    void retitlingMarksChanged();
    void newNoteTakesDefaults();
    void senderSuffix_data();
    void senderSuffix();
    void senderChangedBeforeItsNameCame();
    void dateInUtc_data();
    void dateInUtc();
    void oversizeRectangleShowsWithinScreen();
    void closeNoteAsksOwnerWhileCloseDoesNot();
    void droppedFilesBecomeAttachmentsInOrder();
    void unreadableDropIsReported();
    void heldReadLeavesTheNoteLive();
    void closedWhileFilesAreReadTakesNone_data();
    void closedWhileFilesAreReadTakesNone();
    void filesDroppedMeanwhileFollowInOrder();
    void fileTooLargeForTheNoteIsRefused();
    void ctrlEnterSendsEnterMakesNewLine();
    void sendingIndicator();
    void sendToWaitsForContactsOffTheWindowThread_data();
    void sendToWaitsForContactsOffTheWindowThread();
    void colorCommand_data();
    void colorCommand();
    void fontCommandBoldIsExactly700_data();
    void fontCommandBoldIsExactly700();
    void mixedSelectionLeavesAttributesOut();
    void contextMenuFromKeyboard();
    void menuKeysOpenAtTheCaret_data();
    void menuKeysOpenAtTheCaret();
    void formatKeysToggleAndAreSaved_data();
    void formatKeysToggleAndAreSaved();
    void aboutNote();
    void topMostIsRestoredAndSaved();
    void readNoteRejectsBadBytesWithoutWindow();
    void crispAtDoubleDensity();
};

// Checks each visible part of the sample record: title, body, date, geometry, sender suffix and
// colour.
void TestCNoteDlg::showsRecord()
{
    TempEnvironment env;
    auto note = makeNote(sampleNote());
    QCOMPARE(note->GetTitle(), u"Olá mundo"_s);
    QCOMPARE(note->bodyPlainText(), u"Olá, mundo!\nSegunda linha"_s);
    QCOMPARE(note->dateText(), u"05/03/2024 14:07"_s);
    QCOMPARE(note->geometry(), QRect(100, 120, 200, 200));
    QCOMPARE(note->senderSuffix(), u" - De: (10.0.0.7)"_s);
    // The stored colour keeps red in the low byte. 0x0080FFFF reads as red FF, green FF, blue 80,
    // and the editor's Base colour of 255, 255, 128 checks just that.
    QCOMPARE(note->GetBackgroundColor(), quint32(0x0080FFFF));
    QCOMPARE(note->editor()->palette().color(QPalette::Base), QColor(255, 255, 128));
}

// Showing, exposing and activating a loaded note must neither emit changed nor alter a single byte
// of what encode gives back.
void TestCNoteDlg::untouchedNoteStaysUnchanged()
{
    TempEnvironment env;
    FakeOwner owner;
    CNoteDlg* note = CNoteDlg::NewNoteWindow(&owner, false);
    std::unique_ptr<CNoteDlg> guard(note);
    QSignalSpy changed(note, &CNoteDlg::changed);
    note->setRecord(sampleNote());
    note->show();
    QVERIFY(QTest::qWaitForWindowExposed(note));
    note->activateWindow();
    // Gives late focus and layout events time to arrive before the checks.
    QTest::qWait(50);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!note->isChanged());
    // Byte-for-byte equality with the file, so any field the window rewrote on show or activation
    // would fail here.
    QCOMPARE(NoteCodec::encode(note->record()), sampleBytes());
}

// A record holding values the window would never write itself must pass through unchanged when
// only the colour is edited.
void TestCNoteDlg::longTitleAndOddValuesSurviveAnEditElsewhere()
{
    TempEnvironment env;
    NoteRecord odd = sampleNote();
    // 255 bytes: the title is checked by length once loaded and by bytes once saved.
    odd.title = QByteArray(255, 'T');
    odd.textFont.setMask(0x20000000); // a record no font of ours would write
    odd.windowRect = {5, 6, 7, 8};    // narrower than a window may be
    auto note = makeNote(odd);
    QCOMPARE(note->GetTitle().size(), 255);
    // The user changes the colour only: everything else goes out as it came.
    PickDialogs::setNextColor(QColor(1, 2, 3));
    QVERIFY(chooseFromNoteMenu(*note, u"Color..."_s));
    const NoteRecord out = note->record();
    QCOMPARE(out.title, odd.title);
    QCOMPARE(out.textFont, odd.textFont);
    QCOMPARE(out.windowRect, odd.windowRect);
    QCOMPARE(out.body, odd.body);
    // QColor(1, 2, 3) is stored as 0x00030201, with red in the low byte and blue in the third.
    QCOMPARE(out.backColor, quint32(0x00030201));
    QVERIFY(note->isChanged());
}

void TestCNoteDlg::typingChangesRecordAndSignals()
{
    TempEnvironment env;
    auto note = makeNote(sampleNote());
    note->show();
    QSignalSpy changed(note.get(), &CNoteDlg::changed);
    CNoteEdit* edit = note->editor();
    // Typing goes at the end, so the expected text is the old body followed by the new words.
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, u" e pao"_s);
    // At least one, since each key typed may emit changed.
    QVERIFY(changed.count() >= 1);
    const NoteRecord r = note->record();
    QVERIFY(r.body != sampleNote().body);
    QCOMPARE(r.title, sampleNote().title);
    // The body goes out as RTF that reads back to what was typed.
    auto again = makeNote(r);
    QCOMPARE(again->bodyPlainText(), u"Olá, mundo!\nSegunda linha e pao"_s);
    QCOMPARE(again->GetSenderAddress(), (Ipv4Bytes{10, 0, 0, 7}));
}

void TestCNoteDlg::retitlingMarksChanged()
{
    TempEnvironment env;
    auto note = makeNote(sampleNote());
    note->show();
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    QSignalSpy changed(note.get(), &CNoteDlg::changed);
    // A double click at x 100, y 10 lies above the title separator at y 22 and opens the title
    // editor.
    QTest::mouseDClick(note.get(), Qt::LeftButton, {}, QPoint(100, 10));
    QTest::keyClicks(note->titleEditor(), u"Compras"_s);
    // Return commits the title; changed fires once for the whole retitle, not once per key.
    QTest::keyClick(note->titleEditor(), Qt::Key_Return);
    QCOMPARE(note->GetTitle(), u"Compras"_s);
    QCOMPARE(note->record().titleText(), u"Compras"_s);
    QCOMPARE(changed.count(), 1);
    QVERIFY(note->editor()->hasFocus()); // the next tab stop after the title
}

void TestCNoteDlg::newNoteTakesDefaults()
{
    TempEnvironment env;
    {
        // Scoped, so this Settings object is destroyed before the note is made and reads the
        // title.
        platform::Settings settings;
        QVERIFY(settings.setString(u"Titulo"_s, u"Nova"_s));
    }
    FakeOwner owner;
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(&owner, false));
    // NewNoteWindow registers the note with its owner itself, and leaves it hidden.
    QCOMPARE(owner.added, QList<CNoteDlg*>{note.get()});
    QVERIFY(!note->isVisible());
    // NoteTime is in seconds since the epoch; five seconds of slack allow for a slow machine.
    QVERIFY(qAbs(note->NoteTime - QDateTime::currentSecsSinceEpoch()) < 5);
    const NoteRecord r = note->record();
    QCOMPARE(r.titleText(), u"Nova"_s);
    QCOMPARE(r.windowRect, (NoteRect{10, 10, 200, 200}));
    QCOMPARE(r.textFont, CFonte().GetCharFormat());
    QVERIFY(!r.body.isEmpty()); // the empty editor's RTF
    // The editor starts on the row just below the title separator drawn at y 22.
    QVERIFY(note->editor()->geometry().top() == 23);
    QVERIFY(note->sendingIndicator()->isHidden());
}

void TestCNoteDlg::senderSuffix_data()
{
    QTest::addColumn<Ipv4Bytes>("address");
    QTest::addColumn<QString>("knownName");
    QTest::addColumn<QString>("suffix");
    // The default-constructed address, the note made on this machine, gives an empty suffix.
    QTest::newRow("made here") << Ipv4Bytes{} << QString() << QString();
    QTest::newRow("unknown sender")
        << Ipv4Bytes{192, 168, 0, 5} << QString() << u" - De: (192.168.0.5)"_s;
    QTest::newRow("named contact") << Ipv4Bytes{192, 168, 0, 5} << u"PC5"_s << u" - De: (PC5)"_s;
}

// Runs once per row: no sender, a sender with no contact, and a sender named in the contact list.
void TestCNoteDlg::senderSuffix()
{
    QFETCH(Ipv4Bytes, address);
    QFETCH(QString, knownName);
    QFETCH(QString, suffix);
    TempEnvironment env;
    // Only the named row writes a contact list, into this test's environment and before the note
    // exists.
    if (!knownName.isEmpty()) {
        CListaContatos contacts;
        contacts.AddOrUpdate(ipv4ToDword(address), knownName);
        QVERIFY(contacts.Save().ok());
    }
    auto note = makeNote();
    note->SetTitle(u"T"_s);
    note->SetSenderAddress(address);
    // At once the address; the name once the contact list, read off the window thread, says.
    QCOMPARE(note->senderSuffix(),
             address == Ipv4Bytes{} ? QString() : u" - De: (%1)"_s.arg(ipv4ToString(address)));
    QTRY_COMPARE(note->senderSuffix(), suffix);
    // titleLine is the title followed by the suffix.
    QCOMPARE(note->titleLine(), u"T"_s + suffix);
}

// A name that comes for an address the note no longer has is not shown.
void TestCNoteDlg::senderChangedBeforeItsNameCame()
{
    TempEnvironment env;
    {
        CListaContatos contacts;
        contacts.AddOrUpdate(ipv4ToDword({192, 168, 0, 5}), u"PC5"_s);
        contacts.AddOrUpdate(ipv4ToDword({192, 168, 0, 6}), u"PC6"_s);
        QVERIFY(contacts.Save().ok());
    }
    auto note = makeNote();
    note->SetSenderAddress({192, 168, 0, 5});
    note->SetSenderAddress({192, 168, 0, 9});
    note->SetSenderAddress({192, 168, 0, 6});
    QTRY_COMPARE(note->senderSuffix(), u" - De: (PC6)"_s);
    // Waits for every pool task and then handles posted events, so any late answer for .5 or .9
    // has arrived. The suffix must still name PC6.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(note->senderSuffix(), u" - De: (PC6)"_s);
}

void TestCNoteDlg::dateInUtc_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << qint64(0) << u"01/01/1970 00:00"_s;
    QTest::newRow("afternoon") << qint64(1709647620) << u"05/03/2024 14:07"_s;
}

void TestCNoteDlg::dateInUtc()
{
    QFETCH(qint64, time);
    QFETCH(QString, text);
    TempEnvironment env; // the tests run with TZ=UTC
    auto note = makeNote();
    note->NoteTime = time;
    QCOMPARE(note->dateText(), text);
    // It is painted in the status line: something dark appears left in it.
    note->resize(200, 100);
    const QImage shot = note->grab().toImage();
    int dark = 0;
    // Scans rows 80 to 98 and columns 9 to 99. More than 20 pixels darker than half lightness
    // means text was painted there.
    for (int y = 100 - 20; y < 99; ++y)
        for (int x = 9; x < 100; ++x)
            dark += shot.pixelColor(x, y).lightness() < 128;
    QVERIFY(dark > 20);
}

void TestCNoteDlg::oversizeRectangleShowsWithinScreen()
{
    TempEnvironment env;
    NoteRecord huge = sampleNote();
    // The largest int extents: the window must clamp what it shows to the screen while leaving the
    // saved rectangle as it is.
    huge.windowRect = {0, 0, 2147483647, 2147483647};
    auto note = makeNote(huge);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(note->width() <= screen.width());
    QVERIFY(note->height() <= screen.height());
    QVERIFY(screen.intersects(note->geometry()));
    QCOMPARE(note->record().windowRect, huge.windowRect); // kept until the user moves it

    NoteRecord away = sampleNote();
    // Far off any screen. The width is -29800 - (-30000) = 200 and the height 50200 - 50000 = 200,
    // so the note is brought inside the screen at 200 by 200.
    away.windowRect = {-30000, 50000, -29800, 50200};
    auto lost = makeNote(away);
    QVERIFY(screen.contains(lost->geometry()));
    QCOMPARE(lost->size(), QSize(200, 200));
}

void TestCNoteDlg::closeNoteAsksOwnerWhileCloseDoesNot()
{
    TempEnvironment env;
    FakeOwner owner;
    // FakeOwner's RemoveNote neither hides nor deletes, so the pointer stays valid after the
    // close.
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(&owner, true));
    QVERIFY(note->close()); // a window manager or the program quitting
    QVERIFY(owner.removed.isEmpty());
    note->show();
    // Ctrl+F4 is the user's close, and only this one must reach the owner.
    QTest::keyClick(note->editor(), Qt::Key_F4, Qt::ControlModifier);
    QCOMPARE(owner.removed, QList<CNoteDlg*>{note.get()});
}

void TestCNoteDlg::droppedFilesBecomeAttachmentsInOrder()
{
    TempEnvironment env;
    QStringList paths;
    // The names are out of alphabetical order, so a sorted result would fail.
    for (const char* name : {"c.txt", "a.bin", "b.pdf"}) {
        const QString path = env.path() + u'/' + QLatin1StringView(name);
        // Each file starts with its own name, so contents can be told apart, and is followed by
        // 5000 filler bytes.
        QVERIFY(writeFile(path, QByteArray(name) + QByteArray(5000, 'x')));
        paths << path;
    }
    auto note = makeNote();
    note->show();
    QSignalSpy changed(note.get(), &CNoteDlg::changed);
    // The attach button shows only once the note has an attachment.
    QVERIFY(note->attachButton()->isHidden());
    // Dropped on the text, where a user drops them.
    dropFiles(note->editor()->viewport(), paths);
    // dropFiles has only sent events, yet all three are in: a drop waits for its reads before
    // returning.
    QCOMPARE(note->m_attachments.size(), 3);
    QCOMPARE(note->m_attachments[0].GetName(), u"c.txt"_s);
    QCOMPARE(note->m_attachments[1].GetName(), u"a.bin"_s);
    QCOMPARE(note->m_attachments[2].GetName(), u"b.pdf"_s);
    QCOMPARE(note->m_attachments[1].bytes(), QByteArray("a.bin") + QByteArray(5000, 'x'));
    QVERIFY(note->attachButton()->isVisible());
    QVERIFY(changed.count() >= 1);
    QCOMPARE(note->record().attachments.size(), 3);
    QCOMPARE(note->bodyPlainText(), QString()); // no file name went into the text
    QVERIFY(MessageBox::recorded().isEmpty());
}

void TestCNoteDlg::unreadableDropIsReported()
{
    TempEnvironment env;
    const QString good = env.path() + u"/ok.txt"_s;
    QVERIFY(writeFile(good, "ok"));
    auto note = makeNote();
    note->show();
    // Dropped on the window rather than the editor: a missing file, a directory (the environment
    // itself) and a readable file.
    dropFiles(note.get(), {env.path() + u"/missing.txt"_s, env.path(), good});
    QCOMPARE(note->m_attachments.size(), 1);
    QCOMPARE(note->m_attachments[0].GetName(), u"ok.txt"_s);
    const QStringList boxes = MessageBox::recorded();
    // Exactly one box, with the error prefix and naming missing.txt, while the readable file is
    // still attached.
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].startsWith(u"Erro: "_s));
    QVERIFY(boxes[0].contains(u"missing.txt"_s));
}

void TestCNoteDlg::ctrlEnterSendsEnterMakesNewLine()
{
    TempEnvironment env;
    auto note = makeNote();
    note->show();
    QSignalSpy send(note.get(), &CNoteDlg::sendRequested);
    QTest::keyClicks(note->editor(), u"um"_s);
    // A plain Return makes a new line and sends nothing.
    QTest::keyClick(note->editor(), Qt::Key_Return);
    QTest::keyClicks(note->editor(), u"dois"_s);
    QCOMPARE(send.count(), 0);
    QCOMPARE(note->bodyPlainText(), u"um\ndois"_s);
    // Ctrl+Return emits sendRequested and leaves the text as it was.
    QTest::keyClick(note->editor(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(send.count(), 1);
    QCOMPARE(note->bodyPlainText(), u"um\ndois"_s);
}

void TestCNoteDlg::sendToWaitsForContactsOffTheWindowThread_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens to the note while the file is read
    QTest::newRow("the dialog comes") << QString();
    QTest::newRow("the note closed meanwhile") << u"closed"_s;
    QTest::newRow("the note hidden meanwhile") << u"hidden"_s;
}

// The contact list's file is a pipe that gives its records only once the test says so, after
// checking that the window thread is free: a read on the window thread would block until the
// writer gives up, and the test then fails instead of hanging.
void TestCNoteDlg::sendToWaitsForContactsOffTheWindowThread()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a named pipe");
#else
    QFETCH(QString, meanwhile);
    TempEnvironment env;
    const QString pipe = env.path() + u"/contatos.lst"_s;
    // mkfifo makes a named pipe. Opening it for reading blocks until the writer thread opens it
    // for writing.
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Points the contact list at the pipe, so sending has to read from it.
    QVERIFY(platform::Settings().setString(u"CaminhoContatos"_s, pipe));

    // Released by the test only once it has shown that the window thread keeps working; the writer
    // waits up to 10 s for it.
    QSemaphore windowFree;
    std::atomic<bool> gaveUp{false};
    std::thread writer([&] {
        // If no release comes within 10 s, gaveUp is set. The writer still writes, which frees a
        // blocked reader, so the test fails at the end instead of hanging.
        gaveUp = !windowFree.tryAcquire(1, 10000);
        // One contact record, written to the pipe as its raw in-memory bytes.
        CListaContatos::tagContato contact{};
        contact.dwAddress = 0x0700A8C0; // 192.168.0.7
        std::strcpy(contact.szName, "SALA-2");
        contact.bNamed = 1;
        QFile file(pipe);
        if (file.open(QIODevice::WriteOnly))
            file.write(reinterpret_cast<const char*>(&contact), sizeof contact);
    });
    // A second release does no harm once the writer is past its wait. It also frees the writer
    // when a QVERIFY returned early, so join cannot hang.
    const auto join = qScopeGuard([&] {
        windowFree.release();
        writer.join();
    });

    auto note = makeNote();
    note->show();
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    // If the pipe were read on this thread, this call would block until the writer gave up, and
    // gaveUp would fail the test.
    QTest::keyClick(note->editor(), Qt::Key_Return, Qt::ControlModifier);
    // Back at once: the user goes on typing, and asking again starts no second dialog.
    QTest::keyClicks(note->editor(), u"ok"_s);
    // A second request while the first still waits must not start another dialog.
    QTest::keyClick(note->editor(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(note->bodyPlainText(), u"ok"_s);
    // No dialog yet, since the contact list has not been read.
    QVERIFY(!note->sendToDialog());
    // A wait cursor is up while the contacts are read.
    QVERIFY(QGuiApplication::overrideCursor());

    if (meanwhile == u"closed"_s)
        note.reset();
    else if (meanwhile == u"hidden"_s)
        note->hide(); // as Hide All does
    // Lets the writer fill the pipe, so the worker's read can finish.
    windowFree.release();
    if (!meanwhile.isEmpty()) {
        // The user has moved on: no dialog anywhere, and the wait cursor is gone.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::sendPostedEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<CSendToDlg*>(w));
    } else {
        QTRY_VERIFY(note->sendToDialog() && note->sendToDialog()->isVisible());
        // Exactly one dialog, a child of the note, despite two requests.
        QCOMPARE(note->findChildren<CSendToDlg*>().size(), 1);
        const QTreeWidget* list = note->sendToDialog()->list();
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), u"SALA-2"_s);
        QCOMPARE(list->topLevelItem(0)->text(1), u"192.168.0.7"_s);
        note->sendToDialog()->reject();
    }
    // Checked for every row: the writer never had to give up, and the wait cursor is gone.
    QVERIFY(!gaveUp);
    QVERIFY(!QGuiApplication::overrideCursor());
#endif
}

void TestCNoteDlg::sendingIndicator()
{
    TempEnvironment env;
    auto note = makeNote();
    note->show();
    // The right edge of the title text while the indicator is hidden, kept for comparison.
    const int right = note->titleTextRect().right;
    CNoteButton* indicator = note->sendingIndicator();
    QCOMPARE(indicator->transparentColor(), quint32(0xFF00FF));
    note->SetSending(true);
    QVERIFY(indicator->isVisible());
    // The visible indicator takes 21 pixels from the title's text area.
    QCOMPARE(note->titleTextRect().right, right - 21);
    QCOMPARE(indicator->pos(), QPoint(note->titleBarRect().right - 42, 2));
    QList<int> seen{indicator->bitmap()};
    // The comma expression samples the bitmap on each QTRY poll, until both blink frames have been
    // seen or 2 s have passed.
    QTRY_VERIFY_WITH_TIMEOUT((seen << indicator->bitmap(), seen.contains(CNoteDlg::kSendBlink) &&
                                                               seen.contains(CNoteDlg::kSendIdle)),
                             2000);
    // A failure switches to the failed bitmap and stops blinking, so it is unchanged 450 ms later.
    note->ShowSendFailed();
    QCOMPARE(indicator->bitmap(), int(CNoteDlg::kSendFailed));
    QTest::qWait(450);
    QCOMPARE(indicator->bitmap(), int(CNoteDlg::kSendFailed)); // red stays
    QSignalSpy status(note.get(), &CNoteDlg::statusRequested);
    // NotifyParent stands for a click on the indicator and asks for status. The signal may come
    // later, hence QTRY.
    indicator->NotifyParent();
    QTRY_COMPARE(status.count(), 1);
    // Sending again and then finishing hides the indicator and gives the title its width back.
    note->SetSending(true);
    note->SetSending(false);
    QVERIFY(indicator->isHidden());
    QCOMPARE(note->titleTextRect().right, right);
}

void TestCNoteDlg::colorCommand_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("chosen") << true;
    QTest::newRow("cancelled") << false;
}

void TestCNoteDlg::colorCommand()
{
    QFETCH(bool, confirm);
    TempEnvironment env;
    auto note = makeNote(sampleNote());
    QSignalSpy changed(note.get(), &CNoteDlg::changed);
    // An empty optional makes the colour picker act as if cancelled.
    PickDialogs::setNextColor(confirm ? std::optional<QColor>(QColor(0, 128, 255))
                                      : std::optional<QColor>());
    QVERIFY(chooseFromNoteMenu(*note, u"Color..."_s));
    QCOMPARE(PickDialogs::lastInitialColor(), QColor(Qt::black));
    // QColor(0, 128, 255) is stored as 0x00FF8000, while a cancel keeps the sample's 0x0080FFFF.
    const quint32 expected = confirm ? 0x00FF8000 : 0x0080FFFF;
    QCOMPARE(note->GetBackgroundColor(), expected);
    // The window, the editor and the saved record must all agree on the colour.
    QCOMPARE(note->editor()->m_crBackground, expected);
    QCOMPARE(note->record().backColor, expected);
    QCOMPARE(changed.count(), confirm ? 1 : 0);
    note->resize(200, 120);
    const QImage shot = note->grab().toImage();
    // A pixel in the middle of the editor shows the colour actually painted.
    QCOMPARE(shot.pixelColor(100, 60), colorFromRef(expected));
}

void TestCNoteDlg::fontCommandBoldIsExactly700_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("bold");
    // Only a weight of exactly 700 counts as bold; 600 and 800 are not.
    QTest::newRow("600") << 600 << false;
    QTest::newRow("700") << 700 << true;
    QTest::newRow("800") << 800 << false;
}

void TestCNoteDlg::fontCommandBoldIsExactly700()
{
    QFETCH(int, weight);
    QFETCH(bool, bold);
    TempEnvironment env;
    auto note = makeNote();
    note->show();
    // The window is made active so the editor can get focus back once the dialog is done.
    QApplication::setActiveWindow(note.get());
    QVERIFY(QTest::qWaitForWindowActive(note.get()));
    QTest::keyClicks(note->editor(), u"texto"_s);
    note->editor()->selectAll();
    QFont font(u"Comic Sans MS"_s);
    font.setPointSize(14);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(true);
    PickDialogs::setNextFont(PickDialogs::FontChoice{font, QColor(0, 0, 128)});
    QVERIFY(chooseFromNoteMenu(*note, u"Font..."_s));
    const CharFormat cf = note->editor()->selectionCharFormat();
    QCOMPARE(cf.faceName(), u"Comic Sans MS"_s);
    // The height is 20 times the point size: 14 gives 280.
    QCOMPARE(cf.height(), 280);
    QCOMPARE(bool(cf.effects() & CharFormat::kBold), bold);
    QVERIFY(cf.effects() & CharFormat::kItalic);
    // QColor(0, 0, 128) is stored as 0x00800000, with blue in the third byte.
    QCOMPARE(cf.color(), quint32(0x00800000));
    // Every attribute is applied, not only the ones that changed.
    QCOMPARE(cf.mask(), CharFormat::kFullMask);
    QVERIFY(note->isChanged());
    QVERIFY(note->editor()->hasFocus());
}

void TestCNoteDlg::mixedSelectionLeavesAttributesOut()
{
    TempEnvironment env;
    auto note = makeNote();
    CNoteEdit* edit = note->editor();
    QTextCursor cursor(edit->document());
    QTextCharFormat a;
    a.setFontFamilies({u"Arial"_s});
    a.setFontPointSize(10);
    a.setForeground(QColor(Qt::red));
    // Same size as a, but a different face and colour.
    QTextCharFormat b = a;
    b.setFontFamilies({u"Courier New"_s});
    b.setForeground(QColor(Qt::blue));
    cursor.insertText(u"um "_s, a);
    cursor.insertText(u"dois"_s, b);
    edit->selectAll();
    // Attributes that differ across the selection are masked out, while the shared size stays in.
    const CharFormat cf = edit->selectionCharFormat();
    QCOMPARE(cf.mask() & CharFormat::kMaskFace, 0u);
    QCOMPARE(cf.mask() & CharFormat::kMaskColor, 0u);
    QCOMPARE(cf.mask() & CharFormat::kMaskSize, CharFormat::kMaskSize);
    // The font dialog then starts from an empty face, height 0 and black.
    PickDialogs::setNextFont(std::nullopt);
    QVERIFY(chooseFromNoteMenu(*note, u"Font..."_s));
    QCOMPARE(PickDialogs::lastInitialFont().color, QColor(Qt::black));
    CFonte started;
    // The font the dialog started from is built from the partial format, and its face comes out
    // empty.
    started.SetCharFormat(cf);
    QCOMPARE(started.GetLogFont().lfFaceName, QString());
    // Cancel changed nothing.
    QCOMPARE(edit->selectionCharFormat(), cf);
}

void TestCNoteDlg::contextMenuFromKeyboard()
{
    TempEnvironment env;
    auto note = makeNote();
    note->show();
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    CNoteEdit* edit = note->editor();
    // A keyboard menu event with no useful position; the menu must open at the caret, not at the
    // mouse.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(-1, -1), QCursor::pos());
    QApplication::sendEvent(edit->viewport(), &menuKey);
    QMenu* menu = edit->contextMenu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->pos(), edit->viewport()->mapToGlobal(edit->caretMenuPosition()));
    QStringList texts;
    // Separators are listed as "-", and every command must carry an icon.
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? u"-"_s : action->text());
        if (!action->isSeparator())
            QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));
    }
    QCOMPARE(texts, (QStringList{u"&Send..."_s, u"-"_s, u"Color..."_s, u"Font..."_s, u"-"_s,
                                 u"Personalize..."_s, u"Save default"_s, u"-"_s, u"Attach..."_s}));
    // A command chosen reaches the note.
    QSignalSpy send(note.get(), &CNoteDlg::sendRequested);
    // Triggers the first action, Send.
    menu->actions().first()->trigger();
    QCOMPARE(send.count(), 1);
    menu->close();
}

void TestCNoteDlg::menuKeysOpenAtTheCaret_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Menu") << int(Qt::Key_Menu) << Qt::KeyboardModifiers();
}

void TestCNoteDlg::menuKeysOpenAtTheCaret()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    TempEnvironment env;
    auto note = makeNote();
    note->resize(260, 220);
    note->show();
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    CNoteEdit* edit = note->editor();
    edit->setPlainText(u"primeira linha\nsegunda linha\nterceira"_s);
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
    // The key must open the menu and type nothing.
    QTest::keyClick(edit, Qt::Key(key), modifiers);
    QMenu* menu = edit->contextMenu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    // Just under the caret, at the end of the third line.
    const QRect caret = edit->cursorRect();
    // After three lines the caret sits well away from the viewport's corner, so a menu placed at
    // 0,0 would fail.
    QVERIFY(caret.left() > 20 && caret.top() > 20);
    QCOMPARE(menu->pos(), edit->viewport()->mapToGlobal(caret.bottomLeft()));
    QCOMPARE(edit->toPlainText(), u"primeira linha\nsegunda linha\nterceira"_s); // no key typed
    menu->close();
}

void TestCNoteDlg::formatKeysToggleAndAreSaved_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("property");
    QTest::newRow("Ctrl+B") << int(Qt::Key_B) << int(QTextFormat::FontWeight);
    QTest::newRow("Ctrl+I") << int(Qt::Key_I) << int(QTextFormat::FontItalic);
    QTest::newRow("Ctrl+U") << int(Qt::Key_U) << int(QTextFormat::FontUnderline);
}

void TestCNoteDlg::formatKeysToggleAndAreSaved()
{
    QFETCH(int, key);
    QFETCH(int, property);
    TempEnvironment env;
    auto note = makeNote();
    note->show();
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    CNoteEdit* edit = note->editor();
    edit->setPlainText(u"um dois tres"_s);
    // The attribute of each character as the saved note has it, read back.
    const auto savedAttribute = [&](int position) {
        auto again = makeNote(note->record());
        QTextCursor at(again->editor()->document());
        // A cursor's charFormat is that of the character before it, hence position + 1.
        at.setPosition(position + 1);
        const QTextCharFormat f = at.charFormat();
        // For bold, any weight of at least Bold counts.
        return property == QTextFormat::FontWeight   ? f.fontWeight() >= QFont::Bold
               : property == QTextFormat::FontItalic ? f.fontItalic()
                                                     : f.fontUnderline();
    };
    QTextCursor cursor = edit->textCursor();
    // Positions 3 to 7 select "dois" in "um dois tres".
    cursor.setPosition(3);
    cursor.setPosition(7, QTextCursor::KeepAnchor); // "dois"
    edit->setTextCursor(cursor);
    QTest::keyClick(edit, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(edit->toPlainText(), u"um dois tres"_s);
    // Position 4 lies inside "dois"; positions 0 and 9 lie in "um" and "tres", outside the
    // selection.
    QVERIFY(savedAttribute(4));
    QVERIFY(!savedAttribute(0));
    QVERIFY(!savedAttribute(9));
    QVERIFY(note->isChanged());

    // Again: off, as the whole selection has it.
    QTest::keyClick(edit, Qt::Key(key), Qt::ControlModifier);
    QVERIFY(!savedAttribute(4));

    // A selection that has it only in part gets it all.
    QTest::keyClick(edit, Qt::Key(key), Qt::ControlModifier);
    cursor.setPosition(0);
    // 0 to 5 covers "um do", which has it only in part, so the key turns it on for all of it.
    // Position 6, the "s", still has it from before.
    cursor.setPosition(5, QTextCursor::KeepAnchor); // "um do"
    edit->setTextCursor(cursor);
    QTest::keyClick(edit, Qt::Key(key), Qt::ControlModifier);
    QVERIFY(savedAttribute(0));
    QVERIFY(savedAttribute(6));
    // Position 9 was never in any selection.
    QVERIFY(!savedAttribute(9));
}

void TestCNoteDlg::aboutNote()
{
    TempEnvironment env;
    FakeOwner owner;
    // NewAboutNote builds the note with a fixed title and body.
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewAboutNote(&owner, false));
    QCOMPARE(note->GetTitle(), u"About Quillpost"_s);
    QCOMPARE(note->record().titleText(), u"About Quillpost"_s);
    const QString text = note->bodyPlainText();
    QVERIFY2(text.startsWith(u"Quillpost\nVersão 1.0.0.1\n"_s), qPrintable(text));
    QVERIFY(text.contains(u"Desenvolvido por:"_s));
    const QTextBlock first = note->editor()->document()->begin();
    // The first fragment of the first block is the program name line: red, bold and 14 point.
    const QTextCharFormat name = first.begin().fragment().charFormat();
    QCOMPARE(name.foreground().color(), QColor(255, 0, 0));
    QCOMPARE(name.fontWeight(), int(QFont::Bold));
    QCOMPARE(name.fontPointSize(), 14.0);
}

void TestCNoteDlg::topMostIsRestoredAndSaved()
{
    TempEnvironment env;
    NoteRecord pinned = sampleNote();
    pinned.topMost = true;
    auto note = makeNote(pinned);
    // Loading the pinned flag sets the pin bitmap but does not mark the note changed.
    QVERIFY(note->isTopMost());
    QCOMPARE(note->pinButton()->bitmap(), int(CNoteBaseDlg::kPinOn));
    QVERIFY(!note->isChanged());
    note->show();
    // Ctrl+T turns pinning off; the record follows, and the note becomes changed.
    QTest::keyClick(note->editor(), Qt::Key_T, Qt::ControlModifier);
    QVERIFY(!note->record().topMost);
    QVERIFY(note->isChanged());
}

void TestCNoteDlg::readNoteRejectsBadBytesWithoutWindow()
{
    FakeOwner owner;
    // Bytes that are not a note must fail without making a window, so the owner never sees
    // AddNote.
    Result<CNoteDlg*> r =
        CNoteSerializer().ReadNote(CMemoryStream::fromBytes(QByteArray(100, '\0')), &owner);
    QVERIFY(!r.ok());
    QVERIFY(owner.added.isEmpty());
}

void TestCNoteDlg::crispAtDoubleDensity()
{
    // Rendered at a device pixel ratio of 2 the one-pixel lines are two device pixels wide and
    // sharp, and the pin is drawn at its full resolution. QUILLPOST_SCREENSHOT_DIR keeps the
    // picture for looking at.
    TempEnvironment env;
    auto note = makeNote(sampleNote());
    note->resize(240, 160);
    note->setTopMost(true);
    // At twice the size with a device pixel ratio of 2, each logical pixel covers 2 by 2 device
    // pixels. The green fill makes anything left unpainted show.
    QImage image(note->size() * 2, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::green);
    note->render(&image);
    // The one-pixel left border fills device columns 0 and 1 only.
    for (int d : {0, 1})
        QCOMPARE(image.pixelColor(d, 100), QColor(Qt::black));
    QVERIFY(image.pixelColor(2, 100) != QColor(Qt::black));
    QCOMPARE(image.pixelColor(200, 44), QColor(Qt::black)); // title separator at y = 22
    QCOMPARE(image.pixelColor(200, 45), QColor(Qt::black));
    QVERIFY(image.pixelColor(200, 46) != QColor(Qt::black));
    // The pin's drawing has detail at device resolution: more than two colours in its cell.
    QSet<QRgb> colors;
    // Device pixels 2 to 41 cover the pin's cell, about logical 1 to 20.
    for (int y = 2; y < 42; ++y)
        for (int x = 2; x < 42; ++x)
            colors.insert(image.pixel(x, y));
    QVERIFY(colors.size() > 8);
    // Saves the picture only when the variable names a directory.
    const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(image.save(dir + u"/note-dpr2.png"_s));
}

void TestCNoteDlg::heldReadLeavesTheNoteLive()
{
    TempEnvironment env;
    const QString path = env.path() + u"/grande.bin"_s;
    // 4 << 20 is 4 MiB of patterned bytes, large enough to be read in the background.
    const QByteArray bytes = patternBytes(4 << 20, 3);
    QVERIFY(writeFile(path, bytes));
    FakeOwner owner;
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(&owner, true));
    // Hooks the attachment reader's per-file step, so the read stops on its own thread until
    // release().
    HeldWork held(&AttachmentReader::setFileHook);
    held.arm();
    bool heldMeanwhile = false, served = false, emptyMeanwhile = false, busyMeanwhile = false;
    QStringList boxesMeanwhile;
    duringTheWait([&] {
        // True once the read has reached the hook and stopped there.
        heldMeanwhile = held.waitHeld();
        // The file is read on another thread, held there; this thread serves its events.
        TickCounter ticks;
        served = ticks.served();
        // No attachment yet, and the note reports that it is still adding files.
        emptyMeanwhile = note->m_attachments.isEmpty();
        busyMeanwhile = note->isAddingFiles();
        // The user goes on typing; a send waits until the file is in.
        QTest::keyClicks(note->editor(), u"texto"_s);
        // Sending now must raise the box about files still being read and open no dialog.
        QTest::keyClick(note->editor(), Qt::Key_Return, Qt::ControlModifier);
        boxesMeanwhile = MessageBox::recorded();
        // Released last, so every step above ran while the read was held.
        held.release();
    });
    // Starts the read. The steps above run during its wait, and this returns once the file is in.
    dropFiles(note->editor()->viewport(), {path});
    QVERIFY(heldMeanwhile);
    QVERIFY(served);
    QVERIFY(emptyMeanwhile);
    QVERIFY(busyMeanwhile);
    QCOMPARE(boxesMeanwhile,
             QStringList{u"Erro: Os arquivos anexados a esta nota ainda estão sendo lidos. Espere "
                         u"o fim da leitura para enviá-la."_s});
    QVERIFY(!note->sendToDialog());
    QCOMPARE(note->bodyPlainText(), u"texto"_s);
    QCOMPARE(attachmentNames(*note), QStringList{u"grande.bin"_s});
    QVERIFY(note->m_attachments[0].bytes() == bytes);
    QVERIFY(note->attachButton()->isVisible());
    QVERIFY(!note->isAddingFiles());
    // The hook saw exactly this path, and not on the window thread.
    QCOMPARE(held.passed(), QStringList{path});
    QVERIFY(!held.ranOnWindowThread());
    // Only the box from the attempted send.
    QCOMPARE(MessageBox::recorded().size(), 1);
}

void TestCNoteDlg::closedWhileFilesAreReadTakesNone_data()
{
    QTest::addColumn<bool>("waiting"); // a drop waits for its files; addFiles does not
    QTest::addColumn<bool>("deleted"); // the owner deletes the closed note, as the program does
    QTest::newRow("drop, note hidden") << true << false;
    QTest::newRow("drop, note deleted") << true << true;
    QTest::newRow("no wait, note hidden") << false << false;
    QTest::newRow("no wait, note deleted") << false << true;
}

void TestCNoteDlg::closedWhileFilesAreReadTakesNone()
{
    QFETCH(bool, waiting);
    QFETCH(bool, deleted);
    TempEnvironment env;
    const QString first = env.path() + u"/um.txt"_s, second = env.path() + u"/dois.txt"_s;
    QVERIFY(writeFile(first, "1"));
    QVERIFY(writeFile(second, "2"));
    std::unique_ptr<FakeOwner> owner =
        deleted ? std::make_unique<DeletingOwner>() : std::make_unique<FakeOwner>();
    // A QPointer, so a deletion by DeletingOwner shows up as null instead of a dangling pointer.
    QPointer<CNoteDlg> note = CNoteDlg::NewNoteWindow(owner.get(), true);
    // Deletes a note that is still there; when the owner already deleted it, the pointer is null
    // and delete does nothing.
    const auto cleanUp = qScopeGuard([&note] { delete note.data(); });
    QSignalSpy changed(note.data(), &CNoteDlg::changed);
    HeldWork held(&AttachmentReader::setFileHook);
    held.arm();
    bool doneCalled = false;
    if (waiting) {
        bool closedMeanwhile = true;
        duringTheWait([&] {
            // If the read never reaches the hook, the close is skipped and the checks below fail.
            if (!held.waitHeld())
                return;
            // Closes the note while the drop still waits inside it.
            QTest::keyClick(note->editor(), Qt::Key_F4, Qt::ControlModifier);
            // The window is not taken from under the wait still running in it.
            closedMeanwhile = !owner->removed.isEmpty();
        });
        dropFiles(note->editor()->viewport(), {first, second});
        QVERIFY(!closedMeanwhile);
    } else {
        // addFiles returns at once. Its callback must never run, because the note closes before
        // the read ends.
        note->addFiles({first, second}, [&doneCalled](const QStringList&) { doneCalled = true; });
        QVERIFY(held.waitHeld());
        QTest::keyClick(note->editor(), Qt::Key_F4, Qt::ControlModifier);
    }
    // Either way, the close reached the owner exactly once.
    QCOMPARE(owner->removed.size(), 1);
    // Frees the read, waits for the pool, then lets queued results and any deferred delete arrive.
    held.release();
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(20); // what the read would hand back comes now
    QCOMPARE(note.isNull(), deleted);
    if (note) {
        QVERIFY(note->m_attachments.isEmpty());
        QVERIFY(!note->isAddingFiles());
    }
    QVERIFY(!doneCalled);
    // A closed note takes no file, so it gets no change, no box and no callback.
    QCOMPARE(changed.count(), 0);
    QVERIFY(MessageBox::recorded().isEmpty());
    // The read stopped with the file it was on.
    QCOMPARE(held.passed(), QStringList{first});
}

void TestCNoteDlg::filesDroppedMeanwhileFollowInOrder()
{
    TempEnvironment env;
    QStringList paths;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        paths << env.path() + u'/' + QLatin1StringView(name);
        QVERIFY(writeFile(paths.last(), name));
    }
    auto note = makeNote();
    note->show();
    HeldWork held(&AttachmentReader::setFileHook);
    held.arm();
    QStringList namesAfterSecond;
    // While the first drop waits on a.txt, a second drop of b and c is made. Its own wait frees
    // the first read, so b and c are queued behind a.
    duringTheWait([&] {
        if (!held.waitHeld())
            return;
        // Let the first drop's file go only while the second drop waits behind it.
        duringTheWait([&held] { held.release(); });
        dropFiles(note->editor()->viewport(), {paths[1], paths[2]});
        // Read as soon as the nested drop returns: all three names, in drop order.
        namesAfterSecond = attachmentNames(*note);
    });
    dropFiles(note->editor()->viewport(), {paths[0]});
    const QStringList inOrder{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s};
    QCOMPARE(namesAfterSecond, inOrder);
    QCOMPARE(attachmentNames(*note), inOrder);
    QCOMPARE(note->m_attachments[2].bytes(), QByteArray("c.txt"));
    QVERIFY(MessageBox::recorded().isEmpty());
}

void TestCNoteDlg::fileTooLargeForTheNoteIsRefused()
{
    TempEnvironment env;
    const QString huge = env.path() + u"/imenso.iso"_s, small = env.path() + u"/pequeno.txt"_s;
    {
        QFile sparse(huge);
        // Resizing to 5 GiB makes a sparse file without writing data, larger than the
        // 0xFFFFFFFF-byte limit named in the message.
        if (!sparse.open(QIODevice::WriteOnly) || !sparse.resize(qint64(5) << 30))
            QSKIP("this file system takes no sparse file of 5 GiB");
    }
    QVERIFY(writeFile(small, "cabe"));
    auto note = makeNote();
    note->show();
    QSignalSpy changed(note.get(), &CNoteDlg::changed);
    // The huge file is refused with one box, and the small one is still attached.
    dropFiles(note.get(), {huge, small});
    QCOMPARE(attachmentNames(*note), QStringList{u"pequeno.txt"_s});
    QCOMPARE(note->m_attachments[0].bytes(), QByteArray("cabe"));
    QVERIFY(changed.count() >= 1);
    QCOMPARE(MessageBox::recorded(),
             QStringList{u"Erro: O arquivo "_s + huge +
                         u" não cabe numa nota: uma nota com seus anexos tem no máximo "_s +
                         QLocale().toString(qint64(0xFFFFFFFF)) + u" bytes."_s});
    // Through the Attach dialog's own way in, the same.
    MessageBox::setRecording(true);
    // AddAttachmentFromFile hands the error back in its Status, naming the file, and attaches
    // nothing.
    const Status alone = note->AddAttachmentFromFile(huge);
    QVERIFY(!alone.ok());
    QVERIFY(alone.error().contains(huge));
    QCOMPARE(note->m_attachments.size(), 1);
}

// QTEST_MAIN makes the QApplication the window tests need and runs every test slot.
QTEST_MAIN(TestCNoteDlg)
#include "TestCNoteDlg.moc"
