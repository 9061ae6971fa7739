// Every text a window shows is in the one language chosen: no English button beside a
// Portuguese heading.
#include "app/COutboxDlg.h"
#include "app/CQuillpostDlg.h"
#include "app/CTrashDlg.h"
#include "platform/Language.h"
#include "ui/dialogs/CAnexosDlg.h"
#include "ui/dialogs/CPersonalizarDlg.h"
#include "ui/dialogs/CSendToDlg.h"
#include "ui/dialogs/CStatusEnvioDlg.h"
#include "ui/note/CNoteDlg.h"

#include "DesktopFixture.h"
#include "FakeTray.h"
#include "TranslationFiles.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;
using platform::Language;

// Lets Language be used as a QTest data column and read with QFETCH.
Q_DECLARE_METATYPE(platform::Language)

namespace {

// What a person reads on the window: its caption, its labels, buttons, group titles and the
// headings of its lists.
QStringList visibleTexts(QWidget& window)
{
    QStringList texts{window.windowTitle()};
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // isVisibleTo counts what would show with the window, and skips hidden parts.
        if (!w->isVisibleTo(&window))
            continue;
        // Each widget counts once, as its first matching kind. Empty labels and button texts are
        // left out.
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w);
                 button && !button->text().isEmpty())
            texts << button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            texts << group->title();
        else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            // Every header column of a list is counted.
            for (int c = 0; c < tree->columnCount(); ++c)
                texts << tree->headerItem()->text(c);
        }
    }
    return texts;
}

QStringList menuTexts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (const QAction* action : actions) {
        // Separators have no text and are skipped.
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

// The grab of a window, for the person who looks at the screens in both languages.
void keepPicture(QWidget& window, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Taking a picture shows the window, so the grab has something to capture.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.grab().save(dir + u'/' + name + u".png"_s));
}

// Qt's own texts on standard buttons, in the installed language.
QSet<QString> standardButtonTexts()
{
    QSet<QString> texts;
    // "QPlatformTheme" is the context Qt's standard button texts are translated in. With no Qt
    // translation loaded, they stay the English sources.
    for (const char* text : {"OK", "Cancel", "Close", "&Yes", "&No", "Apply", "Save", "Open"})
        texts.insert(QCoreApplication::translate("QPlatformTheme", text));
    return texts;
}

// Whether the text is one of the translations, the values it fills in (%1, ...) being any.
bool isTranslation(const QString& text, const QSet<QString>& translations)
{
    if (translations.contains(text))
        return true;
    // A placeholder is % followed by one or two digits.
    static const QRegularExpression marker(u"%\\d{1,2}"_s);
    for (const QString& t : translations) {
        const QStringList parts = t.split(marker);
        // Without a placeholder, only the exact match above could apply.
        if (parts.size() < 2)
            continue;
        QStringList escaped;
        for (const QString& part : parts)
            escaped << QRegularExpression::escape(part);
        // The literal parts are escaped and joined with ".*", so "Não foi possível ler o arquivo
        // %1: %2" matches "Não foi possível ler o arquivo a.note: erro". DotMatchesEverything lets
        // a filled-in value span lines.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(escaped.join(u".*"_s)),
                                         QRegularExpression::DotMatchesEverythingOption);
        if (pattern.match(text).hasMatch())
            return true;
    }
    return false;
}

// Whether Qt's Brazilian Portuguese texts are installed (Debian's qt6-translations-l10n).
bool qtSpeaksPortuguese()
{
    // If "&Yes" comes back unchanged, Qt's Portuguese texts are absent, and the Sim/Não check
    // below is skipped.
    return QCoreApplication::translate("QPlatformTheme", "&Yes") != "&Yes"_L1;
}

} // namespace

class TestLanguageWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void oneLanguagePerWindow_data();
    void oneLanguagePerWindow();
};

void TestLanguageWindows::cleanup()
{
    // Goes back to the original language after every row, so the next row starts untranslated.
    platform::installLanguage(Language::Original);
}

void TestLanguageWindows::oneLanguagePerWindow_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("statusCaption");
    QTest::newRow("en") << Language::English << u"en"_s << u"Sending Status"_s;
    QTest::newRow("pt_BR") << Language::BrazilianPortuguese << u"pt_BR"_s << u"Status do envio"_s;
}

