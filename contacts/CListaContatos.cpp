#include "contacts/CListaContatos.h"

#include "base/CodePage.h"
#include "platform/AtomicFile.h"
#include "platform/Logging.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(CListaContatos)
};

} // namespace

namespace {

constexpr qsizetype kRecordSize = sizeof(CListaContatos::tagContato);

const QString& pathValueName()
{
    static const QString name = u"CaminhoContatos"_s;
    return name;
}

// Saves re-read the file, merge and write it back; this keeps two of them from interleaving,
// within the program (threads) and between programs (a receiver and `quillpost send`).
QMutex& saveMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

CListaContatos::CListaContatos()
{
    const std::optional<QString> stored = platform::Settings().string(pathValueName());
    m_strPath = stored && !stored->isEmpty() ? *stored : GetDefaultPath();
    Load();
}

CListaContatos::CListaContatos(const QString& path) : m_strPath(path)
{
    Load();
}

std::unique_ptr<CListaContatos> CListaContatos::takeChanges()
{
    std::unique_ptr<CListaContatos> changes(new CListaContatos(Detached{}));
    changes->m_strPath = m_strPath;
    changes->m_contatos = m_contatos;
    changes->m_journal = std::exchange(m_journal, {});
    changes->m_bModified = std::exchange(m_bModified, false);
    return changes;
}

CListaContatos::~CListaContatos()
{
    if (!m_bModified)
        return;
    const Status saved = Save();
    if (!saved)
        reportSaveFailure(saved.error());
}

namespace {

struct FailureReporter
{
    QMutex mutex;
    std::function<void(const QString&)> reporter;
};

FailureReporter& failureReporter()
{
    static FailureReporter r;
    return r;
}

} // namespace

void CListaContatos::setSaveFailureReporter(std::function<void(const QString& error)> reporter)
{
    FailureReporter& r = failureReporter();
    const QMutexLocker lock(&r.mutex);
    r.reporter = std::move(reporter);
}

void CListaContatos::reportSaveFailure(const QString& error)
{
    qCWarning(lcContacts).noquote() << error.trimmed();
    FailureReporter& r = failureReporter();
    const QMutexLocker lock(&r.mutex);
    if (r.reporter)
        r.reporter(error);
}

QString CListaContatos::GetDefaultPath()
{
    const QString path = platform::programFolder() + u"contatos.lst"_s;
    // A settings store that cannot be written leaves the path unrecorded, nothing more.
    platform::Settings().setString(pathValueName(), path);
    return path;
}

QString CListaContatos::existingPath()
{
    const std::optional<QString> stored = platform::Settings().string(pathValueName());
    return stored && !stored->isEmpty() ? *stored
                                        : platform::programFolderPath() + u"contatos.lst"_s;
}

QString CListaContatos::saveErrorText(const QString& path)
{
    return Text::tr("Erro criando arquivo de contatos %1\n").arg(path);
}

QString CListaContatos::nameOf(const tagContato& contact)
{
    const auto* end = std::find(contact.szName, contact.szName + sizeof contact.szName, '\0');
    return CodePage::toUnicode(QByteArrayView(contact.szName, end - contact.szName));
}

const CListaContatos::tagContato& CListaContatos::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        throw std::out_of_range("CListaContatos::GetAt: index out of range");
    return m_contatos[size_t(index)];
}

int CListaContatos::FindByAddress(quint32 address) const
{
    const auto it = std::find_if(m_contatos.begin(), m_contatos.end(),
                                 [address](const tagContato& c) { return c.dwAddress == address; });
    return it == m_contatos.end() ? -1 : int(it - m_contatos.begin());
}

QString CListaContatos::GetName(quint32 address) const
{
    const int index = FindByAddress(address);
    return index < 0 ? QString() : nameOf(m_contatos[size_t(index)]);
}

void CListaContatos::AddOrUpdate(quint32 address, const QString& name)
{
    // Network and broadcast-like addresses are never contacts.
    if ((address & 0xFF) == 0 || (address >> 24) == 0)
        return;
    QByteArray bytes = CodePage::fromUnicode(name);
    // Each character is one byte in the code page, so this keeps the first 30 characters; a
    // 0 character would end the name in the record anyway.
    if (const qsizetype end = bytes.indexOf('\0'); end >= 0)
        bytes.truncate(end);
    bytes.truncate(kMaxNameLength);
    const Change change{Change::AddOrUpdate, address, bytes};
    apply(m_contatos, change);
    m_journal.push_back(change);
    m_bModified = true;
}

