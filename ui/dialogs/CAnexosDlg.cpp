/*
 * Lists a note's attachments and edits the note's own m_attachments list directly, keeping row i
 * of the list widget equal to attachment i. fillList rebuilds the rows from the note. Add and
 * drops go through the note's AddDroppedFiles and then refill, while Remove and rename change the
 * note's list in place and call attachmentsChanged. Save and Open first copy the chosen
 * attachments, then write them off the window thread through writeAttachment, which calls the
 * optional test hook. m_filling makes OnRename ignore item changes made by the dialog itself.
 */
#include "ui/dialogs/CAnexosDlg.h"

#include "platform/FileNames.h"
#include "ui/AsyncTask.h"
#include "ui/DesktopShell.h"
#include "ui/FileDialogs.h"
#include "ui/MessageBox.h"
#include "ui/dialogs/ToolWindow.h"
#include "ui/note/CNoteDlg.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// "*.*" is every file on Windows only; elsewhere it leaves out names without a dot.
QString allFilesFilter()
{
#ifdef Q_OS_WIN
    return CAnexosDlg::tr("Todos os Arquivos (*.*)");
#else
    return CAnexosDlg::tr("Todos os Arquivos (*)");
#endif
}

// The icon of a file type from the name's extension alone: no file has to exist.
QIcon iconForName(const QString& name)
{
    // Built once and shared by every call. MatchExtension looks at the name only, so the file's
    // contents are never read.
    static const QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // Falls back from the type's own theme icon to its generic theme icon, then to the plain file
    // icon.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
    return icon;
}

// The list of attachments: a plain click selects that row alone, as in every list, and
// renaming starts from F2 or from a slow second click on a row that was already the only
// selection (after the double-click time, so that a double click opens instead).
class AttachmentList : public QListWidget
{
public:
    explicit AttachmentList(QWidget* parent) : QListWidget(parent)
    {
        m_renameTimer.setSingleShot(true);
        // Fires one double-click interval after a release. It edits only if that row is still the
        // sole selection and no editor is open, so a selection change in the meantime cancels the
        // rename.
        QObject::connect(&m_renameTimer, &QTimer::timeout, this, [this] {
            const QModelIndex index = model()->index(m_renameRow, 0);
            const QModelIndexList selected = selectionModel()->selectedIndexes();
            if (index.isValid() && selected.size() == 1 && selected.first() == index &&
                state() != EditingState)
                edit(index);
        });
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Any new press cancels a rename that is still pending.
        m_renameTimer.stop();
        const QModelIndex index = indexAt(event->position().toPoint());
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        // -1 marks a press that can lead neither to a rename nor to reselection: a right click, a
        // click with Ctrl or Shift, or a press on empty space (where row() is -1).
        m_pressRow = plainLeft(event) ? index.row() : -1;
        // Read before the base handler changes the selection. This decides between renaming and
        // reselecting on release.
        m_pressWasSole = index.isValid() && selected.size() == 1 && selected.first() == index;
        QListWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Taken before the base handler runs, so a release that comes while an editor is open arms
        // nothing.
        const bool editing = state() == EditingState;
        QListWidget::mouseReleaseEvent(event);
        const QModelIndex index = indexAt(event->position().toPoint());
        // Clears the press row, so a release only counts after a plain press on that same row.
        const int row = std::exchange(m_pressRow, -1);
        if (editing || !plainLeft(event) || !index.isValid() || index.row() != row)
            return;
        if (m_pressWasSole) {
            m_renameRow = row;
            m_renameTimer.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        } else {
            // A plain click on one row of a larger selection leaves that row alone selected and
            // current.
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        m_renameTimer.stop();
        // The release that ends a double click then arms no rename; the double click opens the
        // attachment through doubleClicked.
        m_pressRow = -1;
        QListWidget::mouseDoubleClickEvent(event);
    }

private:
    static bool plainLeft(const QMouseEvent* event)
    {
        return event->button() == Qt::LeftButton &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
    }

    QTimer m_renameTimer;
    int m_pressRow = -1;
    int m_renameRow = -1;
    bool m_pressWasSole = false;
};

// The object name is "button" plus the id, e.g. IdSave gives "button1000". autoDefault is off so
// Enter never goes to a focused command button.
QPushButton* commandButton(const QString& caption, int id, bool flat, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(u"button%1"_s.arg(id));
    button->setFlat(flat);
    button->setAutoDefault(false);
    button->setMinimumWidth(75);
    return button;
}

// The hook is set from the window thread and read on the writing thread, so every access holds
// this mutex.
std::mutex g_writeHookMutex;
std::function<void(const QString&)> g_writeHook;

// Off the window thread.
Status writeAttachment(const CMemoryStream& attachment, const QString& path, bool temporary)
{
    // Copied under the lock and called outside it, so a hook that blocks does not hold the mutex.
    std::function<void(const QString&)> hook;
    {
        const std::lock_guard lock(g_writeHookMutex);
        hook = g_writeHook;
    }
    if (hook)
        hook(path);
    return attachment.WriteToFile(path, temporary);
}

} // namespace

