/*
 * Registers, once per program, an accessibility factory that matches widgets by class name.
 * CNoteButton gets a button interface with a leading press action and, when the button carries
 * kCheckedProperty, a checked state. NoteTextArea gets a static-text interface. Each NoteTextArea
 * installs the factory from its constructor.
 */
#include "ui/note/NoteAccessibility.h"

#include "ui/note/CNoteButton.h"

#include <QAccessible>
#include <QAccessibleWidget>

using namespace Qt::StringLiterals;

NoteTextArea::NoteTextArea(QWidget* parent) : QWidget(parent)
{
    NoteAccessibility::install();
    // The frame below drags, sizes and edits the title: every click is its.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

namespace {

class NoteButtonInterface : public QAccessibleWidget
{
public:
    explicit NoteButtonInterface(QWidget* button) : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Only a button with the property set reads as checkable; others keep the plain widget
        // state.
        const QVariant checked = widget()->property(NoteAccessibility::kCheckedProperty);
        if (checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        return s;
    }
    QStringList actionNames() const override
    {
        // Press comes first in the list, ahead of the widget's own actions.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        // Press calls NotifyParent on the button; other action names go to the base class.
        if (name == pressAction())
            static_cast<CNoteButton*>(widget())->NotifyParent();
        else
            QAccessibleWidget::doAction(name);
    }
};

// Returning null for any other class lets Qt choose its default interface.
QAccessibleInterface* noteInterface(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == u"CNoteButton"_s)
        return new NoteButtonInterface(widget);
    if (className == u"NoteTextArea"_s)
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    return nullptr;
}

} // namespace

namespace NoteAccessibility {

void install()
{
    // A static local's initialiser runs once, even with concurrent first calls, so the factory is
    // never installed twice.
    static const bool installed = [] {
        QAccessible::installFactory(noteInterface);
        return true;
    }();
    (void)installed;
}

} // namespace NoteAccessibility
