#include "platform/Settings.h"

#include "TestSupport.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingValues();
    void valuesPersistAcrossInstances_data();
    void valuesPersistAcrossInstances();
    void overrideKeepsUserStoreAlone();
    void removeDeletesValue();
};

void TestSettings::missingValues()
{
    TempEnvironment env;
    platform::Settings s;
    QVERIFY(!s.string(u"PathNotes"_s).has_value());
    QVERIFY(!s.binary(u"FonteTexto"_s).has_value());
    QVERIFY(!s.dword(u"FecharEnviar"_s).has_value());
    QVERIFY(!s.contains(u"PathNotes"_s));
}

void TestSettings::valuesPersistAcrossInstances_data()
{
    QTest::addColumn<QByteArray>("binary");
    QByteArray record(60, '\0');
    record[0] = 60;
    record[26] = 'A';
    record[59] = '\xff';
    QTest::newRow("font record with zeros") << record;
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QTest::newRow("every byte") << all;
    QTest::newRow("empty") << QByteArray("", 0);
}

void TestSettings::valuesPersistAcrossInstances()
{
    QFETCH(QByteArray, binary);
    TempEnvironment env;
    {
        platform::Settings s;
        QVERIFY(s.setBinary(u"FonteTexto"_s, binary));
        QVERIFY(s.setString(u"PathNotes"_s, u"/tmp/Notas ção/"_s));
        QVERIFY(s.setDword(u"FecharEnviar"_s, 1));
    }
    platform::Settings again;
    QCOMPARE(again.binary(u"FonteTexto"_s).value_or(QByteArray("missing")), binary);
    QCOMPARE(again.string(u"PathNotes"_s).value_or(QString()), u"/tmp/Notas ção/"_s);
    QCOMPARE(again.dword(u"FecharEnviar"_s).value_or(7), 1u);
}

void TestSettings::overrideKeepsUserStoreAlone()
{
    TempEnvironment env;
    platform::Settings s;
    QCOMPARE(s.location(), QDir::toNativeSeparators(env.settingsFile()));
}

void TestSettings::removeDeletesValue()
{
    TempEnvironment env;
    platform::Settings s;
    QVERIFY(s.setString(u"CaminhoContatos"_s, u"x"_s));
    QVERIFY(s.remove(u"CaminhoContatos"_s));
    QVERIFY(!platform::Settings().contains(u"CaminhoContatos"_s));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "TestSettings.moc"
