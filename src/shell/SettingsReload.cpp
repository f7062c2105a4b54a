/*
 * Reloads the settings into the running program without a restart. run() checks the file opens,
 * then reads the files into a scratch FrmSetup as the start-up would. If problems() finds an
 * unusable value in an area that changed, the whole reload is refused. Otherwise the read values
 * are copied into m_program.frmSetup area by area: options, emitters, listeners, units, then
 * supervision. Each apply step touches only what differs and returns short change lines that run()
 * joins into one trace line. The unitChanged, listenerChanged and emitterChanged helpers drive
 * both the refusal filter and the copies, so they must cover the fields the apply steps copy.
 */
#include "shell/SettingsReload.h"

#include "base/Blanks.h"
#include "shell/Program.h"
#include "shell/SettingValues.h"
#include "supervision/SupervisionSettings.h"

#include <QFile>

namespace {

// Compares the texts only.
bool sameText(const TextField& a, const TextField& b) {
    return a.text() == b.text();
}

void copyText(TextField& to, const TextField& from) {
    // Writes only when the text differs, so an unchanged field is left untouched.
    if (to.text() != from.text()) {
        to.setText(from.text());
    }
}

// True when any of the six unit fields differs, auto-login included although it is not judged.
bool unitChanged(const FrmSetup& live, const FrmSetup& read, int i) {
    return !sameText(live.TexteSound4IP[i], read.TexteSound4IP[i]) ||
           !sameText(live.TexteSound4Port[i], read.TexteSound4Port[i]) ||
           !sameText(live.TexteSound4NoSerie[i], read.TexteSound4NoSerie[i]) ||
           !sameText(live.TexteSound4User[i], read.TexteSound4User[i]) ||
           !sameText(live.TexteSound4PW[i], read.TexteSound4PW[i]) ||
           live.CheckSound4AutoLogin[i].value() != read.CheckSound4AutoLogin[i].value();
}

bool listenerChanged(const FrmSetup& live, const FrmSetup& read, int i) {
    return !sameText(live.TexteUDPIPSource[i], read.TexteUDPIPSource[i]) ||
           !sameText(live.TexteUDPPortSource[i], read.TexteUDPPortSource[i]) ||
           live.UdpInSources[i] != read.UdpInSources[i] ||
           live.CheckUDPInActif[i].value() != read.CheckUDPInActif[i].value();
}

bool emitterChanged(const FrmSetup& live, const FrmSetup& read, int i) {
    return !sameText(live.TexteUDPIPCible[i], read.TexteUDPIPCible[i]) ||
           !sameText(live.TexteUDPPortCible[i], read.TexteUDPPortCible[i]) ||
           !sameText(live.TexteUDPPortBCible[i], read.TexteUDPPortBCible[i]) ||
           live.CheckUDPOutActif[i].value() != read.CheckUDPOutActif[i].value();
}

QString unitName(int i) {
    // Counts from 0, unlike Unusable::where(), which names index 0 "Sound4 1".
    return QStringLiteral("Sound4 #") + QString::number(i);
}

} // namespace

