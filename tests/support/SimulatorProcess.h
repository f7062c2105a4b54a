#pragma once

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The Sound4 simulator as a real peer on 127.0.0.1, on an ephemeral port, with
// every line it receives recorded, and its faults commanded while it runs
// (control()). "launcher" runs it through another command (a network namespace),
// "address" is where it listens.
class SimulatorProcess {
public:
    explicit SimulatorProcess(QStringList options = {}, const QStringList& launcher = {},
                              const QString& address = QStringLiteral("127.0.0.1")) {
        m_record = m_dir.path() + QStringLiteral("/received.txt");
        options << QStringLiteral("--listen") << address << QStringLiteral("--port")
                << QStringLiteral("0") << QStringLiteral("--record") << m_record
                << QStringLiteral("--control");
        if (launcher.isEmpty()) {
            m_process.start(QStringLiteral(SOUND4_SIM_PATH), options);
        } else {
            m_process.start(launcher.front(), launcher.mid(1) +
                                                  QStringList{QStringLiteral(SOUND4_SIM_PATH)} +
                                                  options);
        }
        m_process.waitForStarted(10000);
        const QRegularExpression listening(QStringLiteral("listening on [^:]+:(\\d+)"));
        QByteArray out;
        for (int i = 0; i < 100 && m_port == 0; ++i) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
            const QRegularExpressionMatch m = listening.match(QString::fromLatin1(out));
            if (m.hasMatch()) {
                m_port = m.captured(1).toUShort();
            }
        }
        m_output = out;
    }

    // A fault command ("hang", "power-cycle 2000", "refuse-login on", ...): true once
    // the simulator took it.
    bool control(const QByteArray& command) {
        m_process.write(command + '\n');
        const QByteArray ok = "ok: " + command;
        return QTest::qWaitFor(
            [&] {
                m_output += m_process.readAllStandardOutput();
                return m_output.contains(ok);
            },
            5000);
    }
    // Whether the simulator wrote this on its standard output.
    bool said(const QByteArray& text) {
        m_output += m_process.readAllStandardOutput();
        return m_output.contains(text);
    }
    // Power lost: the process ends without a word on the network (its sessions are
    // not closed by it: the kernel does that, unless the link is down).
    void kill() {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    ~SimulatorProcess() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    quint16 port() const { return m_port; }
    // The lines received so far, exactly as received.
    QList<QByteArray> received() const {
        QFile f(m_record);
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        QList<QByteArray> lines = f.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
        return lines;
    }

private:
    QTemporaryDir m_dir;
    QString m_record;
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_output;
};
