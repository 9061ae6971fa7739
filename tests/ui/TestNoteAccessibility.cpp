/*
 * Checks the note as assistive technology and the keyboard meet it. Each part reads with the
 * expected role, name and description and sits inside the note's accessible tree, and names follow
 * title and date changes. Buttons press through the accessible action interface, menu commands, F2
 * and Ctrl+Shift+S work from the editor, and dialog controls take Tab focus. Each test gets its
 * note from shownNote, which gives it a title, one attachment and a sending indicator. NextModal
 * and the PickDialogs hooks answer the windows a key opens, so a key press never waits for a
 * person.
 */
#include "ui/PickDialogs.h"
#include "ui/dialogs/CAnexosDlg.h"
#include "ui/dialogs/CButtonCor.h"
#include "ui/dialogs/CPersonalizarDlg.h"
#include "ui/dialogs/CSendToDlg.h"
#include "ui/dialogs/CStatusEnvioDlg.h"
#include "ui/note/CEditTitulo.h"
#include "ui/note/CNoteButton.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"
#include "ui/note/NoteAccessibility.h"

#include "TestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What assistive technology reads of a widget.
struct Read
{
    // NoRole and empty strings are what readOf returns for a widget with no accessible interface,
    // so a missing interface fails the role comparison rather than dereferencing null.
    QAccessible::Role role = QAccessible::NoRole;
    QString name, description;
};

// Copies the role and the Name and Description texts from the interface Qt's accessibility layer
// gives for the widget.
Read readOf(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return {};
    return {iface->role(), iface->text(QAccessible::Name), iface->text(QAccessible::Description)};
}

// Builds a note titled Compras with one three-byte attachment, lista.txt, and sending on; it is
// not shown here, so callers that need it on screen wait for exposure themselves.
std::unique_ptr<CNoteDlg> shownNote()
{
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, true));
    note->SetTitle(u"Compras"_s);
    note->m_attachments.append(CMemoryStream::fromBytes("abc", u"lista.txt"_s));
    // The attachment is appended to m_attachments directly, so the button is refreshed by hand to
    // reflect it.
    note->updateAttachButton();
    note->SetSending(true);
    return note;
}

// The modal window that opens next, as the user would see it: its title, then it is closed.
class NextModal : public QObject
{
public:
    // The zero-delay timer fires only once the event loop runs, which is inside the modal's own
    // loop started by the key press that follows, so the object must be built before that press.
    NextModal()
    {
        QTimer::singleShot(0, this, [this] { look(); });
    }
    // Stays empty when no modal window appears.
    QString title;

private:
    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            // The first look plus at most 199 retries 10 ms apart gives about two seconds, after
            // which title is left empty.
            if (++m_tries < 200)
                QTimer::singleShot(10, this, [this] { look(); });
            return;
        }
        title = modal->windowTitle();
        modal->close();
        // reject answers a dialog with Rejected, as Cancel would, so the command behind it ends as
        // cancelled.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    }
    int m_tries = 0;
};

} // namespace

class TestNoteAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // init runs before each test function and each data row, so every run starts in a new
    // environment.
    void init() { m_env = std::make_unique<TempEnvironment>(); }
    void cleanup()
    {
        // The hooks are reset while the environment still exists, then the environment is dropped.
        PickDialogs::resetHooks();
        m_env.reset();
    }
    void partsOfTheNote_data();
    void partsOfTheNote();
    void namesFollowTheNote();
    void buttonsPressFromAssistiveTechnology();
    void noteCommandsHaveKeys_data();
    void noteCommandsHaveKeys();
    void titleEditedFromTheKeyboard();
    void statusWindowFromTheKeyboard();
    void personalizeReachedWithTab();
    void everyDialogControlReachedWithTab_data();
    void everyDialogControlReachedWithTab();

private:
    std::unique_ptr<TempEnvironment> m_env;
};

