// What the program does on Windows alone: its settings in the registry, its folders beside the
// executable, system-wide hot keys, the Winsock side of a delivery and Windows file names. Runs
// under Wine in a prefix of its own (make test-windows); the registry cases change the user's
// own key and run only where QUILLPOST_TEST_REGISTRY=1 says that key may be changed.
#include "contacts/CListaContatos.h"
#include "net/DeliveryGuard.h"
#include "net/PeerDiscovery.h"
#include "notes/NoteStore.h"
#include "platform/AtomicFile.h"
#include "platform/Autostart.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "ui/note/CNoteBaseDlg.h"
#include "ui/platform/HotKeys.h"

#include "Wine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <winsock2.h>

#include <windows.h>

using namespace Qt::StringLiterals;

namespace {

// The program's settings key under HKEY_CURRENT_USER. The ANSI helpers below spell the same path
// as an 8-bit string.
const wchar_t* const kKey = L"Software\\Quillpost";

// A value read directly from the registry. found stays false, with bytes empty, when the key or
// the value is absent, and setRunValue takes an unfound value as a request to delete.
struct RawValue
{
    DWORD type = 0xFFFFFFFF;
    QByteArray bytes;
    bool found = false;
};

// The user's programs started with the session.
const wchar_t* const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A value as another program sees it through the registry's own calls.
RawValue rawValue(const QString& name, const wchar_t* keyName = kKey)
{
    RawValue v;
    HKEY key = nullptr;
    // A missing key yields an unfound value rather than a failure, so the tests can assert
    // absence.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return v;
    const std::wstring wname = name.toStdWString();
    DWORD size = 0;
    // The first query passes no buffer and only learns the type and the size in bytes. The second
    // reads the data into a buffer of that size.
    if (RegQueryValueExW(key, wname.c_str(), nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
        v.bytes.resize(size);
        v.found = RegQueryValueExW(key, wname.c_str(), nullptr, &v.type,
                                   reinterpret_cast<BYTE*>(v.bytes.data()), &size) == ERROR_SUCCESS;
        // Trimmed again to the size the second call reports, so bytes hold exactly what the
        // registry returned.
        v.bytes.resize(size);
    }
    RegCloseKey(key);
    return v;
}

// The same value through the 8-bit call an ANSI program uses.
QByteArray ansiValue(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillpost", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return {};
    // A fixed 1024-byte buffer. A value larger than that makes the query fail and gives an empty
    // result, as a missing key or value does.
    QByteArray bytes(1024, '\0');
    DWORD size = DWORD(bytes.size());
    const bool ok = RegQueryValueExA(key, name, nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(bytes.data()), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    // size is updated to the bytes actually returned, so the buffer is cut to them, including the
    // terminating zero of a string.
    return ok ? bytes.left(size) : QByteArray();
}

// Writes (or, given no value, removes) a value of the user's Run key.
bool setRunValue(const QString& name, const RawValue& value)
{
    HKEY key = nullptr;
    // RegCreateKeyExW opens the Run key or makes it if absent, so a restore works even where the
    // key was never there.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring wname = name.toStdWString();
    const LONG done = value.found
                          ? RegSetValueExW(key, wname.c_str(), 0, value.type,
                                           reinterpret_cast<const BYTE*>(value.bytes.constData()),
                                           DWORD(value.bytes.size()))
                          : RegDeleteValueW(key, wname.c_str());
    RegCloseKey(key);
    // Deleting a value that is not there counts as success, so restoring an absent value never
    // fails.
    return done == ERROR_SUCCESS || (!value.found && done == ERROR_FILE_NOT_FOUND);
}

bool writeRawValue(const char* name, DWORD type, const QByteArray& bytes)
{
    HKEY key = nullptr;
    // Written through the 8-bit calls, as a program built for the ANSI code page would write them.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quillpost", 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool ok =
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.constData()),
                       DWORD(bytes.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

void deleteKey()
{
    // Results are ignored: when the key is already gone, both calls just fail and the case starts
    // from nothing.
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
}

// REG_SZ data: UTF-16 with its terminating zero.
QByteArray utf16(const QString& s)
{
    // utf16() is zero-terminated, so size + 1 code units take the zero along: "C:\Notas\" has 9
    // characters and gives 20 bytes.
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), (s.size() + 1) * 2);
}

QByteArray ints(std::initializer_list<qint32> values)
{
    QByteArray out;
    for (const qint32 v : values) {
        char b[4];
        // Each value becomes 4 little-endian bytes, so ints({-5, 10, 200, 300}) is 16 bytes, the
        // size the Posicao record is checked against.
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    return out;
}

class Frame : public CNoteBaseDlg
{
protected:
    // Close requests are ignored, so each Frame here ends only when its scope does.
    void requestClose() override {}
};

} // namespace

class TestWindowsPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void registryValueTypes_data();
    void registryValueTypes();
    void valuesOfAnotherQuillpostAreRead();
    void missingKeyIsEmpty();
    void defaultsOfNewNotesInTheRegistry();
    void notesFolderBesideTheExecutable();
    void contactFileBesideTheExecutable();

    void autostartIsAValueOfTheRunKey();

    void hotKeysReachTheProgram();
    void hotKeyHeldElsewhereIsRefused();
    void hotKeyFromTheKeyboard();

    void deliveryEndsInOrderOrWithReset_data();
    void deliveryEndsInOrderOrWithReset();

    void attachmentNamesMakeFilesInTheFolder_data();
    void attachmentNamesMakeFilesInTheFolder();

    void leftoversOfAKilledWriterGoLiveWritersStay();
    void claimNeverReplacesAFile();
    void finishedFileIsOnTheDiskOnce();

    void discoveryWithoutDnsSdSaysSoOnce();

    void argumentsBeyondTheAnsiCodePage();

private:
    bool m_registry = false;
};

void TestWindowsPlatform::init()
{
    // Any value other than 1, or none, makes the registry cases skip below.
    m_registry = qEnvironmentVariableIntValue("QUILLPOST_TEST_REGISTRY") == 1;
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    // Registry cases are picked by the prefix of their slot name. A new or renamed case that
    // touches the key must start with one of these, or it runs without the skip and without the
    // reset below.
    const bool needsRegistry =
        function.startsWith(u"registry"_s) || function.startsWith(u"values"_s) ||
        function.startsWith(u"missingKey"_s) || function.startsWith(u"defaults"_s) ||
        function.startsWith(u"notesFolder"_s) || function.startsWith(u"contactFile"_s) ||
        function.startsWith(u"autostart"_s);
    if (needsRegistry && !m_registry)
        QSKIP("changes HKEY_CURRENT_USER\\Software\\Quillpost: set QUILLPOST_TEST_REGISTRY=1 in "
              "a Wine prefix or a Windows account of its own");
    if (needsRegistry) {
        // Environment and overrides are cleared so that settings and folders come from the
        // program's defaults. The key is deleted so that every registry case starts with no
        // values.
        qunsetenv("QUILLPOST_SETTINGS");
        qunsetenv("QUILLPOST_DATA_DIR");
        platform::Settings::setFileOverride(QString());
        platform::setProgramFolderOverride(QString());
        deleteKey();
    }
}

void TestWindowsPlatform::cleanup()
{
    // The key is removed after each case only where the registry may be changed.
    if (m_registry)
        deleteKey();
}

void TestWindowsPlatform::registryValueTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind"); // 0 binary, 1 text, 2 number
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("bytes");