void CAnexosDlg::setWriteHook(std::function<void(const QString& path)> hook)
{
    const std::lock_guard lock(g_writeHookMutex);
    g_writeHook = std::move(hook);
}

CAnexosDlg::CAnexosDlg(CNoteDlg* note) : QDialog(note, kToolWindowFlags), m_note(note)
{
    setWindowTitle(tr("Quillpost - Attach"));
    setModal(true);
    setAcceptDrops(true);

    auto* label = new QLabel(tr("Attach list"), this);
    m_list = new AttachmentList(this);
    m_list->setObjectName(u"list"_s);
    label->setBuddy(m_list);
    // Small icons in columns, names edited in place, several rows selectable.
    m_list->setViewMode(QListView::ListMode);
    m_list->setFlow(QListView::TopToBottom);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWordWrap(false);
    m_list->setIconSize(QSize(16, 16));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only F2 starts an edit through the view. The slow second click is handled by
    // AttachmentList's timer.
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // Without sorting, row i stays attachment i, which Remove, Rename, Save and Open all index by.
    m_list->setSortingEnabled(false);

    m_btnAdd = commandButton(tr("Add"), IdAdd, true, this);
    m_btnRemove = commandButton(tr("Remove"), IdRemove, true, this);
    m_btnSave = commandButton(tr("Save"), IdSave, true, this);
    m_btnClose = commandButton(tr("Close"), IdClose, false, this);
    m_btnClose->setDefault(true); // Enter outside a rename ends the dialog

    auto* left = new QVBoxLayout;
    left->addWidget(label);
    left->addWidget(m_list, 1);
    auto* right = new QVBoxLayout;
    // Puts the first button level with the top of the list, below the label.
    right->addSpacing(label->sizeHint().height());
    right->addWidget(m_btnAdd);
    right->addWidget(m_btnRemove);
    right->addWidget(m_btnSave);
    right->addStretch();
    right->addWidget(m_btnClose);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);
    resize(294, 210);

    connect(m_btnAdd, &QPushButton::clicked, this, &CAnexosDlg::OnAdd);
    connect(m_btnRemove, &QPushButton::clicked, this, &CAnexosDlg::OnRemove);
    connect(m_btnSave, &QPushButton::clicked, this, &CAnexosDlg::OnSave);
    // Closing only rejects, because every change is already in the note.
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::doubleClicked, this, &CAnexosDlg::OnOpen);
    // itemChanged also comes from changes the dialog makes itself; m_filling filters those out in
    // OnRename.
    connect(m_list, &QListWidget::itemChanged, this, &CAnexosDlg::OnRename);

    fillList();
}

CAnexosDlg::~CAnexosDlg() = default;

// Returns nullptr for IdList and any unknown id.
QPushButton* CAnexosDlg::button(int id) const
{
    switch (id) {
    case IdAdd:
        return m_btnAdd;
    case IdRemove:
        return m_btnRemove;
    case IdSave:
        return m_btnSave;
    case IdClose:
        return m_btnClose;
    default:
        return nullptr;
    }
}

void CAnexosDlg::fillList()
{
    // Raised while rows are rebuilt so that any itemChanged emitted meanwhile does not reach
    // OnRename.
    m_filling = true;
    m_list->clear();
    for (const CMemoryStream& attachment : std::as_const(m_note->m_attachments)) {
        auto* item = new QListWidgetItem(iconForName(attachment.GetName()), attachment.GetName());
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        m_list->addItem(item);
    }
    m_filling = false;
}

QList<int> CAnexosDlg::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes())
        rows << index.row();
    // Sorted and made unique, e.g. indices for rows 3, 0, 3 give 0, 3.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void CAnexosDlg::showErrors(const QStringList& errors)
{
    if (errors.isEmpty())
        return;
    QStringList lines;
    for (const QString& error : errors)
        lines << error.trimmed();
    MessageBox::error(this, tr("Erro"), lines.join(u'\n'));
}