void TestLanguageWindows::oneLanguagePerWindow()
{
    QFETCH(Language, language);
    QFETCH(QString, file);
    QFETCH(QString, statusCaption);
    const QSet<QString> translated = translationFiles::translations(file);
    // An empty set means the translation file was not read, which would fail every check below.
    QVERIFY(!translated.isEmpty());
    platform::installLanguage(language);

    DesktopFixture f;
    // The note window is passed to the dialogs that take a note.
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, false));
    QMap<QString, QStringList> shown; // window: its texts
    // A window shown as the user sees it: its texts kept under its name, its picture taken.
    const auto look = [&shown, &file](QWidget& window, const QString& name,
                                      const QString& picture) {
        window.show();
        // Returns false when the window is never exposed, so the QVERIFY at the call fails at that
        // window.
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        shown[name] = visibleTexts(window);
        keepPicture(window, file + picture);
        return true;
    };

    CStatusEnvioDlg status;
    status.OnInitDialog();
    // One recipient marked failed, so the status window has something to show. Its queue action is
    // a menu item, not a widget, so its text is added separately.
    status.UpdateRecipient(u"pc-da-ana"_s, u"127.0.0.2"_s);
    status.MarkFailed(u"127.0.0.2"_s, u"computer not found"_s);
    status.show();
    QVERIFY(QTest::qWaitForWindowExposed(&status));
    QCOMPARE(status.windowTitle(), statusCaption);
    shown[u"Sending Status"_s] = visibleTexts(status) + menuTexts({status.queueAction()});
    keepPicture(status, file + u"-sending-status"_s);

    CPersonalizarDlg personalize(note.get());
    QVERIFY(look(personalize, u"Personalize Note"_s, u"-personalize"_s));

    CSendToDlg sendTo;
    QVERIFY(look(sendTo, u"Send To"_s, u"-send-to"_s));

    CAnexosDlg attachments(note.get());
    QVERIFY(look(attachments, u"Attach"_s, u"-attach"_s));

    COutboxDlg outbox(nullptr);
    QVERIFY(look(outbox, u"Outbox"_s, u"-outbox"_s));

    // A box asking a question: its buttons are Qt's, in the same language as its words.
    QMessageBox box(QMessageBox::Question, CQuillpostDlg::tr("Erro"),
                    CNoteDlg::tr("Não foi possível ler o arquivo %1: %2"),
                    QMessageBox::Yes | QMessageBox::No);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    keepPicture(box, file + u"-box"_s);
    QStringList boxButtons;
    for (QAbstractButton* button : box.buttons())
        boxButtons << button->text();
    // The Portuguese buttons are checked only when Qt's Portuguese texts are installed. The
    // English ones are always checked.
    if (language == Language::BrazilianPortuguese && qtSpeaksPortuguese())
        QCOMPARE(boxButtons.contains(u"&Sim"_s) && boxButtons.contains(u"&Não"_s), true);
    if (language == Language::English)
        QCOMPARE(boxButtons.contains(u"&Yes"_s) && boxButtons.contains(u"&No"_s), true);

    std::unique_ptr<CNoteDlg> about(CNoteDlg::NewAboutNote(nullptr, false));
    // The expected title is translated in the current language as well.
    QCOMPARE(about->GetTitle(), CNoteDlg::tr("About Quillpost"));
    const QString aboutText = about->bodyPlainText();
    QVERIFY2(aboutText.contains(language == Language::English ? u"Developed by:"_s
                                                              : u"Desenvolvido por:"_s),
             qPrintable(aboutText));
    keepPicture(*about, file + u"-about"_s);

    CQuillpostDlg desktop{NoteStore(f.folder), std::make_unique<FakeTray>()};
    // The trash dialog works on the desktop's storage. FakeTray keeps a real tray icon out.
    CTrashDlg trash(desktop.storage());
    QVERIFY(look(trash, u"Discarded notes"_s, u"-trash"_s));

    shown[u"tray menu"_s] = menuTexts(desktop.trayMenu()->actions());
    // The menu is popped up only for its picture; its texts were already gathered without showing
    // it.
    if (!qEnvironmentVariableIsEmpty("QUILLPOST_SCREENSHOT_DIR")) {
        desktop.trayMenu()->popup(QPoint(400, 300));
        QVERIFY(QTest::qWaitForWindowExposed(desktop.trayMenu()));
        keepPicture(*desktop.trayMenu(), file + u"-tray-menu"_s);
        desktop.trayMenu()->close();
    }
    shown[u"note menu"_s] = menuTexts({note->actions().send, note->actions().color,
                                       note->actions().font, note->actions().personalize,
                                       note->actions().saveDefault, note->actions().attach});

    const QSet<QString> qtTexts = standardButtonTexts();
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        // At least three texts per window or menu, so a gather that found almost nothing cannot
        // pass.
        QVERIFY2(it.value().size() >= 3, qPrintable(it.key()));
        for (const QString& text : it.value()) {
            // Each text must come from the language's file, with placeholders filled, or be one of
            // Qt's standard button texts. A failure names the window and the text.
            QVERIFY2(isTranslation(text, translated) || qtTexts.contains(text),
                     qPrintable(u"%1 shows \"%2\", not a text of %3"_s.arg(it.key(), text, file)));
        }
    }
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Closing any of the windows shown here must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    TestLanguageWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestLanguageWindows.moc"
