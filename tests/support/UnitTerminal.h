#pragma once

#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest>

// A session of the test's own on a unit, as an engineer at a terminal (or another
// controller) opens one: logged in as admin, then one line at a time, each read
// until the text wanted comes.
class UnitTerminal {
public:
    explicit UnitTerminal(quint16 port) {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_open = m_socket.waitForConnected(5000) && write("login admin,", "LOGIN");
    }
    bool open() const { return m_open; }

    // Writes a line; true once the unit's text holds "wanted". The text read is kept.
    bool write(const QByteArray& line, const QByteArray& wanted) {
        m_text.clear();
        m_socket.write(line + "\r\n");
        return QTest::qWaitFor(
            [&] {
                m_socket.waitForReadyRead(20);
                m_text += m_socket.readAll();
                return m_text.contains(wanted);
            },
            5000);
    }
    const QByteArray& text() const { return m_text; }

private:
    QTcpSocket m_socket;
    QByteArray m_text;
    bool m_open = false;
};
