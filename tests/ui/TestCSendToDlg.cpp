/*
 * Exercises the Send to dialog against a contact file that writeContacts writes afresh in each
 * test's temporary environment. The tests check the sorted rows with their status marks and
 * contact indexes, and the preselection and opening focus. They check the prefix filter driven by
 * the To box, and how each way of confirming chooses between typed text and selected rows. They
 * also check deleting contacts, with the write to disk done on a pooled thread. Message boxes are
 * recorded instead of shown: init turns recording on, and cleanup fails any test that left a box
 * behind.
 */
#include "ui/dialogs/CSendToDlg.h"

#include "notes/NoteRecord.h"
#include "ui/MessageBox.h"
#include "ui/dialogs/StatusMarks.h"

#include "TestSupport.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>

#include <csignal>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

quint32 ip(const QString& dotted)
{
    // Expects exactly four dot-separated groups; each is cut to a byte and packed by ipv4ToDword,
    // so the result can be compared with a contact's dwAddress.
    const QStringList g = dotted.split(u'.');
    return ipv4ToDword({quint8(g[0].toUInt()), quint8(g[1].toUInt()), quint8(g[2].toUInt()),
                        quint8(g[3].toUInt())});
}

// The contact file of every test, in file order. Sorted by name the rows are: (no name)
// 10.0.0.9, Alfa 192.168.0.5, beta 10.0.2.1, pc2 10.0.1.2, PC7 10.0.0.7.
void writeContacts()
{
    CListaContatos contacts;
    contacts.AddOrUpdate(ip(u"10.0.0.7"_s), u"PC7"_s);
    contacts.AddOrUpdate(ip(u"10.0.1.2"_s), u"pc2"_s);
    contacts.AddOrUpdate(ip(u"192.168.0.5"_s), u"Alfa"_s);
    // An empty name gives a row with no name and, as rowsColumnsAndMarks checks, a red mark; the
    // named contacts get green.
    contacts.AddOrUpdate(ip(u"10.0.0.9"_s), QString());
    contacts.AddOrUpdate(ip(u"10.0.2.1"_s), u"beta"_s);
    contacts.AddOrUpdate(ip(u"10.0.2.1"_s), QString()); // keeps its name, loses its mark
    // The save leaves five contacts in the file, the starting list for every dialog in this test
    // case.
    QVERIFY(contacts.Save().ok());
}

QStringList column(const QTreeWidget* list, int c)
{
    // Texts of column c in display order; column 0 holds the computer name and column 1 the
    // address.
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts << list->topLevelItem(row)->text(c);
    return texts;
}

QStringList selectedAddresses(const QTreeWidget* list)
{
    // Addresses of the selected rows in display order, not in the order they were selected.
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->isSelected())
            texts << list->topLevelItem(row)->text(1);
    }
    return texts;
}

QTreeWidgetItem* rowOf(const QTreeWidget* list, const QString& address)
{
    // The first row whose address column matches, or null when none does.
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->text(1) == address)
            return list->topLevelItem(row);
    }
    return nullptr;
}

void selectRows(QTreeWidget* list, const QStringList& addresses)
{
    // Replaces the selection; each address given must be one shown in the list.
    list->clearSelection();
    for (const QString& a : addresses)
        rowOf(list, a)->setSelected(true);
}

QStringList contactsInFile()
{
    // Reads back through a new contact list, which the tests take as the file's content in file
    // order.
    CListaContatos contacts;
    QStringList addresses;
    for (int i = 0; i < contacts.GetCount(); ++i)
        addresses << ipv4ToString(ipv4FromDword(contacts.GetAt(i).dwAddress));
    return addresses;
}

// The ways onOK can confirm the dialog; each data row picks one.
enum class Action
{
    ClickSend,
    EnterInTo,
    DownThenEnter,
    EnterInList,
    DoubleClickRow,
};

} // namespace

class TestCSendToDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void rowsColumnsAndMarks();
    void openingFocus_data();
    void openingFocus();
    void filter_data();
    void filter();
    void erasingTheTextClearsTheSelection();
    void arrowsMoveTheFocusToTheList_data();
    void arrowsMoveTheFocusToTheList();
    void onOK_data();
    void onOK();
    void cancelHandsNothing();
    void deleteRemovesSelectedContacts();
    void deleteWithNothingSelectedRebuilds();
    void deletionSurvivesAConcurrentSend();
    void failedSaveIsShown();

