/*
 * Lets the user choose where a note goes: a recipient typed into the edit box, or selected rows
 * built from the contact list plus computers a PeerDiscovery reports. The list is first filled
 * when the dialog is first shown (showEvent, then OnInitDialog, then fillList). It is filled again
 * when peers come or go (refreshPeers) or when contacts are deleted (deleteSelected). Each row
 * keeps its contact index, mark, presence and recipient text in item data roles, which OnOK,
 * refreshPeers and deleteSelected read back. done() hands any modified contacts to a pool thread
 * to be saved, whichever way the dialog ends.
 */
#include "ui/dialogs/CSendToDlg.h"

#include "net/NetSettings.h"
#include "net/PeerDiscovery.h"
#include "net/Recipient.h"
#include "notes/NoteRecord.h"
#include "ui/MessageBox.h"
#include "ui/dialogs/DialogUnits.h"
#include "ui/dialogs/StatusMarks.h"
#include "ui/dialogs/ToolWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThreadPool>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

// Delegates to the main constructor with a freshly constructed contact list.
CSendToDlg::CSendToDlg(QWidget* parent) : CSendToDlg(std::make_unique<CListaContatos>(), parent) {}

CSendToDlg::CSendToDlg(std::unique_ptr<CListaContatos> contacts, QWidget* parent)
    : QDialog(parent, kToolWindowFlags), m_editTo(new QLineEdit(this)),
      m_list(new QTreeWidget(this)), m_btnSend(new QPushButton(tr("Send"), this)),
      m_btnCancel(new QPushButton(tr("Cancel"), this)), m_contacts(std::move(contacts))
{
    setWindowTitle(tr("Quillpost - Send to"));
    // Sizes below are in dialog units scaled from this font, so the layout follows the font size.
    const DialogUnits du(font());

    auto* icon = new QLabel(this);
    icon->setObjectName(u"icon"_s);
    icon->setFixedSize(du.size(20, 20));
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull())
        icon->setPixmap(appIcon.pixmap(std::min(icon->width(), icon->height())));
    auto* toLabel = new QLabel(tr("To:"), this);

    m_editTo->setObjectName(u"editTo"_s);
    m_editTo->setProperty("controlId", IdTo);
    m_editTo->setFixedWidth(du.x(143));
    // Lets eventFilter see the edit's arrow keys.
    m_editTo->installEventFilter(this);
    // Every change of the text selects again from scratch.
    connect(m_editTo, &QLineEdit::textChanged, this, &CSendToDlg::filter);

    m_list->setObjectName(u"list"_s);
    m_list->setProperty("controlId", IdList);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setIconSize(StatusMarks::size());
    m_list->header()->setSectionsClickable(false);
    m_list->header()->setStretchLastSection(false);
    m_list->setFixedSize(du.size(200, 191));
    m_list->installEventFilter(this);
    // Only a double click on a row sends; the row is the user's choice.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CSendToDlg::OnOK, Qt::QueuedConnection);

    m_btnSend->setObjectName(u"send"_s);
    m_btnSend->setDefault(true);
    m_btnSend->setFixedSize(du.size(50, 14));
    connect(m_btnSend, &QPushButton::clicked, this, &CSendToDlg::OnOK);
    m_btnCancel->setObjectName(u"cancel"_s);
    m_btnCancel->setFixedSize(du.size(50, 14));
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(du.x(7));
    top->addWidget(toLabel);
    top->addSpacing(du.x(2));
    top->addWidget(m_editTo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnSend);
    buttons->addSpacing(du.x(9));
    buttons->addWidget(m_btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.x(8), du.y(7), du.x(8), du.y(5));
    layout->addLayout(top);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    // The window takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(m_editTo, m_list);
    setTabOrder(m_list, m_btnSend);
    setTabOrder(m_btnSend, m_btnCancel);
}

CSendToDlg::~CSendToDlg() = default;

void CSendToDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show fills the list; later shows keep the rows and selection as they were.
    if (m_initialized)
        return;
    m_initialized = true;
    // When a row was preselected, fillList has already focused the list, so the edit gets the
    // focus only otherwise.
    if (OnInitDialog())
        m_editTo->setFocus(Qt::OtherFocusReason);
}

bool CSendToDlg::OnInitDialog()
{
    // Polished first so frameWidth reflects the style; the inner width is split evenly, so a
    // 300-pixel list with a 1-pixel frame gets two 149-pixel columns.
    m_list->ensurePolished();
    const int w = m_list->width() - 2 * m_list->frameWidth();
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("Computer"), tr("Address")});
    m_list->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    m_list->headerItem()->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setColumnWidth(0, w / 2);
    m_list->setColumnWidth(1, w / 2);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    return fillList();
}

