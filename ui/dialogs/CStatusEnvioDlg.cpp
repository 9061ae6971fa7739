/*
 * Shows how sending a note to each recipient went, one row per address, with the address in column
 * 1 as the key. UpdateRecipient adds a red row or renames an existing one, and MarkDelivered turns
 * a row green. MarkFailed and MarkQueued store the failure state in item roles and show a wrapped
 * child line under the row through showReason. After each such change, updateQueueAction shows the
 * queue button while any row has failed. It enables that button and the matching context action
 * when rowsToQueue finds rows, and queueChosen emits queueRequested for each of them.
 * ClearIfHidden postpones clearing to done while the window is visible.
 */
#include "ui/dialogs/CStatusEnvioDlg.h"

#include "ui/dialogs/DialogUnits.h"
#include "ui/dialogs/StatusMarks.h"
#include "ui/dialogs/ToolWindow.h"

#include "net/SendFailure.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

CStatusEnvioDlg::CStatusEnvioDlg(QWidget* parent)
    : QDialog(parent, kToolWindowFlags), m_list(new QTreeWidget(this)),
      m_queueButton(new QPushButton(tr("Enviar quando voltar"), this)),
      m_queueAction(new QAction(tr("Enviar quando voltar"), this))
{
    setWindowTitle(tr("Sending Status"));
    const DialogUnits du(font());

    m_list->setObjectName(u"list"_s);
    m_list->setProperty("controlId", IdList);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    // A failed row has a line of its own below it, as tall as its reason wraps to.
    m_list->setUniformRowHeights(false);
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setIconSize(StatusMarks::size());
    m_list->header()->setSectionsClickable(false);
    m_list->header()->setStretchLastSection(false);
    m_list->setFixedSize(du.size(197, 113));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.x(7), du.y(7), du.x(7), du.y(7));
    layout->addWidget(m_list);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Only while a recipient failed: the window is as it always was otherwise.
    m_queueButton->setObjectName(u"queue"_s);
    m_queueButton->setAutoDefault(false);
    // Hidden until updateQueueAction finds a failed row.
    m_queueButton->hide();
    layout->addWidget(m_queueButton, 0, Qt::AlignRight);
    // A right click on the list shows the list's actions as its menu, here only the queue action.
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_list->addAction(m_queueAction);
    connect(m_queueButton, &QPushButton::clicked, this, &CStatusEnvioDlg::queueChosen);
    connect(m_queueAction, &QAction::triggered, this, &CStatusEnvioDlg::queueChosen);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CStatusEnvioDlg::updateQueueAction);
    updateQueueAction();

    OnInitDialog();
}

void CStatusEnvioDlg::OnInitDialog()
{
    m_list->ensurePolished();
    // Inner width split evenly between the two columns.
    const int w = m_list->width() - 2 * m_list->frameWidth();
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("Computador"), tr("Endereço")});
    m_list->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    m_list->headerItem()->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setColumnWidth(0, w / 2);
    m_list->setColumnWidth(1, w / 2);
}

void CStatusEnvioDlg::UpdateRecipient(const QString& name, const QString& address)
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        // Rows match on exact address text; only the name changes.
        if (item->text(1) == address) {
            item->setText(0, name);
            item->setText(1, address);
            // A new send to it: what the last one missed is no longer to be queued.
            if (item->data(0, FailedRole).toBool()) {
                item->setData(0, FailedRole, false);
                showReason(item, QString());
                updateQueueAction();
            }
            return;
        }
    }
    // A new row starts red, with no failure or queued flag.
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, name);
    item->setIcon(0, StatusMarks::icon(StatusMarks::Red));
    item->setData(0, MarkRole, int(StatusMarks::Red));
    item->setText(1, address);
}

// An address with no row is ignored.
void CStatusEnvioDlg::MarkDelivered(const QString& address)
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->text(1) == address) {
            item->setIcon(0, StatusMarks::icon(StatusMarks::Green));
            item->setData(0, MarkRole, int(StatusMarks::Green));
            item->setData(0, FailedRole, false);
            showReason(item, QString());
            updateQueueAction();
            return;
        }
    }
}

void CStatusEnvioDlg::ClearIfHidden()
{
    // While the window shows, clearing waits for the dialog to end so the user still sees the
    // rows; a hidden window is cleared at once.
    if (isVisible())
        m_bClearOnClose = true;
    else
        m_list->clear();
    updateQueueAction();
}

void CStatusEnvioDlg::done(int result)
{
    // Performs the clear ClearIfHidden postponed.
    if (m_bClearOnClose) {
        m_list->clear();
        m_bClearOnClose = false;
        updateQueueAction();
    }
    QDialog::done(result);
}

// First row whose address text equals the given one, or nullptr.
QTreeWidgetItem* CStatusEnvioDlg::rowOf(const QString& address) const
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        if (m_list->topLevelItem(row)->text(1) == address)
            return m_list->topLevelItem(row);
    }
    return nullptr;
}

