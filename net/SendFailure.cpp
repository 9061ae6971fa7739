#include "net/SendFailure.h"

#include <QCoreApplication>

namespace SendFailure {

QString text(Kind kind, const QString& detail, const QString& moreDetail)
{
    const auto tr = [](const char* source) {
        return QCoreApplication::translate("SendFailure", source);
    };
    switch (kind) {
    case Kind::Refused:
        return tr("conexão recusada (o Quillpost não está recebendo notas ali)");
    case Kind::NotAnswered:
        return tr("o destinatário não atendeu a tempo");
    case Kind::HostNotFound:
        return tr("computador não encontrado");
    case Kind::ConnectFailed:
        return tr("não foi possível conectar (%1)").arg(detail);
    case Kind::LocalAddress:
        return tr("não foi possível usar o endereço local %1 (%2)").arg(detail, moreDetail);
    case Kind::Closed:
        return tr("o destinatário encerrou a conexão");
    case Kind::NoAnswer:
        return tr("o destinatário não respondeu a tempo");
    case Kind::KeyRefused:
        return tr("o destinatário recusou a chave de sessão");
    case Kind::NotStored:
        return tr("o destinatário não gravou a nota (conexão interrompida)");
    case Kind::NotConfirmed:
        return tr("o destinatário não confirmou o recebimento da nota");
    case Kind::TooLarge:
        return tr("a nota é grande demais para ser enviada");
    }
    return QString();
}

QString notDelivered(const QString& reason)
{
    return QCoreApplication::translate("SendFailure", "não entregue: %1").arg(reason);
}

} // namespace SendFailure
