/*
 * Drives the attachments dialog CAnexosDlg against a note window built by makeNote. After each
 * user action it checks the note's attachment list, the dialog's rows, the recorded message boxes
 * and the files on disk. FileDialogs hooks supply the folder or file names the dialog asks for,
 * and MessageBox recording collects error texts for comparison. StandInPrograms replaces the
 * desktop launcher with cat processes, so opened copies can be watched and their programs ended at
 * will. init and cleanup set up and reset these hooks and the per-test TempEnvironment around each
 * test, and the last tests pause file work at a hook to check the window thread meanwhile.
 */
#include "notes/AttachmentReader.h"
#include "platform/FileNames.h"
#include "ui/DesktopShell.h"
#include "ui/FileDialogs.h"
#include "ui/MessageBox.h"
#include "ui/dialogs/CAnexosDlg.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"

#include "HeldWork.h"
#include "NoteMenu.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Builds a new note window and fills its attachment list directly with in-memory streams, in the
// given order. It then refreshes the attach button and calls setSaved, so each test starts with
// isChanged() false and any later change comes from the dialog.
std::unique_ptr<CNoteDlg> makeNote(const QList<std::pair<QString, QByteArray>>& attachments = {})
{
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, false));
    for (const auto& [name, bytes] : attachments)
        note->m_attachments.append(CMemoryStream::fromBytes(bytes, name));
    note->updateAttachButton();
    note->setSaved();
    return note;
}

// Attachment names in the note's own order. Tests compare these with rowsOf to check that the list
// and the note agree.
QStringList namesOf(const CNoteDlg& note)
{
    QStringList names;
    for (const CMemoryStream& a : note.m_attachments)
        names << a.GetName();
    return names;
}

// Texts of the dialog's list rows, from top to bottom.
QStringList rowsOf(const CAnexosDlg& dialog)
{
    QStringList rows;
    for (int i = 0; i < dialog.list()->count(); ++i)
        rows << dialog.list()->item(i)->text();
    return rows;
}

// Clears the selection, then selects each listed row without changing the current row. Order in
// the list does not matter; for example, {3, 1} selects rows 1 and 3.
void selectRows(CAnexosDlg& dialog, const QList<int>& rows)
{
    dialog.list()->clearSelection();
    for (const int row : rows)
        dialog.list()->item(row)->setSelected(true);
}

// Every name in a folder, hidden ones included, sorted by name. Tests use it to prove that nothing
// extra was written, such as a leftover temporary file or a file outside the chosen folder.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden,
                                  QDir::Name);
}

// Stands in for the desktop's programs: each opened file gets a `cat` that runs until the test
// closes its input.
class StandInPrograms
{
public:
    // The launcher records each path and the file's bytes at the moment of opening, then starts a
    // cat with no arguments. cat reads its input, so it keeps running until end() closes that
    // input. If the start fails within 5 seconds the launcher reports Failed, otherwise Watched,
    // and the process is kept in programs.
    StandInPrograms()
    {
        DesktopShell::instance().setLauncher(
            [this](const QString& path, std::function<void()> ended) {
                opened << path;
                contents << readFile(path);
                auto process = std::make_unique<QProcess>();
                // The ended callback is tied to the process's finished signal, with the process as
                // context, so it runs when that cat exits and the connection goes away with the
                // process.
                QObject::connect(process.get(), &QProcess::finished, process.get(),
                                 [ended = std::move(ended)] { ended(); });
                process->start(u"cat"_s, {});
                if (!process->waitForStarted(5000))
                    return platform::Shell::Opened::Failed;
                programs.push_back(std::move(process));
                return platform::Shell::Opened::Watched;
            });
    }
    // Puts the real desktop launcher back first. It then disconnects each remaining cat so its
    // ended callback cannot fire during teardown, kills it and waits for it.
    ~StandInPrograms()
    {
        DesktopShell::instance().setLauncher(&DesktopShell::openWithDesktop);
        for (auto& process : programs) {
            process->disconnect();
            process->kill();
            process->waitForFinished(5000);
        }
    }
    // Closes the cat's input so that it exits, and returns true if it finished within 5 seconds.
    // Index i follows the order of opening, the same index used by opened and contents.
    bool end(size_t i)
    {
        programs.at(i)->closeWriteChannel();
        return programs.at(i)->waitForFinished(5000);
    }

    QStringList opened;
    QList<QByteArray> contents;
    std::vector<std::unique_ptr<QProcess>> programs;
};

// Makes the row current and presses F2 to start an edit. Returns the list's line editor, or null
// if no edit started.
QLineEdit* startRename(CAnexosDlg& dialog, int row)
{
    QListWidget* list = dialog.list();
    list->setCurrentRow(row);
    QTest::keyClick(list, Qt::Key_F2);
    return list->findChild<QLineEdit*>();
}

} // namespace

class TestCAnexosDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test gets a fresh environment, and recording is on before any dialog action so that
    // MessageBox::recorded() holds exactly the messages from this test.
    void init()
    {
        m_env = std::make_unique<TempEnvironment>();
        MessageBox::setRecording(true);
        FileDialogs::resetHooks();
    }
    // Hooks are reset before the environment is destroyed, so no queued folder or file name can
    // point into a folder that no longer exists.
    void cleanup()
    {
        FileDialogs::resetHooks();
        MessageBox::setRecording(false);
        m_env.reset();
    }

    void emptyNote();
    void listShowsNamesWithIcons();
    void removeSecondAndFourthOfFive();
    void clickSelection_data();
    void clickSelection();
    void saveStartsInAnExistingFolder();
    void renameThenSaveWritesNewName();
    void escapeKeepsOldName();
    void saveReplacesExistingFile();
    void saveWritesSelectedRowsOnly();
    void cancelledFolderWritesNothing();
    void hostileNamesSavedInsideFolder_data();
    void hostileNamesSavedInsideFolder();
    void tooLongPathIsRefused();
    void addThroughFileDialog();
    void addReportsUnreadableFile();
    void dropAddsInDropOrder();
    void openWritesPrivateCopiesDeletedWhenProgramsEnd();
    void noteCommandShowsButtonAfterDialog();
    void heldAddLeavesTheDialogLive();
    void saveAndOpenWriteOffTheWindowThread_data();
    void saveAndOpenWriteOffTheWindowThread();
    void saveAndOpenReportFailedWrites_data();
    void saveAndOpenReportFailedWrites();

private:
    std::unique_ptr<TempEnvironment> m_env;
};

// With no attachments, Remove changes nothing and leaves the note unchanged. Save is refused with
// an error before any folder is asked for, even though a directory was queued.
void TestCAnexosDlg::emptyNote()
{
    auto note = makeNote();
    CAnexosDlg dialog(note.get());
    QCOMPARE(dialog.windowTitle(), u"Quillpost - Attach"_s);
    QCOMPARE(dialog.list()->count(), 0);
    QCOMPARE(dialog.button(CAnexosDlg::IdAdd)->text(), u"Add"_s);
    QCOMPARE(dialog.button(CAnexosDlg::IdRemove)->text(), u"Remove"_s);
    QCOMPARE(dialog.button(CAnexosDlg::IdSave)->text(), u"Save"_s);
    QCOMPARE(dialog.button(CAnexosDlg::IdClose)->text(), u"Close"_s);
    QVERIFY(dialog.button(CAnexosDlg::IdClose)->isDefault());

    dialog.button(CAnexosDlg::IdRemove)->click();
    QVERIFY(note->m_attachments.isEmpty());
    QVERIFY(!note->isChanged());

    // The queued directory would be used if a folder were asked for; lastCaption staying empty
    // shows that it was not.
    FileDialogs::setNextDirectory(m_env->path());
    dialog.button(CAnexosDlg::IdSave)->click();
    QCOMPARE(
        MessageBox::recorded(),
        QStringList{u"Erro: Selecione os itens da lista que você deseja salvar nesta pasta"_s});
    // No folder was asked for.
    QCOMPARE(FileDialogs::lastCaption(), QString());
}

void TestCAnexosDlg::listShowsNamesWithIcons()
{
    auto note = makeNote({{u"a.txt"_s, "1"}, {u"README"_s, "2"}, {u"photo.png"_s, "3"}});
    CAnexosDlg dialog(note.get());
    QCOMPARE(rowsOf(dialog), (QStringList{u"a.txt"_s, u"README"_s, u"photo.png"_s}));
    for (int i = 0; i < dialog.list()->count(); ++i) {
        QVERIFY(!dialog.list()->item(i)->icon().isNull());
        QVERIFY(dialog.list()->item(i)->flags() & Qt::ItemIsEditable);
    }
    QCOMPARE(dialog.list()->selectionMode(), QAbstractItemView::ExtendedSelection);
}

