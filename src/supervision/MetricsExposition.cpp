/*
 * Turns one RelaySnapshot into Prometheus text exposition. render writes a fixed sequence of
 * metric families into one byte buffer. Family opens each family with its HELP and TYPE lines, and
 * its samples follow. The per-unit, per-listener and per-emitter families go through perRow, which
 * numbers rows from a base, so units read 1 to 4 and listeners and emitters 0 to 9. The
 * refused-datagram family adds a second label, reason, and the program-wide figures close the
 * output; nothing is kept between calls, so the text depends only on the snapshot passed in.
 */
#include "supervision/MetricsExposition.h"

#include "supervision/RelaySnapshot.h"

#include <functional>

namespace {

// Writes one metric family: its help and type lines, then one sample per row.
class Family {
public:
    // The header lines are written at once, so a family's HELP and TYPE lines always come before
    // its samples, even if no sample follows. Only the pointer to name is kept, so it must stay
    // valid while the Family lives; every caller here passes a string literal.
    Family(QByteArray& out, const char* name, const char* type, const char* help)
        : m_out(out), m_name(name) {
        m_out += "# HELP trelvo_";
        m_out += name;
        m_out += ' ';
        m_out += help;
        m_out += "\n# TYPE trelvo_";
        m_out += name;
        m_out += ' ';
        m_out += type;
        m_out += '\n';
    }

    // Appends one sample line, for example trelvo_unit_up{unit="2"} 1. An empty labels array
    // leaves out the braces, which the unlabelled program-wide families need. Returning *this lets
    // a temporary Family take its single sample in the same expression that builds it.
    Family& sample(const QByteArray& labels, double value) {
        m_out += "trelvo_";
        m_out += m_name;
        if (!labels.isEmpty()) {
            m_out += '{';
            m_out += labels;
            m_out += '}';
        }
        m_out += ' ';
        // Seventeen significant digits keep whole counts below 2^53 exact and print them with no
        // decimal point or exponent, so 42 is written 42.
        m_out += QByteArray::number(value, 'g', 17);
        m_out += '\n';
        return *this;
    }

private:
    QByteArray& m_out;
    const char* m_name;
};

// Builds one label pair such as unit="3". The value is a number, so it needs none of labelValue's
// escaping.
QByteArray label(const char* name, int value) {
    return QByteArray(name) + "=\"" + QByteArray::number(value) + '"';
}

// Writes one family with one sample per array element, labelled labelName=i+base. Base 1 gives
// unit="1" to unit="4" for the four units; base 0 gives listener="0" to listener="9". value picks
// the figure from each row. N comes from the std::array, so every row is written, whether it is
// configured or not.
template <typename Row, std::size_t N>
void perRow(QByteArray& out, const std::array<Row, N>& rows, const char* labelName, int base,
            const char* name, const char* type, const char* help,
            const std::function<double(const Row&)>& value) {
    Family family(out, name, type, help);
    for (std::size_t i = 0; i < N; ++i) {
        family.sample(label(labelName, int(i) + base), value(rows[i]));
    }
}

} // namespace

