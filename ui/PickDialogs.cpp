#include "ui/PickDialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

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

} // namespace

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
    dialog.setWindowTitle(u"Font"_s);

    // Qt's font dialog has no text colour; it is embedded and a colour button added beside it.
    auto* fonts = new QFontDialog(&dialog);
    fonts->setObjectName(u"fontDialog"_s);
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fonts->setCurrentFont(initial.font);
    const QFont shown = fonts->currentFont();

    QColor color = initial.color;
    auto* colorButton = new QPushButton(swatch(color), QString(), &dialog);
    colorButton->setObjectName(u"colorButton"_s);
    auto* colorLabel = new QLabel(u"&Color:"_s, &dialog);
    colorLabel->setObjectName(u"colorLabel"_s);
    colorLabel->setBuddy(colorButton);
    QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&] {
        if (const std::optional<QColor> picked = getColor(color, &dialog)) {
            color = *picked;
            colorButton->setIcon(swatch(color));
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
