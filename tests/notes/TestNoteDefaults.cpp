/*
 * Checks how NoteDefaults reads a new note's defaults from platform::Settings, writes them back,
 * and applies them to a NoteRecord. Rectangle, colours and the close-at-send flag are stored as
 * binary little-endian 32-bit integers, the title as text, and fonts as CharFormat records. Each
 * case stores values in its own TempEnvironment and reads them with two fallback title colours. It
 * then compares the decoded fields, including how short, long or wrongly typed values fall back to
 * defaults.
 */
#include "notes/NoteDefaults.h"
#include "platform/Settings.h"

#include "TestSupport.h"

#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// Each value becomes four little-endian bytes, so ints({1}) is 01 00 00 00 and ints({40, 50}) is 8
// bytes.
QByteArray ints(std::initializer_list<qint32> values)
{
    QByteArray bytes;
    for (const qint32 v : values) {
        char b[4];
        qToLittleEndian<qint32>(v, b);
        bytes.append(b, 4);
    }
    return bytes;
}

// Binary values as binary, the rest as text: the two types the registry holds them in.
void store(const QVariantMap& values)
{
    // A failed QVERIFY returns only from this helper, so the case goes on and then fails its own
    // checks.
    platform::Settings settings;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QByteArray)
            QVERIFY(settings.setBinary(it.key(), it.value().toByteArray()));
        else
            QVERIFY(settings.setString(it.key(), it.value().toString()));
    }
}

// The fallback title colours passed to read(). They differ from every stored colour, so each row
// shows whether a colour came from the settings or from the fallback.
constexpr quint32 kBegin = 0x112233, kEnd = 0x445566;

} // namespace

// Registers NoteRect so the data tables can hold it as a column type.
Q_DECLARE_METATYPE(NoteRect)

class TestNoteDefaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decoding_data();
    void decoding();
    void fonts_data();
    void fonts();
    void writtenValuesReadBack();
    void appliedToANewNote();
    void nothingStoredKeepsTheNewNote();
};

void TestNoteDefaults::decoding_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<NoteRect>("position");
    QTest::addColumn<quint32>("background");
    QTest::addColumn<QString>("title");
    QTest::addColumn<quint32>("titleBegin");
    QTest::addColumn<quint32>("titleEnd");
    QTest::addColumn<bool>("closeAtSend");

    // The defaults when nothing usable is stored: rectangle {10, 10, 200, 200} and white
    // background 0xFFFFFF.
    const NoteRect standard{10, 10, 200, 200};
    QTest::newRow("nothing stored") << QVariantMap{} << false << standard << quint32(0xFFFFFF)
                                    << QString() << kBegin << kEnd << false;
    // PathNotes is not one of the fields compared, yet storing it alone makes stored true.
    QTest::newRow("missing values keep the defaults")
        << QVariantMap{{u"PathNotes"_s, u"/tmp/x/"_s}} << true << standard << quint32(0xFFFFFF)
        << QString() << kBegin << kEnd << false;
    QTest::newRow("every value") << QVariantMap{{u"Posicao"_s, ints({40, 50, 340, 300})},
                                                {u"CorFundo"_s, ints({0x80FFFF})},
                                                {u"Titulo"_s, u"Lembrete"_s},
                                                {u"CorTitulo"_s, ints({0x010203, 0x040506})},
                                                {u"FecharEnviar"_s, ints({1})}}
                                 << true << NoteRect{40, 50, 340, 300} << quint32(0x80FFFF)
                                 << u"Lembrete"_s << quint32(0x010203) << quint32(0x040506) << true;
    QTest::newRow("accented title in the code page")
        << QVariantMap{{u"Titulo"_s, u"Reunião às 10h"_s}} << true << standard << quint32(0xFFFFFF)
        << u"Reunião às 10h"_s << kBegin << kEnd << false;
    QTest::newRow("title of 200 fits")
        << QVariantMap{{u"Titulo"_s, QString(200, u'y')}} << true << standard << quint32(0xFFFFFF)
        << QString(200, u'y') << kBegin << kEnd << false;
    // A 201-character title is not cut to 200 characters; it is dropped entirely, leaving the
    // title empty.
    QTest::newRow("title over 200 is empty")
        << QVariantMap{{u"Titulo"_s, QString(201, u'x')}} << true << standard << quint32(0xFFFFFF)
        << QString() << kBegin << kEnd << false;
    // Five integers are one too many, so the whole rectangle stays at its default.
    QTest::newRow("Posicao too long keeps the default")
        << QVariantMap{{u"Posicao"_s, ints({40, 50, 340, 300, 7})}} << true << standard
        << quint32(0xFFFFFF) << QString() << kBegin << kEnd << false;
    // Two integers set left and top, and right and bottom keep 200.
    QTest::newRow("short Posicao fills what it holds")
        << QVariantMap{{u"Posicao"_s, ints({30, 20})}} << true << NoteRect{30, 20, 200, 200}
        << quint32(0xFFFFFF) << QString() << kBegin << kEnd << false;
    // One integer sets only the first title colour; the second keeps the fallback kEnd.
    QTest::newRow("short CorTitulo changes the first colour")
        << QVariantMap{{u"CorTitulo"_s, ints({0x0000FF})}} << true << standard << quint32(0xFFFFFF)
        << QString() << quint32(0x0000FF) << kEnd << false;
    // The text "abc" is taken as its bytes 61 62 63 padded with a zero byte, which reads as
    // 0x00636261.
    QTest::newRow("CorFundo as text is read as its bytes")
        << QVariantMap{{u"CorFundo"_s, u"abc"_s}} << true << standard << quint32(0x00636261)
        << QString() << kBegin << kEnd << false;
    // Eight bytes are more than one colour, so the background stays white.
    QTest::newRow("CorFundo too long keeps white")
        << QVariantMap{{u"CorFundo"_s, ints({0x123456, 0})}} << true << standard
        << quint32(0xFFFFFF) << QString() << kBegin << kEnd << false;
    // Only the integer 1 turns the flag on; 2 leaves it off.
    QTest::newRow("FecharEnviar 2 reads as 0")
        << QVariantMap{{u"FecharEnviar"_s, ints({2})}} << true << standard << quint32(0xFFFFFF)
        << QString() << kBegin << kEnd << false;
    QTest::newRow("FecharEnviar as a text 1 is not 1")
        << QVariantMap{{u"FecharEnviar"_s, u"1"_s}} << true << standard << quint32(0xFFFFFF)
        << QString() << kBegin << kEnd << false;
}

