#include "cli/CliContacts.h"

#include "cli/CliOutput.h"

#include "contacts/CListaContatos.h"
#include "notes/NoteRecord.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

int cliContacts(const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        QTextStream(stderr) << u"Uso: quillpost contacts (sem argumentos)"_s << '\n';
        return 2;
    }
    // Read only: the list's path is looked up, not recorded, and nothing is written back.
    const CListaContatos contacts(CListaContatos::existingPath());
    QTextStream out(stdout);
    for (int i = 0; i < contacts.GetCount(); ++i) {
        const CListaContatos::tagContato& c = contacts.GetAt(i);
        out << (c.bNamed ? '+' : '-') << ' '
            << ipv4ToString(ipv4FromDword(c.dwAddress)).leftJustified(15) << "  "
            << Cli::printable(CListaContatos::nameOf(c)) << '\n';
    }
    return 0;
}
