#pragma once

#include <QStringList>

// quillpost contacts: one line per contact of the contact list: a mark ('+' when the last
// exchange gave a name, '-' otherwise), the address and the host name.
int cliContacts(const QStringList& arguments);