void TestNoteDefaults::decoding()
{
    QFETCH(QVariantMap, values);
    QFETCH(bool, stored);
    QFETCH(NoteRect, position);
    QFETCH(quint32, background);
    QFETCH(QString, title);
    QFETCH(quint32, titleBegin);
    QFETCH(quint32, titleEnd);
    QFETCH(bool, closeAtSend);
    TempEnvironment env;
    store(values);
    // kBegin and kEnd stand in for the title colours wherever CorTitulo does not supply them.
    const NoteDefaults d = NoteDefaults::read(kBegin, kEnd);
    QCOMPARE(d.stored, stored);
    QCOMPARE(d.position, position);
    QCOMPARE(d.backColor, background);
    QCOMPARE(d.title, title);
    QCOMPARE(d.titleColorBegin, titleBegin);
    QCOMPARE(d.titleColorEnd, titleEnd);
    QCOMPARE(d.closeAtSend, closeAtSend);
}

void TestNoteDefaults::fonts_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QByteArray>("record");

    const CharFormat arial = CharFormat::make(u"Arial"_s, 240, CharFormat::kBold, 0x0000FF);
    const QByteArray whole(arial.data(), CharFormat::kSize);
    QTest::newRow("whole record") << whole << true << whole;
    // Twelve bytes are kept as given, and the rest of the kSize-byte record is filled with zeros.
    QTest::newRow("short record is padded with zeros")
        << whole.left(12) << true << whole.left(12) + QByteArray(CharFormat::kSize - 12, '\0');
    // One byte more than a record leaves the font unset instead of cutting the value.
    QTest::newRow("longer than a record is not read") << whole + 'x' << false << QByteArray();
}

void TestNoteDefaults::fonts()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, read);
    QFETCH(QByteArray, record);
    TempEnvironment env;
    store({{u"FonteTexto"_s, value}});
    const NoteDefaults d = NoteDefaults::read(kBegin, kEnd);
    // Fonts that were not stored stay empty.
    QVERIFY(!d.titleFont && !d.statusFont);
    QCOMPARE(d.textFont.has_value(), read);
    if (read)
        QCOMPARE(QByteArray(d.textFont->data(), CharFormat::kSize), record);
}

