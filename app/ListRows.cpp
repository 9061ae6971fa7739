/*
 * Reads one role's value from column 0 of a flat list's top-level rows.
 */
#include "app/ListRows.h"

#include <QTreeWidget>

QStringList rowValues(const QTreeWidget* list, int role)
{
    QStringList values;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        values.append(list->topLevelItem(row)->data(0, role).toString());
    return values;
}

QString chosenRowValue(const QTreeWidget* list, int role)
{
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    // With no row selected the result is an empty string.
    return selected.isEmpty() ? QString() : selected.first()->data(0, role).toString();
}
