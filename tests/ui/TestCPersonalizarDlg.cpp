/*
 * Drives the note personalization dialog the way a user would and checks what reaches the note,
 * its saved record and the settings file. giveLook first gives a note a look unlike every default.
 * The dialog is then opened either directly on that note or through the note's Personalize menu
 * command. Picker results are queued through the PickDialogs hooks before each button click. Look
 * snapshots the values the dialog can change, so a discarded dialog can be compared with the note
 * as it was before opening. Each test gets a fresh temporary environment, a fixed 96 dpi screen
 * and cleared picker hooks, set in init and undone in cleanup.
 */
#include "platform/Settings.h"
#include "ui/PickDialogs.h"
#include "ui/dialogs/CButtonCor.h"
#include "ui/dialogs/CPersonalizarDlg.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"

#include "NoteMenu.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<CNoteDlg> makeNote()
{
    // Takes ownership of the window NewNoteWindow returns, so each test's note is destroyed when
    // the test returns.
    return std::unique_ptr<CNoteDlg>(CNoteDlg::NewNoteWindow(nullptr, false));
}

CFonte fontOf(const QString& face, int height, int weight, bool italic, quint32 color)
{
    // Starts from the default log font and overrides only face, height, weight and italic, so
    // every other field keeps its default value; the colour goes in together with the log font
    // through SetLogFont.
    LogFont lf = CFonte::defaultLogFont();
    lf.lfFaceName = face;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    CFonte font;
    font.SetLogFont(lf, color);
    return font;
}

// A note whose look differs from every default, so that a value read from the wrong place
// shows.
void giveLook(CNoteDlg& note)
{
    note.m_crTitleBegin = 0x112233;
    note.m_crTitleEnd = 0x445566;
    note.SetBackgroundColor(0x778899);
    note.m_fontTitle = fontOf(u"Serif"_s, -16, 700, false, 0x0000AA);
    note.m_fontText = fontOf(u"Sans"_s, -13, 400, true, 0x00AA00);
    note.m_fontStatus = fontOf(u"Monospace"_s, -11, 400, false, 0xAA0000);
    // Called after the direct field writes, so the look set here is what the note starts from; the
    // discard and unchanged-OK tests rely on isChanged() being false from this point on.
    note.takeAppearance();
    note.setSaved();
}

// Snapshot of everything the dialog can change; the defaulted operator== compares all seven
// members, so one differing colour, font format or flag makes two looks unequal.
struct Look
{
    quint32 titleBegin, titleEnd, back;
    CharFormat title, text, status;
    bool closeAtSend;
    bool operator==(const Look&) const = default;
};

Look lookOf(const CNoteDlg& note)
{
    return {note.m_crTitleBegin,
            note.m_crTitleEnd,
            note.GetBackgroundColor(),
            note.m_fontTitle.GetCharFormat(),
            note.m_fontText.GetCharFormat(),
            note.m_fontStatus.GetCharFormat(),
            note.m_bCloseAtSend};
}

// Changes every button and both boxes through the pickers' test hooks.
void changeEverything(CPersonalizarDlg& dialog)
{
    // Each colour button gets a distinct pick: 0x010203, then 0x111213, then 0x212223 for the
    // background, the values okWritesEveryValueBack expects to find on the note.
    quint32 color = 0x010203;
    for (const int id : {CPersonalizarDlg::IdTitleBegin, CPersonalizarDlg::IdTitleEnd,
                         CPersonalizarDlg::IdBackColor}) {
        // The hook is set before the click that opens the picker, so the picker returns this
        // colour.
        PickDialogs::setNextColor(colorFromRef(color));
        dialog.button(id)->click();
        color += 0x101010;
    }
    // Whole points at 96 dpi, so that the sizes survive the font record.
    int size = 16;
    // Pixel sizes 16, 20 and 24 at 96 dpi are 12, 15 and 18 points, which come back as lfHeight
    // -16, -20 and -24; every font is Courier, underlined, with the colour 0x12 0x34 0x56.
    for (const int id : {CPersonalizarDlg::IdTitleFont, CPersonalizarDlg::IdTextFont,
                         CPersonalizarDlg::IdStatusFont}) {
        QFont font(u"Courier"_s);
        font.setPixelSize(size);
        size += 4;
        font.setUnderline(true);
        PickDialogs::setNextFont(PickDialogs::FontChoice{font, QColor(0x12, 0x34, 0x56)});
        dialog.button(id)->click();
    }
    // Clicks toggle both boxes from the state the dialog opened with; a caller that needs a
    // definite state sets it afterwards, as okWritesEveryValueBack does for Define as default.
    dialog.closeAtSendBox()->click();
    dialog.defineDefaultBox()->click();
}

