#pragma once

#include <QString>
#include <QStringList>

class FrmSetup;
class IniSnapshot;
class Program;
struct SupervisionSettings;

// The settings file read again while the program runs (the service manager's
// reload), and what changed applied as the settings window's save would be:
// - a unit whose address, port, serial, user, password or connection option
//   changed gets a new session (its messages wait in its hold meanwhile and follow
//   on the new session); a unit whose address is now blank is disconnected;
// - a listener whose box changed is opened or closed; an open listener given
//   another address or port is bound there before its old socket closes, and stays
//   as it was when that cannot be bound (one incident); new senders alone keep its
//   socket; an emitter's new values serve its next datagram;
// - the recipients, the state options and [Supervision] take their new values
//   (the endpoint, when its settings changed, opens anew before the old one
//   closes, or stays as it was); the mail relay and the alert delays are read from
//   the file at each use anyway.
// What did not change is not touched: its sessions and listeners stay open and its
// messages flow through the reload. A file that cannot be read, or a value that
// cannot be used (judged as --check-config judges it, SettingValues) where it
// changed, or anywhere in [Email] and [Supervision], keeps the running settings:
// one incident names why.
class SettingsReload {
public:
    explicit SettingsReload(Program& program) : m_program(program) {}

    // True when the file was read and applied (changed or not).
    bool run();

private:
    // Why the values read cannot be used; empty when they can.
    QStringList problems(const FrmSetup& read, const IniSnapshot& file) const;
    QStringList applyUnits(const FrmSetup& read);
    QStringList applyListeners(const FrmSetup& read);
    // Listener i, open, to its new values: what became of it.
    QString moveListener(const FrmSetup& read, int i);
    QStringList applyEmitters(const FrmSetup& read);
    QStringList applyOptions(const FrmSetup& read);
    QStringList applySupervision(const SupervisionSettings& now);

    Program& m_program;
};