    // Non-zero bytes at the start, inside and at the very end catch a record that is cut short or
    // shifted.
    QByteArray record(60, '\0');
    record[0] = 60;
    record[26] = 'A';
    record[59] = '\xff';
    QTest::newRow("font record as REG_NONE")
        << u"FonteTexto"_s << 0 << QVariant(record) << quint32(REG_NONE) << record;
    QTest::newRow("rectangle as REG_NONE")
        << u"Posicao"_s << 0 << QVariant(ints({-5, 10, 200, 300})) << quint32(REG_NONE)
        << ints({-5, 10, 200, 300});
    // An empty record must still be stored, as a zero-length REG_NONE value.
    QTest::newRow("empty binary") << u"CorFundo"_s << 0 << QVariant(QByteArray())
                                  << quint32(REG_NONE) << QByteArray();
    QTest::newRow("notes folder as REG_SZ with its zero")
        << u"PathNotes"_s << 1 << QVariant(u"C:\\Notas\\"_s) << quint32(REG_SZ)
        << utf16(u"C:\\Notas\\"_s);
    QTest::newRow("title with accents") << u"Titulo"_s << 1 << QVariant(u"Lembrete ção"_s)
                                        << quint32(REG_SZ) << utf16(u"Lembrete ção"_s);
    // Other Quillposts write it without the zero; Windows adds it (and Wine does as Windows).
    QTest::newRow("contact path as REG_SZ")
        << u"CaminhoContatos"_s << 1 << QVariant(u"C:\\q\\contatos.lst"_s) << quint32(REG_SZ)
        << utf16(u"C:\\q\\contatos.lst"_s);
    // 40123 is 0x9CBB, so the DWORD is stored as BB 9C 00 00 in little-endian order.
    QTest::newRow("port as REG_DWORD") << u"Porta"_s << 2 << QVariant(40123u) << quint32(REG_DWORD)
                                       << QByteArray("\xbb\x9c\0\0", 4);
}

