/*
 * Checks that the program's dialogs stay readable under a dark palette. Each window is rendered,
 * every visible piece of text in it is located, and the contrast between the area's most common
 * colour and the colour farthest from it is measured. initTestCase installs the Fusion style and
 * the dark palette for the whole run, while init and cleanup give each test function a fresh
 * TempEnvironment and reset the picker hooks. windowsReadable builds one note with a title and two
 * attachments, opens the dialog named by the data row and passes it to check, which grabs the
 * picture, collects areas from textAreas and reads each through readingOf.
 */
#include "app/COutboxDlg.h"
#include "contacts/CListaContatos.h"
#include "ui/Contrast.h"
#include "ui/PickDialogs.h"
#include "ui/dialogs/CAnexosDlg.h"
#include "ui/dialogs/CButtonCor.h"
#include "ui/dialogs/CPersonalizarDlg.h"
#include "ui/dialogs/CSendToDlg.h"
#include "ui/dialogs/CStatusEnvioDlg.h"
#include "ui/note/CNoteDlg.h"

#include "TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A dark theme as desktops give it: light text on dark faces.
QPalette darkPalette()
{
    // The two-argument setColor calls set a role for every colour group. The last three calls then
    // override only the Disabled group, so disabled text is a mid grey rather than the near-white
    // active text.
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), text(0xee, 0xee, 0xee);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Shadow, QColor(0x14, 0x14, 0x14));
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6a, 0xb0, 0xff));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

// How text reads in part of a picture: its most common colour is the background, the colour
// farthest from it in contrast the text.
struct Reading
{
    // Starts at 1, and only a colour whose ratio to the background is strictly greater replaces
    // it. An area of a single colour therefore leaves text an invalid QColor and ratio at 1.
    double ratio = 1;
    QColor background, text;
};

// Counts every pixel value in the area clipped to the image and takes the most frequent as
// background. It then takes the value with the highest Contrast::ratio against that background as
// text. Frequency ties go to whichever entry QHash iterates first, which is unspecified. For
// example, a strip of 90 grey pixels and 10 white glyph pixels gives grey as background and white
// as text.
Reading readingOf(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    // Clipping keeps pixel() in bounds, since areas come from widget geometry that may reach past
    // the grabbed picture. An area wholly outside leaves counts empty, an invalid background and
    // ratio 1.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    Reading reading;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            reading.background = QColor(it.key());
        }
    }
    // This second pass needs the background chosen by the first pass, so the two loops cannot be
    // merged.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = Contrast::ratio(reading.background, QColor(it.key()));
        if (ratio > reading.ratio) {
            reading.ratio = ratio;
            reading.text = QColor(it.key());
        }
    }
    return reading;
}

// Every piece of text the window shows, as an area of its picture with a name for messages.
QList<QPair<QString, QRect>> textAreas(QWidget* window)
{
    QList<QPair<QString, QRect>> areas;
    // Records each area in window coordinates: mapTo moves the widget-local top-left corner and
    // the size is kept. The name joins the class name, object name and text for failure messages.
    const auto add = [&](QWidget* w, const QRect& local, const QString& what) {
        areas.append({u"%1 %2 \"%3\""_s.arg(QString::fromLatin1(w->metaObject()->className()),
                                            w->objectName(), what),
                      QRect(w->mapTo(window, local.topLeft()), local.size())});
    };
    // findChildren is recursive, so nested widgets are included. Hidden widgets are skipped, and
    // so are disabled ones, so the grey Disabled colours of darkPalette are never measured.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        // Because this branch comes first, a sample whose object name fails the test below falls
        // into no later branch and is not measured at all.
        if (auto* sample = qobject_cast<CButtonCor*>(w)) {
            // A colour sample shows the note's own colour; a font sample must be readable.
            if (sample->objectName().endsWith(u'3') || sample->objectName().endsWith(u'4') ||
                sample->objectName().endsWith(u'5'))
                add(w, w->rect(), sample->text());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // Labels holding only whitespace are skipped. contentsRect leaves out the label's
            // frame and margins.
            if (!label->text().trimmed().isEmpty())
                add(w, label->contentsRect(), label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (!button->text().isEmpty())
                add(w, w->rect(), button->text());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (!edit->text().isEmpty())
                add(w, w->rect(), edit->text());
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            // Only the title strip is measured: a band one font height tall across the top of the
            // box, not its contents.
            add(w, QRect(0, 0, w->width(), w->fontMetrics().height()), box->title());
        } else if (qobject_cast<QHeaderView*>(w)) {
            add(w, w->rect(), u"header"_s);
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            // For an item with an icon, the icon width plus 6 pixels is cut off the first cell's
            // left edge so the icon's colours do not enter the reading.
            const int icon = tree->iconSize().width() + 6;
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                for (int column = 0; column < tree->columnCount(); ++column) {
                    // Empty cells are skipped. So are the other columns of a row whose first
                    // column spans the whole width; such a row keeps its whole visualItemRect as
                    // one cell.
                    if ((*it)->text(column).isEmpty() ||
                        (column > 0 && (*it)->isFirstColumnSpanned()))
                        continue;
                    QRect cell = tree->visualItemRect(*it);
                    if (!(*it)->isFirstColumnSpanned()) {
                        // sectionViewportPosition and visualItemRect are both in viewport
                        // coordinates, which is why the area is added against the viewport rather
                        // than the tree.
                        cell.setLeft(tree->header()->sectionViewportPosition(column));
                        cell.setWidth(tree->header()->sectionSize(column));
                    }
                    if (column == 0 && !(*it)->icon(0).isNull())
                        cell.setLeft(cell.left() + icon);
                    add(tree->viewport(), cell, (*it)->text(column));
                }
            }
        }
    }
    return areas;
}

} // namespace

