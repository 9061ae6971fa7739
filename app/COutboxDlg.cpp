/*
 * Shows the outbox's entries in a four-column list and lets the user send or cancel the chosen
 * one. The list is rebuilt from scratch each time the OutboxDelivery emits entriesChanged. The
 * buttons send a queued call to the delivery object, which answers with a new entriesChanged. The
 * delivery is held by QPointer, so if it is absent or destroyed, the buttons stay disabled and no
 * request is sent.
 */
#include "app/COutboxDlg.h"

#include "app/ListRows.h"
#include "outbox/OutboxDelivery.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Each row keeps its entry id under this role in column 0; rowValues and chosenRowValue read it
// back.
constexpr int IdRole = Qt::UserRole + 1;

} // namespace

COutboxDlg::COutboxDlg(OutboxDelivery* delivery, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_delivery(delivery), m_list(new QTreeWidget(this)),
      m_sendNow(new QPushButton(tr("Enviar agora"), this)),
      m_cancel(new QPushButton(tr("Cancelar envio"), this))
{
    setWindowTitle(tr("Fila de saída"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_list->setObjectName(u"list"_s);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels(
        {tr("Destinatário"), tr("Nota"), tr("Tentativas"), tr("Último motivo")});
    // The recipient, title and attempts whole; the reason takes what is left.
    for (int column = 0; column < 3; ++column)
        m_list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);
    m_list->setMinimumSize(560, 180);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(m_sendNow, QDialogButtonBox::ActionRole);
    buttons->addButton(m_cancel, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_sendNow, &QPushButton::clicked, this, [this] { ask(&OutboxDelivery::sendNow); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { ask(&OutboxDelivery::cancel); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &COutboxDlg::updateButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);

    if (m_delivery) {
        connect(m_delivery, &OutboxDelivery::entriesChanged, this, &COutboxDlg::showEntries);
        // Queued, so refresh runs in the delivery's own event loop; the list stays empty until
        // that first answer arrives.
        QMetaObject::invokeMethod(m_delivery, &OutboxDelivery::refresh, Qt::QueuedConnection);
    }
    updateButtons();
}

void COutboxDlg::showEntries(const QList<OutboxEntry>& entries)
{
    // The choice is remembered by id before clear(), so a refresh that reorders rows keeps the
    // same entry selected; an entry that is gone leaves no row selected.
    const QString chosen = chosenId();
    m_list->clear();
    for (const OutboxEntry& e : entries) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, e.recipientText());
        item->setText(1, e.title);
        item->setText(2, QString::number(e.attempts));
        item->setText(3, e.lastReason);
        item->setToolTip(3, e.lastReason);
        item->setData(0, IdRole, e.id);
        if (e.id == chosen)
            item->setSelected(true);
    }
    updateButtons();
}

QStringList COutboxDlg::ids() const
{
    return rowValues(m_list, IdRole);
}

QString COutboxDlg::chosenId() const
{
    return chosenRowValue(m_list, IdRole);
}

void COutboxDlg::updateButtons()
{
    // Both buttons need a chosen row and a live delivery object.
    const bool chosen = !chosenId().isEmpty() && m_delivery;
    m_sendNow->setEnabled(chosen);
    m_cancel->setEnabled(chosen);
}

void COutboxDlg::ask(void (OutboxDelivery::*what)(const QString&))
{
    const QString id = chosenId();
    if (id.isEmpty() || !m_delivery)
        return;
    // The lambda captures only the pointer, member and id, and nothing of this dialog, so the call
    // can still run after the dialog has closed and deleted itself.
    OutboxDelivery* delivery = m_delivery;
    // On the outbox's thread; its answer comes back through entriesChanged().
    QMetaObject::invokeMethod(
        delivery, [delivery, what, id] { (delivery->*what)(id); }, Qt::QueuedConnection);
}