void TestWindowsPlatform::registryValueTypes()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QVariant, value);
    QFETCH(quint32, type);
    QFETCH(QByteArray, bytes);
    {
        // The writer lives in its own scope, so the raw read below sees what the registry holds
        // after that Settings object is gone.
        platform::Settings settings;
        QCOMPARE(settings.location(), u"HKEY_CURRENT_USER\\Software\\Quillpost"_s);
        bool written = false;
        switch (kind) {
        case 0:
            written = settings.setBinary(name, value.toByteArray());
            break;
        case 1:
            written = settings.setString(name, value.toString());
            break;
        default:
            written = settings.setDword(name, value.toUInt());
        }
        QVERIFY(written);
    }
    const RawValue raw = rawValue(name);
    QVERIFY(raw.found);
    // Type and bytes are compared exactly: a text value must be REG_SZ with its zero, a binary one
    // REG_NONE and a number REG_DWORD.
    QCOMPARE(raw.type, DWORD(type));
    QCOMPARE(raw.bytes, bytes);

    // And read back as the program reads it.
    platform::Settings again;
    QVERIFY(again.contains(name));
    switch (kind) {
    case 0:
        // value_or gives a fallback that matches no row, so an absent value fails the compare
        // instead of passing as empty.
        QCOMPARE(again.binary(name).value_or("missing"), value.toByteArray());
        break;
    case 1:
        QCOMPARE(again.string(name).value_or(u"missing"_s), value.toString());
        break;
    default:
        QCOMPARE(again.dword(name).value_or(0), value.toUInt());
    }
    QVERIFY(again.remove(name));
    // Removal must take the value out of the registry itself, not just out of the object.
    QVERIFY(!rawValue(name).found);
}

void TestWindowsPlatform::valuesOfAnotherQuillpostAreRead()
{
    // As an 8-bit program writes them: REG_NONE records, REG_SZ text through the ANSI call.
    QVERIFY(writeRawValue("Posicao", REG_NONE, ints({30, 40, 330, 240})));
    // The explicit length of 8 stores the seven letters with their terminating zero.
    QVERIFY(writeRawValue("Titulo", REG_SZ, QByteArray("Compras", 8)));
    // Built from a C string, this one has no zero in its data.
    QVERIFY(writeRawValue("CaminhoContatos", REG_SZ, QByteArray("C:\\q\\contatos.lst")));
    // A 4-byte REG_NONE record, read below through dword().
    QVERIFY(writeRawValue("FecharEnviar", REG_NONE, ints({1})));

    const platform::Settings settings;
    QVERIFY(!settings.isEmpty());
    QCOMPARE(settings.binary(u"Posicao"_s).value_or("missing"), ints({30, 40, 330, 240}));
    // rawBytes returns the stored data with its zero, and string() returns the text without it.
    QCOMPARE(settings.rawBytes(u"Titulo"_s).value_or("missing"), QByteArray("Compras", 8));
    QCOMPARE(settings.string(u"Titulo"_s).value_or(u"missing"_s), u"Compras"_s);
    QCOMPARE(settings.string(u"CaminhoContatos"_s).value_or(u"missing"_s),
             u"C:\\q\\contatos.lst"_s);
    QCOMPARE(settings.dword(u"FecharEnviar"_s).value_or(7), 1u);
    // A text value is no binary record.
    QVERIFY(!settings.binary(u"Titulo"_s).has_value());

    // And what the program writes reads the same through the 8-bit call.
    platform::Settings writer;
    QVERIFY(writer.setString(u"Titulo"_s, u"Notas"_s));
    // Written through the wide call and read through the 8-bit one, the five letters plus the zero
    // make six bytes.
    QCOMPARE(ansiValue("Titulo"), QByteArray("Notas", 6));
}