// Under a dark theme every window of the program that takes the palette is still readable.
class TestDarkTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Fusion draws from the palette, so the dark colours set next reach the widgets. Both are
        // application-wide and stay for every test.
        QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
        QApplication::setPalette(darkPalette());
    }
    // Each test function gets its own TempEnvironment. cleanup resets the picker hooks before
    // destroying it.
    void init() { m_env = std::make_unique<TempEnvironment>(); }
    void cleanup()
    {
        PickDialogs::resetHooks();
        m_env.reset();
    }
    void windowsReadable_data();
    void windowsReadable();
    void fontSamplesReadableOnEitherTheme_data();
    void fontSamplesReadableOnEitherTheme();

private:
    std::unique_ptr<TempEnvironment> m_env;
    // Looks at a window: its picture saved where QUILLPOST_SHOTS names a folder, and every
    // text on it read.
    void check(QWidget* window, const QString& name);
};

void TestDarkTheme::check(QWidget* window, const QString& name)
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Converting to RGB32 makes pixel() return plain QRgb values, so equal colours count as one
    // key in readingOf.
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Areas are in logical pixels but the grab is in device pixels, so each area is scaled by this
    // ratio. At a ratio of 2, a 100x20 area at (10,5) becomes 200x40 at (20,10).
    const qreal ratio = shot.devicePixelRatio();
    if (const QString folder = qEnvironmentVariable("QUILLPOST_SHOTS"); !folder.isEmpty())
        shot.save(QDir(folder).filePath(u"dark-%1.png"_s.arg(name)));
    const QList<QPair<QString, QRect>> areas = textAreas(window);
    // An empty list would let the loop pass without checking anything, so a window where no text
    // was found fails.
    QVERIFY(!areas.isEmpty());
    for (const auto& [what, area] : areas) {
        // Inside the frames that buttons and fields draw around their text.
        const QRect inner = area.height() > 16 ? area.adjusted(3, 3, -3, -3) : area;
        const QRect pixels(inner.topLeft() * ratio, inner.size() * ratio);
        const Reading r = readingOf(shot, pixels);
        QVERIFY2(
            r.ratio >= Contrast::kReadable,
            qPrintable(u"%1: %2 on %3, contrast %4"_s.arg(what, r.text.name(), r.background.name())
                           .arg(r.ratio, 0, 'f', 2)));
    }
}

// Each row's string selects one branch of windowsReadable. The font and color rows both fall to
// the final else, which handles the modal pickers.
void TestDarkTheme::windowsReadable_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("Personalize Note") << u"personalize"_s;
    QTest::newRow("Send To") << u"sendto"_s;
    QTest::newRow("Sending Status") << u"status"_s;
    QTest::newRow("Attach") << u"attach"_s;
    QTest::newRow("Fila de saida") << u"outbox"_s;
    QTest::newRow("Font") << u"font"_s;
    QTest::newRow("Color") << u"color"_s;
}

