#pragma once

#include <QDialog>
#include <QList>

#include <functional>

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

    // Runs on the writing thread before each attachment is written by Save or Open (tests hold
    // a write up with it).
    static void setWriteHook(std::function<void(const QString& path)> hook);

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