void CStatusEnvioDlg::MarkFailed(const QString& address, const QString& reason)
{
    QTreeWidgetItem* item = rowOf(address);
    if (!item)
        return;
    item->setData(0, FailedRole, true);
    // A new failure cancels an earlier queued state.
    item->setData(0, QueuedRole, false);
    item->setData(0, ReasonRole, reason);
    // The full reason is the tooltip; the child line shows SendFailure's wording of it.
    item->setToolTip(0, reason);
    item->setToolTip(1, reason);
    showReason(item, SendFailure::notDelivered(reason));
    updateQueueAction();
}

void CStatusEnvioDlg::MarkQueued(const QString& address)
{
    QTreeWidgetItem* item = rowOf(address);
    if (!item)
        return;
    // The failed flag stays set, so the row still counts as failed but rowsToQueue now skips it.
    item->setData(0, QueuedRole, true);
    const QString said = tr("na fila de saída: vai quando o computador voltar");
    item->setToolTip(0, said);
    item->setToolTip(1, said);
    // The line combines the stored reason with the queued note.
    showReason(item,
               SendFailure::notDelivered(item->data(0, ReasonRole).toString()) + u"; "_s + said);
    updateQueueAction();
}

// The row must lie between 0 and rowCount() - 1; the same holds for isQueued and every accessor
// below.
bool CStatusEnvioDlg::isFailed(int row) const
{
    return m_list->topLevelItem(row)->data(0, FailedRole).toBool();
}

bool CStatusEnvioDlg::isQueued(int row) const
{
    return m_list->topLevelItem(row)->data(0, QueuedRole).toBool();
}

QList<QTreeWidgetItem*> CStatusEnvioDlg::rowsToQueue() const
{
    // A row waits when it failed and is not yet queued.
    const auto waiting = [](const QTreeWidgetItem* item) {
        return item->data(0, FailedRole).toBool() && !item->data(0, QueuedRole).toBool();
    };
    QList<QTreeWidgetItem*> rows;
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // A selection narrows the result to its own waiting rows: selecting a delivered row gives
    // nothing even while other rows wait. Reason lines are never selectable, so only top rows
    // appear here.
    if (!selected.isEmpty()) {
        for (QTreeWidgetItem* item : selected)
            if (waiting(item))
                rows.append(item);
        return rows;
    }
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (waiting(m_list->topLevelItem(row)))
            rows.append(m_list->topLevelItem(row));
    return rows;
}

void CStatusEnvioDlg::updateQueueAction()
{
    bool anyFailed = false;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        anyFailed = anyFailed || isFailed(row);
    // One failed row that is already queued leaves the button visible but disabled.
    const bool possible = !rowsToQueue().isEmpty();
    m_queueButton->setVisible(anyFailed);
    m_queueButton->setEnabled(possible);
    m_queueAction->setEnabled(possible);
}

void CStatusEnvioDlg::queueChosen()
{
    // Emits one signal per waiting row, with its address.
    for (QTreeWidgetItem* item : rowsToQueue())
        Q_EMIT queueRequested(item->text(1));
}

void CStatusEnvioDlg::showReason(QTreeWidgetItem* item, const QString& text)
{
    if (text.isEmpty()) {
        // With no child line, takeChild gives nullptr and deleting it does nothing, so clearing is
        // harmless on any row.
        delete item->takeChild(0);
        return;
    }
    // An existing reason line is reused, so a row never has more than one.
    QTreeWidgetItem* line = item->childCount() ? item->child(0) : new QTreeWidgetItem(item);
    // Read, not chosen: selecting the row above is what acts on it.
    line->setFlags(Qt::ItemIsEnabled);
    line->setText(0, text);
    line->setToolTip(0, text);
    line->setFirstColumnSpanned(true);
    // Across both columns, wrapped to as many lines as the reason takes.
    // The list's own width: its viewport has its size only once the window shows.
    const int width = m_list->width() - 2 * m_list->frameWidth() - m_list->indentation() - 8;
    const QRect wrapped =
        QFontMetrics(m_list->font())
            .boundingRect(QRect(0, 0, std::max(width, 40), 10000), Qt::TextWordWrap, text);
    line->setSizeHint(0, QSize(0, wrapped.height() + 4)); // a negative width would be no hint
    // Expanded so the reason line is visible under its row.
    item->setExpanded(true);
}

QString CStatusEnvioDlg::reasonAt(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    // The text of the reason line as shown, or empty when the row has none.
    return item->childCount() ? item->child(0)->text(0) : QString();
}

int CStatusEnvioDlg::rowCount() const
{
    return m_list->topLevelItemCount();
}

QString CStatusEnvioDlg::nameAt(int row) const
{
    return m_list->topLevelItem(row)->text(0);
}

QString CStatusEnvioDlg::addressAt(int row) const
{
    return m_list->topLevelItem(row)->text(1);
}

int CStatusEnvioDlg::markAt(int row) const
{
    return m_list->topLevelItem(row)->data(0, MarkRole).toInt();
}
