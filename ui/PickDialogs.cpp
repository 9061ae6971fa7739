#include "ui/PickDialogs.h"

#include "ui/Contrast.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(PickDialogs)
};

} // namespace

namespace PickDialogs {

namespace {

std::optional<std::optional<QColor>> s_nextColor;
std::optional<std::optional<FontChoice>> s_nextFont;
QColor s_lastInitialColor;
FontChoice s_lastInitialFont;

// The embedded font dialog keeps Enter to itself when it has no buttons; Enter confirms ours.
class EnterAccepts : public QObject
{
public:
    explicit EnterAccepts(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                m_dialog->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDialog* m_dialog;
};

// Sets a flag while a click or a key of the user's is being handled by the watched widget.
class UserInput : public QObject
{
public:
    UserInput(bool* flag, QObject* parent) : QObject(parent), m_flag(flag) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
            type == QEvent::MouseMove || type == QEvent::KeyPress) {
            *m_flag = true;
            // Cleared once this event has been handled.
            QTimer::singleShot(0, this, [flag = m_flag] { *flag = false; });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool* m_flag;
};

QIcon swatch(const QColor& color)
{
    QPixmap pixmap(32, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// What the dialog shows is the nearest font this system has. Whatever the user left as it was
// shown stays as the initial font had it, so a face the system lacks keeps its name and a pixel
// size is not rounded to the dialog's whole points.
QFont keepUnchanged(const QFont& initial, const QFont& shown, const QFont& chosen)
{
    QFont result = chosen;
    if (chosen.family() == shown.family())
        result.setFamilies(initial.families().isEmpty() ? QStringList{initial.family()}
                                                        : initial.families());
    if (chosen.pointSizeF() == shown.pointSizeF()) {
        if (initial.pixelSize() > 0)
            result.setPixelSize(initial.pixelSize());
        else if (initial.pointSizeF() > 0)
            result.setPointSizeF(initial.pointSizeF());
    }
    if (chosen.weight() == shown.weight())
        result.setWeight(initial.weight());
    if (chosen.style() == shown.style())
        result.setStyle(initial.style());
    return result;
}

// A family of this system that has a bold and an italic (or oblique) style.
bool hasBoldAndItalic(const QString& family)
{
    bool bold = false, italic = false;
    for (const QString& style : QFontDatabase::styles(family)) {
        bold = bold || QFontDatabase::weight(family, style) >= QFont::DemiBold;
        italic = italic || QFontDatabase::font(family, style, 10).style() != QFont::StyleNormal;
    }
    return bold && italic;
}

} // namespace

QString displayFamily(const QFont& font)
{
    // Notes from Windows name faces such as "MS Sans Serif" that this system lacks or has only
    // as an alias without a bold style. The dialog shows an installed face that can be made bold
    // and italic: the substitutes, then what fontconfig picks for the name, then the desktop's.
    const QString face = font.family();
    const QStringList installed = QFontDatabase::families();
    QStringList candidates{face};
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    candidates << QFont::substitutes(face) << QFontInfo(font).family() << desktop.family()
               << QFontInfo(desktop).family();
    for (const QString& candidate : std::as_const(candidates)) {
        if (installed.contains(candidate) && hasBoldAndItalic(candidate))
            return candidate;
    }
    return face;
}

QString regularStyle(const QString& family)
{
    QString best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const QString& style : QFontDatabase::styles(family)) {
        if (QFontDatabase::font(family, style, 10).style() != QFont::StyleNormal)
            continue;
        const int distance = std::abs(QFontDatabase::weight(family, style) - int(QFont::Normal));
        if (distance < bestDistance) {
            best = style;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<QColor> getColor(const QColor& initial, QWidget* parent)
{
    s_lastInitialColor = initial;
    if (s_nextColor) {
        const std::optional<QColor> answer = *s_nextColor;
        s_nextColor.reset();
        return answer;
    }
    QColorDialog dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

std::optional<FontChoice> getFont(const FontChoice& initial, QWidget* parent)
{
    s_lastInitialFont = initial;
    if (s_nextFont) {
        const std::optional<FontChoice> answer = *s_nextFont;
        s_nextFont.reset();
        return answer;
    }

    QDialog dialog(parent);
    dialog.setWindowTitle(Text::tr("Font"));

    // Qt's font dialog has no text colour; it is embedded and a colour button added beside it.
    auto* fonts = new QFontDialog(&dialog);
    fonts->setObjectName(u"fontDialog"_s);
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    QFont display = initial.font;
    display.setFamilies({displayFamily(initial.font)});
    fonts->setCurrentFont(display);
    const QFont shown = fonts->currentFont();

    // A face the user picks in the list starts in its regular style, not in whatever style the
    // last face had. Only the user's own clicks and keys count: a font set as a whole stays.
    QListView* familyList = fonts->findChildren<QListView*>().value(0);
    bool userPicking = false;
    auto* picking = new UserInput(&userPicking, fonts);
    if (familyList) {
        familyList->installEventFilter(picking);
        familyList->viewport()->installEventFilter(picking);
    }
    QString family = shown.family();
    QObject::connect(fonts, &QFontDialog::currentFontChanged, &dialog, [&](const QFont& font) {
        if (font.family() == family)
            return;
        family = font.family();
        const QString style = regularStyle(family);
        if (!userPicking || style.isEmpty())
            return;
        QFont regular = QFontDatabase::font(family, style, std::max(1, font.pointSize()));
        regular.setUnderline(font.underline());
        regular.setStrikeOut(font.strikeOut());
        fonts->setCurrentFont(regular);
    });

    QColor color = initial.color;
    auto* colorButton = new QPushButton(swatch(color), QString(), &dialog);
    colorButton->setObjectName(u"colorButton"_s);
    auto* colorLabel = new QLabel(Text::tr("&Color:"), &dialog);
    colorLabel->setObjectName(u"colorLabel"_s);
    colorLabel->setBuddy(colorButton);
    // The sample shows the text in the chosen colour.
    QLineEdit* sample = nullptr;
    for (QLineEdit* edit : fonts->findChildren<QLineEdit*>()) {
        if (qobject_cast<QGroupBox*>(edit->parentWidget()))
            sample = edit;
    }
    const auto showColor = [&] {
        if (!sample)
            return;
        // On a face of the theme where that colour reads (black text under a dark theme).
        QPalette palette = sample->palette();
        palette.setColor(QPalette::Text, color);
        palette.setColor(QPalette::Base,
                         Contrast::readableFace(color, QApplication::palette(), QPalette::Base));
        sample->setPalette(palette);
    };
    showColor();
    QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&] {
        if (const std::optional<QColor> picked = getColor(color, &dialog)) {
            color = *picked;
            colorButton->setIcon(swatch(color));
            showColor();
        }
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Escape inside the embedded dialog closes that one; let it close ours instead.
    QObject::connect(fonts, &QDialog::rejected, &dialog, &QDialog::reject);
    QObject::connect(fonts, &QDialog::accepted, &dialog, &QDialog::accept);
    fonts->installEventFilter(new EnterAccepts(&dialog));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(colorLabel);
    bottom->addWidget(colorButton);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(fonts);
    layout->addLayout(bottom);

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return FontChoice{keepUnchanged(initial.font, shown, fonts->currentFont()), color};
}

void setNextColor(std::optional<QColor> answer)
{
    s_nextColor = std::move(answer);
}

void setNextFont(std::optional<FontChoice> answer)
{
    s_nextFont = std::move(answer);
}

void resetHooks()
{
    s_nextColor.reset();
    s_nextFont.reset();
}

QColor lastInitialColor()
{
    return s_lastInitialColor;
}

FontChoice lastInitialFont()
{
    return s_lastInitialFont;
}

} // namespace PickDialogs