void TestWindowsPlatform::missingKeyIsEmpty()
{
    const platform::Settings settings;
    // init deleted the key, so nothing is found under any name.
    QVERIFY(settings.isEmpty());
    QVERIFY(!settings.contains(u"PathNotes"_s));
    QVERIFY(!settings.string(u"PathNotes"_s).has_value());
    QVERIFY(!settings.binary(u"Posicao"_s).has_value());
    QVERIFY(!settings.dword(u"Porta"_s).has_value());
    // Removing from a key that is not there is no failure, and does not make it.
    platform::Settings writer;
    QVERIFY(writer.remove(u"Porta"_s));
    QVERIFY(!rawValue(u"Porta"_s).found);
}

void TestWindowsPlatform::defaultsOfNewNotesInTheRegistry()
{
    {
        // The frame is built, changed and saved inside this scope and is gone before its values
        // are inspected.
        Frame frame;
        QVERIFY(frame.CreateFrame(nullptr));
        frame.setGeometry(60, 70, 250, 180);
        frame.SetTitle(u"Compras"_s);
        frame.SetBackgroundColor(0x00C0FFEE);
        frame.m_crTitleBegin = 0x00112233;
        frame.m_crTitleEnd = 0x00445566;
        frame.m_bCloseAtSend = true;
        frame.SaveDefaults();
    }
    struct Expected
    {
        const char* name;
        DWORD type;
        int size;
    };
    // The sizes follow from the data. Posicao is four ints. Titulo is "Compras" as seven UTF-16
    // units plus a zero. CorTitulo holds the two title colours, each font record is 60 bytes, and
    // the flag is one int.
    const Expected expected[] = {{"Posicao", REG_NONE, 16},     {"CorFundo", REG_NONE, 4},
                                 {"Titulo", REG_SZ, 8 * 2},     {"CorTitulo", REG_NONE, 8},
                                 {"FonteTitulo", REG_NONE, 60}, {"FonteTexto", REG_NONE, 60},
                                 {"FonteStatus", REG_NONE, 60}, {"FecharEnviar", REG_NONE, 4}};
    for (const Expected& e : expected) {
        const RawValue raw = rawValue(QLatin1StringView(e.name));
        QVERIFY2(raw.found, e.name);
        QCOMPARE(raw.type, e.type);
        QCOMPARE(raw.bytes.size(), e.size);
    }
    // The rectangle is stored as left, top, right, bottom: x 60 plus width 250 gives 310, and y 70
    // plus height 180 gives 250.
    QCOMPARE(rawValue(u"Posicao"_s).bytes, ints({60, 70, 310, 250}));
    QCOMPARE(rawValue(u"CorFundo"_s).bytes, ints({0x00C0FFEE}));
    QCOMPARE(rawValue(u"CorTitulo"_s).bytes, ints({0x00112233, 0x00445566}));
    QCOMPARE(rawValue(u"FecharEnviar"_s).bytes, ints({1}));

    // A new note starts from them.
    Frame next;
    QVERIFY(next.CreateFrame(nullptr));
    // A second frame, made after the first was saved, starts with the saved geometry, title,
    // colour and close-at-send flag.
    QCOMPARE(next.geometry(), QRect(60, 70, 250, 180));
    QCOMPARE(next.GetTitle(), u"Compras"_s);
    QCOMPARE(next.GetBackgroundColor(), 0x00C0FFEEu);
    QVERIFY(next.m_bCloseAtSend);
}

void TestWindowsPlatform::notesFolderBesideTheExecutable()
{
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    const QString expected = program + u"\\Notes\\"_s;
    // Removed first, so the folder seen afterwards was made by NoteStore itself.
    QDir(expected).removeRecursively();

    const QString folder = NoteStore().GetNotesFolder();
    QCOMPARE(folder, expected);
    QVERIFY(QFileInfo(folder).isDir());
    const RawValue raw = rawValue(u"PathNotes"_s);
    QCOMPARE(raw.type, DWORD(REG_SZ));
    // The path goes to PathNotes as REG_SZ, with its trailing backslash and terminating zero.
    QCOMPARE(raw.bytes, utf16(expected));
    // With the folder new and empty, the first new note name starts with Note0001.note.
    QVERIFY(NoteStore().GetNewNoteFileName().startsWith(expected + u"Note0001.note"_s));
    QVERIFY(QDir(expected).removeRecursively());
}

