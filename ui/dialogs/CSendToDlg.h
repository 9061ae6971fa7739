#pragma once

#include "contacts/CListaContatos.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <memory>

class PeerDiscovery;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Quillpost - Send to": the user picks the computers a note goes to, either rows of the contact
// list or a recipient typed into the "To:" box, and may delete contacts with the Delete key.
// Computers seen on the network now are rows too, marked as present: a contact of the same
// address gets the mark, any other computer a row of its own; choosing one sends to the port it
// announced.
// After OK it holds the recipients as texts. Its own contact list instance writes the deletions
// back when the dialog closes, merged with whatever others wrote meanwhile.
class CSendToDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IdTo = 1002, IdList = 1003;
    static constexpr int kMaxFilterLength = 99;     // of the typed text and of the cells compared
    static constexpr int kMaxRecipientLength = 253; // of a typed recipient
    // Where a row keeps its contact's index in the contact list.
    static constexpr int ContactRole = Qt::UserRole + 1;
    static constexpr int MarkRole = Qt::UserRole + 2;
    // Whether the row's computer is seen on the network now, and what choosing it sends to.
    static constexpr int PresentRole = Qt::UserRole + 3;
    static constexpr int RecipientRole = Qt::UserRole + 4;

    // Reads the contact list here and now.
    explicit CSendToDlg(QWidget* parent = nullptr);
    // With a list already read (off the window thread: ContactNames::readList).
    explicit CSendToDlg(std::unique_ptr<CListaContatos> contacts, QWidget* parent = nullptr);
    ~CSendToDlg() override;

    // The contact to select when the dialog opens: first group in the lowest byte; 0 (a note
    // written here) selects nothing.
    void SetPreselectedAddress(quint32 address) { m_dwPreselect = address; }
    // Where the computers seen on the network come from; the rows follow it while the dialog is
    // open. None: the contact list alone.
    void setDiscovery(PeerDiscovery* discovery);
    // The recipients chosen by OK; empty before and after Cancel.
    QStringList GetRecipients() const { return m_recipients; }

    // Takes the recipients (typed text or the selected rows) and ends the dialog with OK.
    void OnOK();

    QLineEdit* toEdit() const { return m_editTo; }
    QTreeWidget* list() const { return m_list; }
    QPushButton* sendButton() const { return m_btnSend; }
    QPushButton* cancelButton() const { return m_btnCancel; }
    const CListaContatos& contacts() const { return *m_contacts; }

    // ASCII letters compared without case, every other character exactly.
    static bool startsWithAsciiNoCase(const QString& text, const QString& prefix);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Every end of the dialog writes the deletions back.
    void done(int result) override;

private:
    // Columns, marks and rows; false when a row was preselected (the list then has the focus).
    bool OnInitDialog();
    bool fillList();
    // Fills the list again as computers come and go, keeping what the user selected.
    void refreshPeers();
    void filter(const QString& text);
    void deleteSelected();

    QLineEdit* m_editTo;
    QTreeWidget* m_list;
    QPushButton* m_btnSend;
    QPushButton* m_btnCancel;
    QStringList m_recipients;
    std::unique_ptr<CListaContatos> m_contacts;
    quint32 m_dwPreselect = 0;
    QPointer<PeerDiscovery> m_discovery;
    bool m_initialized = false;
};
