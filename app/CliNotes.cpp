#include "app/CliNotes.h"

int cliList(const QStringList&)
{
    return 2;
}

int cliShow(const QStringList&)
{
    return 2;
}