private:
    std::unique_ptr<TempEnvironment> m_env;
};

void TestCSendToDlg::init()
{
    m_env = std::make_unique<TempEnvironment>();
    MessageBox::setRecording(true);
}

void TestCSendToDlg::cleanup()
{
    // Any box a test left behind fails it here, before recording is switched off.
    QVERIFY(MessageBox::recorded().isEmpty());
    MessageBox::setRecording(false);
    m_env.reset();
}

void TestCSendToDlg::rowsColumnsAndMarks()
{
    writeContacts();
    CSendToDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.windowTitle(), u"Quillpost - Send to"_s);
    QCOMPARE(dlg.sendButton()->text(), u"Send"_s);
    QCOMPARE(dlg.cancelButton()->text(), u"Cancel"_s);
    QVERIFY(dlg.sendButton()->isDefault());
    const QList<QLabel*> labels = dlg.findChildren<QLabel*>();
    QVERIFY(
        std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == u"To:"_s; }));
    // Tab order: "To:", list, Send, Cancel.
    QCOMPARE(dlg.toEdit()->nextInFocusChain(), static_cast<QWidget*>(dlg.list()));
    // Walks the focus chain from the list; reaching Send before wrapping round to the To box shows
    // that Send follows the list.
    QWidget* w = dlg.list();
    while (w != dlg.sendButton() && w != dlg.toEdit())
        w = w->nextInFocusChain();
    QCOMPARE(w, static_cast<QWidget*>(dlg.sendButton()));

    QTreeWidget* list = dlg.list();
    QCOMPARE(list->headerItem()->text(0), u"Computer"_s);
    QCOMPARE(list->headerItem()->text(1), u"Address"_s);
    // Each of the two columns takes half the viewport width, rounded down by the integer division.
    const int client = list->viewport()->width();
    QCOMPARE(list->header()->sectionSize(0), client / 2);
    QCOMPARE(list->header()->sectionSize(1), client / 2);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);

    // Rows are sorted by name without regard to case, with the unnamed contact first, so pc2 comes
    // before PC7.
    QCOMPARE(column(list, 0), (QStringList{QString(), u"Alfa"_s, u"beta"_s, u"pc2"_s, u"PC7"_s}));
    QCOMPARE(column(list, 1), (QStringList{u"10.0.0.9"_s, u"192.168.0.5"_s, u"10.0.2.1"_s,
                                           u"10.0.1.2"_s, u"10.0.0.7"_s}));
    const QList<int> marks{StatusMarks::Red, StatusMarks::Green, StatusMarks::Red,
                           StatusMarks::Green, StatusMarks::Green};
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        QCOMPARE(item->data(0, CSendToDlg::MarkRole).toInt(), marks[row]);
        QVERIFY(!item->icon(0).isNull());
        // Each row knows its contact.
        const int index = item->data(0, CSendToDlg::ContactRole).toInt();
        QCOMPARE(ipv4ToString(ipv4FromDword(dlg.contacts().GetAt(index).dwAddress)), item->text(1));
    }
}

void TestCSendToDlg::openingFocus_data()
{
    QTest::addColumn<QString>("preselect");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<bool>("focusInList");
    QTest::newRow("note written here") << u"0.0.0.0"_s << QStringList() << false;
    QTest::newRow("unknown sender") << u"10.9.9.9"_s << QStringList() << false;
    QTest::newRow("known sender") << u"10.0.0.7"_s << QStringList{u"10.0.0.7"_s} << true;
}

void TestCSendToDlg::openingFocus()
{
    QFETCH(QString, preselect);
    QFETCH(QStringList, selected);
    QFETCH(bool, focusInList);
    writeContacts();
    CSendToDlg dlg;
    dlg.SetPreselectedAddress(ip(preselect));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(selectedAddresses(dlg.list()), selected);
    QCOMPARE(dlg.focusWidget(),
             focusInList ? static_cast<QWidget*>(dlg.list()) : static_cast<QWidget*>(dlg.toEdit()));
    if (!focusInList)
        return;
    QCOMPARE(dlg.list()->currentItem()->text(1), selected.first());
    // Enter hands the preselected computer.
    QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // GetRecipients gives addresses as shown in column 1.
    QCOMPARE(dlg.GetRecipients(), selected);
}

