/*
 * Lists the notes in the trash and lets one be chosen for restoring, which the dialog only asks
 * for by emitting restoreRequested with the trash file name. refresh() reads the trash summaries
 * on the storage thread and hands the result back through a future watcher to showEntries(), which
 * rebuilds the rows and keeps the chosen entry by its name. The Restore button is enabled only
 * while a row with a name is chosen.
 */
#include "app/CTrashDlg.h"

#include "app/ListRows.h"
#include "notes/StorageWorker.h"

#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Each row keeps its trash file name under this role; names(), chosenName() and restoreRequested
// all use it.
constexpr int NameRole = Qt::UserRole + 1;

} // namespace

CTrashDlg::CTrashDlg(StorageWorker* storage, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_storage(storage), m_list(new QTreeWidget(this)), m_empty(new QLabel(this)),
      m_restore(new QPushButton(tr("Restaurar"), this))
{
    setWindowTitle(tr("Notas descartadas"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_list->setObjectName(u"list"_s);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({tr("Nota"), tr("Descartada em"), tr("Começo do texto")});
    // The name and date columns fit their text; the last column, the start of the text, takes the
    // rest of the width.
    for (int column = 0; column < 2; ++column)
        m_list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);
    m_list->setMinimumSize(560, 200);
    m_empty->setText(tr("Notas fechadas ficam aqui por %1 dias e depois são apagadas.")
                         .arg(NoteTrash::kKeepDays));
    m_empty->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(m_restore, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_restore, &QPushButton::clicked, this, &CTrashDlg::restoreChosen);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CTrashDlg::updateButtons);
    // Activating a row restores it just as the button does.
    connect(m_list, &QTreeWidget::itemActivated, this, &CTrashDlg::restoreChosen);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_empty);
    layout->addWidget(buttons);
    updateButtons();
    refresh();
}

void CTrashDlg::refresh()
{
    // Without a storage worker nothing is read and the list stays empty.
    if (!m_storage)
        return;
    // Each read is numbered so only the newest is shown: if reads 1 and 2 are pending and 1
    // finishes last, 1 differs from m_reads (2) and is dropped.
    const quint64 read = ++m_reads;
    auto* watcher = new QFutureWatcher<QList<NoteTrash::Summary>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, read] {
        watcher->deleteLater();
        if (read == m_reads)
            showEntries(watcher->result());
    });
    watcher->setFuture(m_storage->call([trash = m_storage->trash()] { return trash.summaries(); }));
}

void CTrashDlg::showEntries(const QList<NoteTrash::Summary>& entries)
{
    // The choice is taken before clearing, so the same entry stays selected after a refresh.
    const QString chosen = chosenName();
    m_list->clear();
    const QLocale locale;
    for (const NoteTrash::Summary& e : entries) {
        auto* item = new QTreeWidgetItem(m_list);
        // An entry that could not be read shows its file name and the error instead of title and
        // first line.
        item->setText(0, e.error.isEmpty() ? e.title : e.entry.name);
        item->setText(1, locale.toString(e.entry.discarded.toLocalTime(), QLocale::ShortFormat));
        item->setText(2, e.error.isEmpty() ? e.firstLine : e.error);
        item->setToolTip(0, e.entry.name);
        item->setData(0, NameRole, e.entry.name);
        if (e.entry.name == chosen)
            item->setSelected(true);
    }
    // When the former choice is gone, the first row is chosen.
    if (!entries.isEmpty() && m_list->selectedItems().isEmpty())
        m_list->topLevelItem(0)->setSelected(true);
    updateButtons();
    Q_EMIT entriesShown();
}

QStringList CTrashDlg::names() const
{
    return rowValues(m_list, NameRole);
}

QString CTrashDlg::chosenName() const
{
    return chosenRowValue(m_list, NameRole);
}

void CTrashDlg::updateButtons()
{
    m_restore->setEnabled(!chosenName().isEmpty());
}

void CTrashDlg::restoreChosen()
{
    const QString name = chosenName();
    // With no row chosen nothing is emitted.
    if (!name.isEmpty())
        Q_EMIT restoreRequested(name);
}
