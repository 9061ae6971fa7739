#include "base/CodePage.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestCodePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownCharacters_data();
    void knownCharacters();
    void everyByteSurvives();
    void missingCharactersBecomeQuestionMarks();
};

void TestCodePage::knownCharacters_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArrayLiteral("PC7") << u"PC7"_s;
    QTest::newRow("portuguese") << QByteArray("Reuni\xe3o \xe0s 15h", 14) << u"Reunião às 15h"_s;
    QTest::newRow("euro and quotes") << QByteArray("\x80\x93\x94\x85", 4) << u"€“”…"_s;
    QTest::newRow("undefined byte keeps its value")
        << QByteArray("\x81\x8d", 2) << QString(QChar(0x81)) + QChar(0x8d);
}

void TestCodePage::knownCharacters()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(CodePage::toUnicode(bytes), text);
    QCOMPARE(CodePage::fromUnicode(text), bytes);
}

void TestCodePage::everyByteSurvives()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QCOMPARE(CodePage::fromUnicode(CodePage::toUnicode(all)), all);
}

void TestCodePage::missingCharactersBecomeQuestionMarks()
{
    QCOMPARE(CodePage::fromUnicode(u"a中b😀c"_s), QByteArrayLiteral("a?b?c"));
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "TestCodePage.moc"
