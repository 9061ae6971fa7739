#include "cli/CliSend.h"

#include "cli/CliArguments.h"
#include "cli/CliOutput.h"
#include "cli/CliProgress.h"

#include "contacts/CListaContatos.h"
#include "net/CEnviaNote.h"
#include "net/NetSettings.h"
#include "net/SendFailure.h"
#include "notes/NoteCodec.h"
#include "notes/NoteDefaults.h"
#include "notes/RtfWriter.h"
#include "outbox/Outbox.h"
#include "platform/LargeBuffer.h"
#include "platform/ReadOnlyFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <optional>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(CliSend)
};

} // namespace

namespace {

using Cli::say;

Result<QByteArray> readAllOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error{Text::tr("não foi possível ler %1: %2").arg(path, file.errorString())};
    const qint64 size = file.size();
    if (file.isSequential() || size <= 0 || size > 0x7FFFFFFF) {
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return Error{Text::tr("não foi possível ler %1: %2").arg(path, file.errorString())};
        return bytes;
    }
    // Read at its exact size into a buffer advised for large pages: attachments can be big.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    platform::adviseLargeBuffer(bytes.data(), bytes.size());
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        if (n <= 0)
            return Error{Text::tr("não foi possível ler %1: %2").arg(path, file.errorString())};
        got += n;
    }
    return bytes;
}

Result<QString> readText(const Cli::Arguments& parsed)
{
    const QStringList& words = parsed.words();
    if (parsed.isSet(u"text-file"_s)) {
        if (!words.isEmpty())
            return Error{Text::tr("use o texto ou --text-file, não os dois")};
        Result<QByteArray> bytes = readAllOf(parsed.value(u"text-file"_s));
        if (!bytes)
            return Error{bytes.error()};
        return QString::fromUtf8(bytes.value());
    }
    if (words == QStringList{u"-"_s}) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return Error{Text::tr("não foi possível ler a entrada padrão")};
        return QString::fromUtf8(in.readAll());
    }
    return words.join(u' ');
}

int usage(const QString& why)
{
    say(stderr, why);
    say(stderr, Text::tr("Uso: quillpost send --to MAQUINA [--to MAQUINA ...] [--title TITULO] "
                         "[--attach ARQUIVO ...] [TEXTO | --text-file ARQUIVO | -] [--port PORTA] "
                         "[--bind ENDERECO] [--queue]"));
    return 2;
}

// Where the note goes and from where it leaves.
struct SendOptions
{
    QStringList recipients;
    std::optional<quint16> port; // none: the port of the settings
    std::optional<QHostAddress> localAddress;
    bool queue = false; // a recipient not reached gets the note from the outbox later
};

// Reads the recipients, --port and --bind. On a fault it says why and gives the exit code.
std::optional<int> readSendOptions(const Cli::Arguments& parsed, SendOptions& options)
{
    options.recipients = parsed.values(u"to"_s);
    if (options.recipients.isEmpty())
        return usage(Text::tr("Falta o destinatário (--to)."));
    // An empty recipient would be dropped, and the send would report success with nothing sent.
    if (std::any_of(options.recipients.cbegin(), options.recipients.cend(),
                    [](const QString& r) { return r.trimmed().isEmpty(); }))
        return usage(QCoreApplication::translate("CliSend", "Destinatário vazio em --to."));
    // Digits and dots mean an address, never a host name: the name lookup would take "1.2.3"
    // for 1.2.0.3.
    for (const QString& recipient : std::as_const(options.recipients)) {
        const bool numeric =
            !recipient.isEmpty() && std::all_of(recipient.cbegin(), recipient.cend(), [](QChar c) {
                return c == u'.' || (c >= u'0' && c <= u'9');
            });
        if (numeric) {
            if (const Result<QHostAddress> address = Cli::parseIpv4(recipient); !address)
                return usage(address.error());
        }
    }

    if (parsed.isSet(u"port"_s)) {
        const Result<quint16> p = Cli::parsePort(parsed.value(u"port"_s));
        if (!p)
            return usage(p.error());
        options.port = p.value();
    } else if (const QString error = NetSettings::load().portError; !error.isEmpty()) {
        say(stderr, error);
        return 1;
    }
    if (parsed.isSet(u"bind"_s)) {
        const Result<QHostAddress> address = Cli::parseIpv4(parsed.value(u"bind"_s));
        if (!address)
            return usage(address.error());
        options.localAddress = address.value();
    }
    options.queue = parsed.isSet(u"queue"_s);
    return std::nullopt;
}