void TestDarkTheme::windowsReadable()
{
    QFETCH(QString, window);
    {
        // The contacts are saved inside their own scope, so the list object is destroyed before
        // any dialog is built and only the saved state remains.
        CListaContatos contacts(CListaContatos::existingPath());
        contacts.AddOrUpdate(ipv4ToDword({10, 0, 0, 7}), u"PC7"_s);
        contacts.AddOrUpdate(ipv4ToDword({10, 0, 0, 8}), u"PC8"_s);
        QVERIFY(contacts.Save().ok());
    }
    std::unique_ptr<CNoteDlg> note(CNoteDlg::NewNoteWindow(nullptr, true));
    note->SetTitle(u"Compras"_s);
    note->m_attachments.append(CMemoryStream::fromBytes("abc", u"lista.txt"_s));
    note->m_attachments.append(CMemoryStream::fromBytes("defg", u"foto.png"_s));
    // m_attachments is changed directly, so updateAttachButton is called afterwards to bring the
    // button in line with the two attachments.
    note->updateAttachButton();

    if (window == u"personalize"_s) {
        CPersonalizarDlg dialog(note.get());
        check(&dialog, window);
    } else if (window == u"sendto"_s) {
        CSendToDlg dialog(note.get());
        dialog.toEdit()->setText(u"10.0.0.9"_s);
        check(&dialog, window);
    } else if (window == u"status"_s) {
        CStatusEnvioDlg dialog(note.get());
        dialog.UpdateRecipient(u"PC7"_s, u"10.0.0.7"_s);
        dialog.UpdateRecipient(u"PC8"_s, u"10.0.0.8"_s);
        // One recipient is delivered and one failed, so the dialog shows both states and the
        // failure reason at once.
        dialog.MarkDelivered(u"10.0.0.7"_s);
        dialog.MarkFailed(u"10.0.0.8"_s,
                          u"conexão recusada (o Quillpost não está recebendo notas ali)"_s);
        check(&dialog, window);
    } else if (window == u"attach"_s) {
        CAnexosDlg dialog(note.get());
        check(&dialog, window);
    } else if (window == u"outbox"_s) {
        COutboxDlg dialog(nullptr);
        OutboxEntry e;
        e.id = u"0a1b2c3d"_s;
        e.address = u"10.0.0.8"_s;
        e.port = 32000;
        e.name = u"PC8"_s;
        e.title = u"Compras"_s;
        e.attempts = 2;
        e.lastReason = u"o destinatário não respondeu a tempo"_s;
        dialog.showEntries({e});
        check(&dialog, window);
    } else {
        // The pickers are modal: looked at once they are up, then cancelled.
        bool looked = false;
        int tries = 0;
        // Polls every 10 ms for the modal picker, up to 300 tries (roughly 3 seconds). Once the
        // picker is found, the lambda checks it and rejects it so the blocking call below returns.
        std::function<void()> look = [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                if (++tries < 300)
                    QTimer::singleShot(10, this, look);
                return;
            }
            check(modal, window);
            looked = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        };
        // Queued before the blocking call, so the first look runs inside the picker's own event
        // loop.
        QTimer::singleShot(0, this, look);
        if (window == u"font"_s)
            (void)PickDialogs::getFont({QFont(u"Sans Serif"_s, 10), QColor(Qt::black)}, note.get());
        else
            (void)PickDialogs::getColor(QColor(Qt::yellow), note.get());
        // Fails when no modal widget appeared within the tries.
        QVERIFY(looked);
    }
    // What the note draws with its own colours stays as it is: its background and text.
    QCOMPARE(note->GetBackgroundColor(), note->record().backColor);
}

void TestDarkTheme::fontSamplesReadableOnEitherTheme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<quint32>("textColor");
    QTest::addColumn<bool>("faceIsButton"); // the palette's button face is kept
    // faceIsButton is expected true only where the text colour differs well from the palette's own
    // button face: black on the light standard palette and white on the dark one.
    QTest::newRow("light theme, black text") << false << 0x000000u << true;
    QTest::newRow("dark theme, black text") << true << 0x000000u << false;
    QTest::newRow("dark theme, white text") << true << 0xFFFFFFu << true;
    QTest::newRow("light theme, white text") << false << 0xFFFFFFu << false;
}

// A font sample keeps the palette's face where its text reads on it, and takes another colour
// of the palette where it would not.
void TestDarkTheme::fontSamplesReadableOnEitherTheme()
{
    QFETCH(bool, dark);
    QFETCH(quint32, textColor);
    QFETCH(bool, faceIsButton);
    QWidget holder;
    // The palette is set on the holder, not the application, so the light rows are not decided by
    // the dark application palette from initTestCase.
    holder.setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
    CButtonCor sample(u"Note text font"_s, &holder);
    CFonte font;
    font.SetLogFont(CFonte::defaultLogFont(), textColor);
    sample.SetFonte(font);
    sample.resize(232, 24);
    holder.resize(260, 40);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    // The sample must keep the Button colour exactly when the row says so, and take another face
    // colour otherwise.
    QCOMPARE(sample.faceColor() == sample.palette().color(QPalette::Button), faceIsButton);
    const QImage image = sample.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The whole sample is read. Its most common colour must be the face the sample chose, and the
    // text must reach kReadable against it.
    const Reading r = readingOf(image, image.rect());
    QCOMPARE(r.background, sample.faceColor());
    QVERIFY2(r.ratio >= Contrast::kReadable, qPrintable(QString::number(r.ratio)));
    // A colour sample shows its colour whatever the theme.
    CButtonCor color(u"Color"_s, &holder);
    // A dark colour on the dark theme must still be shown as given; the face is not changed for
    // readability.
    color.SetColor(0x202020);
    QCOMPARE(color.faceColor(), QColor(0x20, 0x20, 0x20));
}

// QTEST_MAIN creates a QApplication, which the widgets and grabs in this test need.
QTEST_MAIN(TestDarkTheme)
#include "TestDarkTheme.moc"
