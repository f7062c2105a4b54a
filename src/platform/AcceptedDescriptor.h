#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QtGlobal>

// A TCP connection just accepted, before a socket object takes it: whom it is from and
// what it has sent so far, read without taking it (the reader that takes the connection
// later still finds every byte), or its close when it is not taken.
namespace AcceptedDescriptor {

// The peer's address; null when the system no longer knows it (the peer is gone).
QHostAddress peer(qintptr descriptor);
// Up to `limit` bytes already received, left in place; empty when none yet.
QByteArray peek(qintptr descriptor, qsizetype limit);
// Closes it at once, without a word.
void refuse(qintptr descriptor);

} // namespace AcceptedDescriptor