// Runs the note's Personalize command, acting on the open dialog as a user would.
bool personalize(CNoteDlg& note, const std::function<void(CPersonalizarDlg&)>& act)
{
    bool seen = false;
    // Queued before the menu command, the zero timer runs when events are next processed; it looks
    // for the dialog as a child of the note, and if none is there, seen stays false and the call
    // returns false.
    QTimer::singleShot(0, &note, [&] {
        auto* dialog = note.findChild<CPersonalizarDlg*>();
        if (!dialog)
            return;
        seen = true;
        act(*dialog);
    });
    // True only when the menu command was found and the timer saw the dialog.
    return chooseFromNoteMenu(note, u"Personalize..."_s) && seen;
}

} // namespace

class TestCPersonalizarDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A fixed resolution keeps pixel and point conversions in the font record repeatable; the
        // 0 passed in cleanup removes the override.
        CFonte::setScreenResolutionOverride(96);
        m_env = std::make_unique<TempEnvironment>();
        // Clears any queued colour or font pick, so a pick one test left unused cannot answer a
        // picker in the next.
        PickDialogs::resetHooks();
    }
    void cleanup()
    {
        PickDialogs::resetHooks();
        CFonte::setScreenResolutionOverride(0);
        m_env.reset();
    }

    void opensWithNoteValues_data();
    void opensWithNoteValues();
    void pickersStartAtButtonValues();
    void cancelledPickerChangesNothing();
    void discardingLeavesNoteAndSettings_data();
    void discardingLeavesNoteAndSettings();
    void okWithoutChangesRewritesSameValues();
    void okWritesEveryValueBack();
    void defineAsDefaultWritesDefaults();
    void boldItalicTitleFont();
    void weight600ComesBackNormal();

private:
    std::unique_ptr<TempEnvironment> m_env;
};

void TestCPersonalizarDlg::opensWithNoteValues_data()
{
    QTest::addColumn<bool>("closeAtSend");
    QTest::newRow("close at send") << true;
    QTest::newRow("stays open") << false;
}

void TestCPersonalizarDlg::opensWithNoteValues()
{
    // Runs once with close-at-send on and once with it off, showing that the box follows the note
    // rather than a fixed default.
    QFETCH(bool, closeAtSend);
    auto note = makeNote();
    giveLook(*note);
    note->m_bCloseAtSend = closeAtSend;

    CPersonalizarDlg dialog(note.get());
    QCOMPARE(dialog.windowTitle(), u"Personalize Note"_s);
    QCOMPARE(dialog.button(CPersonalizarDlg::IdTitleBegin)->GetColor(), 0x112233u);
    QCOMPARE(dialog.button(CPersonalizarDlg::IdTitleEnd)->GetColor(), 0x445566u);
    QCOMPARE(dialog.button(CPersonalizarDlg::IdBackColor)->GetColor(), 0x778899u);
    QCOMPARE(dialog.button(CPersonalizarDlg::IdTitleFont)->GetFonte().GetCharFormat(),
             note->m_fontTitle.GetCharFormat());
    QCOMPARE(dialog.button(CPersonalizarDlg::IdTextFont)->GetFonte().GetCharFormat(),
             note->m_fontText.GetCharFormat());
    QCOMPARE(dialog.button(CPersonalizarDlg::IdStatusFont)->GetFonte().GetCharFormat(),
             note->m_fontStatus.GetCharFormat());
    QCOMPARE(dialog.closeAtSendBox()->isChecked(), closeAtSend);
    // Define as default opens unchecked in both rows, whatever the note holds.
    QVERIFY(!dialog.defineDefaultBox()->isChecked());

    const QList<std::pair<int, QString>> captions = {
        {CPersonalizarDlg::IdTitleBegin, u"Title begin"_s},
        {CPersonalizarDlg::IdTitleEnd, u"Title end"_s},
        {CPersonalizarDlg::IdBackColor, u"Color"_s},
        {CPersonalizarDlg::IdTitleFont, u"Note title font"_s},
        {CPersonalizarDlg::IdTextFont, u"Note text font"_s},
        {CPersonalizarDlg::IdStatusFont, u"Note tatus bar font"_s},
    };
    for (const auto& [id, caption] : captions)
        QCOMPARE(dialog.button(id)->text(), caption);
    QCOMPARE(dialog.closeAtSendBox()->text(), u"Close at send"_s);
    QCOMPARE(dialog.defineDefaultBox()->text(), u"Define as default"_s);
    QVERIFY(dialog.okButton()->isDefault());
}