// The note to send: the user's defaults, the title, the text and the attachments. The error is
// the usage fault to show.
Result<NoteRecord> buildNote(const Cli::Arguments& parsed)
{
    // A new note looks as the user's defaults say, the same as a new note on the desktop.
    NoteRecord note = NoteRecord::newNote();
    NoteDefaults::read(note.titleColorBegin, note.titleColorEnd).applyTo(note);
    if (parsed.isSet(u"title"_s)) {
        const QString titleText = parsed.value(u"title"_s);
        if (titleText.size() > NoteDefaults::kMaxTitleCharacters)
            return Error{Text::tr("O título passa de %1 caracteres.")
                             .arg(NoteDefaults::kMaxTitleCharacters)};
        note.setTitleText(titleText);
    }
    const Result<QString> text = readText(parsed);
    if (!text)
        return Error{Text::tr("Erro: %1").arg(text.error())};
    note.body = RtfWriter::fromPlainText(text.value());
    const QStringList files = parsed.values(u"attach"_s);
    if (files.size() > 0xFFFF)
        return Error{Text::tr("Anexos demais.")};
    for (const QString& path : files) {
        // Only the bare file name travels.
        const QString name = QFileInfo(path).fileName();
        // A file stays on the disk and is read as it is sent; what cannot be read at an offset
        // (a pipe) is read whole first.
        if (Result<std::shared_ptr<const platform::ReadOnlyFile>> file =
                platform::ReadOnlyFile::open(path)) {
            const qint64 size = file.value()->size();
            if (size > qint64(0xFFFFFFFFu))
                return Error{Text::tr("Erro: %1 é grande demais para uma nota.").arg(path)};
            note.attachments.append(
                CMemoryStream::fromFile(std::move(file).value(), 0, quint32(size), name));
            continue;
        }
        Result<QByteArray> bytes = readAllOf(path);
        if (!bytes)
            return Error{Text::tr("Erro: %1").arg(bytes.error())};
        if (quint64(bytes->size()) > 0xFFFFFFFFu)
            return Error{Text::tr("Erro: %1 é grande demais para uma nota.").arg(path)};
        note.attachments.append(CMemoryStream::fromBytes(std::move(bytes).value(), name));
    }
    if (NoteCodec::encodedSize(note) > qint64(0xFFFFFFFFu))
        return Error{Text::tr("Erro: a nota passa de 4 GiB.")};
    return note;
}

// Puts the note in the outbox for a recipient it did not reach and says so on the recipient's
// line; false, having said nothing, when it cannot be queued (the error goes to stderr).
bool queueFor(const NoteRecord& note, const QString& recipient, const SendOptions& options,
              const QString& reason)
{
    const quint16 port = options.port.value_or(NetSettings::load().port);
    const QString name = IsDottedAddress(recipient)
                             ? CListaContatos(CListaContatos::existingPath())
                                   .GetName(ipv4ToDword(ParseDottedAddress(recipient)))
                             : QString();
    const Result<OutboxEntry> queued = Outbox().queue(note, recipient, port, name, 1, reason);
    if (!queued) {
        say(stderr, Cli::printable(queued.error()));
        return false;
    }
    say(stdout, QCoreApplication::translate("CliSend", "%1: não entregue: %2; na fila (%3)")
                    .arg(recipient, Cli::printable(reason), queued->id));
    return true;
}

void writeProgress(const QString& text)
{
    if (text.isEmpty())
        return;
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// Sends the note, one line per recipient as each is served or given up; 0 when all got it.
// A large note shows its progress on standard error meanwhile.
int sendAndReport(const SendOptions& options, const NoteRecord& note)
{
    CEnviaNote sender;
    if (options.port)
        sender.setPort(*options.port);
    if (options.localAddress)
        sender.setLocalAddress(*options.localAddress);
    CliProgress progress(isatty(fileno(stderr)) != 0);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&sender, &CEnviaNote::payloadProgress, &sender,
                     [&progress, &clock](qint64 sent, qint64 total) {
                         writeProgress(progress.report(sent, total, clock.elapsed()));
                     });
    QObject::connect(
        &sender, &CEnviaNote::recipientServed, &sender,
        [&progress](const QString& recipient, const QString& address, const QString& host) {
            writeProgress(progress.finish());
            say(stdout,
                Text::tr("%1: entregue a %2 (%3)")
                    .arg(recipient, host.isEmpty() ? Text::tr("sem nome") : Cli::printable(host),
                         address));
        });
    bool allQueued = true; // every recipient not reached is in the outbox
    QObject::connect(&sender, &CEnviaNote::recipientFailed, &sender,
                     [&](const QString& recipient, const QString& reason) {
                         writeProgress(progress.finish());
                         if (options.queue && queueFor(note, recipient, options, reason))
                             return;
                         allQueued = false;
                         say(stdout, u"%1: %2"_s.arg(recipient, SendFailure::notDelivered(
                                                                    Cli::printable(reason))));
                     });
    QObject::connect(&sender, &CEnviaNote::finished, &sender, [&allQueued, &options](int code) {
        QCoreApplication::exit(code == 0 || (options.queue && allQueued) ? 0 : 1);
    });
    sender.SendNote(note, options.recipients, false);
    const int code = QCoreApplication::exec();
    sender.WaitForSend();
    return code;
}

} // namespace

int cliSend(const QStringList& arguments)
{
    const Result<Cli::Arguments> parsed = Cli::Arguments::parse(
        arguments, {u"to"_s, u"title"_s, u"attach"_s, u"text-file"_s, u"port"_s, u"bind"_s},
        {u"queue"_s});
    if (!parsed)
        return usage(parsed.error());
    SendOptions options;
    if (const std::optional<int> failed = readSendOptions(*parsed, options))
        return *failed;
    const Result<NoteRecord> note = buildNote(*parsed);
    if (!note)
        return usage(note.error());
    return sendAndReport(options, note.value());
}
