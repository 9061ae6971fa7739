/*
 * Turns each kind of send failure into the text the user reads, and wraps a reason in the line for
 * a recipient that did not get the note; every string goes through Qt translation under the one
 * context "SendFailure".
 */
#include "net/SendFailure.h"

#include <QCoreApplication>

namespace {

// Holds no data; it only gives tr() the translation context "SendFailure", the same context
// notDelivered names by hand.
struct Text
{
    Q_DECLARE_TR_FUNCTIONS(SendFailure)
};

} // namespace

namespace SendFailure {

QString text(Kind kind, const QString& detail, const QString& moreDetail)
{
    // Only ConnectFailed fills in detail, and only LocalAddress also fills in moreDetail; every
    // other kind ignores both.
    switch (kind) {
    case Kind::Refused:
        return Text::tr("conexão recusada (o Quillpost não está recebendo notas ali)");
    case Kind::NotAnswered:
        return Text::tr("o destinatário não atendeu a tempo");
    case Kind::HostNotFound:
        return Text::tr("computador não encontrado");
    case Kind::ConnectFailed:
        return Text::tr("não foi possível conectar (%1)").arg(detail);
    case Kind::LocalAddress:
        return Text::tr("não foi possível usar o endereço local %1 (%2)").arg(detail, moreDetail);
    case Kind::Closed:
        return Text::tr("o destinatário encerrou a conexão");
    case Kind::NoAnswer:
        return Text::tr("o destinatário não respondeu a tempo");
    case Kind::KeyRefused:
        return Text::tr("o destinatário recusou a chave de sessão");
    case Kind::NotStored:
        return Text::tr("o destinatário não gravou a nota (conexão interrompida)");
    case Kind::NotConfirmed:
        return Text::tr("o destinatário não confirmou o recebimento da nota");
    case Kind::TooLarge:
        return Text::tr("a nota é grande demais para ser enviada");
    }
    // Reached only when kind holds a value outside the enum, which gives an empty reason.
    return QString();
}

QString notDelivered(const QString& reason)
{
    // Uses translate() directly with the same context as Text::tr, so both functions share one set
    // of translations.
    return QCoreApplication::translate("SendFailure", "não entregue: %1").arg(reason);
}

} // namespace SendFailure
