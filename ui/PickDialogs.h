#pragma once

#include <QColor>
#include <QFont>

#include <optional>

class QWidget;

// The colour and font dialogs of the program. Tests give the next answer instead of a person
// (setNextColor, setNextFont) and read what the dialog was opened with.
namespace PickDialogs {

// The colour dialog, starting from initial; nothing when cancelled.
std::optional<QColor> getColor(const QColor& initial, QWidget* parent = nullptr);

// A font and its text colour, as the font dialog returns them.
struct FontChoice
{
    QFont font;
    QColor color;
};

// The font dialog with a text colour, starting from initial; nothing when cancelled.
std::optional<FontChoice> getFont(const FontChoice& initial, QWidget* parent = nullptr);

// The installed face the font dialog shows for font: its own when it has a bold and an italic
// style, else one that has them. Display only: a face the user leaves as shown keeps its name.
QString displayFamily(const QFont& font);
// The upright style of family nearest to the normal weight; empty when it has none.
QString regularStyle(const QString& family);

// Test hooks: while armed, the next call of the kind returns this answer (an empty optional is
// Cancel) without opening anything, and disarms.
void setNextColor(std::optional<QColor> answer);
void setNextFont(std::optional<FontChoice> answer);
// Disarms both, so that the next calls open their dialogs again.
void resetHooks();
// What the last getColor / getFont was opened with.
QColor lastInitialColor();
FontChoice lastInitialFont();

} // namespace PickDialogs