// Returns false when nothing was applied, either because the file cannot be opened or because a
// problem refused the reload.
bool SettingsReload::run() {
    TraceSink& trace = m_program.trace;
    const QString file = m_program.settings.settingsFile();
    const QString native = m_program.paths.toNative(IniAccess::profilePath(file));
    QFile probe(native);
    // The probe only reports an unreadable file early with its error string; it is closed again,
    // and the reading itself is done by Settings.
    if (!probe.open(QIODevice::ReadOnly)) {
        trace.line(QStringLiteral("Err: Settings: reload: ") + file + QStringLiteral(" (") +
                       native + QStringLiteral(") cannot be read: ") + probe.errorString() +
                       QStringLiteral(": the running settings are kept"),
                   true);
        return false;
    }
    probe.close();

    // The files read as the start-up reads them, into controls of their own.
    ProgramState scratchState;
    FrmSetup read;
    Settings reader(scratchState, read, m_program.ini, m_program.errors, trace,
                    m_program.platform.events, m_program.sessions, m_program.dialogs, file,
                    m_program.settings.peripheralsFile());
    reader.InitSettings();
    reader.InitSettingsPeripheriques(false);

    // One snapshot serves both the supervision settings and the judgement, so both see the same
    // file contents.
    const IniSnapshot snapshot = m_program.ini.snapshot(file);
    const SupervisionSettings supervision = SupervisionSettings::read(snapshot);
    const QStringList refused = problems(read, snapshot);
    // A single problem refuses everything before any apply step runs, so a reload is never half
    // applied.
    if (!refused.isEmpty()) {
        trace.line(QStringLiteral("Err: Settings: reload of ") + file +
                       QStringLiteral(" refused, the running settings are kept: ") +
                       refused.join(QStringLiteral("; ")),
                   true);
        return false;
    }
    // Options and emitters are copied before listeners and units, and supervision comes last.
    QStringList changes = applyOptions(read);
    changes += applyEmitters(read);
    changes += applyListeners(read);
    changes += applyUnits(read);
    changes += applySupervision(supervision);
    // What the running program holds is what the file says: nothing left to save.
    m_program.state.PbBOptionsModifiees = false;
    m_program.state.PbBPeripheriquesModifies = false;
    trace.line(QStringLiteral("Settings: reloaded from ") + file + QStringLiteral(": ") +
               (changes.isEmpty() ? QStringLiteral("nothing changed")
                                  : changes.join(QStringLiteral("; "))));
    return true;
}

// Judges the read values and keeps only problems in areas that differ from the live ones. A bad
// value that was already running does not block an unrelated change.
QStringList SettingsReload::problems(const FrmSetup& read, const IniSnapshot& file) const {
    const FrmSetup& live = m_program.frmSetup;
    // Only what changed, and what would be used: a value the running program copes
    // with already does not hold back the others. The values are judged as
    // --check-config judges them.
    const auto changed = [&](const SettingValues::Unusable& u) {
        switch (u.place) {
        case SettingValues::Place::Unit:
            return unitChanged(live, read, u.index);
        case SettingValues::Place::StateOptions:
            // Of the state options only the period is judged, so only its change counts.
            return !sameText(live.TexteSound4VerifierEtat, read.TexteSound4VerifierEtat);
        case SettingValues::Place::Listener:
            return listenerChanged(live, read, u.index);
        case SettingValues::Place::Emitter:
            return emitterChanged(live, read, u.index);
        case SettingValues::Place::Mail:
        case SettingValues::Place::Supervision:
            // No running copy to keep: the mail reads [Email] at each use, and
            // [Supervision] is taken whole at each reload.
            return true;
        }
        // Reached only for a value outside the enum; counting it as changed refuses rather than
        // ignores it.
        return true;
    };
    QStringList problems;
    for (const SettingValues::Unusable& u : SettingValues::judge(read, file)) {
        if (changed(u)) {
            problems << u.where() + QStringLiteral(": ") + u.message;
        }
    }
    return problems;
}

