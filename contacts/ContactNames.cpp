#include "contacts/ContactNames.h"

#include "contacts/CListaContatos.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

void ContactNames::lookUp(quint32 address, const QObject* context,
                          std::function<void(const QString&)> done)
{
    QThreadPool::globalInstance()->start(
        [address, guard = QPointer<const QObject>(context), done = std::move(done)] {
            const QString name = CListaContatos(CListaContatos::existingPath()).GetName(address);
            // Back on the application's thread, where the context is checked before use.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, done, name] {
                    if (guard)
                        done(name);
                },
                Qt::QueuedConnection);
        });
}

void ContactNames::readList(const QObject* context,
                            std::function<void(std::unique_ptr<CListaContatos>)> done)
{
    QThreadPool::globalInstance()->start([guard = QPointer<const QObject>(context),
                                          done = std::move(done)] {
        // Queued calls copy what they carry; the list itself travels in a shared box.
        auto list =
            std::make_shared<std::unique_ptr<CListaContatos>>(std::make_unique<CListaContatos>());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, list] {
                if (guard)
                    done(std::move(*list));
            },
            Qt::QueuedConnection);
    });
}
