/*
 * Tests CliProgress, which turns byte counts and a millisecond clock into the progress text of a
 * send. formatBytes and formatDuration are static formatters checked by table. report(done, total,
 * ms) returns the text to print for each call, and finish() returns whatever closes the display.
 * Constructed with true, it draws one line that is redrawn after a carriage return; with false, it
 * prints a plain line each time another tenth of the total is done. Totals under kDefaultThreshold
 * bytes print nothing at all.
 */
#include "cli/CliProgress.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// 1 << 20 is 1048576 as an int, held as qint64, so products such as 3 * 1024 * kMiB are computed
// in 64 bits.
constexpr qint64 kMiB = 1 << 20;

} // namespace

class TestCliProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatBytes_data();
    void formatBytes();
    void formatDuration_data();
    void formatDuration();
    void smallNoteShowsNothing();
    void terminalRedrawsOneLine();
    void plainLinesAtEachTenth();
    void nextRecipientStartsAfresh();
};

void TestCliProgress::formatBytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << u"0 bytes"_s;
    QTest::newRow("under a KiB") << qint64(1023) << u"1023 bytes"_s;
    // 1536 bytes is 1.5 KiB. One decimal is kept, with a comma as the separator.
    QTest::newRow("KiB") << qint64(1536) << u"1,5 KiB"_s;
    QTest::newRow("MiB") << 100 * kMiB << u"100,0 MiB"_s;
    // 3 * 1024 MiB / 2 is 1536 MiB, which is 1.5 GiB.
    QTest::newRow("GiB") << 3 * 1024 * kMiB / 2 << u"1,5 GiB"_s;
}

void TestCliProgress::formatBytes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(CliProgress::formatBytes(bytes), text);
}

void TestCliProgress::formatDuration_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // Under an hour the form is m:ss with unpadded minutes; from 3600 s it becomes h:mm:ss.
    QTest::newRow("zero") << qint64(0) << u"0:00"_s;
    QTest::newRow("seconds") << qint64(59) << u"0:59"_s;
    QTest::newRow("minutes") << qint64(61) << u"1:01"_s;
    QTest::newRow("last before an hour") << qint64(3599) << u"59:59"_s;
    QTest::newRow("hour") << qint64(3600) << u"1:00:00"_s;
    QTest::newRow("hours") << qint64(2 * 3600 + 125) << u"2:02:05"_s;
}

void TestCliProgress::formatDuration()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(CliProgress::formatDuration(seconds), text);
}

void TestCliProgress::smallNoteShowsNothing()
{
    for (bool terminal : {true, false}) {
        CliProgress progress(terminal);
        // One byte under the threshold, every call returns empty text, finish included, on a
        // terminal or not.
        const qint64 total = CliProgress::kDefaultThreshold - 1;
        QCOMPARE(progress.report(0, total, 0), QString());
        QCOMPARE(progress.report(total / 2, total, 100), QString());
        QCOMPARE(progress.report(total, total, 200), QString());
        QCOMPARE(progress.finish(), QString());
    }
}

// One line, redrawn in place: bar, bytes, rate and time left, and a newline only at the end.
void TestCliProgress::terminalRedrawsOneLine()
{
    CliProgress progress(true);
    const qint64 total = 100 * kMiB;
    // At time 5000 nothing has moved yet, so there is no rate and the time left shows as --:--.
    const QString start = progress.report(0, total, 5000);
    QVERIFY(start.startsWith(u'\r'));
    QVERIFY2(start.contains(u"[........................]   0% 0 bytes de 100,0 MiB"_s),
             qPrintable(start));
    QVERIFY2(start.contains(u"faltam --:--"_s), qPrintable(start));

    // Half of it in a second: 50 MiB/s, one second left.
    const QString half = progress.report(50 * kMiB, total, 6000);
    // 50 MiB in the 1000 ms since 5000 is 50 MiB/s, and the 50 MiB left at that rate take 0:01.
    // The bar has 24 cells, and 12 are filled at 50%.
    QCOMPARE(half,
             u"\r[############............]  50% 50,0 MiB de 100,0 MiB  50,0 MiB/s  faltam 0:01"_s);
    QVERIFY(half.size() >= start.size() - 1); // covers what was on the line

    const QString done = progress.report(total, total, 7000);
    QVERIFY2(done.startsWith(u"\r[########################] 100% 100,0 MiB de 100,0 MiB"_s),
             qPrintable(done));
    QVERIFY(!(start + half + done).contains(u'\n'));
    // finish closes the line with one newline. A second call returns nothing, so the newline is
    // never doubled.
    QCOMPARE(progress.finish(), u"\n"_s);
    QCOMPARE(progress.finish(), QString());
}

// Not on a terminal: a plain line each time another tenth of the note has gone, no more.
void TestCliProgress::plainLinesAtEachTenth()
{
    CliProgress progress(false);
    const qint64 total = 200 * kMiB;
    QString out;
    // Each step adds one percent, 2 MiB, in 100 ms of clock.
    for (int percent = 0; percent <= 100; ++percent)
        out += progress.report(total * percent / 100, total, percent * 100);
    QVERIFY(!out.contains(u'\r'));
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    // There are 101 reports but only 11 lines: one at 0% and one at each tenth up to 100%.
    QCOMPARE(lines.size(), 11);
    QCOMPARE(lines.first(), u"0% 0 bytes de 200,0 MiB  -- MiB/s  faltam --:--"_s);
    // At 50%, 100 MiB done in 5000 ms is 20 MiB/s, and the 100 MiB left at 20 MiB/s take 5 s,
    // shown as 0:05.
    QCOMPARE(lines[5], u"50% 100,0 MiB de 200,0 MiB  20,0 MiB/s  faltam 0:05"_s);
    QVERIFY(lines.last().startsWith(u"100% 200,0 MiB de 200,0 MiB"_s));
    // Plain lines already end in newlines, so finish adds nothing.
    QCOMPARE(progress.finish(), QString());
}

// The next recipient's transfer ends the previous bar and measures its rate from its own start.
void TestCliProgress::nextRecipientStartsAfresh()
{
    CliProgress progress(true);
    const qint64 total = 10 * kMiB;
    progress.report(0, total, 0);
    // 10 MiB in 10000 ms.
    progress.report(total, total, 10000); // slow: 1 MiB/s
    const QString next = progress.report(0, total, 20000);
    // A report at 0 after a full bar begins with a newline, which closes the previous line, before
    // the \r of the new one.
    QVERIFY2(next.startsWith(u"\n\r"_s), qPrintable(next));
    const QString half = progress.report(total / 2, total, 21000);
    // 5 MiB in the 1000 ms since 20000 gives 5 MiB/s. The rate counts from this transfer's start,
    // not from time 0.
    QVERIFY2(half.contains(u"5,0 MiB/s"_s), qPrintable(half));
}

QTEST_GUILESS_MAIN(TestCliProgress)
#include "TestCliProgress.moc"
