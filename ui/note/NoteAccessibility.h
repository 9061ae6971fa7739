#pragma once

#include <QString>
#include <QWidget>

// What assistive technology is told of the parts of a note the frame draws itself.

// A place on the note where the frame paints text of its own (the title, the status line): it
// draws nothing and lets the mouse through to the frame, but a screen reader finds there a
// piece of text with its name and description.
class NoteTextArea : public QWidget
{
    Q_OBJECT
public:
    explicit NoteTextArea(QWidget* parent);
};

namespace NoteAccessibility {

// Makes the note's own buttons read as buttons (with a press action, and the pin's state) and
// its text areas as text. Once per program; every note calls it.
void install();

// The name of a caption button whose state the pin shows: read by the button's interface.
inline constexpr char kCheckedProperty[] = "accessibleChecked";

} // namespace NoteAccessibility