void TestCSendToDlg::filter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("selected"); // empty: no row
    QTest::newRow("address prefix, first in display order") << u"10.0"_s << u"10.0.0.9"_s;
    QTest::newRow("longer address prefix") << u"10.0.1"_s << u"10.0.1.2"_s;
    QTest::newRow("whole address") << u"192.168.0.5"_s << u"192.168.0.5"_s;
    QTest::newRow("name prefix, any case") << u"pc"_s << u"10.0.1.2"_s;
    QTest::newRow("upper case name") << u"PC7"_s << u"10.0.0.7"_s;
    QTest::newRow("mixed case name") << u"pC7"_s << u"10.0.0.7"_s;
    QTest::newRow("unmarked name") << u"BE"_s << u"10.0.2.1"_s;
    QTest::newRow("no such name") << u"zzz"_s << QString();
    // The first character fixes what is compared, so these two find nothing, though parts of them
    // would match the other column; an accented letter is not folded to its plain form.
    QTest::newRow("digit compares the address") << u"1x"_s << QString();
    QTest::newRow("letter compares the name") << u"a192"_s << QString();
    QTest::newRow("non-ASCII exact") << u"Álfa"_s << QString();
}

void TestCSendToDlg::filter()
{
    QFETCH(QString, typed);
    QFETCH(QString, selected);
    writeContacts();
    CSendToDlg dlg;
    dlg.SetPreselectedAddress(ip(u"192.168.0.5"_s));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.toEdit()->setFocus();
    QTest::keyClicks(dlg.toEdit(), typed);
    QCOMPARE(dlg.toEdit()->text(), typed);
    const QStringList expected = selected.isEmpty() ? QStringList() : QStringList{selected};
    QCOMPARE(selectedAddresses(dlg.list()), expected);
    if (!selected.isEmpty())
        QCOMPARE(dlg.list()->currentItem()->text(1), selected);
    // Typing never moves the focus out of To.
    QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(dlg.toEdit()));
}

void TestCSendToDlg::erasingTheTextClearsTheSelection()
{
    writeContacts();
    CSendToDlg dlg;
    dlg.show();
    QTest::keyClicks(dlg.toEdit(), u"pc"_s);
    QCOMPARE(selectedAddresses(dlg.list()), QStringList{u"10.0.1.2"_s});
    QTest::keyClick(dlg.toEdit(), Qt::Key_Backspace);
    QCOMPARE(selectedAddresses(dlg.list()), QStringList{u"10.0.1.2"_s}); // "p" still matches
    QTest::keyClick(dlg.toEdit(), Qt::Key_Backspace);
    QVERIFY(dlg.toEdit()->text().isEmpty());
    // Empty text selects no row, even though every row would match an empty prefix.
    QVERIFY(selectedAddresses(dlg.list()).isEmpty());
}

void TestCSendToDlg::arrowsMoveTheFocusToTheList_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Down") << int(Qt::Key_Down);
    QTest::newRow("Up") << int(Qt::Key_Up);
}

void TestCSendToDlg::arrowsMoveTheFocusToTheList()
{
    QFETCH(int, key);
    writeContacts();
    CSendToDlg dlg;
    dlg.show();
    QTest::keyClicks(dlg.toEdit(), u"be"_s);
    QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(dlg.toEdit()));
    QTest::keyClick(dlg.toEdit(), Qt::Key(key));
    QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(dlg.list()));
    // The key that moved the focus does not move the selection.
    QCOMPARE(selectedAddresses(dlg.list()), QStringList{u"10.0.2.1"_s});
}

