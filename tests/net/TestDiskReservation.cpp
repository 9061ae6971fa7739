/*
 * Checks DiskReservation against a free-space probe it is given. Each reserve either takes the
 * asked bytes or refuses. reserved() sums what was taken, and available() reports the room left.
 * The cases cover the margin, releasing more than is held, a probe that answers -1, and the real
 * file system when no probe is set.
 */
#include "net/DiskReservation.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDiskReservation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reservesWithinTheFreeSpace_data();
    void reservesWithinTheFreeSpace();
    void releasedRoomCanBeTakenAgain();
    void unknownFreeSpaceRefusesNothing();
    void realFolderHasRoom();
};

// With 1000 free less the margin of 100 the room is 900. So 600 then 300 fit exactly, 600 then 301
// passes it by one, and 901 alone is refused while a following 10 still fits.
void TestDiskReservation::reservesWithinTheFreeSpace_data()
{
    QTest::addColumn<qint64>("free");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("second");
    QTest::addColumn<bool>("firstFits");
    QTest::addColumn<bool>("secondFits");
    QTest::newRow("both fit") << qint64(1000) << qint64(400) << qint64(400) << true << true;
    QTest::newRow("exactly the room") << qint64(1000) << qint64(600) << qint64(300) << true << true;
    QTest::newRow("second passes the room")
        << qint64(1000) << qint64(600) << qint64(301) << true << false;
    QTest::newRow("first alone passes it")
        << qint64(1000) << qint64(901) << qint64(10) << false << true;
    // 50 free under a margin of 100 leaves no room, so even 1 byte is refused, but reserving 0
    // still succeeds.
    QTest::newRow("less free than the margin")
        << qint64(50) << qint64(1) << qint64(0) << false << true;
}

// The room is what is free less the margin less what is already reserved.
void TestDiskReservation::reservesWithinTheFreeSpace()
{
    QFETCH(qint64, free);
    QFETCH(qint64, first);
    QFETCH(qint64, second);
    QFETCH(bool, firstFits);
    QFETCH(bool, secondFits);
    DiskReservation disk(u"/notes"_s, 100);
    QString asked;
    disk.setFreeSpaceProbe([&asked, free](const QString& folder) {
        asked = folder;
        return free;
    });
    QCOMPARE(disk.reserve(first), firstFits);
    QCOMPARE(asked, u"/notes"_s);
    QCOMPARE(disk.reserved(), firstFits ? first : 0);
    QCOMPARE(disk.reserve(second), secondFits);
    QCOMPARE(disk.reserved(), (firstFits ? first : 0) + (secondFits ? second : 0));
    // available() stays at zero or above even when what is free is under the margin.
    QVERIFY(disk.available() >= 0);
}

void TestDiskReservation::releasedRoomCanBeTakenAgain()
{
    DiskReservation disk(u"/notes"_s, 0);
    disk.setFreeSpaceProbe([](const QString&) { return qint64(1000); });
    QVERIFY(disk.reserve(800));
    // With no margin, taking 800 of 1000 leaves 200, so 300 is refused; releasing 500 then leaves
    // 300 held and 700 available.
    QVERIFY(!disk.reserve(300));
    disk.release(500);
    QCOMPARE(disk.available(), qint64(700));
    QVERIFY(disk.reserve(300));
    // Releasing more than is held never makes room out of nothing.
    disk.release(5000);
    QCOMPARE(disk.reserved(), 0);
    QCOMPARE(disk.available(), qint64(1000));
}

void TestDiskReservation::unknownFreeSpaceRefusesNothing()
{
    DiskReservation disk(u"/notes"_s);
    disk.setFreeSpaceProbe([](const QString&) { return qint64(-1); });
    // A probe answering -1 passes straight through available(), and reserve then refuses even 2^40
    // bytes no more.
    QCOMPARE(disk.available(), qint64(-1));
    QVERIFY(disk.reserve(qint64(1) << 40));
}

// Without a probe the file system's own count is used: a temporary folder has some room, and
// no real disk has an exabyte free.
void TestDiskReservation::realFolderHasRoom()
{
    QTemporaryDir dir;
    DiskReservation disk(dir.path(), 0);
    QVERIFY(disk.available() > 0);
    QVERIFY(disk.reserve(1));
    QVERIFY(!disk.reserve(qint64(1) << 60));
}

QTEST_GUILESS_MAIN(TestDiskReservation)
#include "TestDiskReservation.moc"