void TestNoteDefaults::writtenValuesReadBack()
{
    TempEnvironment env;
    NoteDefaults d;
    d.position = {60, 70, 310, 250};
    d.backColor = 0x00ABCDEF;
    d.title = u"Compras"_s;
    d.titleColorBegin = 0x00112233;
    d.titleColorEnd = 0x00445566;
    d.titleFont = CharFormat::make(u"Tahoma"_s, 200, 0, 0);
    d.textFont = CharFormat::make(u"Arial"_s, 240, CharFormat::kItalic, 0xFF);
    d.statusFont = CharFormat::defaultFont();
    d.closeAtSend = true;
    {
        platform::Settings settings;
        // The block ends this Settings object before read() opens its own.
        QVERIFY(d.write(settings));
        // The types and bytes other Quillposts read.
        QCOMPARE(settings.binary(u"Posicao"_s).value(), ints({60, 70, 310, 250}));
        QCOMPARE(settings.string(u"Titulo"_s).value(), u"Compras"_s);
        QCOMPARE(settings.binary(u"CorFundo"_s).value(), ints({0x00ABCDEF}));
        QCOMPARE(settings.binary(u"FecharEnviar"_s).value(), ints({1}));
    }
    // With fallback colours 0 and 0, equal colours below prove that the stored values were used.
    const NoteDefaults back = NoteDefaults::read(0, 0);
    QVERIFY(back.stored);
    QCOMPARE(back.position, d.position);
    QCOMPARE(back.backColor, d.backColor);
    QCOMPARE(back.title, d.title);
    QCOMPARE(back.titleColorBegin, d.titleColorBegin);
    QCOMPARE(back.titleColorEnd, d.titleColorEnd);
    QCOMPARE(QByteArray(back.textFont->data(), CharFormat::kSize),
             QByteArray(d.textFont->data(), CharFormat::kSize));
    QCOMPARE(back.titleFont->faceName(), u"Tahoma"_s);
    QVERIFY(back.closeAtSend);
}

void TestNoteDefaults::appliedToANewNote()
{
    TempEnvironment env;
    const CharFormat status = CharFormat::make(u"Verdana"_s, 160, 0, 0x00FF00);
    store({{u"Posicao"_s, ints({5, 6, 105, 206})},
           {u"CorFundo"_s, ints({0x00CCFFFF})},
           {u"Titulo"_s, u"Padrão"_s},
           {u"FonteStatus"_s, QByteArray(status.data(), CharFormat::kSize)}});
    NoteRecord note = NoteRecord::newNote();
    // An unchanged copy, so the fields that the settings do not set can be compared afterwards.
    const NoteRecord fresh = note;
    NoteDefaults::read(note.titleColorBegin, note.titleColorEnd).applyTo(note);
    QCOMPARE(note.windowRect, (NoteRect{5, 6, 105, 206}));
    QCOMPARE(note.backColor, quint32(0x00CCFFFF));
    QCOMPARE(note.titleText(), u"Padrão"_s);
    QCOMPARE(QByteArray(note.statusFont.data(), CharFormat::kSize),
             QByteArray(status.data(), CharFormat::kSize));
    // What the settings do not say stays as a new note has it.
    QCOMPARE(note.titleColorBegin, fresh.titleColorBegin);
    QCOMPARE(note.titleColorEnd, fresh.titleColorEnd);
    // FonteTexto was not stored, so the text font stays as newNote() made it.
    QCOMPARE(QByteArray(note.textFont.data(), CharFormat::kSize),
             QByteArray(fresh.textFont.data(), CharFormat::kSize));
}

void TestNoteDefaults::nothingStoredKeepsTheNewNote()
{
    TempEnvironment env;
    NoteRecord note = NoteRecord::newNote();
    note.backColor = 0x123456;
    const NoteRect rect = note.windowRect;
    NoteDefaults::read(note.titleColorBegin, note.titleColorEnd).applyTo(note);
    // With nothing stored the background still becomes white, while the rectangle and the empty
    // title stay as they were.
    QCOMPARE(note.backColor, quint32(0xFFFFFF));
    QCOMPARE(note.windowRect, rect);
    QVERIFY(note.titleText().isEmpty());
    QVERIFY(!platform::Settings().contains(u"Posicao"_s)); // reading records nothing
}

QTEST_GUILESS_MAIN(TestNoteDefaults)
#include "TestNoteDefaults.moc"
