#include "ui/dialogs/CStatusEnvioDlg.h"
#include "ui/dialogs/StatusMarks.h"

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

bool isGreen(const QColor& c)
{
    return c.green() > 2 * c.red() && c.green() > 2 * c.blue();
}

bool isRed(const QColor& c)
{
    return c.red() > 2 * c.green() && c.red() > 2 * c.blue();
}

// How many pixels of a row's mark, as the list draws it, are red and how many green.
QPair<int, int> markPixels(CStatusEnvioDlg& dlg, int row)
{
    QTreeWidget* list = dlg.list();
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    const QImage shot = list->viewport()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    int red = 0, green = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x < cell.left() + 36; ++x) {
            const QColor c = shot.pixelColor(QPoint(x, y) * ratio);
            red += isRed(c);
            green += isGreen(c);
        }
    }
    return {red, green};
}

} // namespace

class TestCStatusEnvioDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void captionAndColumns();
    void columnsAreHalfTheClientWidth_data();
    void columnsAreHalfTheClientWidth();
    void sameAddressTwiceIsOneRow();
    void nameThenAddressAreTwoRows();
    void resultForUnknownAddressChangesNothing();
    void clearIfHidden_data();
    void clearIfHidden();
    void notClearedWithoutFullSend();
    void failedRowsOfferTheOutbox();
};

void TestCStatusEnvioDlg::captionAndColumns()
{
    CStatusEnvioDlg dlg;
    QCOMPARE(dlg.windowTitle(), u"Sending Status"_s);
    QVERIFY(!dlg.isVisible());
    QTreeWidget* list = dlg.list();
    QCOMPARE(list->columnCount(), 2);
    QCOMPARE(list->headerItem()->text(0), u"Computador"_s);
    QCOMPARE(list->headerItem()->text(1), u"Endereço"_s);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->iconSize(), QSize(32, 16));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const int client = list->viewport()->width();
    QCOMPARE(list->header()->sectionSize(0), client / 2);
    QCOMPARE(list->header()->sectionSize(1), client / 2);
}

void TestCStatusEnvioDlg::columnsAreHalfTheClientWidth_data()
{
    QTest::addColumn<int>("client");
    QTest::addColumn<int>("column");
    QTest::newRow("300") << 300 << 150;
    QTest::newRow("301") << 301 << 150;
}

void TestCStatusEnvioDlg::columnsAreHalfTheClientWidth()
{
    QFETCH(int, client);
    QFETCH(int, column);
    CStatusEnvioDlg dlg;
    QTreeWidget* list = dlg.list();
    list->setFixedWidth(client + 2 * list->frameWidth());
    dlg.OnInitDialog();
    QCOMPARE(list->header()->sectionSize(0), column);
    QCOMPARE(list->header()->sectionSize(1), column);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(list->viewport()->width(), client);
}

void TestCStatusEnvioDlg::sameAddressTwiceIsOneRow()
{
    CStatusEnvioDlg dlg;
    dlg.UpdateRecipient(QString(), u"10.0.0.7"_s);
    dlg.UpdateRecipient(u"PC7"_s, u"10.0.0.7"_s);
    QCOMPARE(dlg.rowCount(), 1);
    QCOMPARE(dlg.nameAt(0), u"PC7"_s);
    QCOMPARE(dlg.addressAt(0), u"10.0.0.7"_s);
    QCOMPARE(dlg.markAt(0), int(StatusMarks::Red));
    // The address is compared exactly.
    dlg.UpdateRecipient(u"pc"_s, u"10.0.0.70"_s);
    QCOMPARE(dlg.rowCount(), 2);
}

void TestCStatusEnvioDlg::nameThenAddressAreTwoRows()
{
    CStatusEnvioDlg dlg;
    dlg.UpdateRecipient(QString(), u"PC7"_s);
    dlg.UpdateRecipient(u"PC7"_s, u"10.0.0.7"_s);
    QCOMPARE(dlg.rowCount(), 2);
    dlg.MarkDelivered(u"10.0.0.7"_s);
    QCOMPARE(dlg.markAt(0), int(StatusMarks::Red));
    QCOMPARE(dlg.markAt(1), int(StatusMarks::Green));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const auto [firstRed, firstGreen] = markPixels(dlg, 0);
    const auto [secondRed, secondGreen] = markPixels(dlg, 1);
    QVERIFY(firstRed > 20);
    QCOMPARE(firstGreen, 0);
    QVERIFY(secondGreen > 20);
    QCOMPARE(secondRed, 0);
}

void TestCStatusEnvioDlg::resultForUnknownAddressChangesNothing()
{
    CStatusEnvioDlg dlg;
    dlg.UpdateRecipient(u"PC7"_s, u"10.0.0.7"_s);
    dlg.MarkDelivered(u"10.0.0.8"_s);
    dlg.MarkDelivered(u"PC7"_s);
    QCOMPARE(dlg.rowCount(), 1);
    QCOMPARE(dlg.markAt(0), int(StatusMarks::Red));
}

void TestCStatusEnvioDlg::clearIfHidden_data()
{
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("escape"); // closed with Escape rather than the close box
    QTest::newRow("hidden") << false << false;
    QTest::newRow("visible, close box") << true << false;
    QTest::newRow("visible, Escape") << true << true;
}

