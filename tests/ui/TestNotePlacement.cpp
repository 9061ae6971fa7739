/*
 * Checks NotePlacement::apart, which takes a wanted top-left corner, the corners already taken and
 * a step, and returns the corner for a new note. The rows show that only an exact match counts as
 * taken, that the corner moves down and right by the step until free, never back up or left, and
 * that order and duplicates in the list do not matter.
 */
#include "ui/note/NotePlacement.h"

#include <QTest>

// Where a note shows so as not to cover another exactly.
class TestNotePlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void apart_data()
    {
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QList<QPoint>>("taken");
        QTest::addColumn<QPoint>("placed");
        const QPoint p(100, 80);
        // With a step of 21 on both axes, the cascade rows land on p + k·d for the first free k.
        const QPoint d(21, 21);
        QTest::newRow("nothing there") << p << QList<QPoint>{} << p;
        QTest::newRow("others elsewhere") << p << QList<QPoint>{{0, 0}, {500, 300}} << p;
        QTest::newRow("one pixel off is not the same corner")
            << p << QList<QPoint>{p + QPoint(1, 0), p + QPoint(0, 1), p - QPoint(1, 1)} << p;
        QTest::newRow("one there") << p << QList<QPoint>{p} << p + d;
        QTest::newRow("a cascade of three") << p << QList<QPoint>{p + d, p, p + 2 * d} << p + 3 * d;
        QTest::newRow("a gap in the cascade") << p << QList<QPoint>{p, p + 2 * d} << p + d;
        QTest::newRow("the same corner twice") << p << QList<QPoint>{p, p, p + d} << p + 2 * d;
        QTest::newRow("only lower right, never back") << p << QList<QPoint>{p, p - d} << p + d;
        QTest::newRow("negative corners")
            << QPoint(-50, -40) << QList<QPoint>{{-50, -40}} << QPoint(-29, -19);
    }
    void apart()
    {
        QFETCH(QPoint, wanted);
        QFETCH(QList<QPoint>, taken);
        QFETCH(QPoint, placed);
        QCOMPARE(NotePlacement::apart(wanted, taken, 21), placed);
    }

    // However many notes share the place, the search ends, on a free corner.
    void longCascadeEnds()
    {
        QList<QPoint> taken;
        // The 500 corners form an unbroken diagonal cascade at step 7, so the first free one is 10
        // + 7·500 = 3510 on both axes.
        for (int i = 0; i < 500; ++i)
            taken.append(QPoint(10 + 7 * i, 10 + 7 * i));
        const QPoint placed = NotePlacement::apart(QPoint(10, 10), taken, 7);
        QCOMPARE(placed, QPoint(10 + 7 * 500, 10 + 7 * 500));
        QVERIFY(!taken.contains(placed));
    }
};

QTEST_MAIN(TestNotePlacement)
#include "TestNotePlacement.moc"