void TestCPersonalizarDlg::pickersStartAtButtonValues()
{
    auto note = makeNote();
    giveLook(*note);
    CPersonalizarDlg dialog(note.get());

    // A nullopt pick acts as a cancelled picker, so only the initial value the picker was opened
    // with is examined.
    PickDialogs::setNextColor(std::nullopt);
    dialog.button(CPersonalizarDlg::IdTitleEnd)->click();
    // The colour picker opens with the button's colour, here the note's title end 0x445566.
    QCOMPARE(colorToRef(PickDialogs::lastInitialColor()), 0x445566u);

    PickDialogs::setNextFont(std::nullopt);
    dialog.button(CPersonalizarDlg::IdTextFont)->click();
    const PickDialogs::FontChoice initial = PickDialogs::lastInitialFont();
    // The font picker gets the note's text font as a QFont; converting it back must give the face,
    // the -13 height and the italic set by giveLook, along with the colour 0x00AA00.
    QCOMPARE(CFonte::fromQFont(initial.font).lfFaceName, u"Sans"_s);
    QCOMPARE(CFonte::fromQFont(initial.font).lfHeight, -13);
    QVERIFY(initial.font.italic());
    QCOMPARE(colorToRef(initial.color), 0x00AA00u);
}

void TestCPersonalizarDlg::cancelledPickerChangesNothing()
{
    auto note = makeNote();
    giveLook(*note);
    CPersonalizarDlg dialog(note.get());
    PickDialogs::setNextColor(std::nullopt);
    dialog.button(CPersonalizarDlg::IdBackColor)->click();
    // After a cancelled pick, the button keeps the note's background 0x778899 and its status font.
    QCOMPARE(dialog.button(CPersonalizarDlg::IdBackColor)->GetColor(), 0x778899u);
    PickDialogs::setNextFont(std::nullopt);
    dialog.button(CPersonalizarDlg::IdStatusFont)->click();
    QCOMPARE(dialog.button(CPersonalizarDlg::IdStatusFont)->GetFonte().GetCharFormat(),
             note->m_fontStatus.GetCharFormat());
}

void TestCPersonalizarDlg::discardingLeavesNoteAndSettings_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << u"cancel"_s;
    QTest::newRow("Escape") << u"escape"_s;
    QTest::newRow("close box") << u"close"_s;
}

void TestCPersonalizarDlg::discardingLeavesNoteAndSettings()
{
    QFETCH(QString, how);
    auto note = makeNote();
    giveLook(*note);
    // The look, the record and the raw settings bytes are taken before opening, to compare with
    // after the dialog is dismissed.
    const Look before = lookOf(*note);
    const NoteRecord record = note->record();
    const QByteArray settings = readFile(m_env->settingsFile());
    QSignalSpy changed(note.get(), &CNoteDlg::changed);

    // -1 is no dialog result, so the comparison below fails if finished was never emitted.
    int result = -1;
    QVERIFY(personalize(*note, [&](CPersonalizarDlg& dialog) {
        // Every control is changed first, so a discard that still copied anything back would show
        // in the snapshots.
        changeEverything(dialog);
        connect(&dialog, &QDialog::finished, &dialog, [&result](int r) { result = r; });
        if (how == u"cancel"_s)
            dialog.cancelButton()->click();
        else if (how == u"escape"_s)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
    }));
    // Cancel, Escape and the close box all end as Rejected.
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(lookOf(*note) == before);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!note->isChanged());
    QCOMPARE(note->record().titleFont, record.titleFont);
    QCOMPARE(note->record().backColor, record.backColor);
    QCOMPARE(readFile(m_env->settingsFile()), settings);
}

