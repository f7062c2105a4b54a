/*
 * Builds a RelaySnapshot by reading each subsystem in one pass. Setup fields give addresses, ports
 * and ticked boxes; the program state and its counters give the figures; the link, relay, on-air
 * check, reception and alert objects give live state. Times held on the since-boot clock are
 * turned into milliseconds since the epoch from a single reading of each clock, so every time in
 * one snapshot is measured against the same moment. The result is a copy that later changes to the
 * sources do not reach.
 */
#include "supervision/RelaySnapshot.h"

#include "base/Blanks.h"
#include "base/Clock.h"
#include "incidents/IncidentAlert.h"
#include "model/FrmSetup.h"
#include "model/Frm_Main.h"
#include "model/ProgramState.h"
#include "relay/DataArrival.h"
#include "relay/OnAirCheck.h"
#include "relay/UdpReception.h"
#include "sound4/Sound4Link.h"

#include <algorithm>

RelaySnapshot RelaySources::take() const {
    RelaySnapshot s;
    s.version = version;
    s.nowMs = clock.localDateTime().toMSecsSinceEpoch();
    s.startMs = startMs;
    const RelayCounters& counts = state.relayCounters;
    // Both clocks are read once, before the loops, so every converted time uses the same pair of
    // readings.
    const quint64 sinceBoot = clock.millisecondsSinceBoot();
    for (size_t u = 0; u < s.units.size(); ++u) {
        RelaySnapshot::Unit& unit = s.units[u];
        const RelayCounters::Unit& c = counts.units[u];
        const int i = int(u);
        unit.number = i + 1;
        unit.address = setup.TexteSound4IP[u].text().trimmed();
        unit.port = setup.TexteSound4Port[u].text().trimmed();
        unit.configured = !isBlank(unit.address);
        unit.connected = state.PbBSound4Connected[u];
        unit.loggedIn = state.PbBSound4LoggedIn[u];
        // A unit without a user is sent commands as soon as its session is open,
        // as the relay does: it is up without ever being logged in.
        const Sound4Link::State linkState = link.state(i);
        // The session counts as open only when the program state says connected and the link also
        // reports Connected or LoggedIn; either alone is not enough.
        const bool open = unit.connected && (linkState == Sound4Link::State::Connected ||
                                             linkState == Sound4Link::State::LoggedIn);
        unit.up = unit.loggedIn || (open && isBlank(setup.TexteSound4User[u].text()));
        // A session the program holds or means to open again: an operator's logout
        // leaves none of these.
        unit.wanted = unit.configured && (linkState != Sound4Link::State::Disconnected ||
                                          state.PbBSound4Reconnect[u] || relay.unitDown(i));
        unit.held = quint64(relay.hold(i).size());
        unit.dropped = relay.hold(i).droppedTotal();
        unit.sent = c.messagesSent;
        unit.givenUp = c.messagesGivenUp;
        unit.resent = c.resent;
        unit.sessionsLost = c.sessionsLost;
        unit.statesRestored = c.statesRestored;
        unit.logins = c.logins;
        unit.loginsFailed = c.loginsFailed;
        unit.commandsRefused = c.commandsRefused;
        unit.lastRefusal = c.lastRefusal;
        // lastLineAtMs is on the since-boot clock. A value of 0 means no line yet, and a value
        // beyond sinceBoot would make the unsigned subtraction wrap, so both cases leave
        // lastAnswerMs at 0. Example: nowMs 1,700,000,000,000, sinceBoot 50,000 and lastLineAtMs
        // 45,000 give 1,699,999,995,000, five seconds before now.
        if (c.lastLineAtMs != 0 && c.lastLineAtMs <= sinceBoot) {
            unit.lastAnswerMs = s.nowMs - qint64(sinceBoot - c.lastLineAtMs);
        }
        unit.programmeService = c.lastProgrammeService;
        unit.radioText = c.lastRadioText;
        // Applies the same conversion to the on-air times, returning 0 for never or for a time
        // beyond the boot clock's reading.
        const auto epochOf = [&](qint64 machineMs) {
            return machineMs != 0 && quint64(machineMs) <= sinceBoot
                       ? s.nowMs - qint64(sinceBoot - quint64(machineMs))
                       : qint64(0);
        };
        // Rows are copied in the order readings returns them, which is the order the status page
        // later walks.
        for (const OnAirCheck::Reading& r : check.readings(i)) {
            unit.onAir.append({r.key, r.expected, r.onAir, r.status, epochOf(r.readAtMs)});
        }
        const OnAirCheck::UnitFigures figures = check.figures(i);
        unit.onAirChecks = figures.checks;
        unit.onAirMismatches = figures.mismatches;
        unit.onAirConfirmedMs = epochOf(figures.lastConfirmedMs);
    }
    for (size_t l = 0; l < s.listeners.size(); ++l) {
        RelaySnapshot::Listener& listener = s.listeners[l];
        listener.index = int(l);
        // Only the value 1 counts as ticked.
        listener.ticked = setup.CheckUDPInActif[l].value() == 1;
        const UdpSocket* socket = reception.SocketWrenchUDPIn[l].get();
        // A listener is open only when it has a socket whose handle is not -1; having no socket at
        // all also reads as closed.
        listener.open = socket && socket->handle() != -1;
        listener.address = setup.TexteUDPIPSource[l].text().trimmed();
        // An open listener tells the port it got (port 0 takes the system's choice).
        listener.port = listener.open ? QString::number(socket->localPort())
                                      : setup.TexteUDPPortSource[l].text().trimmed();
        listener.datagrams = counts.listeners[l].datagrams;
        listener.refused = counts.listeners[l].refused;
        listener.refusedFor = counts.listeners[l].refusedFor;
    }
    for (size_t e = 0; e < s.emitters.size(); ++e) {
        RelaySnapshot::Emitter& emitter = s.emitters[e];
        emitter.index = int(e);
        emitter.ticked = setup.CheckUDPOutActif[e].value() == 1;
        emitter.address = setup.TexteUDPIPCible[e].text().trimmed();
        emitter.port = setup.TexteUDPPortCible[e].text().trimmed();
        emitter.sent = counts.emitters[e].sent;
        emitter.errors = counts.emitters[e].errors;
    }
    s.incidents = counts.incidents;
    s.alertActive = alert.alertShown();
    s.mailsSent = counts.mailsSent;
    s.mailsFailed = counts.mailsFailed;
    s.traceLinesDropped = counts.traceLinesDropped;
    const QStringList& rows = main.ListeIncidents[0].rows();
    // Walks from the list's last row backward and stops at LastIncidents (20) entries, so the last
    // rows come first. Fewer rows give fewer entries, and an empty list gives none.
    for (qsizetype r = rows.size() - 1; r >= 0 && s.lastIncidents.size() < LastIncidents; --r) {
        s.lastIncidents.append(rows.at(r));
    }
    return s;
}

// Counted on each call rather than stored, so the figure always agrees with the onAir rows; an
// empty list gives 0.
int RelaySnapshot::Unit::onAirDifferent() const {
    return int(std::count_if(onAir.begin(), onAir.end(), [](const OnAir& row) {
        return row.status == OnAirCheck::Status::Different;
    }));
}