void CAnexosDlg::OnAdd()
{
    const QStringList files = FileDialogs::getOpenFileNames(this, tr("Open"), allFilesFilter());
    if (files.isEmpty())
        return;
    // Read off the window thread, in the order chosen.
    const QStringList errors = m_note->AddDroppedFiles(files);
    // Refilled before errors are shown, so files that were added appear even when others failed.
    fillList();
    m_list->setFocus(Qt::OtherFocusReason);
    showErrors(errors);
}

void CAnexosDlg::OnRemove()
{
    QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // Highest first, so that the indices still to go stay valid.
    std::reverse(rows.begin(), rows.end());
    // Example: rows 1 and 4 are removed as 4 then 1. In ascending order, removing 1 would shift
    // the old row 4 to 3.
    m_filling = true;
    for (const int row : std::as_const(rows)) {
        delete m_list->takeItem(row);
        m_note->m_attachments.removeAt(row);
    }
    m_filling = false;
    // One notification after all removals.
    m_note->attachmentsChanged();
}

void CAnexosDlg::OnRename(QListWidgetItem* item)
{
    if (m_filling || !item)
        return;
    const int row = m_list->row(item);
    // Skips a row with no matching attachment.
    if (row < 0 || row >= m_note->m_attachments.size())
        return;
    CMemoryStream& attachment = m_note->m_attachments[row];
    // An edit committed without a change sends no notification.
    if (attachment.GetName() == item->text())
        return;
    attachment.SetName(item->text());
    m_note->attachmentsChanged();
}

void CAnexosDlg::OnSave()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        MessageBox::error(this, tr("Erro"),
                          tr("Selecione os itens da lista que você deseja salvar nesta pasta"));
        return;
    }
    const QString folder = FileDialogs::getExistingDirectory(
        this, tr("Seleciona a pasta de destino"), FileDialogs::desktopFolder());
    // An empty folder means the folder dialog was cancelled.
    if (folder.isEmpty())
        return;
    // The attachments as they are now: removing or renaming one meanwhile changes nothing here.
    QList<CMemoryStream> chosen;
    for (const int row : rows)
        chosen << m_note->m_attachments.at(row);
    // The task gets copies of the folder and the attachments. Errors are shown only when
    // runAndWait yields a result.
    const std::optional<QStringList> errors = AsyncTask::runAndWait([folder, chosen] {
        QStringList errors;
        // If the folder is no longer a directory, nothing is written and no error is reported.
        if (!QFileInfo(folder).isDir())
            return errors;
        for (const CMemoryStream& attachment : chosen) {
            // A bare name inside the folder, whatever the name holds; an existing file of that
            // name is replaced.
            const Result<QString> path = platform::attachmentPath(folder, attachment.GetName());
            if (!path) {
                errors << path.error();
                continue;
            }
            if (const Status written = writeAttachment(attachment, *path, false); !written)
                errors << written.error();
        }
        return errors;
    });
    if (errors)
        showErrors(*errors);
}

void CAnexosDlg::OnOpen()
{
    QStringList errors;
    platform::Shell& shell = DesktopShell::instance();
    QList<CMemoryStream> chosen;
    for (const int row : selectedRows())
        chosen << m_note->m_attachments.at(row);
    bool ended = false;
    for (const CMemoryStream& attachment : std::as_const(chosen)) {
        // The shell calls the lambda with the path of the copy to write. attachment refers to an
        // element of chosen, which outlives the call.
        const Status opened =
            shell.openCopy(attachment.GetName(), [&attachment, &ended](const QString& path) {
                // The copy is written off the window thread; the program starts once it is
                // whole.
                std::optional<Status> written = AsyncTask::runAndWait(
                    [attachment, path] { return writeAttachment(attachment, path, true); });
                if (!written) {
                    ended = true;
                    // With no result from the write, the shell gets an error with an empty
                    // message, and ended stops the loop.
                    return Status(Error{QString()});
                }
                return *written;
            });
        // Stops without opening the rest or showing collected errors.
        if (ended)
            return; // the run ends
        if (!opened)
            errors << opened.error();
    }
    showErrors(errors);
}

void CAnexosDlg::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drops that carry files are accepted; anything else is refused.
    if (!CNoteDlg::droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CAnexosDlg::dropEvent(QDropEvent* event)
{
    const QStringList files = CNoteDlg::droppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    // As a drop on the note itself: each file becomes an attachment, in drop order.
    const QStringList errors = m_note->AddDroppedFiles(files);
    // The drop is accepted only after the files have gone to the note.
    event->acceptProposedAction();
    fillList();
    showErrors(errors);
}
