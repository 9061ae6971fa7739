#pragma once

#include <QDialog>
#include <QString>

class QTreeWidget;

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

    QTreeWidget* list() const { return m_list; }
    int rowCount() const;
    QString nameAt(int row) const;
    QString addressAt(int row) const;
    int markAt(int row) const;

protected:
    // Every way the user closes the window (close box, Escape) ends here; the window is only
    // hidden.
    void done(int result) override;

private:
    QTreeWidget* m_list;
    bool m_bClearOnClose = false;
};