QStringList SettingsReload::applyOptions(const FrmSetup& read) {
    FrmSetup& live = m_program.frmSetup;
    QStringList changes;
    // Each changed key named with its new value, so the line says what now holds.
    QStringList keys;
    // Each changed key is logged with its new value, e.g. Rejouer_Etat going from 0 to 1 plus a
    // new period of 30 gives "state options (Rejouer_Etat=1, Verifier_Etat=30)".
    const auto box = [&keys](CheckField& to, const CheckField& from, const char* key) {
        if (to.value() != from.value()) {
            to.setValue(from.value());
            keys << QLatin1String(key) + QLatin1Char('=') + QString::number(from.value());
        }
    };
    const auto text = [&keys](TextField& to, const TextField& from, const char* key) {
        if (to.text() != from.text()) {
            to.setText(from.text());
            keys << QLatin1String(key) + QLatin1Char('=') + from.text();
        }
    };
    box(live.CheckSound4RejouerEtat, read.CheckSound4RejouerEtat, "Rejouer_Etat");
    box(live.CheckSound4CorrigerEtat, read.CheckSound4CorrigerEtat, "Corriger_Etat");
    text(live.TexteSound4VerifierEtat, read.TexteSound4VerifierEtat, "Verifier_Etat");
    text(live.TexteSound4RejouerCles, read.TexteSound4RejouerCles, "Rejouer_Cles");
    if (!keys.isEmpty()) {
        changes << QStringLiteral("state options (") + keys.join(QStringLiteral(", ")) +
                       QLatin1Char(')');
    }
    // Compared before the copy, since copyText removes the difference.
    bool mail = live.TexteEmailsAdresses.text() != read.TexteEmailsAdresses.text();
    copyText(live.TexteEmailsAdresses, read.TexteEmailsAdresses);
    for (int i = 0; i < FrmSetup::NbEmailChecks; ++i) {
        if (live.CheckEmail[i].value() != read.CheckEmail[i].value()) {
            live.CheckEmail[i].setValue(read.CheckEmail[i].value());
            mail = true;
        }
    }
    if (mail) {
        changes << QStringLiteral("mail recipients");
    }
    return changes;
}

QStringList SettingsReload::applyEmitters(const FrmSetup& read) {
    FrmSetup& live = m_program.frmSetup;
    QStringList changes;
    // Emitters only get their fields copied; no socket is opened or closed here.
    for (int i = 0; i < FrmSetup::NbUdp; ++i) {
        if (!emitterChanged(live, read, i)) {
            continue;
        }
        // Each datagram is sent with the values of that moment.
        copyText(live.TexteUDPIPCible[i], read.TexteUDPIPCible[i]);
        copyText(live.TexteUDPPortCible[i], read.TexteUDPPortCible[i]);
        copyText(live.TexteUDPPortBCible[i], read.TexteUDPPortBCible[i]);
        live.CheckUDPOutActif[i].setValue(read.CheckUDPOutActif[i].value());
        changes << QStringLiteral("emitter ") + QString::number(i);
    }
    return changes;
}

QStringList SettingsReload::applyListeners(const FrmSetup& read) {
    FrmSetup& live = m_program.frmSetup;
    QStringList changes;
    for (int i = 0; i < FrmSetup::NbUdp; ++i) {
        if (!listenerChanged(live, read, i)) {
            continue;
        }
        // Taken before any copy, while live still holds the old box value.
        const bool boxChanged = live.CheckUDPInActif[i].value() != read.CheckUDPInActif[i].value();
        const UdpSocket* socket = m_program.reception.SocketWrenchUDPIn[size_t(i)].get();
        // Box unchanged, ticked, and its socket has a handle other than -1: the listener is moved
        // in place instead of closed and reopened.
        if (!boxChanged && live.CheckUDPInActif[i].value() == 1 && socket &&
            socket->handle() != -1) {
            changes << moveListener(read, i); // a working listener: never left closed
            continue;
        }
        // The fields are copied before the box or click acts, so the listener opens on the new
        // values.
        copyText(live.TexteUDPIPSource[i], read.TexteUDPIPSource[i]);
        copyText(live.TexteUDPPortSource[i], read.TexteUDPPortSource[i]);
        live.UdpInSources[i] = read.UdpInSources[i];
        if (boxChanged) {
            live.CheckUDPInActif[i].setValue(read.CheckUDPInActif[i].value()); // opens or closes it
        } else if (live.CheckUDPInActif[i].value() == 1) {
            m_program.reception.CheckUDPInActif_Click(qint16(i)); // closed and opened again
        }
        // The line follows the read box: ticked gives "reopened", unticked gives "closed".
        changes << QStringLiteral("listener ") + QString::number(i) +
                       (read.CheckUDPInActif[i].value() == 1 ? QStringLiteral(" reopened")
                                                             : QStringLiteral(" closed"));
    }
    return changes;
}

