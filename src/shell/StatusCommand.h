#pragma once

#include <QString>

class Program;
class QTextStream;

// KZ3_Trelvo --status: asks the program running on this root, through the
// supervision endpoint of its settings, how it is, and prints it in a few lines.
// Exit 0 healthy, 1 degraded, 2 not running, not answering or supervision off.
class StatusCommand {
public:
    static constexpr int TimeoutMs = 5000;
    enum Exit { Healthy = 0, Degraded = 1, Unknown = 2 };

    StatusCommand(Program& program, QTextStream& out) : m_program(program), m_out(out) {}

    int run(const QString& commandLine);

private:
    Program& m_program;
    QTextStream& m_out;
};
