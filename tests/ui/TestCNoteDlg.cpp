#include "contacts/CListaContatos.h"
#include "notes/NoteCodec.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteSerializer.h"
#include "ui/note/INoteOwner.h"

#include "TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {

class FakeOwner : public INoteOwner
{
public:
    void AddNote(CNoteDlg* note) override { added << note; }
    void RemoveNote(CNoteDlg* note) override { removed << note; }
    QList<CNoteDlg*> added, removed;
};

NoteRecord sampleNote()
{
    return NoteCodec::decode(readFile(QStringLiteral(QUILLPOST_TEST_DATA "/notes/sample.note")))
        .value();
}

} // namespace

class TestCNoteDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsRecord();
    void untouchedNoteExportsSameBytes();
    void typingChangesRecordAndSignals();
    void titleIsLimitedTo200Characters();
    void senderSuffix_data();
    void senderSuffix();
    void newNoteWindowJoinsOwner();
    void closingAsksOwnerToRemove();
    void readNoteRejectsBadBytesWithoutWindow();
};

void TestCNoteDlg::showsRecord()
{
    TempEnvironment env;
    CNoteDlg note(nullptr);
    note.setRecord(sampleNote());
    QCOMPARE(note.findChild<QLineEdit*>()->text(), u"Olá mundo"_s);
    QCOMPARE(note.bodyPlainText(), u"Olá, mundo!\nSegunda linha"_s);
    QCOMPARE(note.findChild<QLabel*>()->text(), u"05/03/2024 14:07"_s);
    QCOMPARE(note.geometry(), QRect(100, 120, 200, 200));
    QCOMPARE(note.windowTitle(), u"Olá mundo - De: (10.0.0.7)"_s);
    // The note's background colour (0x0080FFFF, COLORREF) fills the window and the text.
    QCOMPARE(note.findChild<QTextEdit*>()->palette().color(QPalette::Base), QColor(255, 255, 128));
}

void TestCNoteDlg::untouchedNoteExportsSameBytes()
{
    TempEnvironment env;
    const QByteArray bytes = readFile(QStringLiteral(QUILLPOST_TEST_DATA "/notes/sample.note"));
    CNoteDlg note(nullptr);
    note.setRecord(NoteCodec::decode(bytes).value());
    QCOMPARE(NoteCodec::encode(note.record()), bytes);
}

void TestCNoteDlg::typingChangesRecordAndSignals()
{
    TempEnvironment env;
    CNoteDlg note(nullptr);
    note.setRecord(sampleNote());
    note.show();
    QSignalSpy changed(&note, &CNoteDlg::changed);
    auto* title = note.findChild<QLineEdit*>();
    title->selectAll();
    QTest::keyClicks(title, u"Compras"_s);
    QVERIFY(changed.count() >= 1);
    auto* edit = note.findChild<QTextEdit*>();
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, u" e pao"_s);
    const NoteRecord r = note.record();
    QCOMPARE(r.titleText(), u"Compras"_s);
    QVERIFY(r.body != sampleNote().body);
    // The body goes out as RTF that reads back to what was typed.
    CNoteDlg again(nullptr);
    again.setRecord(r);
    QCOMPARE(again.bodyPlainText(), u"Olá, mundo!\nSegunda linha e pao"_s);
    QCOMPARE(again.GetSenderAddress(), (Ipv4Bytes{10, 0, 0, 7}));
}

void TestCNoteDlg::titleIsLimitedTo200Characters()
{
    CNoteDlg note(nullptr);
    note.show();
    QTest::keyClicks(note.findChild<QLineEdit*>(), QString(250, u'x'));
    QCOMPARE(note.GetTitle().size(), 200);
}

void TestCNoteDlg::senderSuffix_data()
{
    QTest::addColumn<Ipv4Bytes>("address");
    QTest::addColumn<QString>("knownName");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("made here") << Ipv4Bytes{} << QString() << QString();
    QTest::newRow("unknown sender")
        << Ipv4Bytes{192, 168, 0, 5} << QString() << u" - De: (192.168.0.5)"_s;
    QTest::newRow("named contact") << Ipv4Bytes{192, 168, 0, 5} << u"PC5"_s << u" - De: (PC5)"_s;
}

void TestCNoteDlg::senderSuffix()
{
    QFETCH(Ipv4Bytes, address);
    QFETCH(QString, knownName);
    QFETCH(QString, suffix);
    TempEnvironment env;
    if (!knownName.isEmpty()) {
        CListaContatos contacts;
        contacts.AddOrUpdate(ipv4ToDword(address), knownName);
        QVERIFY(contacts.Save().ok());
    }
    CNoteDlg note(nullptr);
    note.SetTitle(u"T"_s);
    note.SetSenderAddress(address);
    QCOMPARE(note.senderSuffix(), suffix);
    QCOMPARE(note.windowTitle(), u"T"_s + suffix);
}

void TestCNoteDlg::newNoteWindowJoinsOwner()
{
    FakeOwner owner;
    CNoteDlg* note = CNoteDlg::NewNoteWindow(&owner, false);
    QCOMPARE(owner.added, QList<CNoteDlg*>{note});
    QVERIFY(!note->isVisible());
    QVERIFY(qAbs(note->NoteTime - QDateTime::currentSecsSinceEpoch()) < 5);
    delete note;
}

void TestCNoteDlg::closingAsksOwnerToRemove()
{
    FakeOwner owner;
    CNoteDlg* note = CNoteDlg::NewNoteWindow(&owner, true);
    QVERIFY(note->close());
    QCOMPARE(owner.removed, QList<CNoteDlg*>{note});
    delete note;
}

void TestCNoteDlg::readNoteRejectsBadBytesWithoutWindow()
{
    FakeOwner owner;
    Result<CNoteDlg*> r =
        CNoteSerializer().ReadNote(CMemoryStream::fromBytes(QByteArray(100, '\0')), &owner);
    QVERIFY(!r.ok());
    QVERIFY(owner.added.isEmpty());
}

QTEST_MAIN(TestCNoteDlg)
#include "TestCNoteDlg.moc"
