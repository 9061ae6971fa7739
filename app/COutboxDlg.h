#pragma once

#include "outbox/Outbox.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class OutboxDelivery;
class QPushButton;
class QTreeWidget;

// "Fila de saída": the sends waiting in the outbox (recipient, note title, attempts, last
// reason), with "send now" and "cancel" for the chosen one. The outbox lives on a thread of its
// own: this window only asks it and shows what it answers, never touching the disk itself.
class COutboxDlg : public QDialog
{
    Q_OBJECT
public:
    explicit COutboxDlg(OutboxDelivery* delivery, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    QPushButton* sendNowButton() const { return m_sendNow; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The id of each row, in order.
    QStringList ids() const;

    // Shows these entries (the outbox's answer).
    void showEntries(const QList<OutboxEntry>& entries);

private:
    QString chosenId() const;
    void updateButtons();
    void ask(void (OutboxDelivery::*what)(const QString&));

    QPointer<OutboxDelivery> m_delivery;
    QTreeWidget* m_list;
    QPushButton* m_sendNow;
    QPushButton* m_cancel;
};