void CSendToDlg::setDiscovery(PeerDiscovery* discovery)
{
    // Drops every connection from the previous source, so its signals stop refreshing this list.
    if (m_discovery)
        m_discovery->disconnect(this);
    m_discovery = discovery;
    if (!discovery)
        return;
    connect(discovery, &PeerDiscovery::peerAppeared, this, &CSendToDlg::refreshPeers);
    connect(discovery, &PeerDiscovery::peerChanged, this, &CSendToDlg::refreshPeers);
    connect(discovery, &PeerDiscovery::peerGone, this, &CSendToDlg::refreshPeers);
    // Before the first show, nothing is refreshed: the first fillList already reads the peers.
    if (m_initialized)
        refreshPeers();
}

namespace {

// One list row, gathered before sorting.
struct Row
{
    QString name;
    QString address;   // as the Address column shows it
    QString recipient; // what choosing the row sends to
    int contact = -1;  // index in the contact list; -1 for a computer that is no contact
    int mark = StatusMarks::Red;
    bool present = false;
};

} // namespace

bool CSendToDlg::fillList()
{
    m_list->clear();
    bool result = true;
    std::vector<Row> rows;
    // Each contact starts with its dotted address as both the displayed address and the recipient,
    // green when bNamed is 1 and red otherwise, and not present.
    for (int i = 0; i < m_contacts->GetCount(); ++i) {
        const CListaContatos::tagContato& contact = m_contacts->GetAt(i);
        const QString address = ipv4ToString(ipv4FromDword(contact.dwAddress));
        rows.push_back({CListaContatos::nameOf(contact), address, address, i,
                        contact.bNamed == 1 ? StatusMarks::Green : StatusMarks::Red, false});
    }
    // A computer seen now marks the contacts of its addresses, or gets a row of its own.
    const QList<DiscoveredPeer> peers =
        m_discovery ? m_discovery->peers() : QList<DiscoveredPeer>();
    // The settings are loaded only when there are peers; with none, usualPort stays 0 and is never
    // used.
    const quint16 usualPort = peers.isEmpty() ? 0 : NetSettings::load().port;
    for (const DiscoveredPeer& peer : peers) {
        bool merged = false;
        // A peer marks every contact row whose address is among its addresses; that row's
        // recipient and displayed address both become the Recipient::text form with the peer's
        // port.
        for (Row& row : rows) {
            // Rows with no contact (other peers' own rows) are never merged into.
            if (row.contact < 0 || !peer.addresses.contains(QHostAddress(row.address)))
                continue;
            row.present = true;
            row.recipient = Recipient::text(row.address, peer.port, usualPort);
            row.address = row.recipient;
            merged = true;
        }
        // A peer that matched a contact, or has no address at all, gets no row of its own.
        if (merged || peer.addresses.isEmpty())
            continue;
        const QString recipient =
            Recipient::text(peer.addresses.first().toString(), peer.port, usualPort);
        // A peer's own row uses its first address and is always green and present.
        rows.push_back({peer.name, recipient, recipient, -1, StatusMarks::Green, true});
    }
    // Rows in ascending order of the computer name, case-insensitively; equal names keep the
    // file's order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    // Items are created in sorted order; the contact index keeps pointing into the contact list,
    // not at the row position.
    for (const Row& row : rows) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, row.name);
        item->setIcon(0, StatusMarks::icon(row.mark, row.present));
        item->setData(0, MarkRole, row.mark);
        item->setData(0, PresentRole, row.present);
        item->setData(0, RecipientRole, row.recipient);
        item->setText(1, row.address);
        item->setData(0, ContactRole, row.contact);
        if (row.present)
            item->setToolTip(0, tr("Na rede agora"));
        // Compares only the host part of the recipient (the text before the first ':') with the
        // preselected address; every match is selected and the last one becomes current, and
        // result false tells OnInitDialog that the list has the focus.
        if (m_dwPreselect != 0 && QHostAddress(row.recipient.section(u':', 0, 0)) ==
                                      ipv4ToHostAddress(ipv4FromDword(m_dwPreselect))) {
            m_list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            item->setSelected(true);
            m_list->scrollToItem(item);
            m_list->setFocus(Qt::OtherFocusReason);
            result = false;
        }
    }
    return result;
}

