#pragma once

#include "notes/NoteTrash.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QPushButton;
class QTreeWidget;
class StorageWorker;

// "Notas descartadas": the notes closed in the last days (title, when, the beginning of the
// text), with "Restaurar" for the chosen one. The trash is read on the storage thread; this
// window only shows what comes back and asks for a note by its file name.
class CTrashDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CTrashDlg(StorageWorker* storage, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    QPushButton* restoreButton() const { return m_restore; }
    // The trash's file name of each row, in order.
    QStringList names() const;

    // Reads the trash again (on the storage thread); entriesShown() follows.
    void refresh();
    void showEntries(const QList<NoteTrash::Summary>& entries);

Q_SIGNALS:
    // The user asked for the note of that file back.
    void restoreRequested(const QString& name);
    // The list shows what the trash held when it was last read.
    void entriesShown();

private:
    QString chosenName() const;
    void updateButtons();
    void restoreChosen();

    QPointer<StorageWorker> m_storage;
    QTreeWidget* m_list;
    QLabel* m_empty;
    QPushButton* m_restore;
    quint64 m_reads = 0; // only the latest read is shown
};