// One row per part of the note; the part string picks the widget in partsOfTheNote.
void TestNoteAccessibility::partsOfTheNote_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("close") << u"close"_s << int(QAccessible::Button) << u"Close"_s
                           << u"Takes the note off the desktop (Ctrl+F4)."_s;
    QTest::newRow("pin") << u"pin"_s << int(QAccessible::Button) << u"Always on top"_s
                         << u"Keeps the note above other windows (Ctrl+T)."_s;
    QTest::newRow("attachments") << u"attach"_s << int(QAccessible::Button) << u"Attachments"_s
                                 << u"Shows the files attached to the note."_s;
    QTest::newRow("sending") << u"sending"_s << int(QAccessible::Button) << u"Sending status"_s
                             << u"Shows which computers got the note (Ctrl+Shift+S)."_s;
    QTest::newRow("title") << u"title"_s << int(QAccessible::StaticText) << u"Title: Compras"_s
                           << u"The note's title. F2 or a double click edits it."_s;
    // The status line's name is only the prefix here; the test appends the note's own dateText,
    // which depends on when it runs.
    QTest::newRow("status line") << u"status"_s << int(QAccessible::StaticText) << u"Date: "_s
                                 << u"When the note was written or arrived."_s;
}

void TestNoteAccessibility::partsOfTheNote()
{
    QFETCH(QString, part);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, description);
    std::unique_ptr<CNoteDlg> note = shownNote();
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    // Any part not matched falls to statusArea, which is how the status row is served; the
    // static_casts give every branch of the conditional the common type QWidget*.
    QWidget* widget = part == u"close"_s     ? static_cast<QWidget*>(note->closeButton())
                      : part == u"pin"_s     ? note->pinButton()
                      : part == u"attach"_s  ? note->attachButton()
                      : part == u"sending"_s ? note->sendingIndicator()
                      : part == u"title"_s   ? static_cast<QWidget*>(note->titleArea())
                                             : note->statusArea();
    QVERIFY(widget && widget->isVisible());
    const Read read = readOf(widget);
    QCOMPARE(int(read.role), role);
    if (part == u"status"_s)
        QCOMPARE(read.name, name + note->dateText());
    else
        QCOMPARE(read.name, name);
    QCOMPARE(read.description, description);
    // Found where it is drawn, as a child of the note.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(note.get());
    QVERIFY(window);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    // A non-negative index means the widget is a direct accessible child of the note window.
    QVERIFY(window->indexOfChild(iface) >= 0);
    QVERIFY(iface->rect().isValid());
    // A valid rectangle inside the window's rectangle means it is reported where it is drawn.
    QVERIFY(window->rect().contains(iface->rect()));
    // The text areas take no click from the frame below them.
    if (role == int(QAccessible::StaticText))
        QVERIFY(widget->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void TestNoteAccessibility::namesFollowTheNote()
{
    std::unique_ptr<CNoteDlg> note = shownNote();
    // No exposure wait is needed: names are read straight from the interfaces after each change.
    note->SetTitle(u"Outra"_s);
    QCOMPARE(readOf(note->titleArea()).name, u"Title: Outra"_s);
    // The suffix is appended after the title in the read name.
    note->setTitleSuffix(u" - De: (PC7)"_s);
    QCOMPARE(readOf(note->titleArea()).name, u"Title: Outra - De: (PC7)"_s);

    NoteRecord record = note->record();
    // A set time, after which dateText must be non-empty and the status name must carry it.
    record.noteTime = 1'000'000'000;
    note->setRecord(record);
    QCOMPARE(readOf(note->statusArea()).name, u"Date: "_s + note->dateText());
    QVERIFY(note->dateText() != QString());

    // The pin reads as a toggle, in the state it shows.
    QAccessibleInterface* pin = QAccessible::queryAccessibleInterface(note->pinButton());
    QVERIFY(pin->state().checkable);
    // The state is captured first, so the test holds whichever way the pin starts.
    const bool before = note->isTopMost();
    QCOMPARE(bool(pin->state().checked), before);
    // Ctrl+T goes to the editor, the key the pin's description names; the interface's checked
    // state must follow.
    QTest::keyClick(note->editor(), Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(note->isTopMost(), !before);
    QCOMPARE(bool(pin->state().checked), !before);
}

void TestNoteAccessibility::buttonsPressFromAssistiveTechnology()
{
    std::unique_ptr<CNoteDlg> note = shownNote();
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    QAccessibleInterface* pin = QAccessible::queryAccessibleInterface(note->pinButton());
    QVERIFY(pin->actionInterface());
    QVERIFY(
        pin->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    const bool before = note->isTopMost();
    pin->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // QTRY polls, so the toggle may land after doAction returns.
    QTRY_COMPARE(note->isTopMost(), !before);

    QAccessibleInterface* close = QAccessible::queryAccessibleInterface(note->closeButton());
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(!note->isVisible()); // without an owner, closing hides it
}

// The send action is among the candidates searched, but has no row here.
void TestNoteAccessibility::noteCommandsHaveKeys_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Color...") << u"Color..."_s << QKeySequence(u"Ctrl+Shift+C"_s);
    QTest::newRow("Font...") << u"Font..."_s << QKeySequence(u"Ctrl+Shift+F"_s);
    QTest::newRow("Personalize...") << u"Personalize..."_s << QKeySequence(u"Ctrl+Shift+P"_s);
    QTest::newRow("Save default") << u"Save default"_s << QKeySequence(u"Ctrl+Shift+D"_s);
    QTest::newRow("Attach...") << u"Attach..."_s << QKeySequence(u"Ctrl+Shift+A"_s);
}

// Each command of the note's menu has a key, shown beside it in the menu, that runs it from the
// text; the menu's texts are as they were.
void TestNoteAccessibility::noteCommandsHaveKeys()
{
    QFETCH(QString, command);
    QFETCH(QKeySequence, keys);
    std::unique_ptr<CNoteDlg> note = shownNote();
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    QAction* action = nullptr;
    const CNoteDlg::Actions& a = note->actions();
    // The menu text picks the action; if two matched, the last one would win.
    for (QAction* candidate : {a.send, a.color, a.font, a.personalize, a.saveDefault, a.attach})
        if (candidate->text() == command)
            action = candidate;
    QVERIFY(action);
    QCOMPARE(action->shortcut(), keys);

    int triggered = 0;
    connect(action, &QAction::triggered, this, [&triggered] { ++triggered; });
    // The dialogs it opens are answered at once.
    PickDialogs::setNextColor(std::nullopt);
    PickDialogs::setNextFont(std::nullopt);
    NextModal modal;
    // Every row holds a single combination, so the first one is the whole key.
    const QKeyCombination combination = keys[0];
    QTest::keyClick(note->editor(), combination.key(), combination.keyboardModifiers());
    // Exactly one trigger from the single key click.
    QCOMPARE(triggered, 1);
    if (command == u"Personalize..."_s)
        QCOMPARE(modal.title, u"Personalize Note"_s);
    if (command == u"Attach..."_s)
        QCOMPARE(modal.title, u"Quillpost - Attach"_s);
    // Typed into the text, the key left nothing there.
    QCOMPARE(note->bodyPlainText(), QString());
}

void TestNoteAccessibility::titleEditedFromTheKeyboard()
{
    std::unique_ptr<CNoteDlg> note = shownNote();
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    QVERIFY(!note->titleEditorOpen());
    // F2 from the text opens the title editor.
    QTest::keyClick(note->editor(), Qt::Key_F2);
    QVERIFY(note->titleEditorOpen());
    QTest::keyClicks(note->titleEditor(), u"Feira"_s);
    QTest::keyClick(note->titleEditor(), Qt::Key_Return);
    QVERIFY(!note->titleEditorOpen());
    // The title ends as Feira alone, so nothing the editor opened with stays beside the typed
    // text.
    QCOMPARE(note->GetTitle(), u"Feira"_s);
    QCOMPARE(readOf(note->titleArea()).name, u"Title: Feira"_s);
}

void TestNoteAccessibility::statusWindowFromTheKeyboard()
{
    std::unique_ptr<CNoteDlg> note = shownNote();
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    // statusDialog exists even while the indicator is off; only its visibility is checked.
    note->SetSending(false); // no indicator: the key does nothing
    QTest::keyClick(note->editor(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!note->statusDialog()->isVisible());
    // A failed send gives the key something to open.
    note->ShowSendFailed();
    QTest::keyClick(note->editor(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(note->statusDialog()->isVisible());
    // Neither press typed anything into the note.
    QCOMPARE(note->bodyPlainText(), QString());
}

// The colour and font samples of Personalize Note are reached with Tab, show it, and Space
// runs them.
void TestNoteAccessibility::personalizeReachedWithTab()
{
    std::unique_ptr<CNoteDlg> note = shownNote();
    CPersonalizarDlg dialog(note.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    // Activation is asynchronous, so it is polled before Tab is sent.
    QTRY_VERIFY(dialog.isActiveWindow());
    QSet<CButtonCor*> reached;
    QWidget* start = QApplication::focusWidget();
    QVERIFY(start);
    // Twenty Tabs from the focused widget must pass over every sample; each sample landed on must
    // show its focus frame.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (auto* button = qobject_cast<CButtonCor*>(QApplication::focusWidget())) {
            reached.insert(button);
            QVERIFY(button->showsKeyboardFocus());
        }
    }
    // Ids from IdTitleBegin to IdStatusFont are taken as contiguous; a failure prints the missing
    // id.
    for (int id = CPersonalizarDlg::IdTitleBegin; id <= CPersonalizarDlg::IdStatusFont; ++id)
        QVERIFY2(reached.contains(dialog.button(id)), qPrintable(QString::number(id)));

    // Space on the focused text-font sample opens its font picker.
    CButtonCor* textFont = dialog.button(CPersonalizarDlg::IdTextFont);
    textFont->setFocus(Qt::TabFocusReason);
    // Blue as QColor(0, 0, 255): in a COLORREF, laid out 0x00BBGGRR, the blue 255 lands in the
    // third byte, giving 0xFF0000.
    PickDialogs::FontChoice chosen{QFont(u"Serif"_s, 14), QColor(0, 0, 255)};
    PickDialogs::setNextFont(chosen);
    QTest::keyClick(textFont, Qt::Key_Space);
    QCOMPARE(textFont->GetFonte().GetColor(), 0xFF0000u); // COLORREF of blue
    // Focus that a click gives shows no frame: the look of a click is unchanged.
    CButtonCor* titleFont = dialog.button(CPersonalizarDlg::IdTitleFont);
    titleFont->setFocus(Qt::MouseFocusReason);
    QVERIFY(titleFont->hasFocus());
    QVERIFY(!titleFont->showsKeyboardFocus());
    // The text-font sample lost focus, so it shows no frame either.
    QVERIFY(!textFont->showsKeyboardFocus());
    dialog.reject();
}

void TestNoteAccessibility::everyDialogControlReachedWithTab_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("Personalize Note") << u"personalize"_s;
    QTest::newRow("Send To") << u"sendto"_s;
    QTest::newRow("Sending Status") << u"status"_s;
    QTest::newRow("Attach") << u"attach"_s;
}

// Every enabled control of each dialog is in the tab order.
void TestNoteAccessibility::everyDialogControlReachedWithTab()
{
    // Any name not matched falls to the status dialog in the else branch.
    QFETCH(QString, dialog);
    std::unique_ptr<CNoteDlg> note = shownNote();
    std::unique_ptr<QDialog> shown;
    if (dialog == u"personalize"_s)
        shown = std::make_unique<CPersonalizarDlg>(note.get());
    else if (dialog == u"sendto"_s)
        shown = std::make_unique<CSendToDlg>(note.get());
    else if (dialog == u"attach"_s)
        shown = std::make_unique<CAnexosDlg>(note.get());
    else {
        auto status = std::make_unique<CStatusEnvioDlg>(note.get());
        // One recipient, marked failed, so the status list is not empty while tab order is
        // checked.
        status->UpdateRecipient(u"PC7"_s, u"10.0.0.7"_s);
        status->MarkFailed(u"10.0.0.7"_s, u"computador não encontrado"_s);
        shown = std::move(status);
    }
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    // findChildren is recursive, so controls nested in layouts and group boxes are included.
    const QList<QWidget*> children = shown->findChildren<QWidget*>();
    for (QWidget* w : children) {
        // Headings only label the columns: the list itself takes the keys.
        const bool control =
            qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
            (qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QHeaderView*>(w));
        // Hidden or disabled controls need not take focus.
        if (!control || !w->isVisible() || !w->isEnabled())
            continue;
        // Only the TabFocus bit is required, which StrongFocus and WheelFocus both include; the
        // message names the class and object name.
        QVERIFY2(w->focusPolicy() & Qt::TabFocus,
                 qPrintable(QString::fromLatin1(w->metaObject()->className()) + u" "_s +
                            w->objectName()));
    }
}

QTEST_MAIN(TestNoteAccessibility)
#include "TestNoteAccessibility.moc"