void CSendToDlg::refreshPeers()
{
    // Before the first fill there is nothing to keep.
    if (!m_initialized)
        return;
    // Selection and current row are remembered by host part only, since fillList rebuilds every
    // item and a row's port text may change.
    QStringList selected;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        selected.append(item->data(0, RecipientRole).toString().section(u':', 0, 0));
    const QTreeWidgetItem* current = m_list->currentItem();
    const QString currentAddress =
        current ? current->data(0, RecipientRole).toString().section(u':', 0, 0) : QString();
    // Paints once after rebuilding, not on every inserted row.
    m_list->setUpdatesEnabled(false);
    // The row chosen at the opening is not chosen again: the user may have moved on.
    const quint32 preselect = std::exchange(m_dwPreselect, 0);
    fillList();
    // The stored value is put back unchanged once the list has been rebuilt.
    m_dwPreselect = preselect;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        const QString address = item->data(0, RecipientRole).toString().section(u':', 0, 0);
        if (address == currentAddress)
            m_list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        // A row whose host was selected before is selected again; rows that disappeared simply
        // leave the selection.
        item->setSelected(selected.contains(address));
    }
    m_list->setUpdatesEnabled(true);
}

// Returns true for an empty prefix; "Abc" matches "aB", but a non-ASCII letter matches only
// itself, so "É" does not match "é".
bool CSendToDlg::startsWithAsciiNoCase(const QString& text, const QString& prefix)
{
    if (prefix.size() > text.size())
        return false;
    const auto lower = [](char16_t c) -> char16_t {
        return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
    };
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (lower(text.at(i).unicode()) != lower(prefix.at(i).unicode()))
            return false;
    }
    return true;
}

// Selects the first row whose cell starts with the typed text: text starting with a digit searches
// the Address column, anything else the Computer column; so "192" looks at addresses and "pc" at
// names. Empty text only clears the selection.
void CSendToDlg::filter(const QString& text)
{
    // Repainted once, after the selection has settled.
    m_list->setUpdatesEnabled(false);
    m_list->selectionModel()->clear();
    // Both the typed text and each cell are cut to 99 characters before comparing.
    const QString typed = text.left(kMaxFilterLength);
    if (!typed.isEmpty()) {
        const QChar first = typed.front();
        const int column = (first >= u'0' && first <= u'9') ? 1 : 0;
        for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = m_list->topLevelItem(row);
            if (startsWithAsciiNoCase(item->text(column).left(kMaxFilterLength), typed)) {
                m_list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
                item->setSelected(true);
                m_list->scrollToItem(item);
                // Only the first match in list order is selected.
                break;
            }
        }
    }
    m_list->setUpdatesEnabled(true);
}

bool CSendToDlg::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Anything but key presses and releases goes straight to the base filter.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == m_editTo && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        // The arrows lead from the typed text to the list; the key itself goes on.
        m_list->setFocus(Qt::OtherFocusReason);
    } else if (watched == m_list && type == QEvent::KeyPress && key == Qt::Key_Delete) {
        // The press is consumed so the list does not act on it; the release passes on.
        deleteSelected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CSendToDlg::deleteSelected()
{
    // Every address first: the rows go when the list is filled again.
    std::vector<quint32> addresses;
    // Rows of peers carry -1 and are skipped; the bounds check also skips any index outside the
    // list.
    for (QTreeWidgetItem* item : m_list->selectedItems()) {
        const int index = item->data(0, ContactRole).toInt(); // -1: no contact
        if (index >= 0 && index < m_contacts->GetCount())
            addresses.push_back(m_contacts->GetAt(index).dwAddress);
    }
    for (quint32 address : addresses)
        m_contacts->RemoveByAddress(address);
    // Rebuilding drops the deleted rows and clears the selection.
    fillList();
}

void CSendToDlg::OnOK()
{
    if (!isVisible())
        return; // a double click queued while the dialog was ending
    m_recipients.clear();
    const QString typed = m_editTo->text().left(kMaxRecipientLength);
    // The typed text is taken unless the list has the focus; so with "pc1" typed and the focus on
    // Send, the only recipient is "pc1". Otherwise the selected rows are taken in list order, and
    // no text and no selection end the dialog with no recipients.
    if (focusWidget() != m_list && !typed.isEmpty()) {
        m_recipients.append(typed);
    } else {
        for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = m_list->topLevelItem(row);
            if (item->isSelected())
                m_recipients.append(item->data(0, RecipientRole).toString());
        }
    }
    // Ends through done(), which writes any deletions back.
    accept();
}

void CSendToDlg::done(int result)
{
    // Nothing is saved when no contact was deleted.
    if (m_contacts->IsModified()) {
        // Merged into the file off the window thread (it waits on the file's lock); a failure
        // is shown when it comes.
        std::shared_ptr<CListaContatos> changes = m_contacts->takeChanges();
        QThreadPool::globalInstance()->start([changes] {
            const Status saved = changes->Save();
            if (saved)
                return;
            // Queued on the application object, so the message box is shown from the thread that
            // owns that object rather than the pool thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [error = saved.error()] {
                    MessageBox::error(nullptr, CSendToDlg::tr("Erro"), error);
                },
                Qt::QueuedConnection);
        });
    }
    // Closing does not wait for the save to finish.
    QDialog::done(result);
}