// Selecting {3, 1} removes the second and the fourth of five. Checking the bytes at index 1 proves
// that the streams shifted together with their names, not just the labels.
void TestCAnexosDlg::removeSecondAndFourthOfFive()
{
    auto note =
        makeNote({{u"1"_s, "a"}, {u"2"_s, "b"}, {u"3"_s, "c"}, {u"4"_s, "d"}, {u"5"_s, "e"}});
    QSignalSpy changed(note.get(), &CNoteDlg::changed);
    CAnexosDlg dialog(note.get());
    selectRows(dialog, {3, 1});
    dialog.button(CAnexosDlg::IdRemove)->click();
    QCOMPARE(namesOf(*note), (QStringList{u"1"_s, u"3"_s, u"5"_s}));
    QCOMPARE(note->m_attachments.at(1).bytes(), QByteArray("c"));
    QCOMPARE(rowsOf(dialog), (QStringList{u"1"_s, u"3"_s, u"5"_s}));
    QVERIFY(note->isChanged());
    QVERIFY(changed.count() > 0);
    QVERIFY(MessageBox::recorded().isEmpty());
}

// Each row sets a starting selection whose first entry is current, clicks one row with the given
// modifiers, and lists the rows expected selected afterwards and whether renaming starts. For
// example, Shift from current row 0 onto row 2 selects rows 0, 1 and 2.
void TestCAnexosDlg::clickSelection_data()
{
    QTest::addColumn<QList<int>>("selected"); // before the click; the first row is current
    QTest::addColumn<int>("row");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<bool>("renames");
    const Qt::KeyboardModifiers none;
    QTest::newRow("plain click inside a multi-selection")
        << QList<int>{2, 0, 3} << 2 << none << QList<int>{2} << false;
    QTest::newRow("plain click outside it")
        << QList<int>{0, 2} << 1 << none << QList<int>{1} << false;
    QTest::newRow("Ctrl adds") << QList<int>{0} << 2 << Qt::KeyboardModifiers(Qt::ControlModifier)
                               << QList<int>{0, 2} << false;
    QTest::newRow("Ctrl takes away")
        << QList<int>{0, 2} << 2 << Qt::KeyboardModifiers(Qt::ControlModifier) << QList<int>{0}
        << false;
    QTest::newRow("Shift extends") << QList<int>{0} << 2 << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                   << QList<int>{0, 1, 2} << false;
    QTest::newRow("second click on the only selection renames")
        << QList<int>{1} << 1 << none << QList<int>{1} << true;
}

void TestCAnexosDlg::clickSelection()
{
    // A plain click selects that row alone, as in every list; only a slow second click on a
    // row that was already the only selection starts renaming, so Remove takes what the user
    // sees selected.
    QFETCH(QList<int>, selected);
    QFETCH(int, row);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QList<int>, after);
    QFETCH(bool, renames);
    auto note =
        makeNote({{u"1.txt"_s, "a"}, {u"2.txt"_s, "b"}, {u"3.txt"_s, "c"}, {u"4.txt"_s, "d"}});
    CAnexosDlg dialog(note.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QListWidget* list = dialog.list();
    // NoUpdate makes the first row current without selecting it, so the selection before the click
    // is exactly the one selectRows sets.
    list->setCurrentRow(selected.first(), QItemSelectionModel::NoUpdate);
    selectRows(dialog, selected);
    const QPoint centre = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, centre);
    // Waiting 100 ms past the double-click interval makes the click count as a single one and
    // gives a delayed rename time to begin before the checks.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QTest::qWait(interval + 100);
    QCOMPARE(dialog.selectedRows(), after);
    const auto editing = [list] {
        const QLineEdit* editor = list->findChild<QLineEdit*>();
        return editor && editor->isVisible();
    };
    // QTRY retries because the edit can begin after the wait above.
    if (renames)
        QTRY_VERIFY(editing());
    else
        QVERIFY(!editing());

    // Remove takes exactly the rows shown selected.
    if (!renames) {
        dialog.button(CAnexosDlg::IdRemove)->click();
        QCOMPARE(note->m_attachments.size(), 4 - after.size());
    }
}

void TestCAnexosDlg::saveStartsInAnExistingFolder()
{
    // The folder chooser starts on the desktop, or at home when there is no desktop folder.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString home = m_env->path() + u"/home"_s;
    QVERIFY(QDir().mkpath(home));
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + u"/.config"_s).toLocal8Bit());
    auto note = makeNote({{u"a.txt"_s, "1"}});
    CAnexosDlg dialog(note.get());
    selectRows(dialog, {0});
    FileDialogs::setNextDirectory(QString());
    dialog.button(CAnexosDlg::IdSave)->click();
    const QString startedWithout = FileDialogs::lastStart();
    QVERIFY(QDir().mkpath(home + u"/Desktop"_s));
    FileDialogs::setNextDirectory(QString());
    dialog.button(CAnexosDlg::IdSave)->click();
    const QString startedWith = FileDialogs::lastStart();
    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    QCOMPARE(startedWithout, home);
    QCOMPARE(startedWith, home + u"/Desktop"_s);
}

