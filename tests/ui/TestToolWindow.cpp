// The program's dialogs are tool windows: a caption with a system menu and a close button,
// never a minimise or maximise button that the window system would add on its own.
#include "ui/dialogs/CAnexosDlg.h"
#include "ui/dialogs/CPersonalizarDlg.h"
#include "ui/dialogs/CSendToDlg.h"
#include "ui/dialogs/CStatusEnvioDlg.h"
#include "ui/dialogs/ToolWindow.h"
#include "ui/note/CNoteDlg.h"

#include "TestSupport.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

using MakeDialog = std::function<QDialog*(CNoteDlg*)>;
// QTest::addColumn needs a registered metatype, so the std::function that builds each dialog can
// travel in a data column.
Q_DECLARE_METATYPE(MakeDialog)

class TestToolWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dialogsAreToolWindows_data();
    void dialogsAreToolWindows();
};

void TestToolWindow::dialogsAreToolWindows_data()
{
    QTest::addColumn<MakeDialog>("make");
    QTest::addColumn<QString>("caption");
    // Each row builds one dialog, passing it a fresh note, and gives the caption that dialog must
    // show.
    QTest::newRow("Send To") << MakeDialog([](CNoteDlg* n) { return new CSendToDlg(n); })
                             << u"Quillpost - Send to"_s;
    QTest::newRow("Attach") << MakeDialog([](CNoteDlg* n) { return new CAnexosDlg(n); })
                            << u"Quillpost - Attach"_s;
    QTest::newRow("Personalize") << MakeDialog([](CNoteDlg* n) { return new CPersonalizarDlg(n); })
                                 << u"Personalize Note"_s;
    QTest::newRow("Sending Status")
        << MakeDialog([](CNoteDlg* n) { return new CStatusEnvioDlg(n); }) << u"Sending Status"_s;
}

void TestToolWindow::dialogsAreToolWindows()
{
    QFETCH(MakeDialog, make);
    QFETCH(QString, caption);
    TempEnvironment env;
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, false));
    // Declared after the note, the dialog is destroyed before the note it was made with.
    std::unique_ptr<QDialog> dialog(make(note.get()));
    dialog->show();
    // The window handle read below exists once the dialog is shown, and waiting for exposure lets
    // the platform window take its flags first.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(dialog->windowTitle(), caption);
    const Qt::WindowFlags flags = dialog->windowHandle()->flags();
    // Masking keeps only the window type, so the hint bits do not disturb the comparison with
    // Qt::Tool.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Beyond the individual bits, the widget's own flags must equal kToolWindowFlags exactly.
    QCOMPARE(dialog->windowFlags(), kToolWindowFlags);
}

QTEST_MAIN(TestToolWindow)
#include "TestToolWindow.moc"
