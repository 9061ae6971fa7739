#include "net/CListenSocket.h"
#include "net/SendFailure.h"
#include "platform/Settings.h"
#include "ui/MessageBox.h"
#include "ui/dialogs/CSendToDlg.h"
#include "ui/dialogs/CStatusEnvioDlg.h"
#include "ui/dialogs/StatusMarks.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"

#include "RefusedPort.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QHostAddress kPeer(u"127.0.0.9"_s);
constexpr int kSendWaitMs = 20000;

// A peer of one kind on kPeer, on a port of its own, for as long as it lives. Every connection
// is served on this thread's event loop.
class FakePeer
{
public:
    explicit FakePeer(const QString& kind) : m_kind(kind)
    {
        if (kind == u"refused"_s) {
            m_refused = std::make_unique<RefusedPort>(kPeer);
            m_port = m_refused->isValid() ? m_refused->port() : 0;
        } else if (kind == u"silent"_s) {
            m_silent = std::make_unique<QTcpServer>();
            if (m_silent->listen(kPeer, 0))
                m_port = m_silent->serverPort();
            // Takes the connection and never says a word.
            QObject::connect(m_silent.get(), &QTcpServer::newConnection, m_silent.get(), [this] {
                while (QTcpSocket* s = m_silent->nextPendingConnection())
                    m_held.emplace_back(s);
            });
        } else if (kind == u"not stored"_s || kind == u"no confirmation"_s) {
            m_receiver = std::make_unique<CListenSocket>();
            m_receiver->setListenAddress(kPeer);
            m_receiver->setPort(0);
            m_receiver->setHostName(u"PEER"_s);
            m_receiver->setStoreConfirmation(true);
            if (m_receiver->Listen().ok())
                m_port = m_receiver->port();
            // The whole note came; the receiver then cannot store it, or never says.
            QObject::connect(
                m_receiver.get(), &CListenSocket::noteReceived, m_receiver.get(),
                [this](const NoteRecord&, const Ipv4Bytes&, const QString&, quint64 delivery) {
                    ++m_notes;
                    if (m_kind == u"not stored"_s)
                        m_receiver->confirmStored(delivery, false);
                });
        } else {
            m_port = 1; // no peer: the name leads nowhere
        }
    }
    quint16 port() const { return m_port; }
    int notes() const { return m_notes; }

private:
    QString m_kind;
    quint16 m_port = 0;
    int m_notes = 0;
    std::unique_ptr<RefusedPort> m_refused;
    std::unique_ptr<QTcpServer> m_silent;
    std::vector<std::unique_ptr<QTcpSocket>> m_held;
    std::unique_ptr<CListenSocket> m_receiver;
};

} // namespace

// A send from a note that misses its recipient says why in the Sending Status window, in the
// words of the command line's send.
class TestSendFailureShown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MessageBox::setRecording(true); }
    void cleanupTestCase() { MessageBox::setRecording(false); }
    void rowSaysWhy_data();
    void rowSaysWhy();
};

void TestSendFailureShown::rowSaysWhy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("reason");
    using SendFailure::Kind;
    QTest::newRow("refused port")
        << u"refused"_s << kPeer.toString()
        << u"conexão recusada (o Quillpost não está recebendo notas ali)"_s;
    QTest::newRow("never answers")
        << u"silent"_s << kPeer.toString() << u"o destinatário não respondeu a tempo"_s;
    QTest::newRow("closes without storing")
        << u"not stored"_s << kPeer.toString()
        << u"o destinatário não gravou a nota (conexão interrompida)"_s;
    QTest::newRow("never confirms") << u"no confirmation"_s << kPeer.toString()
                                    << u"o destinatário não confirmou o recebimento da nota"_s;
    QTest::newRow("bad host name")
        << u"no such host"_s << u"quillpost-nenhum.invalid"_s << u"computador não encontrado"_s;
}

void TestSendFailureShown::rowSaysWhy()
{
    QFETCH(QString, kind);
    QFETCH(QString, host);
    QFETCH(QString, reason);
    TempEnvironment env;
    QVERIFY(env.isValid());
    {
        platform::Settings settings;
        QVERIFY(settings.setDword(u"TempoLimiteConexao"_s, 2000));
        QVERIFY(settings.setDword(u"TempoLimiteLeitura"_s, 600));
        QVERIFY(settings.setDword(u"TempoEsperaConfirmacao"_s, 600));
    }
    FakePeer peer(kind);
    QVERIFY(peer.port() != 0);
    const QString recipient = u"%1:%2"_s.arg(host).arg(peer.port());

    // From a note, as the user sends it: Ctrl+Enter, the recipient typed, Send.
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, true));
    QVERIFY(QTest::qWaitForWindowExposed(note.get()));
    QTest::keyClicks(note->editor(), u"para ninguem"_s);
    QTest::keyClick(note->editor(), Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY(note->sendToDialog() && note->sendToDialog()->isVisible());
    CSendToDlg* dialog = note->sendToDialog();
    QTest::keyClicks(dialog->toEdit(), recipient);
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    QVERIFY(note->sendRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!note->sendRunning(), kSendWaitMs);

    // The indicator turned red; the window it opens names the recipient and says why.
    QVERIFY(note->sendingIndicator()->isVisible());
    QTest::keyClick(note->editor(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    CStatusEnvioDlg* status = note->statusDialog();
    QVERIFY(status->isVisible());
    QCOMPARE(status->rowCount(), 1);
    QCOMPARE(status->addressAt(0), recipient);
    QCOMPARE(status->markAt(0), int(StatusMarks::Red));
    QCOMPARE(status->reasonAt(0), u"não entregue: "_s + reason);
    // As the list shows it: the line under the row, across both columns (less the indentation
    // of a line under a row), as tall as the reason wraps to there.
    QTreeWidget* list = status->list();
    QTreeWidgetItem* line = list->topLevelItem(0)->child(0);
    QVERIFY(line);
    QVERIFY(line->isFirstColumnSpanned());
    QVERIFY(list->topLevelItem(0)->isExpanded() && !line->isHidden());
    const QRect shown = list->visualItemRect(line);
    QVERIFY(shown.isValid());
    QVERIFY(list->viewport()->rect().contains(shown));
    const int needed =
        QFontMetrics(list->font())
            .boundingRect(QRect(0, 0, shown.width() - list->indentation() - 8, 10000),
                          Qt::TextWordWrap, status->reasonAt(0))
            .height();
    QVERIFY2(shown.height() >= needed && shown.height() <= needed + list->fontMetrics().height(),
             qPrintable(u"%1 for %2"_s.arg(shown.height()).arg(needed)));

    // The command line's send says the same of the same recipient.
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QUILLPOST_SETTINGS"_s, env.settingsFile());
    environment.insert(u"QUILLPOST_DATA_DIR"_s, env.path() + u"/data"_s);
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(QUILLPOST_BINARY),
              {u"send"_s, u"--to"_s, recipient, u"para ninguém"_s});
    QVERIFY(cli.waitForStarted(5000));
    // The fake peer lives on this thread: the loop runs while the program sends.
    const bool ended =
        QTest::qWaitFor([&cli] { return cli.state() == QProcess::NotRunning; }, kSendWaitMs);
    if (!ended)
        stopProcess(cli);
    QVERIFY(ended);
    QCOMPARE(cli.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()),
             recipient + u": "_s + status->reasonAt(0) + u'\n');
    if (kind == u"not stored"_s || kind == u"no confirmation"_s)
        QCOMPARE(peer.notes(), 2); // each got as far as the whole note
}

QTEST_MAIN(TestSendFailureShown)
#include "TestSendFailureShown.moc"