// Renames through the list editor and then saves, to show that the note's stream got the new name
// and the file is written under it, not just that the row text changed.
void TestCAnexosDlg::renameThenSaveWritesNewName()
{
    auto note = makeNote({{u"old.txt"_s, "keep"}, {u"other.bin"_s, "x"}});
    CAnexosDlg dialog(note.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QLineEdit* editor = startRename(dialog, 0);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, u"report.txt"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits the edit once back in the event loop.
    QTRY_COMPARE(namesOf(*note), (QStringList{u"report.txt"_s, u"other.bin"_s}));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.list()->item(0)->text(), u"report.txt"_s);
    QVERIFY(note->isChanged());

    const QString folder = m_env->path() + u"/saved"_s;
    QVERIFY(QDir().mkpath(folder));
    selectRows(dialog, {0});
    FileDialogs::setNextDirectory(folder);
    dialog.button(CAnexosDlg::IdSave)->click();
    QCOMPARE(FileDialogs::lastCaption(), u"Seleciona a pasta de destino"_s);
    QCOMPARE(entriesOf(folder), QStringList{u"report.txt"_s});
    QCOMPARE(readFile(folder + u"/report.txt"_s), QByteArray("keep"));
    QVERIFY(MessageBox::recorded().isEmpty());
}

void TestCAnexosDlg::escapeKeepsOldName()
{
    auto note = makeNote({{u"old.txt"_s, "keep"}});
    CAnexosDlg dialog(note.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QLineEdit* editor = startRename(dialog, 0);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, u"new.txt"_s);
    QTest::keyClick(editor, Qt::Key_Escape);
    // After Escape the editor may be deleted or only hidden, so either state counts as the edit
    // having ended.
    QTRY_VERIFY(!dialog.list()->findChild<QLineEdit*>() ||
                !dialog.list()->findChild<QLineEdit*>()->isVisible());
    // Escape ends the edit, not the dialog.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.list()->item(0)->text(), u"old.txt"_s);
    QCOMPARE(namesOf(*note), QStringList{u"old.txt"_s});
    QVERIFY(!note->isChanged());

    // Enter outside a rename ends the dialog, as Close does.
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::keyClick(dialog.list(), Qt::Key_Return);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(namesOf(*note), QStringList{u"old.txt"_s});
}

// The existing file is longer than the new bytes, so a write that only overwrote the start would
// leave trailing bytes and fail the comparison. Saving must not mark the note as changed.
void TestCAnexosDlg::saveReplacesExistingFile()
{
    auto note = makeNote({{u"data.csv"_s, "new,bytes"}});
    const QString folder = m_env->path();
    QVERIFY(writeFile(folder + u"/data.csv"_s, "old bytes that are longer"));
    const QStringList before = entriesOf(folder);
    CAnexosDlg dialog(note.get());
    selectRows(dialog, {0});
    FileDialogs::setNextDirectory(folder);
    dialog.button(CAnexosDlg::IdSave)->click();
    QCOMPARE(readFile(folder + u"/data.csv"_s), QByteArray("new,bytes"));
    QCOMPARE(entriesOf(folder), before); // no temporary file left beside it
    QVERIFY(MessageBox::recorded().isEmpty());
    QVERIFY(!note->isChanged());
}

// Rows 0 and 2 are selected, so b.txt must stay absent: unselected rows are not written.
void TestCAnexosDlg::saveWritesSelectedRowsOnly()
{
    auto note = makeNote({{u"a.txt"_s, "a"}, {u"b.txt"_s, "b"}, {u"c.txt"_s, "c"}});
    const QString folder = m_env->path() + u"/out"_s;
    QVERIFY(QDir().mkpath(folder));
    CAnexosDlg dialog(note.get());
    selectRows(dialog, {2, 0});
    FileDialogs::setNextDirectory(folder);
    dialog.button(CAnexosDlg::IdSave)->click();
    QCOMPARE(entriesOf(folder), (QStringList{u"a.txt"_s, u"c.txt"_s}));
    QCOMPARE(readFile(folder + u"/c.txt"_s), QByteArray("c"));
}

// Both an empty answer and a folder that does not exist must write nothing and show no error.
void TestCAnexosDlg::cancelledFolderWritesNothing()
{
    auto note = makeNote({{u"a.txt"_s, "a"}});
    CAnexosDlg dialog(note.get());
    selectRows(dialog, {0});
    const QStringList before = entriesOf(m_env->path());
    FileDialogs::setNextDirectory(QString());
    dialog.button(CAnexosDlg::IdSave)->click();
    // A folder that is not there is no folder either.
    FileDialogs::setNextDirectory(m_env->path() + u"/missing"_s);
    dialog.button(CAnexosDlg::IdSave)->click();
    QCOMPARE(entriesOf(m_env->path()), before);
    QVERIFY(MessageBox::recorded().isEmpty());
}

