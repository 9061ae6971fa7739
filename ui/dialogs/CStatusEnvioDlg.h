#pragma once

#include <QDialog>
#include <QString>

class QAction;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The "Sending Status" window of one note: the computers its sends addressed, each with a red
// mark until it got the note and a green one after. The note window owns it, keeps it hidden and
// shows it when its sending indicator is clicked; the rows come from the sender's progress.
class CStatusEnvioDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IdList = 1003;
    // Where the row's mark (StatusMarks::Red or Green) is kept on column 0.
    static constexpr int MarkRole = Qt::UserRole + 1;
    // A recipient the send gave up on, and one whose note then went to the outbox.
    static constexpr int FailedRole = Qt::UserRole + 2;
    static constexpr int QueuedRole = Qt::UserRole + 3;
    // Why the send gave up on the row's recipient.
    static constexpr int ReasonRole = Qt::UserRole + 4;

    explicit CStatusEnvioDlg(QWidget* parent = nullptr);

    // Headings and two columns of half the list's client width each, and the marks.
    void OnInitDialog();

    // The row with this address (compared exactly) takes the name; without one, a red row is
    // appended.
    void UpdateRecipient(const QString& name, const QString& address);
    // The first row with this address turns green; an unknown address changes nothing.
    void MarkDelivered(const QString& address);
    // After a send that reached everyone: the rows go now if the window is hidden, else when
    // the user closes it.
    void ClearIfHidden();
    // The send gave up on the row with this address: a line under it says why, and it offers
    // "Enviar quando voltar".
    void MarkFailed(const QString& address, const QString& reason);
    // The note is in the outbox for the row with this address.
    void MarkQueued(const QString& address);
    bool isFailed(int row) const;
    bool isQueued(int row) const;
    // "Enviar quando voltar": for the selected row, or for every failed row when none is.
    QPushButton* queueButton() const { return m_queueButton; }
    QAction* queueAction() const { return m_queueAction; }

Q_SIGNALS:
    // The user asked for the note to wait in the outbox for this recipient.
    void queueRequested(const QString& address);

public:
    QTreeWidget* list() const { return m_list; }
    int rowCount() const;
    QString nameAt(int row) const;
    QString addressAt(int row) const;
    int markAt(int row) const;
    // The line under the row saying why it did not get the note; empty when there is none.
    QString reasonAt(int row) const;

protected:
    // Every way the user closes the window (close box, Escape) ends here; the window is only
    // hidden.
    void done(int result) override;

private:
    QTreeWidgetItem* rowOf(const QString& address) const;
    // The rows "Enviar quando voltar" applies to now.
    QList<QTreeWidgetItem*> rowsToQueue() const;
    void updateQueueAction();
    // The line under the row, or none for an empty text.
    void showReason(QTreeWidgetItem* item, const QString& text);
    void queueChosen();

    QTreeWidget* m_list;
    QPushButton* m_queueButton;
    QAction* m_queueAction;
    bool m_bClearOnClose = false;
};
