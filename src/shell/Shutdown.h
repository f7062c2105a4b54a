#pragma once

#include <QtGlobal>

#include <functional>

class Program;

// The program's end. Marks the program as closing, clears the suite's backup
// flag of each base, lets pending events run for half a second, saves the main
// window's position, closes the data files, unloads the settings window (which
// saves its own, records the
// connected units and writes the last trace lines), then the other windows: the
// about box, and the tray window, which takes the standby's icon away. The caller
// then ends this process only.
class Shutdown {
public:
    static constexpr qint64 SettleMs = 500;

    enum class Cause {
        Person, // a confirmed quit, or a start-up given up: edited settings are asked about
        System, // SIGTERM, SIGINT, the desktop session's end: nothing is asked, edited
                // settings are not saved, the rest is written at once
    };

    explicit Shutdown(Program& program, Cause cause = Cause::Person)
        : m_program(program), m_cause(cause) {}

    void Form_Unload(qint16 cancel = 0);
    // Run once the pending events have settled, before anything is closed (the
    // service's hand-over to its next process).
    void setAfterSettle(std::function<void()> step) { m_afterSettle = std::move(step); }

private:
    Program& m_program;
    Cause m_cause;
    std::function<void()> m_afterSettle;
};