// Each row pairs a stored name with the single file that must appear in the chosen folder. Path
// parts and the NUL are stripped, leaving a plain name, and a name that is just ".." is written as
// platform::kNeutralFileName.
void TestCAnexosDlg::hostileNamesSavedInsideFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("backslash parent") << u"..\\x.txt"_s << u"x.txt"_s;
    QTest::newRow("slash parent") << u"../x.txt"_s << u"x.txt"_s;
    QTest::newRow("absolute") << u"/etc/x"_s << u"x"_s;
    QTest::newRow("drive") << u"C:\\x"_s << u"x"_s;
    QTest::newRow("nul") << u"a"_s + QChar(0) + u"b"_s << u"ab"_s;
    QTest::newRow("dot dot") << u".."_s << platform::kNeutralFileName;
}

// Saves into deep/chosen, then checks that neither deep nor the test root gained an entry, so no
// name reached outside the chosen folder. The note keeps the name exactly as it came.
void TestCAnexosDlg::hostileNamesSavedInsideFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    auto note = makeNote({{name, "payload"}});
    const QString folder = m_env->path() + u"/deep/chosen"_s;
    QVERIFY(QDir().mkpath(folder));
    const QStringList outside = entriesOf(m_env->path() + u"/deep"_s);
    const QStringList top = entriesOf(m_env->path());

    CAnexosDlg dialog(note.get());
    QCOMPARE(dialog.list()->item(0)->text(), name); // the list shows the name as it came
    selectRows(dialog, {0});
    FileDialogs::setNextDirectory(folder);
    dialog.button(CAnexosDlg::IdSave)->click();
    QVERIFY(MessageBox::recorded().isEmpty());
    QCOMPARE(entriesOf(folder), QStringList{written});
    QCOMPARE(readFile(folder + u'/' + written), QByteArray("payload"));
    QCOMPARE(entriesOf(m_env->path() + u"/deep"_s), outside);
    QCOMPARE(entriesOf(m_env->path()), top);
    QCOMPARE(namesOf(*note), QStringList{name});
}

// A name of 304 characters is refused with one error, while the short row in the same Save is
// still written.
void TestCAnexosDlg::tooLongPathIsRefused()
{
    const QString longName = QString(300, u'n') + u".txt"_s;
    auto note = makeNote({{longName, "x"}, {u"short.txt"_s, "s"}});
    const QString folder = m_env->path() + u"/out"_s;
    QVERIFY(QDir().mkpath(folder));
    CAnexosDlg dialog(note.get());
    selectRows(dialog, {0, 1});
    FileDialogs::setNextDirectory(folder);
    dialog.button(CAnexosDlg::IdSave)->click();
    QCOMPARE(MessageBox::recorded().size(), 1);
    QVERIFY(MessageBox::recorded().at(0).startsWith(u"Erro: O nome do anexo é longo demais"_s));
    // The other row is saved all the same.
    QCOMPARE(entriesOf(folder), QStringList{u"short.txt"_s});

    // Opening it is refused the same way, and nothing is started.
    StandInPrograms programs;
    // The count of 1 below expects only the message from Open, so this call must start the record
    // afresh.
    MessageBox::setRecording(true);
    selectRows(dialog, {0});
    dialog.OnOpen();
    QCOMPARE(programs.opened.size(), 0);
    QCOMPARE(MessageBox::recorded().size(), 1);
    QVERIFY(MessageBox::recorded().at(0).contains(u"longo demais"_s));
}

// An empty choice acts as a cancel and leaves the note unchanged. Chosen files are appended in the
// order given, b before a here, named by file name only and carrying the file's bytes.
void TestCAnexosDlg::addThroughFileDialog()
{
    const QString a = m_env->path() + u"/first.txt"_s;
    const QString b = m_env->path() + u"/second"_s;
    QVERIFY(writeFile(a, "one"));
    QVERIFY(writeFile(b, "two"));
    auto note = makeNote({{u"existing.doc"_s, "0"}});
    CAnexosDlg dialog(note.get());

    FileDialogs::setNextOpenFileNames(QStringList());
    dialog.button(CAnexosDlg::IdAdd)->click();
    QCOMPARE(namesOf(*note), QStringList{u"existing.doc"_s});
    QVERIFY(!note->isChanged());

    FileDialogs::setNextOpenFileNames(QStringList{b, a});
    dialog.button(CAnexosDlg::IdAdd)->click();
    QCOMPARE(FileDialogs::lastFilter(), u"Todos os Arquivos (*)"_s);
    QCOMPARE(namesOf(*note), (QStringList{u"existing.doc"_s, u"second"_s, u"first.txt"_s}));
    QCOMPARE(note->m_attachments.at(2).bytes(), QByteArray("one"));
    QCOMPARE(rowsOf(dialog), namesOf(*note));
    QVERIFY(note->isChanged());
    QVERIFY(MessageBox::recorded().isEmpty());
}