void TestWindowsPlatform::contactFileBesideTheExecutable()
{
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    const QString expected = program + u"\\contatos.lst"_s;
    // Removed first, so no file from an earlier run is in place when the default path is asked
    // for.
    QFile::remove(expected);

    // Asking for the default path also records it in CaminhoContatos, which is checked next.
    QCOMPARE(CListaContatos::GetDefaultPath(), expected);
    const RawValue raw = rawValue(u"CaminhoContatos"_s);
    QCOMPARE(raw.type, DWORD(REG_SZ));
    QCOMPARE(raw.bytes, utf16(expected));
    QCOMPARE(CListaContatos::existingPath(), expected);
    QFile::remove(expected);
}

// Starting with the session is the value "Quillpost" of the user's Run key: the quoted path of
// the program as a REG_SZ. Other programs' values there stay as they are.
void TestWindowsPlatform::autostartIsAValueOfTheRunKey()
{
    const QString value = u"Quillpost"_s;
    const QString neighbour = u"OutroPrograma"_s;
    const RawValue before = rawValue(value, kRunKey);
    const RawValue neighbourBefore = rawValue(neighbour, kRunKey);
    // Both Run values are saved now and put back on any exit, including a failed check, since this
    // key belongs to the user's real session.
    const auto restore = qScopeGuard([&] {
        setRunValue(value, before);
        setRunValue(neighbour, neighbourBefore);
    });
    RawValue other;
    other.found = true;
    other.type = REG_SZ;
    other.bytes = utf16(u"C:\\Outro\\outro.exe"_s);
    QVERIFY(setRunValue(neighbour, other));
    // An unfound RawValue deletes the program's value, so the case begins with autostart off.
    QVERIFY(setRunValue(value, RawValue()));

    QCOMPARE(platform::Autostart::entryPath(),
             u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s);
    QVERIFY(!platform::Autostart::isEnabled());
    const Status enabled =
        platform::Autostart::enable(u"C:/Program Files/Quillpost/quillpost.exe"_s);
    QVERIFY2(enabled.ok(), qPrintable(enabled.error()));
    QVERIFY(platform::Autostart::isEnabled());
    RawValue written = rawValue(value, kRunKey);
    QVERIFY(written.found);
    QCOMPARE(written.type, DWORD(REG_SZ));
    // The forward slashes become backslashes, and the path is quoted since it contains a space.
    QCOMPARE(written.bytes, utf16(u"\"C:\\Program Files\\Quillpost\\quillpost.exe\""_s));

    // Written again from another folder, the value follows the program.
    QVERIFY(platform::Autostart::enable(u"D:\\Q\\quillpost.exe"_s).ok());
    QCOMPARE(rawValue(value, kRunKey).bytes, utf16(u"\"D:\\Q\\quillpost.exe\""_s));

    const Status disabled = platform::Autostart::disable();
    QVERIFY2(disabled.ok(), qPrintable(disabled.error()));
    QVERIFY(!platform::Autostart::isEnabled());
    QVERIFY(!rawValue(value, kRunKey).found);
    // Nothing there is no failure either.
    QVERIFY(platform::Autostart::disable().ok());
    const RawValue kept = rawValue(neighbour, kRunKey);
    QVERIFY(kept.found);
    // The neighbouring value planted above must be left byte for byte.
    QCOMPARE(kept.bytes, other.bytes);
}