// Works on the UTF-8 bytes. A backslash becomes two backslashes, a double quote becomes
// backslash-quote, and a line feed becomes backslash-n, as label values in this format require.
// Every other byte, multi-byte sequences included, is copied unchanged; for example a"b becomes
// a\"b.
QByteArray MetricsExposition::labelValue(const QString& value) {
    QByteArray out;
    for (const char c : value.toUtf8()) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Each family name is written once, so all samples of a family stay together under its header. The
// 12000-byte reserve is a sizing hint for about 170 sample lines; the buffer grows past it if
// needed.
QByteArray MetricsExposition::render(const RelaySnapshot& s) {
    using Unit = RelaySnapshot::Unit;
    using Listener = RelaySnapshot::Listener;
    using Emitter = RelaySnapshot::Emitter;
    QByteArray out;
    out.reserve(12000);
    // The version is free text, so it goes through labelValue. The sample value is fixed at 1, and
    // the label carries the information.
    Family(out, "build_info", "gauge", "The running version, as the label says.")
        .sample("version=\"" + labelValue(s.version) + '"', 1);
    // startMs is in milliseconds, and dividing by 1000.0 gives the seconds the format expects
    // while keeping the fraction.
    Family(out, "start_time_seconds", "gauge",
           "When the program started, in seconds since the epoch.")
        .sample({}, double(s.startMs) / 1000.0);

    // Binds the snapshot's four units, the label name unit and the base 1 once, so each unit
    // family below only names its figure. Because value is already a std::function of Unit, perRow
    // can deduce Row.
    const auto units = [&](const char* name, const char* type, const char* help,
                           const std::function<double(const Unit&)>& value) {
        perRow(out, s.units, "unit", 1, name, type, help, value);
    };
    units("unit_configured", "gauge", "1 when the unit has an address.",
          [](const Unit& u) { return u.configured ? 1 : 0; });
    units("unit_expected", "gauge",
          "1 when the unit's session should be open (an operator's logout clears it).",
          [](const Unit& u) { return u.wanted ? 1 : 0; });
    units("unit_connected", "gauge", "1 while the unit's telnet session is open.",
          [](const Unit& u) { return u.connected ? 1 : 0; });
    units("unit_logged_in", "gauge", "1 while the unit's session is logged in.",
          [](const Unit& u) { return u.loggedIn ? 1 : 0; });
    units("unit_up", "gauge",
          "1 while the unit's session can carry commands: logged in, or open for a unit that "
          "takes no login.",
          [](const Unit& u) { return u.up ? 1 : 0; });
    units("unit_messages_sent_total", "counter", "Player messages written to the unit.",
          [](const Unit& u) { return double(u.sent); });
    units("unit_messages_held", "gauge", "Player messages waiting for the unit.",
          [](const Unit& u) { return double(u.held); });
    units("unit_messages_dropped_total", "counter",
          "Player messages dropped from the unit's full hold.",
          [](const Unit& u) { return double(u.dropped); });
    units("unit_messages_given_up_total", "counter",
          "Player messages given up after the unit dropped its session on them too often.",
          [](const Unit& u) { return double(u.givenUp); });
    units("unit_resent_total", "counter", "Player messages sent again after a lost session.",
          [](const Unit& u) { return double(u.resent); });
    units("unit_sessions_lost_total", "counter",
          "Logged-in sessions lost (dropped, reset or hung).",
          [](const Unit& u) { return double(u.sessionsLost); });
    units("unit_state_restores_total", "counter",
          "Logins after an outage at which the unit was given its values again.",
          [](const Unit& u) { return double(u.statesRestored); });
    units("unit_logins_total", "counter", "Logins the unit acknowledged.",
          [](const Unit& u) { return double(u.logins); });
    units("unit_logins_failed_total", "counter",
          "Logins refused, unanswered, or taken and then not holding (the next command "
          "answered that a login is required).",
          [](const Unit& u) { return double(u.loginsFailed); });
    units("unit_commands_refused_total", "counter",
          "Player commands the unit answered with an error.",
          [](const Unit& u) { return double(u.commandsRefused); });
    // lastAnswerMs is 0 when the unit never answered, so the sample then reads 0 rather than a
    // time.
    units("unit_last_answer_timestamp_seconds", "gauge",
          "When the unit last wrote a line, in seconds since the epoch; 0: never.",
          [](const Unit& u) { return double(u.lastAnswerMs) / 1000.0; });
    units("unit_onair_checks_total", "counter",
          "Values read back from the unit to confirm what is on air.",
          [](const Unit& u) { return double(u.onAirChecks); });
    units("unit_onair_mismatches_total", "counter",
          "Values read back otherwise than they were set, once per value and spell.",
          [](const Unit& u) { return double(u.onAirMismatches); });
    // Counted from the snapshot's read-back rows by their Different status, so it reflects the
    // rows as they stand in this snapshot.
    units("unit_onair_different", "gauge",
          "Values the unit has on air otherwise than they were set.",
          [](const Unit& u) { return double(u.onAirDifferent()); });
    units("unit_onair_confirmed_timestamp_seconds", "gauge",
          "When a value was last read back as set, in seconds since the epoch; 0: never.",
          [](const Unit& u) { return double(u.onAirConfirmedMs) / 1000.0; });

    // The listener and emitter families wrap their lambdas in an explicit std::function. Template
    // deduction of Row cannot see through a lambda to the std::function parameter, and the call
    // would not compile without the wrap.
    perRow(
        out, s.listeners, "listener", 0, "listener_enabled", "gauge",
        "1 when the listener's box is ticked.",
        std::function<double(const Listener&)>([](const Listener& l) { return l.ticked ? 1 : 0; }));
    perRow(
        out, s.listeners, "listener", 0, "listener_open", "gauge", "1 while the listener is open.",
        std::function<double(const Listener&)>([](const Listener& l) { return l.open ? 1 : 0; }));
    perRow(out, s.listeners, "listener", 0, "listener_datagrams_total", "counter",
           "Datagrams taken as player messages.",
           std::function<double(const Listener&)>(
               [](const Listener& l) { return double(l.datagrams); }));
    {
        // One sample per listener and cause; their sum per listener is every refusal.
        static const char* const reasons[RelayCounters::Listener::Refusals] = {
            "source", "control_character", "too_long"};
        // Written by hand rather than through perRow, because each listener gives one sample per
        // reason name, and reasons is indexed in step with refusedFor. The listener label uses the
        // zero-based index, as perRow does for the other listener families.
        Family family(out, "listener_datagrams_refused_total", "counter",
                      "Datagrams refused before they were read as player messages, by reason.");
        for (std::size_t i = 0; i < s.listeners.size(); ++i) {
            for (int r = 0; r < RelayCounters::Listener::Refusals; ++r) {
                family.sample(label("listener", int(i)) + ",reason=\"" + reasons[r] + '"',
                              double(s.listeners[i].refusedFor[size_t(r)]));
            }
        }
    }
    perRow(out, s.emitters, "emitter", 0, "emitter_datagrams_sent_total", "counter",
           "Datagrams sent to the peripheral.",
           std::function<double(const Emitter&)>([](const Emitter& e) { return double(e.sent); }));
    perRow(
        out, s.emitters, "emitter", 0, "emitter_errors_total", "counter",
        "Datagrams that could not be sent.",
        std::function<double(const Emitter&)>([](const Emitter& e) { return double(e.errors); }));

    // The program-wide figures carry no label, so each of these families has a single sample with
    // the braces left out.
    Family(out, "incidents_total", "counter", "Incidents added to the incident list.")
        .sample({}, double(s.incidents));
    Family(out, "alert_active", "gauge", "1 while the incident alert is shown.")
        .sample({}, s.alertActive ? 1 : 0);
    Family(out, "mails_sent_total", "counter", "Mails the mail relay accepted.")
        .sample({}, double(s.mailsSent));
    Family(out, "mails_failed_total", "counter", "Mails that could not leave.")
        .sample({}, double(s.mailsFailed));
    Family(out, "trace_lines_dropped_total", "counter", "Trace lines the log could not keep.")
        .sample({}, double(s.traceLinesDropped));
    return out;
}