// A missing file among those chosen is reported once, naming it, and the readable file is still
// added.
void TestCAnexosDlg::addReportsUnreadableFile()
{
    const QString good = m_env->path() + u"/good.txt"_s;
    QVERIFY(writeFile(good, "ok"));
    auto note = makeNote();
    CAnexosDlg dialog(note.get());
    FileDialogs::setNextOpenFileNames(QStringList{m_env->path() + u"/gone.txt"_s, good});
    dialog.button(CAnexosDlg::IdAdd)->click();
    QCOMPARE(namesOf(*note), QStringList{u"good.txt"_s});
    QCOMPARE(MessageBox::recorded().size(), 1);
    QVERIFY(MessageBox::recorded().at(0).contains(u"gone.txt"_s));
}

// Sends drag-enter and drop straight to the dialog. The enter must be accepted for the drop to
// count, and the URLs are appended in their order in the mime data, b before a.
void TestCAnexosDlg::dropAddsInDropOrder()
{
    const QString a = m_env->path() + u"/a.txt"_s;
    const QString b = m_env->path() + u"/b.txt"_s;
    QVERIFY(writeFile(a, "A"));
    QVERIFY(writeFile(b, "B"));
    auto note = makeNote({{u"first"_s, "0"}});
    CAnexosDlg dialog(note.get());

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(b), QUrl::fromLocalFile(a)});
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&dialog, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(&dialog, &drop);
    QCOMPARE(namesOf(*note), (QStringList{u"first"_s, u"b.txt"_s, u"a.txt"_s}));
    QCOMPARE(rowsOf(dialog), namesOf(*note));
    QVERIFY(note->isChanged());
}

void TestCAnexosDlg::openWritesPrivateCopiesDeletedWhenProgramsEnd()
{
    auto note = makeNote({{u"..\\one.txt"_s, "1"}, {u"two.txt"_s, "2"}, {u"three.txt"_s, "3"}});
    StandInPrograms programs;
    CAnexosDlg dialog(note.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // A double click on a row opens it.
    QListWidget* list = dialog.list();
    const QPoint centre = list->visualItemRect(list->item(1)).center();
    // The double click goes to the window at the row's centre, mapped from viewport to dialog
    // coordinates, so it reaches the list the way a real click would.
    QTest::mouseDClick(dialog.windowHandle(), Qt::LeftButton, {},
                       list->viewport()->mapTo(&dialog, centre));
    QCOMPARE(programs.opened.size(), 1);
    QCOMPARE(QFileInfo(programs.opened.at(0)).fileName(), u"two.txt"_s);
    QCOMPARE(programs.contents.at(0), QByteArray("2"));

    // Every selected row opens, each with its own program.
    selectRows(dialog, {0, 2});
    dialog.OnOpen();
    QCOMPARE(programs.opened.size(), 3);
    QCOMPARE(QFileInfo(programs.opened.at(1)).fileName(), u"one.txt"_s);
    QCOMPARE(QFileInfo(programs.opened.at(2)).fileName(), u"three.txt"_s);
    QCOMPARE(programs.contents.at(1), QByteArray("1"));

    // The copies live in the private folder, readable by this user only; the dialog did not
    // wait for any program.
    const QString privateFolder = DesktopShell::instance().privateFolder();
    QVERIFY(!privateFolder.isEmpty());
    // Neither group nor others may have read or search permission on the private folder.
    QCOMPARE(QFile::permissions(privateFolder) &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
    for (const QString& path : std::as_const(programs.opened)) {
        QVERIFY(path.startsWith(privateFolder + u'/'));
        QVERIFY(QFile::exists(path));
    }
    QVERIFY(dialog.isVisible());

    // Ending the second program deletes only its copy; the other two copies stay until their own
    // programs end.
    QVERIFY(programs.end(1));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(programs.opened.at(1)), 5000);
    QVERIFY(QFile::exists(programs.opened.at(0)));
    QVERIFY(QFile::exists(programs.opened.at(2)));
    QVERIFY(programs.end(0));
    QVERIFY(programs.end(2));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(programs.opened.at(0)), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(programs.opened.at(2)), 5000);
    QVERIFY(MessageBox::recorded().isEmpty());
    // Opening changes nothing in the note.
    QVERIFY(!note->isChanged());
}

