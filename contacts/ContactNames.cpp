#include "contacts/ContactNames.h"

#include "contacts/CListaContatos.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace {

// Runs read on a pooled thread, then hands what it gave to done on the application's thread,
// where context is checked before use. The result travels in a shared box: queued calls copy
// what they carry, and a list can only be moved.
template <typename T>
void readThenHand(const QObject* context, std::function<T()> read, std::function<void(T)> done)
{
    QThreadPool::globalInstance()->start(
        [guard = QPointer<const QObject>(context), read = std::move(read), done = std::move(done)] {
            auto result = std::make_shared<T>(read());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, done, result] {
                    if (guard)
                        done(std::move(*result));
                },
                Qt::QueuedConnection);
        });
}

} // namespace

void ContactNames::lookUp(quint32 address, const QObject* context,
                          std::function<void(const QString&)> done)
{
    readThenHand<QString>(
        context,
        [address] { return CListaContatos(CListaContatos::existingPath()).GetName(address); },
        std::move(done));
}

void ContactNames::readList(const QObject* context,
                            std::function<void(std::unique_ptr<CListaContatos>)> done)
{
    readThenHand<std::unique_ptr<CListaContatos>>(
        context, [] { return std::make_unique<CListaContatos>(); }, std::move(done));
}
