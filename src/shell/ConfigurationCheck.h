#pragma once

#include "shell/SettingValues.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

class FrmSetup;
class Program;

// KZ3_Trelvo --check-config: reads the site, the settings and the peripherals files
// with the program's own readers, writes nothing, and tells per Sound4 unit,
// listener and emitter what the program would do with them (connect to, bind,
// send to, or off), then every value it could not use: each value judged on its own
// as a reload judges it (SettingValues), then what depends on this machine: a
// listening address that is not this computer's, a listening port that another
// program holds, the supervision endpoint that cannot be opened. It warns of a unit
// set to the port where it replies to nothing, of a unit's or emitter's host name
// that does not resolve (yet), of a value longer than the profile reader keeps,
// and of a data folder without its database. Every line is printed with its
// control characters written out ("<0x1B>"), as the trace log shows them: a value
// of the files never reaches the terminal as it is.
class ConfigurationCheck {
public:
    ConfigurationCheck(Program& program, QTextStream& out);

    // The units' telnet ports: commands answered, and commands executed without a
    // reply (a unit set to it is warned of).
    static constexpr quint16 CommandPort = 3003;
    static constexpr quint16 SilentCommandPort = 3004;

    // 0 when every value can be used, 1 otherwise.
    int run(const QString& commandLine);

    // Whether the program can listen on this address: any address, or one of this
    // computer's (a name is looked up). reason: why not.
    static bool localAddress(const QString& address, QString& reason);

private:
    // Writes the complete lines printed so far to the terminal, control characters
    // written out.
    void flushLines();
    void checkSite();
    // A value of a profile file longer than what the reader keeps of it.
    void checkLengths(const QString& file);
    // A host name (not an address) that the resolver does not know now.
    void checkResolves(const QString& host, const QString& key, const QString& consequence);
    void checkUnits();
    void checkListeners();
    // A port that another program holds (the running program's own do not count).
    void checkPortFree(const QString& where, const QString& section, const QString& address,
                       quint16 port);
    // The senders the listener takes, and a warning for listener 0 open to anyone.
    void checkSources(int i, const QString& section, const QString& address);
    static bool loopbackOnly(const QString& address);
    void checkEmitters();
    void checkMail();
    void checkSupervision();
    void unusable(const QString& where, const QString& what);
    // Tells the values judged unusable at this place (of this key only, when one is
    // given); whether there was one.
    bool tell(SettingValues::Place place, int index, const QString& key = QString(),
              const QString& consequence = QString());

    Program& m_program;
    QTextStream& m_terminal;
    QString m_printed; // lines not yet on the terminal
    QTextStream m_out{&m_printed};
    const FrmSetup* m_setup = nullptr;       // the settings read, while run() runs
    QList<SettingValues::Unusable> m_judged; // the values judged, while run() runs
    QStringList m_unusable;
};
