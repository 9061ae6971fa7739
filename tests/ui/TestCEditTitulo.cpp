/*
 * Checks CEditTitulo, the field that edits a note title in place. CreateEditor makes it hidden and
 * one pixel square; beginEdit shows it over a given rect with the old title selected and focused.
 * Enter, keypad Enter, Tab, Shift+Enter or losing focus hides it and emits titleCommitted with the
 * text, and focus moves on to the next field; Escape does nothing. Typing is capped at 200
 * characters, while a longer title handed to beginEdit and pasted line breaks are kept.
 */
#include "ui/note/CEditTitulo.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// A parent with the title field and a text field after it, as a note has.
struct Fixture
{
    Fixture()
    {
        parent.resize(300, 100);
        title = new CEditTitulo(&parent);
        // createdHiddenAndTiny expects this to give geometry (23, 1, 1, 1) and the object name
        // "title1502".
        title->CreateEditor(&parent, QPoint(23, 1), 1502);
        // Created after the title, so it follows the title in the parent's default tab order,
        // where the commit tests expect focus to end up.
        next = new QLineEdit(&parent);
        next->setGeometry(0, 40, 300, 20);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // Focus only moves inside an active window, and the tests check hasFocus.
        QApplication::setActiveWindow(&parent);
    }
    QWidget parent;
    CEditTitulo* title = nullptr;
    QLineEdit* next = nullptr;
};

class TestCEditTitulo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createdHiddenAndTiny();
    void commitKeys_data();
    void commitKeys();
    void escapeDoesNotCancel();
    void focusLossCommits();
    void emptiedFieldGivesEmptyTitle();
    void typingStopsAt200();
    void longTitleFromFileStaysWhole();
    void pastedLineBreaksStay();
};

void TestCEditTitulo::createdHiddenAndTiny()
{
    Fixture f;
    QVERIFY(f.title->isHidden());
    QCOMPARE(f.title->geometry(), QRect(23, 1, 1, 1));
    QCOMPARE(f.title->objectName(), u"title1502"_s);
}

void TestCEditTitulo::commitKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("enter") << int(Qt::Key_Return) << 0;
    // A keypad Enter arrives with KeypadModifier, as from a real keypad.
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("tab") << int(Qt::Key_Tab) << 0;
    QTest::newRow("shift+enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
}

void TestCEditTitulo::commitKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Fixture f;
    QSignalSpy committed(f.title, &CEditTitulo::titleCommitted);
    f.title->beginEdit(QRect(23, 1, 200, 20), u"Antigo"_s);
    QVERIFY(f.title->isVisible());
    QVERIFY(f.title->hasFocus());
    // The old title comes in wholly selected, so the typed "Novo" replaces it.
    QCOMPARE(f.title->textCursor().selectedText(), u"Antigo"_s);
    QTest::keyClicks(f.title, u"Novo"_s);
    QTest::keyClick(f.title, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!f.title->isVisible());
    // More than one emission is accepted, but each must carry the new text.
    QVERIFY(committed.count() >= 1);
    for (const QList<QVariant>& args : committed)
        QCOMPARE(args.at(0).toString(), u"Novo"_s);
    QCOMPARE(f.title->toPlainText(), u"Novo"_s); // no line break, no tab went in
    // After a commit, focus goes on to the next field.
    QVERIFY(f.next->hasFocus());
}

void TestCEditTitulo::escapeDoesNotCancel()
{
    Fixture f;
    QSignalSpy committed(f.title, &CEditTitulo::titleCommitted);
    f.title->beginEdit(QRect(23, 1, 200, 20), u"Antigo"_s);
    QTest::keyClicks(f.title, u"Meio"_s);
    // Escape leaves the field open and the edited text as it is, so a later Return still commits
    // "Meio".
    QTest::keyClick(f.title, Qt::Key_Escape);
    QVERIFY(f.title->isVisible());
    QCOMPARE(committed.count(), 0);
    QTest::keyClick(f.title, Qt::Key_Return);
    QCOMPARE(committed.count(), 1);
    QCOMPARE(committed.last().at(0).toString(), u"Meio"_s);
}

void TestCEditTitulo::focusLossCommits()
{
    Fixture f;
    QSignalSpy committed(f.title, &CEditTitulo::titleCommitted);
    f.title->beginEdit(QRect(23, 1, 200, 20), u"Antigo"_s);
    QTest::keyClick(f.title, Qt::Key_End);
    QTest::keyClicks(f.title, u"!"_s);
    // Moving focus away, here as a mouse click would, commits once with the current text.
    f.next->setFocus(Qt::MouseFocusReason);
    QVERIFY(!f.title->isVisible());
    QCOMPARE(committed.count(), 1);
    QCOMPARE(committed.first().at(0).toString(), u"Antigo!"_s);
}

void TestCEditTitulo::emptiedFieldGivesEmptyTitle()
{
    Fixture f;
    QSignalSpy committed(f.title, &CEditTitulo::titleCommitted);
    f.title->beginEdit(QRect(23, 1, 200, 20), u"Antigo"_s);
    // Delete removes the selected old title, leaving the field empty.
    QTest::keyClick(f.title, Qt::Key_Delete);
    QTest::keyClick(f.title, Qt::Key_Tab);
    QCOMPARE(committed.count(), 1);
    // An emptied field still commits, with an empty string.
    QCOMPARE(committed.last().at(0).toString(), QString());
}

void TestCEditTitulo::typingStopsAt200()
{
    Fixture f;
    f.title->beginEdit(QRect(23, 1, 200, 20), QString());
    // Only the first 200 of the 250 typed characters go in.
    QTest::keyClicks(f.title, QString(250, u'x'));
    QCOMPARE(f.title->toPlainText().size(), 200);
    // In the middle too: what would pass the limit is refused, the rest stays.
    QTest::keyClick(f.title, Qt::Key_Home);
    // With the field full, typing at the start is refused too, and the 200 characters already
    // there are untouched.
    QTest::keyClicks(f.title, u"abc"_s);
    QCOMPARE(f.title->toPlainText(), QString(200, u'x'));
}

void TestCEditTitulo::longTitleFromFileStaysWhole()
{
    Fixture f;
    // A 255-character title passed to beginEdit is shown whole, beyond the typing limit.
    const QString longTitle(255, u'L');
    f.title->beginEdit(QRect(23, 1, 200, 20), longTitle);
    QCOMPARE(f.title->toPlainText(), longTitle);
    QTest::keyClick(f.title, Qt::Key_End);
    QTest::keyClicks(f.title, u"z"_s);
    QCOMPARE(f.title->toPlainText(), longTitle); // typing is still limited
}

void TestCEditTitulo::pastedLineBreaksStay()
{
    Fixture f;
    QSignalSpy committed(f.title, &CEditTitulo::titleCommitted);
    f.title->beginEdit(QRect(23, 1, 200, 20), QString());
    // A line break arriving by paste is kept, and Return afterwards commits instead of inserting
    // another.
    QApplication::clipboard()->setText(u"linha um\nlinha dois"_s);
    f.title->paste();
    QTest::keyClick(f.title, Qt::Key_Return);
    QCOMPARE(committed.count(), 1);
    QCOMPARE(committed.last().at(0).toString(), u"linha um\nlinha dois"_s);
}

QTEST_MAIN(TestCEditTitulo)
#include "TestCEditTitulo.moc"
