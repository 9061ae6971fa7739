// The note's dialogs on a real X server with a window manager, driven through XTest
// (xdotool): tool windows without minimise or maximise buttons, the font dialog's bold for a
// note's face, and the attachments list under real clicks. Skips cleanly where Xvfb, openbox
// or xdotool is missing. QUILLPOST_SCREENSHOT_DIR names where pictures of each dialog go.
#include "ui/PickDialogs.h"
#include "ui/dialogs/CAnexosDlg.h"
#include "ui/dialogs/CPersonalizarDlg.h"
#include "ui/dialogs/CSendToDlg.h"
#include "ui/dialogs/CStatusEnvioDlg.h"
#include "ui/note/CFonte.h"
#include "ui/note/CNoteDlg.h"

#include "TestSupport.h"
#include "X11Desktop.h"
#include "net/FakeDiscovery.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProcess>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace x11test;

namespace {

Desktop* g_desktop = nullptr;

QString num(int v)
{
    return QString::number(v);
}

void keepScreenshot(const QRect& rect, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(rect);
    QVERIFY(shot.save(dir + u"/"_s + name));
}

// The hints the window gave, as xprop reads them: flags, functions, decorations.
QList<quint32> motifHints(const QWidget* window)
{
    QProcess xprop;
    xprop.start(u"xprop"_s, {u"-id"_s, num(int(window->winId())), u"_MOTIF_WM_HINTS"_s});
    if (!xprop.waitForFinished(5000))
        return {};
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    const qsizetype eq = out.indexOf(u'=');
    if (eq < 0)
        return {};
    QList<quint32> values;
    for (const QString& v : out.mid(eq + 1).split(u',', Qt::SkipEmptyParts))
        values << v.trimmed().toUInt(nullptr, 0);
    return values;
}

using MakeDialog = std::function<QDialog*(CNoteDlg*)>;

} // namespace

Q_DECLARE_METATYPE(MakeDialog)

class TestDialogsOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void dialogsHaveNoMinimiseOrMaximise_data();
    void dialogsHaveNoMinimiseOrMaximise();
    void fontDialogOffersBoldForTheDefaultFace();
    void attachmentsFollowRealClicks();
    void foundComputerChosenWithARealDoubleClick();
    void sendingStatusSaysWhy();
};

void TestDialogsOnX11::initTestCase()
{
    if (!g_desktop)
        QSKIP("no X server for this run");
    if (QStandardPaths::findExecutable(u"xprop"_s).isEmpty())
        QSKIP("xprop is not installed");
}

void TestDialogsOnX11::dialogsHaveNoMinimiseOrMaximise_data()
{
    QTest::addColumn<MakeDialog>("make");
    QTest::addColumn<QString>("picture");
    QTest::newRow("Send To") << MakeDialog([](CNoteDlg* n) { return new CSendToDlg(n); })
                             << u"dialog-sendto-x11.png"_s;
    QTest::newRow("Attach") << MakeDialog([](CNoteDlg* n) { return new CAnexosDlg(n); })
                            << u"dialog-attach-x11.png"_s;
    QTest::newRow("Personalize") << MakeDialog([](CNoteDlg* n) { return new CPersonalizarDlg(n); })
                                 << u"dialog-personalize-x11.png"_s;
    QTest::newRow("Sending Status")
        << MakeDialog([](CNoteDlg* n) { return new CStatusEnvioDlg(n); })
        << u"dialog-status-x11.png"_s;
}

void TestDialogsOnX11::dialogsHaveNoMinimiseOrMaximise()
{
    QFETCH(MakeDialog, make);
    QFETCH(QString, picture);
    TempEnvironment env;
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, false));
    note->m_attachments.append(CMemoryStream::fromBytes("x", u"relatorio.pdf"_s));
    note->setGeometry(40, 40, 240, 180);
    note->show();
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    std::unique_ptr<QDialog> dialog(make(note.get()));
    dialog->move(320, 120);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QTest::qWait(500);
    // _MOTIF_WM_HINTS: flags, functions, decorations. The window asks only for what the
    // functions name: move, size, close, never minimise (8) or maximise (16). (openbox draws
    // its minimise button whatever a window asks.)
    const QList<quint32> hints = motifHints(dialog.get());
    QVERIFY2(hints.size() >= 3, "no _MOTIF_WM_HINTS");
    QVERIFY(hints.at(0) & 1);                      // the functions are given
    QVERIFY2(!(hints.at(1) & 1), "all functions"); // not "all but these"
    QCOMPARE(hints.at(1) & (8 | 16), 0u);
    QVERIFY(hints.at(1) & 32); // close
    keepScreenshot(QRect(0, 0, 1024, 600), picture);
}

