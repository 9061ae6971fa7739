// The outbox's windows on a real X server with a window manager, clicked through XTest
// (xdotool): "Enviar quando voltar" in the Sending Status window, and "Cancelar envio" in the
// "Fila de saída" window. Skips cleanly where Xvfb, openbox or xdotool is missing.
// QUILLPOST_SCREENSHOT_DIR names where pictures of both windows go.
#include "app/COutboxDlg.h"
#include "outbox/Outbox.h"
#include "ui/note/CNoteButton.h"

#include "OutboxFixture.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace x11test;
using namespace outboxtest;

namespace {

// Stays null when startFor returns null, and initTestCase then skips every test in the run.
Desktop* g_desktop = nullptr;

// Saves the window's frame, widened by 10 pixels on each side, only when QUILLPOST_SCREENSHOT_DIR
// is set; a failed save records a failure for the calling test.
void picture(const QWidget* window, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // The pause gives the window manager and the X server time to finish painting before the grab.
    QTest::qWait(300);
    // grabWindow(0) takes the whole root window, so the frame rectangle in screen coordinates
    // picks out the window with its decorations plus the margin.
    const QRect area = window->frameGeometry().adjusted(-10, -10, 10, 10);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).copy(area).save(dir + u'/' + name));
}

} // namespace

class TestDesktopOutboxOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!g_desktop)
            QSKIP("no X server for this run");
    }

    void queueFromTheStatusWindowThenCancel()
    {
        Fixture f;
        QVERIFY(f.port != 0);
        auto desktop = f.start();
        QVERIFY(desktop);
        CNoteDlg* note = failedSend(*desktop, u"Quando voltar"_s);
        QVERIFY(note);
        note->move(60, 60);
        QVERIFY(QTest::qWaitForWindowExposed(note));

        QVERIFY(realClick(note->sendingIndicator()));
        CStatusEnvioDlg* status = note->statusDialog();
        QTRY_VERIFY_WITH_TIMEOUT(status->isVisible(), 3000);
        QVERIFY(QTest::qWaitForWindowExposed(status));
        const int row = rowOf(status, kAbsent);
        QVERIFY(row >= 0 && status->isFailed(row));
        QTRY_VERIFY_WITH_TIMEOUT(status->queueButton()->isVisible(), 3000);
        picture(status, u"outbox-status-x11.png"_s);
        QVERIFY(realClick(status->queueButton()));
        QTRY_VERIFY_WITH_TIMEOUT(status->isQueued(row), 3000);
        // Once the row is queued, the button is checked to be disabled, so the same row cannot be
        // queued twice.
        QVERIFY(!status->queueButton()->isEnabled());
        // The stored outbox fills in asynchronously, hence the awaited compare with a long
        // time-out.
        QTRY_COMPARE_WITH_TIMEOUT(Outbox().entries().size(), 1, 10000);

        desktop->actions().outbox->trigger();
        // The outbox window is looked up as a child of the desktop that the action opened it from.
        auto* window = desktop->findChild<COutboxDlg*>();
        QVERIFY(window);
        window->move(300, 200);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE_WITH_TIMEOUT(window->ids().size(), 1, 10000);
        QTreeWidget* list = window->list();
        // Item rectangles are in viewport coordinates, so the click goes to the viewport;
        // selecting the row is what enables Cancel.
        QVERIFY(realClick(list->viewport(), list->visualItemRect(list->topLevelItem(0))));
        QTRY_VERIFY_WITH_TIMEOUT(window->cancelButton()->isEnabled(), 3000);
        picture(window, u"outbox-window-x11.png"_s);
        QVERIFY(realClick(window->cancelButton()));
        QTRY_VERIFY_WITH_TIMEOUT(window->ids().isEmpty(), 10000);
        // Cancelling clears the stored entry, not only the window's list, and opens no message
        // box.
        QVERIFY(Outbox().entries().isEmpty());
        QVERIFY(MessageBox::recorded().isEmpty());
    }
};

int main(int argc, char* argv[])
{
    Desktop desktop;
    // Runs before QApplication is built, because QApplication picks its X display when it is
    // constructed.
    g_desktop = x11test::startFor(desktop, "TestDesktopOutboxOnX11");
    QApplication app(argc, argv);
    TestDesktopOutboxOnX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDesktopOutboxOnX11.moc"
