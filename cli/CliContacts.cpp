/*
 * Prints the contact list for `quillpost contacts`. Any argument is refused with exit status 2.
 * Otherwise the list found at its existing path is opened, and each contact becomes one line: a
 * mark, the address padded to 15 columns, and the printable host name. The command returns 0.
 */
#include "cli/CliContacts.h"

#include "cli/CliOutput.h"

#include "contacts/CListaContatos.h"
#include "notes/NoteRecord.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(CliContacts)
};

} // namespace

int cliContacts(const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        QTextStream(stderr) << Text::tr("Uso: quillpost contacts (sem argumentos)") << '\n';
        return 2;
    }
    // Read only: the list's path is looked up, not recorded, and nothing is written back.
    const CListaContatos contacts(CListaContatos::existingPath());
    QTextStream out(stdout);
    for (int i = 0; i < contacts.GetCount(); ++i) {
        const CListaContatos::tagContato& c = contacts.GetAt(i);
        // Fifteen columns fit the longest dotted IPv4 address, so the names line up.
        out << (c.bNamed ? '+' : '-') << ' '
            << ipv4ToString(ipv4FromDword(c.dwAddress)).leftJustified(15) << "  "
            << Cli::printable(CListaContatos::nameOf(c)) << '\n';
    }
    return 0;
}