QString SettingsReload::moveListener(const FrmSetup& read, int i) {
    const FrmSetup& live = m_program.frmSetup;
    const auto where = [](const FrmSetup& setup, int l) {
        return trimBlanks(setup.TexteUDPIPSource[l].text()) + QLatin1Char(':') +
               trimBlanks(setup.TexteUDPPortSource[l].text());
    };
    // Taken before the move, so the Refused line names the address in place when the reload began.
    const QString from = where(live, i);
    const QString name = QStringLiteral("listener ") + QString::number(i);
    switch (m_program.reception.moveListener(qint16(i), read.TexteUDPIPSource[i].text(),
                                             read.TexteUDPPortSource[i].text(),
                                             read.UdpInSources[i])) {
    case UdpReception::Move::Kept:
        return name + QStringLiteral(" kept open, its sources taken");
    case UdpReception::Move::Moved:
        return name + QStringLiteral(" moved to ") + where(read, i);
    case UdpReception::Move::Pending:
        return name + QStringLiteral(" moving to ") + where(read, i) +
               QStringLiteral(" once the name is looked up");
    // Falls through to the line after the switch, which also covers any value outside the enum.
    case UdpReception::Move::Refused:
        break;
    }
    return name + QStringLiteral(" kept on ") + from; // its incident says why
}

QStringList SettingsReload::applyUnits(const FrmSetup& read) {
    FrmSetup& live = m_program.frmSetup;
    QStringList changes;
    for (int i = 0; i < FrmSetup::NbSound4; ++i) {
        if (!unitChanged(live, read, i)) {
            continue;
        }
        // The session of the old values ends; its unanswered messages go back to
        // the unit's hold and leave on the new one.
        if (m_program.state.PbBSound4Connected[i]) {
            m_program.sessions.CommandSound4Connecter_Click(qint16(i), false);
        }
        copyText(live.TexteSound4IP[i], read.TexteSound4IP[i]);
        copyText(live.TexteSound4Port[i], read.TexteSound4Port[i]);
        copyText(live.TexteSound4NoSerie[i], read.TexteSound4NoSerie[i]);
        copyText(live.TexteSound4User[i], read.TexteSound4User[i]);
        copyText(live.TexteSound4PW[i], read.TexteSound4PW[i]);
        live.CheckSound4AutoLogin[i].setValue(read.CheckSound4AutoLogin[i].value());
        // With no address the unit is not logged in again and its reconnect flag is cleared.
        if (isBlank(live.TexteSound4IP[i].text())) {
            m_program.state.PbBSound4Reconnect[i] = false;
            changes << unitName(i) + QStringLiteral(" disconnected (no address)");
        } else {
            // Any other change schedules a fresh login on the new values, whether or not the unit
            // was connected.
            m_program.sessions.logInAgainSoon(i);
            changes << unitName(i) + QStringLiteral(" new session on ") +
                           trimBlanks(live.TexteSound4IP[i].text()) + QLatin1Char(':') +
                           trimBlanks(live.TexteSound4Port[i].text());
        }
    }
    return changes;
}

QStringList SettingsReload::applySupervision(const SupervisionSettings& now) {
    SupervisionSettings& running = m_program.supervisionSettings;
    // Only port, address and token are compared; if none of them changed, the running copy is left
    // as it is.
    if (now.port == running.port && now.address == running.address && now.token == running.token) {
        return {};
    }
    // The new endpoint opens before the old one closes; one that cannot open leaves
    // the old one as it was (its incident is logged), and the next reload tries again.
    if (!m_program.supervision.reopen(now, running)) {
        return {m_program.supervision.listening()
                    ? QStringLiteral("supervision kept on ") + running.listening()
                    : QStringLiteral("supervision not opened")};
    }
    // The running settings are replaced only after the reopen succeeds, so the next reload
    // compares against the endpoint actually open.
    running = now;
    return {QStringLiteral("supervision ") +
            (now.enabled() ? now.listening() : QStringLiteral("off"))};
}