void CListaContatos::RemoveByAddress(quint32 address)
{
    if (FindByAddress(address) < 0)
        return;
    const Change change{Change::Remove, address, {}};
    apply(m_contatos, change);
    m_journal.push_back(change);
    m_bModified = true;
}

void CListaContatos::apply(std::vector<tagContato>& list, const Change& change)
{
    const auto it = std::find_if(list.begin(), list.end(), [&change](const tagContato& c) {
        return c.dwAddress == change.address;
    });
    if (change.kind == Change::Remove) {
        if (it != list.end())
            list.erase(it);
        return;
    }
    const bool named = !change.name.isEmpty();
    if (it == list.end()) {
        tagContato contact{};
        contact.dwAddress = change.address;
        std::memcpy(contact.szName, change.name.constData(), size_t(change.name.size()));
        contact.bNamed = named ? 1 : 0;
        list.push_back(contact);
        return;
    }
    it->bNamed = named ? 1 : 0;
    // Only the name and its terminator are written: the bytes after it stay as they were.
    if (named) {
        std::memcpy(it->szName, change.name.constData(), size_t(change.name.size()));
        it->szName[change.name.size()] = '\0';
    }
}

std::vector<CListaContatos::tagContato> CListaContatos::readFile(const QString& path)
{
    std::vector<tagContato> list;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return list;
    for (;;) {
        const QByteArray record = file.read(kRecordSize);
        if (record.isEmpty())
            break;
        // A final fragment still makes a record; the bytes it lacks are 0.
        tagContato contact{};
        unsigned char raw[kRecordSize] = {};
        std::memcpy(raw, record.constData(), size_t(record.size()));
        contact.dwAddress = qFromLittleEndian<quint32>(raw);
        std::memcpy(contact.szName, raw + 4, sizeof contact.szName);
        contact.bNamed = raw[35];
        list.push_back(contact);
    }
    return list;
}

QByteArray CListaContatos::toBytes(const std::vector<tagContato>& list)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(list.size()) * kRecordSize);
    for (const tagContato& contact : list) {
        char address[4];
        qToLittleEndian(contact.dwAddress, address);
        bytes.append(address, 4);
        bytes.append(contact.szName, sizeof contact.szName);
        bytes.append(char(contact.bNamed));
    }
    return bytes;
}

bool CListaContatos::writeFile(const QString& path, const std::vector<tagContato>& list)
{
    const QByteArray bytes = toBytes(list);
    // Written beside the old file and renamed over it: a failed save leaves the old list whole.
    return platform::writeFileAtomically(path, bytes).ok();
}

bool CListaContatos::mergeAndWrite(const QString& path, bool seedWhenMissing)
{
    QMutexLocker guard(&saveMutex());
    QLockFile lock(path + u".lock"_s);
    // A lock that cannot be had in time (or a folder where it cannot be made) does not stop the
    // save: the write itself then reports whether the folder takes files.
    const bool locked = lock.tryLock(5000);

    std::vector<tagContato> merged;
    bool unchanged = false;
    if (seedWhenMissing && !QFileInfo::exists(path)) {
        merged = m_contatos; // a new file starts from the contacts this instance knows
    } else {
        merged = readFile(path);
        QFile file(path);
        const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        for (const Change& change : m_journal)
            apply(merged, change);
        // A peer that identifies again with the same name changes nothing: no rewrite, no
        // flush to the disk.
        unchanged = QFileInfo::exists(path) && toBytes(merged) == before;
    }
    const bool written = unchanged || writeFile(path, merged);
    if (locked)
        lock.unlock();
    if (written) {
        m_contatos = std::move(merged);
        m_journal.clear();
    }
    return written;
}

void CListaContatos::Load()
{
    m_contatos = readFile(m_strPath);
    m_journal.clear();
    m_bModified = false;
}

Status CListaContatos::Save()
{
    // Cleared in every case, so a list that cannot be written is not retried at destruction.
    // The journal is kept on failure: a later Save() still carries these changes.
    m_bModified = false;
    if (mergeAndWrite(m_strPath, false))
        return Status::success();
    const QString oldPath = m_strPath;
    m_strPath = GetDefaultPath();
    if (m_strPath != oldPath && mergeAndWrite(m_strPath, true))
        return Status::success();
    return Error{saveErrorText(m_strPath)};
}
