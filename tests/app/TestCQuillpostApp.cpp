// The application object of the desktop: an exception that escapes an event handler is
// reported and the run goes on with every note written; --port and --bind stand in for the
// settings in every use, sending included.
#include "app/CQuillpostApp.h"
#include "app/CQuillpostDlg.h"
#include "app/EndOfRun.h"
#include "net/NetSettings.h"
#include "platform/TerminationSignals.h"
#include "ui/MessageBox.h"
#include "ui/dialogs/CSendToDlg.h"
#include "ui/note/CNoteButton.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"

#include "DesktopStart.h"
#include "RefusedPort.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

constexpr QEvent::Type kThrowStd = QEvent::User;
constexpr QEvent::Type kThrowOther = QEvent::Type(QEvent::User + 1);

// An object whose event handler throws, as a fault in any handler would.
class Thrower : public QObject
{
public:
    int handled = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == kThrowStd)
            throw std::runtime_error("falha de teste");
        if (e->type() == kThrowOther)
            throw 42;
        if (e->type() == QEvent::Type(QEvent::User + 2)) {
            ++handled;
            return true;
        }
        return QObject::event(e);
    }
};

// A loopback port nothing listens on, for the settings to name.
quint16 freePort(const QHostAddress& at)
{
    QTcpServer probe;
    return probe.listen(at, 0) ? probe.serverPort() : 0;
}

} // namespace

class TestCQuillpostApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { MessageBox::setRecording(true); }
    void cleanup()
    {
        MessageBox::setRecording(false);
        NetSettings::setCommandLine(std::nullopt, std::nullopt);
    }
    void unexpectedExceptionIsReportedAndNotesWritten_data();
    void unexpectedExceptionIsReportedAndNotesWritten();
    void commandLineIsChecked_data();
    void commandLineIsChecked();
    void portAndBindGovernSending();
    void outsideEndClosesTheBoxAndWritesNotes_data();
    void outsideEndClosesTheBoxAndWritesNotes();
};

void TestCQuillpostApp::unexpectedExceptionIsReportedAndNotesWritten_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("otherThread");
    QTest::newRow("std::exception") << int(kThrowStd) << false;
    QTest::newRow("anything else") << int(kThrowOther) << false;
    QTest::newRow("on another thread") << int(kThrowStd) << true;
}

void TestCQuillpostApp::unexpectedExceptionIsReportedAndNotesWritten()
{
    QFETCH(int, type);
    QFETCH(bool, otherThread);
    TempEnvironment env;
    platform::Settings().setDword(u"Porta"_s, freePort(QHostAddress::LocalHost));
    platform::Settings().setString(u"EnderecoEscuta"_s, u"127.0.0.1"_s);
    const QString folder = env.path() + u"/notes/"_s;
    QDir().mkpath(folder);
    CQuillpostDlg dlg{NoteStore(folder)};
    dlg.setSaveDelay(600000); // only the fault makes it write now
    QVERIFY(startDesktop(dlg).ok());
    auto* app = qobject_cast<CQuillpostApp*>(QCoreApplication::instance());
    QVERIFY(app);
    app->setMainDialog(&dlg);
    CNoteDlg* note = dlg.NewNote();
    QTest::keyClicks(note->editor(), u"nao perca isto"_s);
    QVERIFY(dlg.hasPendingSaves());

    QThread thread;
    Thrower thrower;
    if (otherThread) {
        thrower.moveToThread(&thread);
        thread.start();
    }
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(type)));
    QTRY_COMPARE(MessageBox::recorded(), QStringList{u"Erro: Erro desconhecido no Quillpost"_s});
    QTRY_VERIFY(!dlg.hasPendingSaves());
    QVERIFY(!note->FilePath.isEmpty());
    QVERIFY(readFile(note->FilePath).contains("perca isto"));

    // The run goes on: the same object handles its next event.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(QEvent::User + 2)));
    QTRY_COMPARE(thrower.handled, 1);
    if (otherThread) {
        QThread* here = QThread::currentThread();
        QMetaObject::invokeMethod(
            &thrower, [&thrower, here] { thrower.moveToThread(here); },
            Qt::BlockingQueuedConnection);
        thread.quit();
        QVERIFY(thread.wait(5000));
    }
    QCOMPARE(dlg.notes().size(), 1);
    app->setMainDialog(nullptr);
}

void TestCQuillpostApp::commandLineIsChecked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");
    QTest::newRow("none") << QStringList{} << true;
    QTest::newRow("port and address")
        << QStringList{u"--port"_s, u"4000"_s, u"--bind"_s, u"127.0.0.1"_s} << true;
    QTest::newRow("port 0") << QStringList{u"--port"_s, u"0"_s} << false;
    QTest::newRow("port too large") << QStringList{u"--port"_s, u"65536"_s} << false;
    QTest::newRow("port not a number") << QStringList{u"--port"_s, u"abc"_s} << false;
    QTest::newRow("address not IPv4") << QStringList{u"--bind"_s, u"1.2.3"_s} << false;
    QTest::newRow("stray argument") << QStringList{u"nota"_s} << false;
}

void TestCQuillpostApp::commandLineIsChecked()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    TempEnvironment env;
    platform::Settings().setDword(u"Porta"_s, 5000);
    const Status applied = CQuillpostApp::applyCommandLine(QStringList{u"quillpost"_s} + arguments);
    QCOMPARE(applied.ok(), ok);
    const NetSettings settings = NetSettings::load();
    if (ok && arguments.contains(u"--port"_s)) {
        QCOMPARE(settings.port, quint16(4000));
        QCOMPARE(settings.listenAddress, QHostAddress(u"127.0.0.1"_s));
        QCOMPARE(settings.sendAddress, QHostAddress(u"127.0.0.1"_s));
    } else {
        QCOMPARE(settings.port, quint16(5000));
        QVERIFY(settings.sendAddress.isNull());
    }
}