void TestCPersonalizarDlg::okWithoutChangesRewritesSameValues()
{
    auto note = makeNote();
    giveLook(*note);
    note->m_bCloseAtSend = true;
    // A known size gives the layout checks their expected edges: 180 minus the border for the
    // status bottom, and 260 minus the border for the title bar's right edge.
    note->resize(260, 180);
    const Look before = lookOf(*note);
    const QByteArray settings = readFile(m_env->settingsFile());
    QSignalSpy changed(note.get(), &CNoteDlg::changed);

    int result = -1;
    QVERIFY(personalize(*note, [&](CPersonalizarDlg& dialog) {
        connect(&dialog, &QDialog::finished, &dialog, [&result](int r) { result = r; });
        QTest::keyClick(&dialog, Qt::Key_Return); // OK is the default button
    }));
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(lookOf(*note) == before);
    // The same values: the note has nothing new to save, and the defaults stay.
    QCOMPARE(changed.count(), 0);
    QVERIFY(!note->isChanged());
    QCOMPARE(readFile(m_env->settingsFile()), settings);
    // Laid out for its present size.
    QCOMPARE(note->statusRect().bottom, 180 - note->border());
    QCOMPARE(note->titleBarRect().right, 260 - note->border());
}

void TestCPersonalizarDlg::okWritesEveryValueBack()
{
    auto note = makeNote();
    giveLook(*note);
    QSignalSpy changed(note.get(), &CNoteDlg::changed);
    const QByteArray settings = readFile(m_env->settingsFile());

    QVERIFY(personalize(*note, [&](CPersonalizarDlg& dialog) {
        changeEverything(dialog);
        // changeEverything ticked Define as default; unticking it limits this test to the note
        // alone, so the settings file must stay byte for byte the same.
        dialog.defineDefaultBox()->setChecked(false);
        dialog.okButton()->click();
    }));
    QCOMPARE(note->m_crTitleBegin, 0x010203u);
    QCOMPARE(note->m_crTitleEnd, 0x111213u);
    QCOMPARE(note->GetBackgroundColor(), 0x212223u);
    QCOMPARE(note->editor()->m_crBackground, 0x212223u); // the whole note takes the colour
    QCOMPARE(note->m_fontTitle.GetLogFont().lfHeight, -16);
    QCOMPARE(note->m_fontText.GetLogFont().lfHeight, -20);
    QCOMPARE(note->m_fontStatus.GetLogFont().lfHeight, -24);
    for (const CFonte* font : {&note->m_fontTitle, &note->m_fontText, &note->m_fontStatus}) {
        QCOMPARE(font->GetLogFont().lfFaceName, u"Courier"_s);
        QCOMPARE(font->GetLogFont().lfUnderline, quint8(1));
        // The picker's QColor(0x12, 0x34, 0x56) is stored with its bytes reversed, as 0x563412.
        QCOMPARE(font->GetColor(), 0x563412u);
    }
    QVERIFY(note->m_bCloseAtSend);

    // The note's record holds the new look and is to be saved; the defaults stay.
    QVERIFY(changed.count() > 0);
    QVERIFY(note->isChanged());
    // The record is checked against the new colours and against the note's own char formats, so it
    // matches what the note now shows.
    const NoteRecord record = note->record();
    QCOMPARE(record.titleColorBegin, 0x010203u);
    QCOMPARE(record.titleColorEnd, 0x111213u);
    QCOMPARE(record.backColor, 0x212223u);
    QCOMPARE(record.titleFont, note->m_fontTitle.GetCharFormat());
    QCOMPARE(record.textFont, note->m_fontText.GetCharFormat());
    QCOMPARE(record.statusFont, note->m_fontStatus.GetCharFormat());
    QCOMPARE(readFile(m_env->settingsFile()), settings);
}

