#pragma once

#include <QString>

// Why a recipient did not get a note, in the words the user reads: the command line's line for
// the recipient and the Sending Status window's row both come from here, so they say the same.
namespace SendFailure {

enum class Kind
{
    Refused,       // nobody takes connections on that port
    NotAnswered,   // the connection was not accepted in time
    HostNotFound,  // the name gives no address
    ConnectFailed, // any other fault of the connection; detail: the system's words
    LocalAddress,  // the chosen local address cannot be used; detail: address, system's words
    Closed,        // the recipient ended the connection halfway
    NoAnswer,      // a step of the exchange got no answer in time
    KeyRefused,    // the recipient did not take the session key
    NotStored,     // the note went out whole, the recipient reset instead of confirming
    NotConfirmed,  // the note went out whole, the recipient never confirmed
    TooLarge,      // the note cannot be described by the protocol's length
};

// The reason, as both show it. The details fill the kinds that name them.
QString text(Kind kind, const QString& detail = QString(), const QString& moreDetail = QString());

// How a recipient that did not get the note is reported, with its reason.
QString notDelivered(const QString& reason);

} // namespace SendFailure
