// The font dialog as people use it: a note's face from Windows can be made bold and italic, a
// face chosen anew starts upright and regular, the sample shows the colour, and a face left as
// shown keeps its name byte for byte.
#include "ui/PickDialogs.h"
#include "ui/note/CFonte.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs what on the font dialog once it is open, then ends it with OK or Cancel.
void whenFontDialogOpens(std::function<void(QFontDialog*, QDialog*)> what, bool ok = true)
{
    QTimer::singleShot(0, [what = std::move(what), ok] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QFontDialog* fonts = dialog ? dialog->findChild<QFontDialog*>(u"fontDialog"_s) : nullptr;
        if (!fonts) {
            if (dialog)
                dialog->reject();
            return;
        }
        what(fonts, dialog);
        ok ? dialog->accept() : dialog->reject();
    });
}

// The style names the dialog offers now.
QStringList offeredStyles(QFontDialog* fonts)
{
    const QList<QListView*> lists = fonts->findChildren<QListView*>();
    // Family, style and size lists, in that order of creation; the styles are the second.
    if (lists.size() < 3)
        return {};
    QStringList styles;
    const QAbstractItemModel* model = lists.at(1)->model();
    for (int i = 0; i < model->rowCount(); ++i)
        styles << model->index(i, 0).data().toString();
    return styles;
}

} // namespace

class TestPickDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { PickDialogs::resetHooks(); }
    void windowsFacesShowWithBoldAndItalic_data();
    void windowsFacesShowWithBoldAndItalic();
    void defaultFaceCanBeMadeBold();
    void faceChosenAnewStartsRegular();
    void sampleShowsTheColour();
};

void TestPickDialogs::windowsFacesShowWithBoldAndItalic_data()
{
    QTest::addColumn<QString>("face");
    QTest::newRow("MS Sans Serif") << u"MS Sans Serif"_s;
    QTest::newRow("Arial") << u"Arial"_s;
    QTest::newRow("Comic Sans MS") << u"Comic Sans MS"_s;
    QTest::newRow("Times New Roman") << u"Times New Roman"_s;
}

void TestPickDialogs::windowsFacesShowWithBoldAndItalic()
{
    QFETCH(QString, face);
    const QString shown = PickDialogs::displayFamily(QFont(face));
    QVERIFY2(QFontDatabase::families().contains(shown), qPrintable(shown));
    bool bold = false, italic = false;
    for (const QString& style : QFontDatabase::styles(shown)) {
        bold = bold || QFontDatabase::weight(shown, style) >= QFont::DemiBold;
        italic = italic || QFontDatabase::font(shown, style, 10).style() != QFont::StyleNormal;
    }
    QVERIFY2(bold && italic, qPrintable(shown));
}

void TestPickDialogs::defaultFaceCanBeMadeBold()
{
    // The default font of a note, from a Windows name: the dialog offers Bold and returns it,
    // with the face's own name.
    const CFonte note;
    const PickDialogs::FontChoice initial{CFonte::toQFont(note.GetLogFont()), note.color()};
    QStringList styles;
    QString shownFamily;
    whenFontDialogOpens([&](QFontDialog* fonts, QDialog*) {
        styles = offeredStyles(fonts);
        shownFamily = fonts->currentFont().family();
        const QString bold = [&] {
            for (const QString& s : QFontDatabase::styles(shownFamily)) {
                if (QFontDatabase::weight(shownFamily, s) == QFont::Bold &&
                    QFontDatabase::font(shownFamily, s, 10).style() == QFont::StyleNormal)
                    return s;
            }
            return QString();
        }();
        QFont chosen = QFontDatabase::font(shownFamily, bold, 8);
        fonts->setCurrentFont(chosen);
    });
    const std::optional<PickDialogs::FontChoice> chosen = PickDialogs::getFont(initial);
    QVERIFY(chosen);
    QVERIFY2(styles.contains(u"Bold"_s), qPrintable(styles.join(u", "_s)));
    QVERIFY(!styles.contains(u"Oblique"_s) || styles.contains(u"Bold Oblique"_s));
    QCOMPARE(chosen->font.weight(), QFont::Bold);
    QVERIFY(!chosen->font.italic());
    // The record keeps the note's face name, byte for byte.
    CFonte back;
    back.SetLogFont(CFonte::fromQFont(chosen->font), 0);
    QCOMPARE(back.GetCharFormat().faceName(), u"MS Sans Serif"_s);
    QVERIFY(back.GetCharFormat().effects() & CharFormat::kBold);

    // Left entirely as shown, the font comes back as it went in.
    whenFontDialogOpens([](QFontDialog*, QDialog*) {});
    const std::optional<PickDialogs::FontChoice> same = PickDialogs::getFont(initial);
    QVERIFY(same);
    QCOMPARE(CFonte::fromQFont(same->font), note.GetLogFont());
}

void TestPickDialogs::faceChosenAnewStartsRegular()
{
    // From a bold italic font, another face is chosen: it starts upright and regular.
    QFont start(u"DejaVu Serif"_s);
    start.setBold(true);
    start.setItalic(true);
    start.setPointSize(12);
    const QString other = PickDialogs::displayFamily(QFont(u"Arial"_s));
    QVERIFY(other != u"DejaVu Serif"_s);
    whenFontDialogOpens([&](QFontDialog* fonts, QDialog*) {
        // As a click in the list of faces does.
        QListView* families = fonts->findChildren<QListView*>().value(0);
        QVERIFY(families);
        const QModelIndexList found = families->model()->match(
            families->model()->index(0, 0), Qt::DisplayRole, other, 1, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        families->scrollTo(found.first());
        QTest::mouseClick(families->viewport(), Qt::LeftButton, {},
                          families->visualRect(found.first()).center());
    });
    const std::optional<PickDialogs::FontChoice> chosen =
        PickDialogs::getFont({start, QColor(Qt::black)});
    QVERIFY(chosen);
    QCOMPARE(chosen->font.family(), other);
    QCOMPARE(chosen->font.weight(), QFont::Normal);
    QCOMPARE(chosen->font.style(), QFont::StyleNormal);
    QCOMPARE(chosen->font.pointSize(), 12);
}

void TestPickDialogs::sampleShowsTheColour()
{
    QColor sampleColour;
    whenFontDialogOpens(
        [&](QFontDialog* fonts, QDialog*) {
            for (QLineEdit* edit : fonts->findChildren<QLineEdit*>()) {
                if (qobject_cast<QGroupBox*>(edit->parentWidget()))
                    sampleColour = edit->palette().color(QPalette::Text);
            }
        },
        false);
    const std::optional<PickDialogs::FontChoice> chosen =
        PickDialogs::getFont({QFont(u"DejaVu Sans"_s), QColor(0x80, 0, 0x40)});
    QVERIFY(!chosen);
    QCOMPARE(sampleColour, QColor(0x80, 0, 0x40));
}

QTEST_MAIN(TestPickDialogs)
#include "TestPickDialogs.moc"