void TestDialogsOnX11::fontDialogOffersBoldForTheDefaultFace()
{
    // The font dialog of a note's default face ("MS Sans Serif") offers Bold; choosing it with
    // the mouse and OK returns bold with the face's own name.
    TempEnvironment env;
    const CFonte font;
    const PickDialogs::FontChoice initial{CFonte::toQFont(font.GetLogFont()), font.color()};
    QStringList styles;
    QTimer::singleShot(500, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QFontDialog* fonts = dialog ? dialog->findChild<QFontDialog*>(u"fontDialog"_s) : nullptr;
        if (!fonts) {
            if (dialog)
                dialog->reject();
            return;
        }
        dialog->move(200, 100);
        QListView* list = fonts->findChildren<QListView*>().value(1);
        const QAbstractItemModel* model = list->model();
        int boldRow = -1;
        for (int i = 0; i < model->rowCount(); ++i) {
            styles << model->index(i, 0).data().toString();
            if (styles.last() == u"Bold"_s)
                boldRow = i;
        }
        if (boldRow < 0) {
            dialog->reject();
            return;
        }
        QTest::qWait(300);
        const QPoint at =
            list->viewport()->mapToGlobal(list->visualRect(model->index(boldRow, 0)).center());
        xdotool(
            {u"mousemove"_s, num(at.x()), num(at.y()), u"sleep"_s, u"0.1"_s, u"click"_s, u"1"_s});
        QTest::qWait(400);
        keepScreenshot(dialog->frameGeometry().adjusted(-10, -10, 10, 10),
                       u"dialog-font-x11.png"_s);
        xdotool({u"key"_s, u"Return"_s});
    });
    const std::optional<PickDialogs::FontChoice> chosen = PickDialogs::getFont(initial);
    QVERIFY2(styles.contains(u"Bold"_s), qPrintable(styles.join(u", "_s)));
    QVERIFY(chosen);
    QCOMPARE(chosen->font.weight(), QFont::Bold);
    CFonte back;
    back.SetLogFont(CFonte::fromQFont(chosen->font), 0);
    QCOMPARE(back.GetCharFormat().faceName(), u"MS Sans Serif"_s);
}