void TestWindowsPlatform::hotKeysReachTheProgram()
{
    const auto keys = HotKeys::create();
    QVERIFY(keys->isAvailable());
    // Only the id comes back in the activated signal, so ids 101 and 102 are what the checks below
    // look for.
    QVERIFY(keys->registerHotKey(101, u'N'));
    QVERIFY(keys->registerHotKey(102, u's'));
    QSignalSpy activated(keys.get(), &HotKeys::activated);

    // WM_HOTKEY as the system posts it: to the thread that registered, with no window.
    QVERIFY(PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, 102,
                               MAKELPARAM(MOD_ALT | MOD_SHIFT, 'S')));
    QVERIFY(activated.wait(5000));
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toInt(), 102);

    // An id of someone else's is not ours.
    QVERIFY(PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, 999, 0));
    // Both messages are queued before the wait and handled in order. A single further emission,
    // with id 101, therefore shows that 999 produced none.
    QVERIFY(PostThreadMessageW(GetCurrentThreadId(), WM_HOTKEY, 101, 0));
    QVERIFY(activated.wait(5000));
    QCOMPARE(activated.count(), 2);
    QCOMPARE(activated.at(1).at(0).toInt(), 101);
}

void TestWindowsPlatform::hotKeyHeldElsewhereIsRefused()
{
    const auto first = HotKeys::create();
    QVERIFY(first->registerHotKey(201, u'H'));
    // The same combination again: Windows keeps it for whoever has it.
    const auto second = HotKeys::create();
    // A different id does not help, because the combination itself is what is held.
    QVERIFY(!second->registerHotKey(202, u'H'));
    // Given up, it is free for the next one.
    first->unregisterAll();
    // After unregisterAll, the same combination registers under yet another id.
    QVERIFY(second->registerHotKey(203, u'H'));
}

void TestWindowsPlatform::hotKeyFromTheKeyboard()
{
    QSKIP("a hot key pressed on the keyboard reaches a program only through a real Windows "
          "desktop: Wine without a display has no keyboard to press it on, and its X11 driver "
          "matches hot keys only for keys from the X server");
}

void TestWindowsPlatform::deliveryEndsInOrderOrWithReset_data()
{
    QTest::addColumn<bool>("orderly");
    QTest::newRow("stored: closed in order") << true;
    QTest::newRow("not stored: reset") << false;
}

void TestWindowsPlatform::deliveryEndsInOrderOrWithReset()
{
    QFETCH(bool, orderly);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    // The sender, as Winsock shows it.
    const SOCKET sender = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // A raw Winsock socket, so the end of the connection is seen as recv reports it rather than
    // through Qt.
    QVERIFY(sender != INVALID_SOCKET);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.serverPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(sender, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    // On Windows SO_RCVTIMEO takes a DWORD of milliseconds. With it, recv gives up after 5 seconds
    // instead of blocking the test.
    const DWORD timeoutMs = 5000;
    ::setsockopt(sender, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
                 sizeof timeoutMs);

    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket* receiver = server.nextPendingConnection();
    QVERIFY(receiver);
    {
        // The guard takes the receiver's descriptor. After "ok" is sent, it either closes in order
        // or resets before Qt closes the socket, and it goes out of scope with this block.
        DeliveryGuard guard(receiver->socketDescriptor());
        receiver->write("ok");
        QVERIFY(receiver->waitForBytesWritten(5000));
        if (orderly)
            guard.closeInOrder();
        else
            guard.reset();
        receiver->close();
    }

    QByteArray got;
    char buffer[64];
    int last = 0;
    int error = 0;
    // Reads until recv returns 0 for an orderly end or SOCKET_ERROR for a failure, at most 16
    // times, so a stream that never ends cannot loop forever.
    for (int reads = 0; reads < 16; ++reads) {
        last = ::recv(sender, buffer, sizeof buffer, 0);
        if (last <= 0) {
            // The error is captured at once, before closesocket can change the last error.
            error = last < 0 ? WSAGetLastError() : 0;
            break;
        }
        got.append(buffer, last);
    }
    ::closesocket(sender);
    if (orderly) {
        QCOMPARE(got, QByteArray("ok"));
        // In order means every byte arrives and then recv returns 0.
        QCOMPARE(last, 0);
    } else {
        if (last == 0 && runsOnWine())
            QSKIP("Wine ends the connection in order although its linger is zero; a reset "
                  "shows on a real Windows only");
        // The connection reset: no orderly end a sender could take for delivered.
        QCOMPARE(last, SOCKET_ERROR);
        QCOMPARE(error, WSAECONNRESET);
    }
}

void TestWindowsPlatform::attachmentNamesMakeFilesInTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    // Each row pairs a name as it came with an attachment and the file it must become. Device
    // names gain a leading underscore, a path keeps only its last part and a drive prefix loses
    // its colon. Trailing dots and spaces go, reserved characters vanish, and a bare .. becomes
    // the neutral name.
    QTest::newRow("plain") << u"relatório.pdf"_s << u"relatório.pdf"_s;
    QTest::newRow("device name") << u"CON"_s << u"_CON"_s;
    QTest::newRow("device with extension") << u"nul.txt"_s << u"_nul.txt"_s;
    QTest::newRow("path from another computer") << u"C:\\Users\\x\\..\\a.txt"_s << u"a.txt"_s;
    QTest::newRow("drive-relative") << u"D:b.txt"_s << u"Db.txt"_s;
    QTest::newRow("trailing dot and space") << u"x.txt. "_s << u"x.txt"_s;
    QTest::newRow("reserved characters") << u"a<b>:c|d?.txt"_s << u"abcd.txt"_s;
    QTest::newRow("parent only") << u".."_s << platform::kNeutralFileName;
}

