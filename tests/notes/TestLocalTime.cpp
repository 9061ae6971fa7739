#include "notes/LocalTime.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace Qt::StringLiterals;

// The conversions between a note's stored local time and seconds since 1970, in time zones
// with clock changes.
class TestLocalTime : public QObject
{
    Q_OBJECT

private:
    QByteArray m_savedZone;
    QByteArray m_systemZone; // Windows: the zone every case runs in

#ifdef Q_OS_WIN
    // A Windows process keeps the system's zone: TZ names none that the C library reads, so it
    // goes, and each case runs only where the system's zone is its own (under Wine the zone
    // Wine was started in, which TZ still names here).
    bool useZone(const QByteArray& zone) const
    {
        return zone == m_systemZone;
    }
#else
    static bool useZone(const QByteArray& zone)
    {
        qputenv("TZ", zone);
        tzset();
        return true;
    }
#endif
    QString zoneMissing(const QByteArray& zone) const
    {
        return u"a Windows process has the system's time zone, here %1: this case runs where it "
               "is %2 (make test-windows runs this test in each)"_s.arg(
                   QString::fromLatin1(m_systemZone), QString::fromLatin1(zone));
    }
    static LocalTime::SystemTime stamp(int y, int mo, int d, int h, int mi, int s)
    {
        return {quint16(y), quint16(mo), 0, quint16(d), quint16(h), quint16(mi), quint16(s), 0};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_savedZone = qgetenv("TZ");
#ifdef Q_OS_WIN
        m_systemZone = m_savedZone.isEmpty() ? QTimeZone::systemTimeZoneId() : m_savedZone;
        qunsetenv("TZ");
        _tzset();
#endif
    }
#ifndef Q_OS_WIN
    void cleanup()
    {
        useZone(m_savedZone);
    }
#endif

    // A time the clock skipped is taken as if the clock had not jumped yet: shifted forward
    // by the jump, as a day past the end of its month rolls into the next month.
    void fromLocalTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<LocalTime::SystemTime>("local");
        QTest::addColumn<QString>("utc");
        QTest::newRow("Berlin, in the spring gap")
            << QByteArray("Europe/Berlin") << stamp(2024, 3, 31, 2, 30, 0)
            << u"2024-03-31T01:30:00Z"_s;
        QTest::newRow("Berlin, start of the gap")
            << QByteArray("Europe/Berlin") << stamp(2024, 3, 31, 2, 0, 0)
            << u"2024-03-31T01:00:00Z"_s;
        QTest::newRow("Berlin, just before the gap")
            << QByteArray("Europe/Berlin") << stamp(2024, 3, 31, 1, 59, 59)
            << u"2024-03-31T00:59:59Z"_s;
        QTest::newRow("Berlin, after the gap")
            << QByteArray("Europe/Berlin") << stamp(2024, 3, 31, 3, 30, 0)
            << u"2024-03-31T01:30:00Z"_s;
        QTest::newRow("New York, in the spring gap")
            << QByteArray("America/New_York") << stamp(2024, 3, 10, 2, 15, 0)
            << u"2024-03-10T07:15:00Z"_s;
        QTest::newRow("Berlin, winter")
            << QByteArray("Europe/Berlin") << stamp(2024, 1, 15, 12, 0, 0)
            << u"2024-01-15T11:00:00Z"_s;
        QTest::newRow("Berlin, day past the month's end")
            << QByteArray("Europe/Berlin") << stamp(2024, 2, 31, 12, 0, 0)
            << u"2024-03-02T11:00:00Z"_s;
    }
    void fromLocalTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(LocalTime::SystemTime, local);
        QFETCH(QString, utc);
        if (!useZone(zone))
            QSKIP(qPrintable(zoneMissing(zone)));
        const Result<qint64> seconds = LocalTime::fromSystemTime(local);
        QVERIFY2(seconds.ok(), qPrintable(seconds.ok() ? QString() : seconds.error()));
        QCOMPARE(QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC).toString(Qt::ISODate), utc);
    }
};

QTEST_GUILESS_MAIN(TestLocalTime)
#include "TestLocalTime.moc"