void TestCSendToDlg::onOK_data()
{
    QTest::addColumn<bool>("withContacts");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("rows"); // selected by hand after typing
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("recipients");

    const QStringList two{u"10.0.0.7"_s, u"192.168.0.5"_s};
    // Rows come in display order: Alfa before PC7.
    const QStringList twoInOrder{u"192.168.0.5"_s, u"10.0.0.7"_s};
    // Typed text is handed as it stands when Send or Enter in To confirms, even with rows selected
    // or no contact matching it.
    QTest::newRow("empty list, typed, Send")
        << false << u"PC7"_s << QStringList() << Action::ClickSend << QStringList{u"PC7"_s};
    QTest::newRow("typed wins over rows on Send")
        << true << u"PC7"_s << two << Action::ClickSend << QStringList{u"PC7"_s};
    QTest::newRow("unmatched text, Send")
        << true << u"host-9"_s << QStringList() << Action::ClickSend << QStringList{u"host-9"_s};
    QTest::newRow("Enter in the To box")
        << true << u"10.0.0"_s << QStringList() << Action::EnterInTo << QStringList{u"10.0.0"_s};
    // Down moves the focus to the list, where Enter hands the row the filter selected instead of
    // the text.
    QTest::newRow("Down then Enter hands the rows")
        << true << u"10.0.1"_s << QStringList() << Action::DownThenEnter
        << QStringList{u"10.0.1.2"_s};
    // Selected rows are handed in display order, whatever order they were picked in.
    QTest::newRow("Enter in the list hands every selected row")
        << true << u"PC7"_s << two << Action::EnterInList << twoInOrder;
    // A double click hands the row clicked, even with text typed.
    QTest::newRow("double click on a row hands the rows")
        << true << u"PC7"_s << QStringList() << Action::DoubleClickRow
        << QStringList{u"192.168.0.5"_s};
    // With nothing to hand, the dialog is still accepted but the recipient list is empty.
    QTest::newRow("nothing typed, nothing selected")
        << true << QString() << QStringList() << Action::ClickSend << QStringList();
    // A typed recipient of 300 characters is cut to 253.
    QTest::newRow("typed recipient cut to 253")
        << false << QString(300, u'h') << QStringList() << Action::ClickSend
        << QStringList{QString(253, u'h')};
}

void TestCSendToDlg::onOK()
{
    QFETCH(bool, withContacts);
    QFETCH(QString, typed);
    QFETCH(QStringList, rows);
    QFETCH(Action, action);
    QFETCH(QStringList, recipients);
    if (withContacts)
        writeContacts();
    CSendToDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTreeWidget* list = dlg.list();
    if (!withContacts)
        QCOMPARE(list->topLevelItemCount(), 0);
    dlg.toEdit()->setText(typed);
    if (!rows.isEmpty())
        selectRows(list, rows);

    switch (action) {
    case Action::ClickSend:
        QTest::mouseClick(dlg.sendButton(), Qt::LeftButton);
        break;
    case Action::EnterInTo:
        QTest::keyClick(dlg.toEdit(), Qt::Key_Return);
        break;
    case Action::DownThenEnter:
        QTest::keyClick(dlg.toEdit(), Qt::Key_Down);
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
        break;
    case Action::EnterInList:
        list->setFocus();
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
        break;
    case Action::DoubleClickRow: {
        const QRect r = list->visualItemRect(rowOf(list, u"192.168.0.5"_s));
        // As the window system delivers one: a click, then the double click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
        break;
    }
    }
    // Waits until the dialog is hidden before reading its result.
    QTRY_VERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.GetRecipients(), recipients);
}

void TestCSendToDlg::cancelHandsNothing()
{
    writeContacts();
    CSendToDlg dlg;
    dlg.SetPreselectedAddress(ip(u"10.0.0.7"_s));
    dlg.show();
    dlg.toEdit()->setText(u"PC7"_s);
    QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // Cancel hands no recipients, even with text typed and a contact preselected.
    QVERIFY(dlg.GetRecipients().isEmpty());
}