void TestWindowsPlatform::attachmentNamesMakeFilesInTheFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder ends in a backslash, so the expected path is the folder followed directly by the
    // file name.
    const QString folder = QDir::toNativeSeparators(dir.path()) + u"\\"_s;
    const Result<QString> path = platform::attachmentPath(folder, name);
    QVERIFY2(path.ok(), qPrintable(path.error()));
    QCOMPARE(QDir::toNativeSeparators(*path), folder + file);

    // Written there, it is an ordinary file of that name in the folder and nowhere else.
    QFile out(*path);
    QVERIFY2(out.open(QIODevice::WriteOnly), qPrintable(out.errorString()));
    QCOMPARE(out.write("anexo"), 5);
    out.close();
    // Exactly one entry, with the expected name, shows the write landed in this folder and not on
    // a device or elsewhere.
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(entries, QStringList{file});
    QCOMPARE(QFileInfo(*path).size(), 5);
}

void TestWindowsPlatform::leftoversOfAKilledWriterGoLiveWritersStay()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // What a writer killed before naming its file leaves: a closed temporary file.
    const QString left = dir.filePath(u".quillpost-AbC123"_s);
    {
        QFile f(left);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("half a note");
    }
    // A live writer's file, open in this process as in another: Windows refuses to remove it.
    auto created = platform::PendingFile::create(dir.path());
    QVERIFY2(created.ok(), qPrintable(created.error()));
    std::unique_ptr<platform::PendingFile> live = std::move(created).value();
    QVERIFY(live->append("a whole note"));

    // Exactly one removal: only the closed leftover counts, and the live file is still there after
    // the sweep.
    QCOMPARE(platform::removeLeftoverFiles(dir.path()), 1);
    QVERIFY(!QFileInfo::exists(left));
    QVERIFY(QFileInfo::exists(live->fileName()));

    QVERIFY(live->finish());
    const QString named = dir.filePath(u"Note0001.note"_s);
    const Result<platform::PendingFile::Claim> claimed = live->claim(named);
    QVERIFY2(claimed.ok(), qPrintable(claimed.error()));
    // Claimed means the finished file now has the name Note0001.note, where no file stood before.
    QCOMPARE(claimed.value(), platform::PendingFile::Claim::Claimed);
    live.reset();
    QFile f(named);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("a whole note"));
    // Hidden files are listed too, so a temporary file left behind would show beside the note.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"Note0001.note"_s});
}

void TestWindowsPlatform::claimNeverReplacesAFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString named = dir.filePath(u"Note0001.note"_s);
    {
        QFile f(named);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("first");
    }
    auto written = platform::PendingFile::write(dir.path(), "second");
    QVERIFY2(written.ok(), qPrintable(written.error()));
    std::unique_ptr<platform::PendingFile> second = std::move(written).value();
    QVERIFY(second->finish());
    const Result<platform::PendingFile::Claim> claimed = second->claim(named);
    QVERIFY(claimed.ok());
    // Taken means the name was already in use, so the claim leaves the existing file alone and
    // reports it rather than failing.
    QCOMPARE(claimed.value(), platform::PendingFile::Claim::Taken);
    second.reset();
    QFile f(named);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("first"));
    // The loser's temporary file went with it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"Note0001.note"_s});
}