// The note's Attach... entry opens the dialog as a child of the note. The zero-delay timer then
// finds the dialog while the command is still running, acts on it and clicks Close. seen stays
// false if no dialog was found. The attach button must show once there is an attachment and hide
// again when the last one is removed.
void TestCAnexosDlg::noteCommandShowsButtonAfterDialog()
{
    const QString file = m_env->path() + u"/added.txt"_s;
    QVERIFY(writeFile(file, "added"));
    auto note = makeNote();
    QVERIFY(note->attachButton()->isHidden());

    const auto runDialog = [&note](const std::function<void(CAnexosDlg&)>& act) {
        bool seen = false;
        QTimer::singleShot(0, note.get(), [&] {
            if (auto* dialog = note->findChild<CAnexosDlg*>()) {
                seen = true;
                act(*dialog);
                dialog->button(CAnexosDlg::IdClose)->click();
            }
        });
        return chooseFromNoteMenu(*note, u"Attach..."_s) && seen;
    };

    QVERIFY(runDialog([&file](CAnexosDlg& dialog) {
        FileDialogs::setNextOpenFileNames(QStringList{file});
        dialog.button(CAnexosDlg::IdAdd)->click();
    }));
    QCOMPARE(namesOf(*note), QStringList{u"added.txt"_s});
    QVERIFY(!note->attachButton()->isHidden());

    QVERIFY(runDialog([](CAnexosDlg& dialog) {
        selectRows(dialog, {0});
        dialog.button(CAnexosDlg::IdRemove)->click();
    }));
    QVERIFY(note->m_attachments.isEmpty());
    QVERIFY(note->attachButton()->isHidden());
    // No dialog is left among the note's children after closing, so each command creates a new
    // one.
    QVERIFY(note->findChild<CAnexosDlg*>() == nullptr);
}