void TestDialogsOnX11::attachmentsFollowRealClicks()
{
    TempEnvironment env;
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, false));
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        note->m_attachments.append(CMemoryStream::fromBytes("x", QString::fromLatin1(name)));
    CAnexosDlg dialog(note.get());
    dialog.move(300, 150);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isActiveWindow(), 3000);
    QTest::qWait(300);
    QListWidget* list = dialog.list();
    const auto rowAt = [list](int row) {
        return list->viewport()->mapToGlobal(list->visualItemRect(list->item(row)).center());
    };
    const auto click = [&](int row, const QString& modifier = QString()) {
        const QPoint at = rowAt(row);
        QStringList args{u"mousemove"_s, num(at.x()), num(at.y()), u"sleep"_s, u"0.1"_s};
        if (!modifier.isEmpty())
            args << u"keydown"_s << modifier;
        args << u"click"_s << u"1"_s;
        if (!modifier.isEmpty())
            args << u"keyup"_s << modifier;
        QVERIFY(xdotool(args));
        // Slower than a double click, as separate clicks are.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
    };
    click(0);
    click(2, u"ctrl"_s);
    click(3, u"ctrl"_s);
    QCOMPARE(dialog.selectedRows(), (QList<int>{0, 2, 3}));
    const auto editing = [list] {
        const QLineEdit* editor = list->findChild<QLineEdit*>();
        return editor && editor->isVisible();
    };
    click(2); // a plain click inside the selection: that row alone, no renaming
    QCOMPARE(dialog.selectedRows(), QList<int>{2});
    QVERIFY(!editing());
    click(2); // again, slowly, on the only selection: renaming
    QTRY_VERIFY_WITH_TIMEOUT(editing(), 3000);
    keepScreenshot(dialog.frameGeometry().adjusted(-10, -10, 10, 10),
                   u"dialog-attach-rename-x11.png"_s);
    QVERIFY(xdotool({u"key"_s, u"ctrl+a"_s}));
    QVERIFY(xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"novo.txt"_s}));
    QVERIFY(xdotool({u"key"_s, u"Return"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(note->m_attachments.at(2).GetName(), u"novo.txt"_s, 3000);
    // Remove takes what is shown selected.
    QCOMPARE(dialog.selectedRows(), QList<int>{2});
    dialog.OnRemove();
    QCOMPARE(note->m_attachments.size(), 3);
    QCOMPARE(note->m_attachments.at(2).GetName(), u"d.txt"_s);
}

// A computer seen on the network shows its present mark in the Send To dialog, and a real
// double click on its row chooses its address and port.
void TestDialogsOnX11::foundComputerChosenWithARealDoubleClick()
{
    TempEnvironment env;
    FakeDiscovery network;
    network.see(u"qp-b"_s, u"10.77.0.2"_s, 41002);
    network.see(u"qp-c"_s, u"10.77.0.3"_s, 41003);
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, false));
    CSendToDlg dialog(note.get());
    dialog.setDiscovery(&network);
    dialog.move(300, 150);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isActiveWindow(), 3000);
    QTest::qWait(300);
    QTreeWidget* list = dialog.list();
    QCOMPARE(list->topLevelItemCount(), 2);
    keepScreenshot(dialog.frameGeometry().adjusted(-10, -10, 10, 10),
                   u"dialog-sendto-found-x11.png"_s);
    const QPoint at =
        list->viewport()->mapToGlobal(list->visualItemRect(list->topLevelItem(1)).center());
    QVERIFY(xdotool({u"mousemove"_s, num(at.x()), num(at.y()), u"sleep"_s, u"0.1"_s, u"click"_s,
                     u"--repeat"_s, u"2"_s, u"1"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 3000);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.GetRecipients(), QStringList{u"10.77.0.3:41003"_s});
}

// The Sending Status window on the real screen: the recipient that missed the note has, under
// its row, the reason in full, drawn where the list says.
void TestDialogsOnX11::sendingStatusSaysWhy()
{
    TempEnvironment env;
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, false));
    note->setGeometry(40, 40, 240, 180);
    note->show();
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    CStatusEnvioDlg dialog(note.get());
    dialog.UpdateRecipient(u"PC7"_s, u"10.0.0.7"_s);
    dialog.UpdateRecipient(QString(), u"10.0.0.8"_s);
    dialog.MarkDelivered(u"10.0.0.7"_s);
    dialog.MarkFailed(u"10.0.0.8"_s,
                      u"conexão recusada (o Quillpost não está recebendo notas ali)"_s);
    dialog.move(300, 150);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(300);
    QTreeWidget* list = dialog.list();
    QTreeWidgetItem* line = list->topLevelItem(1)->child(0);
    QVERIFY(line);
    const QRect cell = list->visualItemRect(line);
    QVERIFY(list->viewport()->rect().contains(cell));
    // The line is drawn: text-coloured pixels on the list's base, on more than one line of
    // text where the reason wraps.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRect onScreen(list->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    const QColor text = list->palette().color(QPalette::Text);
    int inked = 0;
    for (int y = onScreen.top(); y <= onScreen.bottom(); ++y)
        for (int x = onScreen.left(); x <= onScreen.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            inked += qAbs(c.lightness() - text.lightness()) < 60 ? 1 : 0;
        }
    QVERIFY2(inked > 100, qPrintable(QString::number(inked)));
    QVERIFY(cell.height() > 2 * list->fontMetrics().height() - 4);
    keepScreenshot(dialog.frameGeometry().adjusted(-10, -10, 10, 10),
                   u"dialog-status-reason-x11.png"_s);
}

int main(int argc, char* argv[])
{
    Desktop desktop;
    g_desktop = x11test::startFor(desktop, "TestDialogsOnX11");
    QApplication app(argc, argv);
    TestDialogsOnX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDialogsOnX11.moc"
