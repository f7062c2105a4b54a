#pragma once

#include "RealProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QUdpSocket>

// The whole program on real sockets with a player listener, for the tests that put
// its units through faults: messages in, the 30 s reconnection on demand, the
// trace log as written.
struct FaultFixture : RealProgramFixture {
    quint16 player = 0;

    FaultFixture() {
        program.state.PbBFrmSetupChargee = true; // lines go to the daily file, not memory
        player = listen(0);
    }
    void unitOn(int unit, quint16 port) {
        configureUnit(unit, port, QString(), QStringLiteral("admin"), QString());
        program.sessions.CommandSound4Login_Click(qint16(unit));
    }
    void send(const QByteArray& datagram) const {
        QUdpSocket socket;
        socket.writeDatagram(datagram, QHostAddress::LocalHost, player);
    }
    // The 30 s reconnection falls due at once.
    void reconnectionTick() {
        clock.advance(30000);
        program.sessions.Timer30s_Timer();
        program.dataArrival.Timer30s_Timer();
    }
    // What the read-back knows of a key of unit 0: "confirmed MORNING", "different
    // OTHER", ...; empty when it read nothing of it.
    QString onAirReading(const QString& key) const {
        for (const OnAirCheck::Reading& r : program.onAirCheck.readings(0)) {
            if (r.key == key) {
                static const char* const names[] = {"unread", "confirmed", "different",
                                                    "unreadable"};
                return QString::fromLatin1(names[int(r.status)]) + QLatin1Char(' ') + r.onAir;
            }
        }
        return {};
    }
    QString traceText() {
        program.trace.TraceLogForce(program.frmSetup.ListeLog);
        QFile file(program.paths.toNative(program.state.PbTParametresSite.Base[0].Dossier_Histo +
                                          program.trace.todayFileName() + QStringLiteral(".Log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }
    // Every day's file, oldest first: a test whose clock crosses midnight.
    QString allTraceText() {
        program.trace.TraceLogForce(program.frmSetup.ListeLog);
        const QDir folder(
            program.paths.toNative(program.state.PbTParametresSite.Base[0].Dossier_Histo));
        QString text;
        for (const QString& name :
             folder.entryList({QStringLiteral("*.Log")}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                text += QString::fromLatin1(file.readAll());
            }
        }
        return text;
    }
};

// The received lines that start with a prefix, in order.
inline QList<QByteArray> linesStarting(const QList<QByteArray>& lines, const QByteArray& prefix) {
    QList<QByteArray> out;
    for (const QByteArray& line : lines) {
        if (line.startsWith(prefix)) {
            out << line;
        }
    }
    return out;
}
