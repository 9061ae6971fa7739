#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CListaContatos;

// Names from the contact list without reading its file on the caller's thread (a window's).
namespace ContactNames {

// Reads the name the contact list gives address on a pooled thread, then calls done on the
// application's thread with it (empty when the list does not know it), unless context is gone
// by then. Reading records nothing.
void lookUp(quint32 address, const QObject* context, std::function<void(const QString&)> done);

// Reads the whole list, from the file its default constructor uses, on a pooled thread, then
// hands it to done on the application's thread, unless context is gone by then.
void readList(const QObject* context, std::function<void(std::unique_ptr<CListaContatos>)> done);

} // namespace ContactNames