void TestCQuillpostApp::portAndBindGovernSending()
{
    // A desktop started with --port P --bind A listens on A:P and sends to P from A, although
    // the settings name another port, where nothing listens.
    TempEnvironment env;
    const QHostAddress sender(u"127.0.0.2"_s), receiver(u"127.0.0.3"_s);
    RefusedPort refused(receiver);
    QVERIFY(refused.isValid());
    const quint16 port = freePort(receiver);
    QVERIFY(port != 0 && port != NetSettings::kDefaultPort && port != refused.port());
    const QString folderA = env.path() + u"/a/"_s, folderB = env.path() + u"/b/"_s;
    QDir().mkpath(folderA);
    QDir().mkpath(folderB);
    platform::Settings settings;
    settings.setDword(u"TempoLimiteConexao"_s, 3000);
    settings.setDword(u"TempoLimiteLeitura"_s, 3000);

    // The receiver: an ordinary desktop on the other address, its port from its settings.
    settings.setDword(u"Porta"_s, port);
    settings.setString(u"EnderecoEscuta"_s, receiver.toString());
    CQuillpostDlg b{NoteStore(folderB)};
    QVERIFY(startDesktop(b).ok());

    // The sender's settings name the refused port; its command line names the receiver's.
    settings.setDword(u"Porta"_s, refused.port());
    settings.setString(u"EnderecoEscuta"_s, u"127.0.0.9"_s);
    QVERIFY(CQuillpostApp::applyCommandLine({u"quillpost"_s, u"--port"_s, QString::number(port),
                                             u"--bind"_s, sender.toString()})
                .ok());
    CQuillpostDlg a{NoteStore(folderA)};
    const Status started = startDesktop(a);
    QVERIFY2(started.ok(), qPrintable(started.error()));

    CNoteDlg* note = a.NewNote();
    QTest::keyClicks(note->editor(), u"pela porta certa"_s);
    QTest::keyClick(note->editor(), Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY(note->sendToDialog());
    CSendToDlg* dialog = note->sendToDialog();
    QTest::keyClicks(dialog->toEdit(), receiver.toString());
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!note->sendRunning(), 20000);
    QTRY_COMPARE(b.notes().size(), 1);
    QCOMPARE(b.notes().first()->bodyPlainText(), u"pela porta certa"_s);
    // Sent from the address of --bind.
    QCOMPARE(b.notes().first()->GetSenderAddress(), (Ipv4Bytes{127, 0, 0, 2}));
    QVERIFY(note->sendingIndicator()->isHidden());
    QVERIFY(MessageBox::recorded().isEmpty());
}

void TestCQuillpostApp::outsideEndClosesTheBoxAndWritesNotes_data()
{
    QTest::addColumn<int>("signalNumber"); // 0: the end of the desktop session
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    // What the session manager's last word and Windows' end of session come as.
    QTest::newRow("end of the session") << 0;
}

// A box that waits for an answer runs an event loop of its own; a signal or the end of the
// session that comes meanwhile closes it, no box waits any more, and the notes are written.
void TestCQuillpostApp::outsideEndClosesTheBoxAndWritesNotes()
{
    QFETCH(int, signalNumber);
    TempEnvironment env;
    platform::Settings().setDword(u"Porta"_s, freePort(QHostAddress::LocalHost));
    platform::Settings().setString(u"EnderecoEscuta"_s, u"127.0.0.1"_s);
    const QString folder = env.path() + u"/notes/"_s;
    QDir().mkpath(folder);
    auto* app = qobject_cast<CQuillpostApp*>(QCoreApplication::instance());
    QVERIFY(app);
    CQuillpostDlg dlg{NoteStore(folder)};
    dlg.setSaveDelay(600000); // only the end writes it
    QVERIFY(startDesktop(dlg).ok());
    CNoteDlg* note = dlg.NewNote();
    QTest::keyClicks(note->editor(), u"escrita antes do fim"_s);
    QVERIFY(dlg.hasPendingSaves());

    // As the program wires it.
    platform::TerminationSignals signals;
    connect(&signals, &platform::TerminationSignals::terminationRequested, app->endOfRun(),
            &EndOfRun::request);
    MessageBox::setRecording(false); // a real box, waiting for a click
    bool boxWasUp = false;
    QTimer::singleShot(50, this, [&] {
        boxWasUp = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        if (signalNumber != 0)
            ::raise(signalNumber);
        else
            QCoreApplication::postEvent(app, new QEvent(QEvent::Quit));
    });
    // Nobody clicks: only the end closes it. (A fault here hangs the test, which fails it.)
    MessageBox::error(nullptr, u"Erro"_s,
                      u"Erro criando socket para a porta 1\nA porta já está em uso por outro "
                      u"programa."_s);
    QVERIFY(boxWasUp);
    QVERIFY(app->endOfRun()->isRequested());
    QVERIFY(!QApplication::activeModalWidget());
    // Later boxes do not wait either: their texts go to standard error.
    QVERIFY(MessageBox::isEnding());
    MessageBox::error(nullptr, u"Erro"_s, u"depois do fim"_s);
    QVERIFY(!QApplication::activeModalWidget());

    // What the end of the main loop then does.
    const QStringList unsaved = dlg.SaveAllNotes();
    QVERIFY(unsaved.isEmpty());
    const QStringList files = QDir(folder).entryList({u"*.note"_s}, QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(readFile(folder + files.first()).contains("escrita antes do fim"));
    MessageBox::setEnding(false);
}

int main(int argc, char* argv[])
{
    CQuillpostApp app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestCQuillpostApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCQuillpostApp.moc"