// Reads a 2 MiB file through AttachmentReader while its hook is held. During the hold the user
// removes a row and closes the dialog, and the read result must still be appended after what is
// left.
void TestCAnexosDlg::heldAddLeavesTheDialogLive()
{
    const QString file = m_env->path() + u"/novo.bin"_s;
    const QByteArray bytes = patternBytes(2 << 20, 5);
    QVERIFY(writeFile(file, bytes));
    auto note = makeNote({{u"x.txt"_s, "x"}, {u"y.txt"_s, "y"}});
    CAnexosDlg dialog(note.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    HeldWork held(&AttachmentReader::setFileHook);
    held.arm();
    FileDialogs::setNextOpenFileNames(QStringList{file});
    bool heldMeanwhile = false, served = false;
    QStringList namesMeanwhile;
    // The checks on heldMeanwhile and served after the Add click require that this callback ran
    // while the read was held and the click had not yet returned.
    duringTheWait([&] {
        heldMeanwhile = held.waitHeld();
        TickCounter ticks;
        served = ticks.served();
        // The user removes an attachment and closes the dialog while the file is read.
        selectRows(dialog, {0});
        dialog.button(CAnexosDlg::IdRemove)->click();
        dialog.button(CAnexosDlg::IdClose)->click();
        namesMeanwhile = namesOf(*note);
        held.release();
    });
    dialog.button(CAnexosDlg::IdAdd)->click();
    QVERIFY(heldMeanwhile);
    QVERIFY(served);
    QCOMPARE(namesMeanwhile, QStringList{u"y.txt"_s});
    QVERIFY(!dialog.isVisible());
    // Nothing lost: the file read goes in after what is left.
    QCOMPARE(namesOf(*note), (QStringList{u"y.txt"_s, u"novo.bin"_s}));
    QVERIFY(note->m_attachments.at(1).bytes() == bytes);
    QCOMPARE(rowsOf(dialog), namesOf(*note));
    // The held read must have run off the window thread.
    QVERIFY(!held.ranOnWindowThread());
    QVERIFY(MessageBox::recorded().isEmpty());
}

// Each row picks Open, which writes private copies, or Save, which writes into a folder; the
// failure test reuses the same rows.
void TestCAnexosDlg::saveAndOpenWriteOffTheWindowThread_data()
{
    QTest::addColumn<bool>("open"); // Open (through copies) instead of Save
    QTest::newRow("save") << false;
    QTest::newRow("open") << true;
}

// Writes a 3 MiB attachment and a small one with the write hook held. During the hold the folder
// must still be empty and no program may have started. Removing the large attachment meanwhile
// must not stop its bytes from being written in full.
void TestCAnexosDlg::saveAndOpenWriteOffTheWindowThread()
{
    QFETCH(bool, open);
    const QByteArray large = patternBytes(3 << 20, 9);
    auto note = makeNote({{u"a.bin"_s, large}, {u"b.txt"_s, "B"}});
    const QString folder = m_env->path() + u"/out"_s;
    QVERIFY(QDir().mkpath(folder));
    StandInPrograms programs;
    CAnexosDlg dialog(note.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    selectRows(dialog, {0, 1});
    HeldWork held(&CAnexosDlg::setWriteHook);
    held.arm();
    bool heldMeanwhile = false, served = false;
    QStringList writtenMeanwhile;
    qsizetype openedMeanwhile = -1;
    duringTheWait([&] {
        heldMeanwhile = held.waitHeld();
        TickCounter ticks;
        served = ticks.served();
        writtenMeanwhile = entriesOf(folder);
        openedMeanwhile = programs.opened.size();
        // Removing the attachment being written takes nothing from the copy.
        selectRows(dialog, {0});
        dialog.button(CAnexosDlg::IdRemove)->click();
        held.release();
    });
    if (open) {
        dialog.OnOpen();
    } else {
        FileDialogs::setNextDirectory(folder);
        dialog.button(CAnexosDlg::IdSave)->click();
    }
    QVERIFY(heldMeanwhile);
    QVERIFY(served);
    QCOMPARE(writtenMeanwhile, QStringList());
    QCOMPARE(openedMeanwhile, 0);
    QCOMPARE(namesOf(*note), QStringList{u"b.txt"_s});
    // Both attachments passed through the write hook, once each, even though one of them was
    // removed during the hold.
    QCOMPARE(held.passed().size(), 2);
    QVERIFY(!held.ranOnWindowThread());
    QVERIFY(MessageBox::recorded().isEmpty());
    if (open) {
        QCOMPARE(programs.opened.size(), 2);
        QCOMPARE(QFileInfo(programs.opened.at(0)).fileName(), u"a.bin"_s);
        QVERIFY(programs.contents.at(0) == large);
        QCOMPARE(programs.contents.at(1), QByteArray("B"));
    } else {
        QCOMPARE(entriesOf(folder), (QStringList{u"a.bin"_s, u"b.txt"_s}));
        QVERIFY(readFile(folder + u"/a.bin"_s) == large);
        QCOMPARE(readFile(folder + u"/b.txt"_s), QByteArray("B"));
    }
}

void TestCAnexosDlg::saveAndOpenReportFailedWrites_data()
{
    saveAndOpenWriteOffTheWindowThread_data();
}

void TestCAnexosDlg::saveAndOpenReportFailedWrites()
{
    // The first write fails (a folder stands where the file goes; the copy's folder is gone);
    // its error is shown as before and the other attachment is written all the same.
    QFETCH(bool, open);
    auto note = makeNote({{u"a.txt"_s, "A"}, {u"b.txt"_s, "B"}});
    const QString folder = m_env->path() + u"/out"_s;
    QVERIFY(QDir().mkpath(folder + u"/a.txt"_s));
    StandInPrograms programs;
    CAnexosDlg dialog(note.get());
    selectRows(dialog, {0, 1});
    QString failed;
    // The hook fails only a.txt. For Save a folder already stands at that path. For Open, whose
    // path lies outside folder, the hook deletes the copy's own folder so the file cannot be
    // created.
    CAnexosDlg::setWriteHook([&failed, folder](const QString& path) {
        if (!path.endsWith(u"/a.txt"_s))
            return;
        failed = path;
        if (!path.startsWith(folder + u'/'))
            QDir(QFileInfo(path).path()).removeRecursively(); // the copy's own folder
    });
    // The guard clears the hook even when a check below returns early, so later tests do not
    // inherit it.
    const auto unhook = qScopeGuard([] { CAnexosDlg::setWriteHook({}); });
    if (open) {
        dialog.OnOpen();
    } else {
        FileDialogs::setNextDirectory(folder);
        dialog.button(CAnexosDlg::IdSave)->click();
    }
    QVERIFY(!failed.isEmpty());
    // The single error names the failed path with native separators; b.txt is still written or
    // opened after it.
    QCOMPARE(MessageBox::recorded(), QStringList{u"Erro: Erro criando arquivo de note "_s +
                                                 QDir::toNativeSeparators(failed)});
    if (open) {
        QCOMPARE(programs.opened.size(), 1);
        QCOMPARE(QFileInfo(programs.opened.at(0)).fileName(), u"b.txt"_s);
    } else {
        QCOMPARE(readFile(folder + u"/b.txt"_s), QByteArray("B"));
        QVERIFY(QFileInfo(folder + u"/a.txt"_s).isDir());
    }
}

QTEST_MAIN(TestCAnexosDlg)
#include "TestCAnexosDlg.moc"
