// A closed note and its way back on a real X server with a window manager and a notification
// area, clicked through XTest (xdotool): the note's close button, the tray icon's menu entry
// "Notas descartadas...", a row of the list and "Restaurar". Skips cleanly where Xvfb, openbox,
// trayer or xdotool is missing. QUILLPOST_SCREENSHOT_DIR names where pictures of the list and
// of the note brought back go.
#include "app/CQuillpostDlg.h"
#include "app/CTrashDlg.h"
#include "notes/NoteCodec.h"
#include "ui/note/CNoteButton.h"
#include "ui/note/CNoteDlg.h"

#include "DesktopFixture.h"
#include "DesktopStart.h"
#include "X11Desktop.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace x11test;

namespace {

Desktop* g_desktop = nullptr;

void picture(const QRect& area, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(300);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).copy(area).save(dir + u'/' + name));
}

QByteArray noteWithAttachment()
{
    NoteRecord n;
    n.setTitleText(u"Lista da feira"_s);
    n.windowRect = {200, 150, 440, 330};
    n.backColor = 0x80FFFF;
    n.titleColorBegin = 0x40A0FF;
    n.titleColorEnd = 0xC0E0FF;
    n.body = QByteArrayLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                               "tomates\\par alface\\par}");
    n.attachments = {CMemoryStream::fromBytes(patternBytes(5000, 9), u"receita.txt"_s)};
    return NoteCodec::encode(n);
}

} // namespace

class TestDesktopTrashOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!g_desktop)
            QSKIP("no X server with a notification area for this run");
    }

    void closeThenRestoreThroughTheTrayMenu()
    {
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
        DesktopFixture f;
        const QString trash = f.env.programFolder() + u"Lixeira/"_s;
        QVERIFY(writeFile(f.folder + u"Note0001.note"_s, noteWithAttachment()));
        CQuillpostDlg dlg{NoteStore(f.folder)};
        dlg.setAlertSound([] {});
        QVERIFY(startDesktop(dlg).ok());
        QCOMPARE(dlg.notes().size(), 1);
        CNoteDlg* note = dlg.notes().first();
        QVERIFY(QTest::qWaitForWindowExposed(note));
        QTest::qWait(300);
        const QRect place = note->geometry();

        // The close button, clicked with the real pointer.
        QVERIFY(realClick(note->closeButton()));
        QTRY_VERIFY_WITH_TIMEOUT(dlg.notes().isEmpty(), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(trash).entryList(QDir::Files),
                                  QStringList{u"Note0001.note"_s}, 5000);
        QCOMPARE(QDir(f.folder).entryList(QDir::Files), QStringList());

        // The tray icon's menu, opened with the right button, and its entry.
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.trayIcon()->backend()->geometry().isEmpty(), 5000);
        QVERIFY(realClickAt(dlg.trayIcon()->backend()->geometry().center(), 3));
        QMenu* menu = dlg.trayMenu();
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 5000);
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QRect entry = menu->actionGeometry(dlg.actions().trash);
        QVERIFY(!entry.isEmpty());
        QVERIFY(realClick(menu, entry));
        CTrashDlg* window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = dlg.findChild<CTrashDlg*>()) && window->isVisible(),
                                 5000);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE_WITH_TIMEOUT(window->names(), QStringList{u"Note0001.note"_s}, 10000);
        // Heard from before the row is clicked: a click close enough after the menu's one makes a
        // double click, which restores the note already.
        QPointer<CNoteDlg> back;
        connect(&dlg, &CQuillpostDlg::noteRestored, this,
                [&back](CNoteDlg* restored) { back = restored; });
        QTreeWidget* list = window->list();
        QCOMPARE(list->topLevelItem(0)->text(0), u"Lista da feira"_s);
        QCOMPARE(list->topLevelItem(0)->text(2), u"tomates"_s);
        QVERIFY(realClick(list->viewport(), list->visualItemRect(list->topLevelItem(0))));
        QTRY_VERIFY_WITH_TIMEOUT(window->restoreButton()->isEnabled(), 3000);
        picture(window->frameGeometry().adjusted(-10, -10, 10, 10), u"trash-window-x11.png"_s);

        // The pointer first, then the click once the button knows the pointer is over it: a click
        // that comes while the window is still settling under the window manager is lost.
        QPushButton* restore = window->restoreButton();
        const QPoint over = screenPoint(restore, restore->rect().center());
        QVERIFY(xdotool({u"mousemove"_s, QString::number(over.x()), QString::number(over.y())}));
        QTRY_VERIFY_WITH_TIMEOUT(restore->underMouse(), 3000);
        QVERIFY(xdotool({u"click"_s, u"1"_s}));
        QTRY_VERIFY2_WITH_TIMEOUT(
            back,
            qPrintable(u"trash: %1; notes: %2; list: %3"_s.arg(
                QDir(trash).entryList(QDir::Files).join(u' '),
                QDir(f.folder).entryList(QDir::Files).join(u' '), window->names().join(u' '))),
            10000);
        QVERIFY(QTest::qWaitForWindowExposed(back));
        QTest::qWait(300);
        // Where it was, with its attachment, its file back among the notes.
        QCOMPARE(back->geometry(), place);
        QCOMPARE(back->m_attachments.size(), 1);
        QCOMPARE(back->m_attachments.at(0).bytes(), patternBytes(5000, 9));
        QVERIFY(back->attachButton()->isVisible());
        QCOMPARE(QDir(f.folder).entryList(QDir::Files), QStringList{u"Note0001.note"_s});
        QCOMPARE(QDir(trash).entryList(QDir::Files), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(window->names().isEmpty(), 5000);
        picture(QGuiApplication::primaryScreen()->geometry(), u"trash-restored-x11.png"_s);
        QVERIFY(MessageBox::recorded().isEmpty());
    }
};

int main(int argc, char* argv[])
{
    Desktop desktop;
    g_desktop = x11test::startFor(desktop, "TestDesktopTrashOnX11", true);
    QApplication app(argc, argv);
    TestDesktopTrashOnX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDesktopTrashOnX11.moc"
