#include "net/RateMeter.h"

#include <QList>
#include <QPair>
#include <QTest>

// The sliding window on made-up times: a window of 1 s and 1000 bytes a second.
class TestRateMeter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void judgesEveryWindow_data();
    void judgesEveryWindow();
    void arrivalsCloseTogetherStayFew();
};

using Arrivals = QList<QPair<qint64, qint64>>; // (time in ms, bytes)

// `every` ms, `bytes` at a time, from `from` up to (not including) `to`.
static Arrivals steady(qint64 from, qint64 to, qint64 every, qint64 bytes)
{
    Arrivals a;
    for (qint64 t = from; t < to; t += every)
        a.append({t, bytes});
    return a;
}

void TestRateMeter::judgesEveryWindow_data()
{
    QTest::addColumn<qint64>("expected"); // the step's bytes
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<bool>("keepsUp");
    QTest::addColumn<bool>("behind"); // pace below 1

    QTest::newRow("at the rate") << qint64(100000) << steady(0, 3000, 100, 100) << qint64(2950)
                                 << true << false;
    QTest::newRow("half the rate, before a whole window")
        << qint64(100000) << steady(0, 1000, 100, 50) << qint64(999) << true << true;
    QTest::newRow("half the rate, a whole window")
        << qint64(100000) << steady(0, 1000, 100, 50) << qint64(1000) << false << true;
    // Most of it at once, then a byte now and then: the burst does not buy time.
    Arrivals burst{{0, 90000}};
    burst.append(steady(500, 3000, 500, 1));
    QTest::newRow("burst, then a trickle, within the first window")
        << qint64(100000) << burst << qint64(900) << true << false;
    QTest::newRow("burst, then a trickle, a window after the burst")
        << qint64(100000) << burst << qint64(1200) << false << true;
    // Near its end a step owes only what it still lacks.
    QTest::newRow("the last bytes, slower than the rate")
        << qint64(1200) << Arrivals{{0, 1000}, {1500, 200}} << qint64(2000) << true << false;
    QTest::newRow("the last bytes that never come")
        << qint64(1500) << Arrivals{{100, 1000}} << qint64(1200) << false << true;
    QTest::newRow("nothing yet, too young to judge")
        << qint64(100000) << Arrivals{} << qint64(50) << true << false;
    QTest::newRow("recovered: the last window kept up")
        << qint64(100000) << Arrivals{{0, 10}, {2000, 1000}, {2500, 1000}} << qint64(2900) << true
        << false;
}

void TestRateMeter::judgesEveryWindow()
{
    QFETCH(qint64, expected);
    QFETCH(Arrivals, arrivals);
    QFETCH(qint64, at);
    QFETCH(bool, keepsUp);
    QFETCH(bool, behind);
    RateMeter meter(1000, 1000);
    meter.start(0, expected);
    for (const auto& [time, bytes] : arrivals) {
        if (time <= at)
            meter.add(time, bytes);
    }
    QCOMPARE(meter.keepsUp(at), keepsUp);
    QCOMPARE(meter.pace(at) < 1.0, behind);
    // A stopped meter judges nothing.
    meter.stop();
    QVERIFY(meter.keepsUp(at));
}

// A fast note's many reads in a window are judged the same as a few.
void TestRateMeter::arrivalsCloseTogetherStayFew()
{
    RateMeter meter(1000, 1000);
    meter.start(0, qint64(1) << 40);
    for (qint64 t = 0; t < 5000; ++t)
        meter.add(t, 1); // exactly the rate
    QVERIFY(meter.keepsUp(4999));
    QCOMPARE(meter.arrived(), qint64(5000));
    // Whatever was merged, the window's count errs by at most a fiftieth of it, and only in
    // the peer's favour: 999 bytes came after 4000 ms.
    QVERIFY2(meter.arrivedSince(4000) >= 999 && meter.arrivedSince(4000) <= 1020,
             qPrintable(QString::number(meter.arrivedSince(4000))));
    QVERIFY(!meter.keepsUp(6000)); // then silence
}

QTEST_GUILESS_MAIN(TestRateMeter)
#include "TestRateMeter.moc"
