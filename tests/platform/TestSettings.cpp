/*
 * Tests platform::Settings, a key-value store of string, binary and dword values, where each read
 * returns an empty optional for an absent key. Values written by one instance are read by a fresh
 * one, so writes must reach storage. Under TempEnvironment, location() must be that environment's
 * settings file. Away from Windows, the test also checks that the user's own file under
 * XDG_CONFIG_HOME is neither read nor changed.
 */
#include "platform/Settings.h"

#include "TestSupport.h"

#include <QTemporaryDir>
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
    // Zeros inside the record and a 0xff last byte must survive storage; the value must not stop
    // at the first zero or be mangled as text.
    QByteArray record(60, '\0');
    record[0] = 60;
    record[26] = 'A';
    record[59] = '\xff';
    QTest::newRow("font record with zeros") << record;
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QTest::newRow("every byte") << all;
    // An empty but present value: with value_or("missing"), it must come back as stored, not as
    // absent.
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
    // The fallback 7 differs from 1, so an absent value fails. The value is compared as unsigned.
    QCOMPARE(again.dword(u"FecharEnviar"_s).value_or(7), 1u);
}

// Under an override the user's own store is neither read nor changed.
void TestSettings::overrideKeepsUserStoreAlone()
{
#ifdef Q_OS_WIN
    // There the user's store is the registry, which only the Windows tests may change.
    TempEnvironment env;
    QCOMPARE(platform::Settings().location(), QDir::toNativeSeparators(env.settingsFile()));
#else
    // The user's store, in a configuration folder of this test's.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const ScopedVariable config("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    // With this variable emptied, location() must be the user file under the configuration folder,
    // as the next lines check.
    const ScopedVariable noOther("QUILLPOST_SETTINGS", QByteArray());
    const QString userFile = home.path() + u"/Quillpost/Quillpost.conf"_s;
    {
        platform::Settings user;
        QCOMPARE(user.location(), QDir::toNativeSeparators(userFile));
        QVERIFY(user.setString(u"PathNotes"_s, u"/home/user/notes"_s));
        QVERIFY(user.setDword(u"FecharEnviar"_s, 1));
    }
    // A byte snapshot of the user file, compared after the override scope to prove it was not
    // rewritten.
    const QByteArray before = readFile(userFile);
    QVERIFY(before.contains("/home/user/notes"));
    {
        TempEnvironment env;
        platform::Settings s;
        QCOMPARE(s.location(), QDir::toNativeSeparators(env.settingsFile()));
        // The override store starts empty even though the user file holds values, so the user
        // store is not read.
        QVERIFY(s.isEmpty());
        QVERIFY(!s.string(u"PathNotes"_s).has_value());
        QVERIFY(!s.dword(u"FecharEnviar"_s).has_value());
        QVERIFY(s.setString(u"PathNotes"_s, u"/tmp/elsewhere"_s));
        QVERIFY(s.setBinary(u"FonteTexto"_s, QByteArray("\0\1", 2)));
        // FecharEnviar is absent in this store, yet remove must still return true.
        QVERIFY(s.remove(u"FecharEnviar"_s));
        QVERIFY(readFile(env.settingsFile()).contains("/tmp/elsewhere"));
    }
    // Byte-for-byte the same: no write, no remove and no new key reached the user file.
    QCOMPARE(readFile(userFile), before);
    const platform::Settings user;
    QCOMPARE(user.string(u"PathNotes"_s).value_or(QString()), u"/home/user/notes"_s);
    QCOMPARE(user.dword(u"FecharEnviar"_s).value_or(0), 1u);
    // FonteTexto was written only under the override and must not appear here.
    QVERIFY(!user.contains(u"FonteTexto"_s));
#endif
}

void TestSettings::removeDeletesValue()
{
    TempEnvironment env;
    platform::Settings s;
    QVERIFY(s.setString(u"CaminhoContatos"_s, u"x"_s));
    QVERIFY(s.remove(u"CaminhoContatos"_s));
    // A fresh instance is used, so the removal must have reached storage.
    QVERIFY(!platform::Settings().contains(u"CaminhoContatos"_s));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "TestSettings.moc"