void TestCStatusEnvioDlg::clearIfHidden()
{
    QFETCH(bool, visible);
    QFETCH(bool, escape);
    CStatusEnvioDlg dlg;
    dlg.UpdateRecipient(u"PC7"_s, u"10.0.0.7"_s);
    dlg.MarkDelivered(u"10.0.0.7"_s);
    if (visible) {
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    }
    dlg.ClearIfHidden();
    if (!visible) {
        QCOMPARE(dlg.rowCount(), 0);
        return;
    }
    QCOMPARE(dlg.rowCount(), 1); // kept while the user looks at it
    if (escape)
        QTest::keyClick(&dlg, Qt::Key_Escape);
    else
        QVERIFY(dlg.close());
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.rowCount(), 0);
    // Closing again, after new rows came, keeps them: the clearing was done once.
    dlg.show();
    dlg.UpdateRecipient(u"PC8"_s, u"10.0.0.8"_s);
    QVERIFY(dlg.close());
    QCOMPARE(dlg.rowCount(), 1);
}

void TestCStatusEnvioDlg::notClearedWithoutFullSend()
{
    // A send that missed a recipient never calls ClearIfHidden: the rows pile up.
    CStatusEnvioDlg dlg;
    dlg.UpdateRecipient(u"PC7"_s, u"10.0.0.7"_s);
    dlg.UpdateRecipient(QString(), u"10.0.0.8"_s);
    dlg.MarkDelivered(u"10.0.0.7"_s);
    dlg.show();
    QVERIFY(dlg.close());
    dlg.show();
    QCOMPARE(dlg.rowCount(), 2);
    QCOMPARE(dlg.markAt(1), int(StatusMarks::Red));
}

// "Enviar quando voltar": only while a recipient failed; for the row chosen, else for every
// failed row not yet queued; gone once the row is delivered or the rows are cleared.
void TestCStatusEnvioDlg::failedRowsOfferTheOutbox()
{
    CStatusEnvioDlg dlg;
    QSignalSpy asked(&dlg, &CStatusEnvioDlg::queueRequested);
    dlg.UpdateRecipient(u"PC7"_s, u"10.0.0.7"_s);
    dlg.UpdateRecipient(u"PC8"_s, u"10.0.0.8"_s);
    dlg.UpdateRecipient(u"PC9"_s, u"10.0.0.9"_s);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(dlg.queueButton()->isHidden());
    QVERIFY(!dlg.queueAction()->isEnabled());

    dlg.MarkDelivered(u"10.0.0.7"_s);
    dlg.MarkFailed(u"10.0.0.8"_s, u"conexão recusada"_s);
    dlg.MarkFailed(u"10.0.0.9"_s, u"não atendeu"_s);
    dlg.MarkFailed(u"10.0.0.99"_s, u"no row"_s); // changes nothing
    QCOMPARE(dlg.rowCount(), 3);
    QVERIFY(!dlg.isFailed(0));
    QVERIFY(dlg.isFailed(1) && dlg.isFailed(2));
    QCOMPARE(dlg.list()->topLevelItem(1)->toolTip(0), u"conexão recusada"_s);
    // Each failed row says why on a line of its own under it; the delivered one has none.
    QCOMPARE(dlg.reasonAt(0), QString());
    QCOMPARE(dlg.reasonAt(1), u"não entregue: conexão recusada"_s);
    QCOMPARE(dlg.reasonAt(2), u"não entregue: não atendeu"_s);
    QCOMPARE(dlg.list()->topLevelItem(1)->childCount(), 1);
    QVERIFY(!(dlg.list()->topLevelItem(1)->child(0)->flags() & Qt::ItemIsSelectable));
    QVERIFY(dlg.queueButton()->isVisible());
    QVERIFY(dlg.queueButton()->isEnabled());

    // A delivered row chosen: nothing to queue.
    dlg.list()->setCurrentItem(dlg.list()->topLevelItem(0));
    QVERIFY(!dlg.queueButton()->isEnabled());
    // One failed row chosen: that one.
    dlg.list()->setCurrentItem(dlg.list()->topLevelItem(2));
    QTest::mouseClick(dlg.queueButton(), Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.takeFirst().at(0).toString(), u"10.0.0.9"_s);
    dlg.MarkQueued(u"10.0.0.9"_s);
    QVERIFY(dlg.isQueued(2));
    QCOMPARE(dlg.reasonAt(2), u"não entregue: não atendeu; na fila de saída: vai quando o "
                              u"computador voltar"_s);
    QVERIFY(!dlg.queueButton()->isEnabled());
    // Nothing chosen: every failed row not yet queued, through the context menu's action.
    dlg.list()->clearSelection();
    QVERIFY(dlg.queueAction()->isEnabled());
    dlg.queueAction()->trigger();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.takeFirst().at(0).toString(), u"10.0.0.8"_s);
    dlg.MarkQueued(u"10.0.0.8"_s);
    QVERIFY(!dlg.queueAction()->isEnabled());

    // A later send to it: what the last one missed is not offered any more.
    dlg.MarkFailed(u"10.0.0.8"_s, u"de novo"_s);
    QVERIFY(!dlg.isQueued(1));
    QVERIFY(dlg.queueAction()->isEnabled());
    QCOMPARE(dlg.reasonAt(1), u"não entregue: de novo"_s);
    dlg.UpdateRecipient(u"PC8"_s, u"10.0.0.8"_s);
    QVERIFY(!dlg.isFailed(1));
    QCOMPARE(dlg.reasonAt(1), QString()); // a new send: the old reason goes
    QCOMPARE(dlg.rowCount(), 3);
    dlg.MarkFailed(u"10.0.0.8"_s, u"outra vez"_s);
    dlg.MarkDelivered(u"10.0.0.8"_s);
    QCOMPARE(dlg.reasonAt(1), QString()); // delivered after all
    QVERIFY(!dlg.queueAction()->isEnabled());

    // Cleared rows take the offer with them.
    dlg.hide();
    dlg.ClearIfHidden();
    QCOMPARE(dlg.rowCount(), 0);
    QVERIFY(dlg.queueButton()->isHidden());
}

QTEST_MAIN(TestCStatusEnvioDlg)
#include "TestCStatusEnvioDlg.moc"
