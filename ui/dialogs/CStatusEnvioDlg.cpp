#include "ui/dialogs/CStatusEnvioDlg.h"

#include "ui/dialogs/DialogUnits.h"
#include "ui/dialogs/StatusMarks.h"
#include "ui/dialogs/ToolWindow.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CStatusEnvioDlg::CStatusEnvioDlg(QWidget* parent)
    : QDialog(parent, kToolWindowFlags), m_list(new QTreeWidget(this))
{
    setWindowTitle(u"Sending Status"_s);
    const DialogUnits du(font());

    m_list->setObjectName(u"list"_s);
    m_list->setProperty("controlId", IdList);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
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

    OnInitDialog();
}

void CStatusEnvioDlg::OnInitDialog()
{
    m_list->ensurePolished();
    const int w = m_list->width() - 2 * m_list->frameWidth();
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({u"Computador"_s, u"Endereço"_s});
    m_list->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    m_list->headerItem()->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setColumnWidth(0, w / 2);
    m_list->setColumnWidth(1, w / 2);
}

void CStatusEnvioDlg::UpdateRecipient(const QString& name, const QString& address)
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->text(1) == address) {
            item->setText(0, name);
            item->setText(1, address);
            return;
        }
    }
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, name);
    item->setIcon(0, StatusMarks::icon(StatusMarks::Red));
    item->setData(0, MarkRole, int(StatusMarks::Red));
    item->setText(1, address);
}

void CStatusEnvioDlg::MarkDelivered(const QString& address)
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->text(1) == address) {
            item->setIcon(0, StatusMarks::icon(StatusMarks::Green));
            item->setData(0, MarkRole, int(StatusMarks::Green));
            return;
        }
    }
}

void CStatusEnvioDlg::ClearIfHidden()
{
    if (isVisible())
        m_bClearOnClose = true;
    else
        m_list->clear();
}

void CStatusEnvioDlg::done(int result)
{
    if (m_bClearOnClose) {
        m_list->clear();
        m_bClearOnClose = false;
    }
    QDialog::done(result);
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
