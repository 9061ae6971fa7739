#pragma once

#include <QDialog>
#include <QList>

class CNoteDlg;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The attachments of one note: listed with their file-type icons, added from a file dialog or
// by dropping files, removed, renamed in place, saved into a folder, and opened through
// temporary copies. Every change goes to the note at once; there is nothing to confirm.
class CAnexosDlg : public QDialog
{
    Q_OBJECT
public:
    enum ControlId
    {
        IdSave = 1000,
        IdClose = 1007,
        IdAdd = 1009,
        IdRemove = 1010,
        IdList = 1011,
    };

    explicit CAnexosDlg(CNoteDlg* note);
    ~CAnexosDlg() override;

    // Row i shows attachment i of the note.
    void fillList();
    void OnAdd();
    void OnRemove();
    void OnSave();
    // Opens every selected attachment with the desktop's program for its type.
    void OnOpen();

    QListWidget* list() const { return m_list; }
    QPushButton* button(int id) const;
    // The selected rows, in index order.
    QList<int> selectedRows() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnRename(QListWidgetItem* item);
    void showErrors(const QStringList& errors);

    CNoteDlg* m_note;
    QListWidget* m_list;
    QPushButton* m_btnAdd;
    QPushButton* m_btnRemove;
    QPushButton* m_btnSave;
    QPushButton* m_btnClose;
    bool m_filling = false;
};