void TestCPersonalizarDlg::defineAsDefaultWritesDefaults()
{
    auto note = makeNote();
    giveLook(*note);
    // A title and a geometry on the note, to see that Define as default stores them too.
    note->SetTitle(u"Compras"_s);
    note->setGeometry(40, 50, 230, 170);

    QVERIFY(personalize(*note, [&](CPersonalizarDlg& dialog) {
        // QColor(0xAB, 0xCD, 0xEF) comes back on the note as 0xEFCDAB.
        PickDialogs::setNextColor(QColor(0xAB, 0xCD, 0xEF));
        dialog.button(CPersonalizarDlg::IdTitleBegin)->click();
        dialog.closeAtSendBox()->setChecked(true);
        dialog.defineDefaultBox()->setChecked(true);
        dialog.okButton()->click();
    }));
    // Read after OK: Posicao must be present, and Titulo must hold the note's title.
    const platform::Settings settings;
    QVERIFY(settings.contains(u"Posicao"_s));
    QCOMPARE(settings.string(u"Titulo"_s), std::optional<QString>(u"Compras"_s));

    // A new note starts from them.
    auto fresh = makeNote();
    QCOMPARE(fresh->m_crTitleBegin, 0xEFCDABu);
    // Values left untouched in the dialog come from giveLook's note, so the defaults take the
    // whole look, not only the changed button.
    QCOMPARE(fresh->m_crTitleEnd, 0x445566u);
    QCOMPARE(fresh->GetBackgroundColor(), 0x778899u);
    QCOMPARE(fresh->m_fontTitle.GetCharFormat(), note->m_fontTitle.GetCharFormat());
    QCOMPARE(fresh->m_fontText.GetCharFormat(), note->m_fontText.GetCharFormat());
    QCOMPARE(fresh->m_fontStatus.GetCharFormat(), note->m_fontStatus.GetCharFormat());
    QVERIFY(fresh->m_bCloseAtSend);
    QCOMPARE(fresh->GetTitle(), u"Compras"_s);
    QCOMPARE(fresh->geometry(), note->geometry());
}

void TestCPersonalizarDlg::boldItalicTitleFont()
{
    auto note = makeNote();
    CPersonalizarDlg dialog(note.get());
    QFont chosen(u"Serif"_s);
    // 12 points with bold and italic; the expected height 240 is 12 times 20.
    chosen.setPointSize(12);
    chosen.setBold(true);
    chosen.setItalic(true);
    PickDialogs::setNextFont(PickDialogs::FontChoice{chosen, Qt::black});
    CButtonCor* button = dialog.button(CPersonalizarDlg::IdTitleFont);
    button->click();
    // The button shows it at once.
    QVERIFY(button->GetFonte().GetFont().bold());
    QVERIFY(button->GetFonte().GetFont().italic());
    QCOMPARE(button->GetFonte().GetCharFormat().height(), 240);

    // OnOK is called directly, without the dialog ever being shown, and must still accept and copy
    // the font to the note as weight 700 and italic 1.
    dialog.OnOK();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(note->m_fontTitle.GetLogFont().lfWeight, 700);
    QCOMPARE(note->m_fontTitle.GetLogFont().lfItalic, quint8(1));
    QCOMPARE(note->m_fontTitle.GetCharFormat().height(), 240);
    QVERIFY(dialog.appearanceChanged());
}

void TestCPersonalizarDlg::weight600ComesBackNormal()
{
    auto note = makeNote();
    CPersonalizarDlg dialog(note.get());
    QFont chosen(u"Sans"_s);
    chosen.setPixelSize(14);
    chosen.setWeight(QFont::DemiBold); // 600
    PickDialogs::setNextFont(PickDialogs::FontChoice{chosen, Qt::black});
    CButtonCor* button = dialog.button(CPersonalizarDlg::IdTextFont);
    button->click();
    // The weight 600 is stored as 400, not kept and not raised to 700, so both the button and the
    // note show a normal, non-bold font.
    QCOMPARE(button->GetFonte().GetLogFont().lfWeight, 400);
    QVERIFY(!button->GetFonte().GetFont().bold());

    dialog.OnOK();
    QCOMPARE(note->m_fontText.GetLogFont().lfWeight, 400);
    QCOMPARE(note->m_fontText.GetFont().weight(), QFont::Normal);
}

QTEST_MAIN(TestCPersonalizarDlg)
#include "TestCPersonalizarDlg.moc"
