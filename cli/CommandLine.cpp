/*
 * Routes the program's arguments. isCommandLine decides whether they belong to the command line or
 * to the desktop program. runCommandLine then handles help and version, and dispatches the verb in
 * the second argument through kCommands with the rest of the list. checkDesktopCommandLine
 * validates desktop options. Faults end in the usage text, which is marked for translation and
 * goes to standard output when asked for, or to standard error with exit 2.
 */
#include "cli/CommandLine.h"

#include "cli/CliArguments.h"
#include "cli/CliContacts.h"
#include "cli/CliNotes.h"
#include "cli/CliOutbox.h"
#include "cli/CliOutput.h"
#include "cli/CliPeers.h"
#include "cli/CliSend.h"
#include "cli/CliTrash.h"
#include "cli/HeadlessReceiver.h"

#include <QCoreApplication>
#include <QTextStream>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

struct Command
{
    // Compared exactly, case included, with the argument after the program name.
    const char* verb;
    std::function<int(const QStringList&)> run; // given the arguments after the verb
};

// One row per verb; each verb's code lives in its own file, where it names its options to
// Cli::Arguments::parse. A new verb: a row here, its file, and its lines in kUsage.
const Command kCommands[] = {
    // clang-format off
    {"list", &cliList},
    {"show", &cliShow},
    {"restore", &cliRestore},
    {"--headless", &cliHeadless},
    {"send", &cliSend},
    {"contacts", &cliContacts},
    {"peers", &cliPeers},
    {"outbox", &cliOutbox},
    // clang-format on
};

// QT_TRANSLATE_NOOP only marks the text for extraction; the translation happens where usage calls
// translate with the same context.
const char kUsage[] = QT_TRANSLATE_NOOP(
    "CommandLine",
    "Uso:\n"
    "  quillpost [--bind ENDERECO] [--port PORTA]\n"
    "                                       o programa de área de trabalho\n"
    "  quillpost --quit                     encerra o programa de área de trabalho aberto,\n"
    "                                       gravando todas as notas\n"
    "  quillpost --headless [--bind ENDERECO] [--port PORTA] [--notes-dir PASTA]\n"
    "                                       recebe notas sem tela\n"
    "  quillpost send --to MAQUINA [--to MAQUINA ...] [--title TITULO]\n"
    "                 [--attach ARQUIVO ...] [TEXTO | --text-file ARQUIVO | -]\n"
    "                 [--port PORTA] [--bind ENDERECO] [--queue]\n"
    "                                       envia uma nota\n"
    "  quillpost list [--notes-dir PASTA] [--trash]\n"
    "                                       uma linha por arquivo de nota (ou da lixeira)\n"
    "  quillpost show [--notes-dir PASTA] ARQUIVO\n"
    "                                       uma nota: campos, anexos e texto\n"
    "  quillpost restore [--notes-dir PASTA] NOME\n"
    "                                       traz uma nota da lixeira de volta\n"
    "  quillpost contacts                   a lista de contatos\n"
    "  quillpost peers [--wait SEGUNDOS]    os computadores com Quillpost na rede\n"
    "  quillpost outbox [--cancel ID]       a fila de saída\n"
    "  quillpost --help                     este texto\n"
    "  quillpost --version                  o nome e a versão do programa\n");

int usage(const QStringList& arguments)
{
    // An empty list means the user asked for help, so the text goes to standard output with 0; a
    // real argument list means a fault, so it goes to standard error with 2.
    const bool asked = arguments.isEmpty();
    QTextStream(asked ? stdout : stderr) << QCoreApplication::translate("CommandLine", kUsage);
    return asked ? 0 : 2;
}

const Command* findCommand(const QStringList& arguments)
{
    // The first argument is the program itself; with no second one there is no verb to find.
    if (arguments.size() < 2)
        return nullptr;
    for (const Command& c : kCommands) {
        // The first match wins, and the comparison is case-sensitive, so "Send" is an unknown
        // command.
        if (arguments.at(1) == QLatin1String(c.verb))
            return &c;
    }
    return nullptr;
}

bool isHelp(const QString& argument)
{
    return argument == "--help"_L1 || argument == "-h"_L1 || argument == "help"_L1;
}

bool isVersion(const QString& argument)
{
    return argument == "--version"_L1;
}

} // namespace

// A verb, --help, a mistyped verb or an unknown long option is for the command line: reported,
// never a desktop started by mistake. Nothing, the desktop program's options and anything with
// one dash go to the desktop program, which checks them before it starts.
bool isCommandLine(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return false;
    const QString& first = arguments.at(1);
    if (isHelp(first))
        return true;
    // Example: "send" and "--frobnicate" go to the command line, while "-x" goes to the desktop
    // program, as does any argument Cli::isDesktopOption accepts.
    return !Cli::isDesktopOption(first) && !(first.startsWith(u'-') && !first.startsWith("--"_L1));
}

int runCommandLine(const QStringList& arguments)
{
    // Help and version are checked before the table because neither is a row in it.
    if (arguments.size() >= 2 && isHelp(arguments.at(1)))
        return usage({});
    if (arguments.size() >= 2 && isVersion(arguments.at(1))) {
        QTextStream(stdout) << programVersionText() << '\n';
        return 0;
    }
    const Command* c = findCommand(arguments);
    if (!c) {
        QTextStream(stderr) << QCoreApplication::translate("CommandLine",
                                                           "quillpost: comando desconhecido: %1")
                                   .arg(Cli::printable(arguments.value(1)))
                            << '\n';
        return usage(arguments);
    }
    // The verb's function sees only the arguments after the verb.
    return c->run(arguments.mid(2));
}

QString programVersionText()
{
    // QUILLPOST_VERSION is joined to the literal at compile time, so it must expand to a string
    // literal.
    return u"Quillpost " QUILLPOST_VERSION ""_s;
}

QStringList commandLineVerbs()
{
    QStringList verbs;
    for (const Command& c : kCommands)
        verbs << QString::fromLatin1(c.verb);
    return verbs;
}

QString commandLineUsage()
{
    // Returns the untranslated source text, unlike usage, which prints the translation.
    return QString::fromUtf8(kUsage);
}

int checkDesktopCommandLine(const QStringList& arguments)
{
    // The program name is dropped before checking; on a fault the reason and the full usage go to
    // standard error and the exit code is 2, since the list passed to usage is not empty.
    const Status checked = Cli::checkDesktopArguments(arguments.mid(1));
    if (checked)
        return 0;
    QTextStream(stderr) << "quillpost: " << checked.error() << '\n';
    return usage(arguments);
}