void TestCSendToDlg::deleteRemovesSelectedContacts()
{
    writeContacts();
    const QByteArray before = readFile(CListaContatos().GetPath());
    CSendToDlg dlg;
    dlg.show();
    QTreeWidget* list = dlg.list();
    selectRows(list, {u"10.0.1.2"_s, u"10.0.0.9"_s});
    list->setFocus();
    // Delete removes the selected rows and their contacts in memory at once.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(column(list, 1), (QStringList{u"192.168.0.5"_s, u"10.0.2.1"_s, u"10.0.0.7"_s}));
    QCOMPARE(dlg.contacts().GetCount(), 3);
    // Written when the dialog ends, also by Cancel, off the window thread.
    QCOMPARE(readFile(CListaContatos().GetPath()), before);
    QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    // QTRY_COMPARE polls because the write runs on a pooled thread; the file keeps its own order,
    // with the two removed addresses gone.
    QTRY_COMPARE(contactsInFile(), (QStringList{u"10.0.0.7"_s, u"192.168.0.5"_s, u"10.0.2.1"_s}));
    // Once written, the in-memory list is no longer marked modified.
    QVERIFY(!dlg.contacts().IsModified());
}

void TestCSendToDlg::deleteWithNothingSelectedRebuilds()
{
    writeContacts();
    const QByteArray before = readFile(CListaContatos().GetPath());
    CSendToDlg dlg;
    dlg.SetPreselectedAddress(ip(u"10.0.0.7"_s));
    dlg.show();
    QTreeWidget* list = dlg.list();
    list->clearSelection();
    // The first row becomes current without being selected, so Delete sees an empty selection.
    list->setCurrentItem(list->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    dlg.toEdit()->setFocus();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->topLevelItemCount(), 5);
    QCOMPARE(selectedAddresses(list), QStringList{u"10.0.0.7"_s});
    QCOMPARE(list->currentItem()->text(1), u"10.0.0.7"_s);
    QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(list));
    QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    // Waiting for the pool and then delivering queued events lets any save, and any box it raises,
    // finish before the file and the recorded boxes are checked.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(readFile(CListaContatos().GetPath()), before);
    QVERIFY(MessageBox::recorded().isEmpty());
}

void TestCSendToDlg::deletionSurvivesAConcurrentSend()
{
    writeContacts();
    // A send made its own instance before the dialog wrote the deletion, and writes after it.
    CListaContatos sendThread;
    CSendToDlg dlg;
    dlg.show();
    selectRows(dlg.list(), {u"10.0.0.7"_s});
    dlg.list()->setFocus();
    QTest::keyClick(dlg.list(), Qt::Key_Delete);
    // An address that is no contact, handed as the only recipient.
    dlg.toEdit()->setText(u"10.0.3.3"_s);
    QTest::mouseClick(dlg.sendButton(), Qt::LeftButton);
    QCOMPARE(dlg.GetRecipients(), QStringList{u"10.0.3.3"_s});
    // The dialog's write, on a pooled thread, is done before the send's.
    QThreadPool::globalInstance()->waitForDone();
    sendThread.AddOrUpdate(ip(u"10.0.3.3"_s), u"PC33"_s);
    QVERIFY(sendThread.Save().ok());
    const QStringList file = contactsInFile();
    QVERIFY(!file.contains(u"10.0.0.7"_s));
    QVERIFY(file.contains(u"10.0.3.3"_s));
    QCOMPARE(file.size(), 5);
}

// The dialog's changes are written off the window thread; a list that cannot be written (a
// file size limit: permissions would not stop a test run as root) still says so in a box.
void TestCSendToDlg::failedSaveIsShown()
{
    writeContacts();
    CSendToDlg dlg;
    dlg.show();
    selectRows(dlg.list(), {u"10.0.0.7"_s});
    dlg.list()->setFocus();
    QTest::keyClick(dlg.list(), Qt::Key_Delete);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
    rlimit none = old;
    // A soft limit of 0 bytes lets no file grow, so the save cannot write the contacts.
    none.rlim_cur = 0;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &none) == 0);
    QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    // The limit has to stay in force until the pooled save has run; the limit and the signal
    // handling are put back right after.
    QThreadPool::globalInstance()->waitForDone();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    // Polls until the single box from the failed save is recorded.
    QTRY_COMPARE(MessageBox::recorded().size(), 1);
    QVERIFY2(
        MessageBox::recorded().first().startsWith(u"Erro: Erro criando arquivo de contatos "_s),
        qPrintable(MessageBox::recorded().first()));
    // The file is as it was.
    QCOMPARE(contactsInFile().size(), 5);
    MessageBox::setRecording(true); // seen: the next test starts with none
}

QTEST_MAIN(TestCSendToDlg)
#include "TestCSendToDlg.moc"