void TestWindowsPlatform::finishedFileIsOnTheDiskOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto created = platform::PendingFile::create(dir.path());
    QVERIFY2(created.ok(), qPrintable(created.error()));
    std::unique_ptr<platform::PendingFile> file = std::move(created).value();
    const QByteArray bytes(100000, 'n');
    QVERIFY(file->append(bytes));
    // Flushed to the disk through the system (FlushFileBuffers), then closed for its rename.
    const Status finished = file->finish();
    QVERIFY2(finished.ok(), qPrintable(finished.error()));
    // Once finish returns, the file on disk already holds all 100000 bytes, before any rename.
    QCOMPARE(QFileInfo(file->fileName()).size(), qint64(bytes.size()));
    // Asked again, a file already on the disk has nothing more to flush and is not an error.
    const Status again = file->finish();
    QVERIFY2(again.ok(), qPrintable(again.error()));
    const QString named = dir.filePath(u"Note0001.note"_s);
    // replace puts the finished file under the final name, whose content must equal every byte
    // appended.
    QVERIFY(file->replace(named));
    QFile f(named);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

// Windows has DNS-SD calls from Windows 10 1903 on, Wine none: the program starts all the same
// and says once, as one reason, that discovery is unavailable.
void TestWindowsPlatform::discoveryWithoutDnsSdSaysSoOnce()
{
    const HMODULE dnsapi = LoadLibraryW(L"dnsapi.dll");
    // Both calls must exist to count as DNS-SD. Where they do, the case skips, because only the
    // path where discovery is unavailable can be seen here.
    const bool hasDnsSd = dnsapi && GetProcAddress(dnsapi, "DnsServiceBrowse") &&
                          GetProcAddress(dnsapi, "DnsServiceRegister");
    if (hasDnsSd)
        QSKIP("this system has DNS-SD: finding computers is seen on a real network of Windows "
              "computers only");

    const std::unique_ptr<PeerDiscovery> discovery = PeerDiscovery::createSystem();
    QSignalSpy unavailable(discovery.get(), &PeerDiscovery::unavailable);
    QSignalSpy publishFailed(discovery.get(), &PeerDiscovery::publishFailed);
    QSignalSpy ready(discovery.get(), &PeerDiscovery::ready);
    // Publishing and browsing twice must still give one unavailable signal, not one per request.
    discovery->publish(40123, QHostAddress::AnyIPv4);
    discovery->startBrowsing();
    discovery->startBrowsing();
    QVERIFY(unavailable.wait(5000));
    // Whatever else was still queued comes now.
    QCoreApplication::processEvents();
    QCOMPARE(unavailable.count(), 1);
    QVERIFY(unavailable.first().first().toString().contains(u"DNS-SD"_s));
    QCOMPARE(publishFailed.count(), 0);
    QCOMPARE(ready.count(), 0);
    // The object counts as ready even though it can never find peers.
    QVERIFY(discovery->isReady());
    QVERIFY(!discovery->isAvailable());
    QVERIFY(discovery->peers().isEmpty());
    discovery->withdraw();
}

// The 8-bit command line has '?' for every character outside the ANSI code page: a note whose
// file name has them is found only through the wide one.
void TestWindowsPlatform::argumentsBeyondTheAnsiCodePage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Cyrillic, Japanese and accented letters lie outside any single ANSI code page, so the name
    // survives only on the wide command line.
    const QString note = dir.filePath(u"Привет 日本 ção.note"_s);
    QVERIFY(QFile::copy(QStringLiteral(QUILLPOST_TEST_DATA "/notes/sample.note"), note));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the program's settings at a file in the temporary folder, away from the user's own.
    env.insert(u"QUILLPOST_SETTINGS"_s, QDir::toNativeSeparators(dir.filePath(u"q.conf"_s)));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUILLPOST_BINARY), {u"show"_s, QDir::toNativeSeparators(note)});
    QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
    // On timeout the program is killed and waited for, so no process outlives the case.
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished(10000);
        QFAIL("quillpost show did not end");
    }
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             errors.constData());
    // The note's text must appear on standard output, and the program's error output is shown if
    // it does not.
    QVERIFY2(program.readAllStandardOutput().contains("mundo"), errors.constData());
}

QTEST_MAIN(TestWindowsPlatform)
#include "TestWindowsPlatform.moc"
