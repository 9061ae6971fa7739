#pragma once

#include <QString>
#include <QStringList>

class QTreeWidget;

// What the rows of a flat list keep under a role (a file name, an id): every row's in order,
// and the chosen row's (empty when none is chosen).
QStringList rowValues(const QTreeWidget* list, int role);
QString chosenRowValue(const QTreeWidget* list, int role);
