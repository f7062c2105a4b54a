// sound4-sim: a telnet server that answers like Sound4 units, for rehearsals and tests.

#include "Sound4Server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// The byte written for each signal: 1 ends the process, 2 is SIGUSR1, 3 SIGUSR2.
void onSignal(int number) {
    const char byte = number == SIGUSR1 ? 2 : number == SIGUSR2 ? 3 : 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

int fail(const QString& message) {
    std::fprintf(stderr, "sound4-sim: %s\n", qPrintable(message));
    return 2;
}

// One of the named choices of an option, or -1 (the option's value is named in the error).
int choice(const QString& value, const QStringList& names) {
    return int(names.indexOf(value));
}

const char* const description =
    R"(Simulated Sound4 units: a telnet server speaking their command dialect.

Each unit listens on its own port, from --port on (--port 0: an ephemeral port
each). At start one line "listening on <address>:<port>" is printed per unit, in
unit order. Values live in memory, per unit, for as long as the process runs.

Dialect: "login [serial,]user,password" answers "OK : LOGIN" or
"ERROR : LOGIN refused"; "logout" (with or without line end) answers
"OK : LOGOUT"; "help", "help <section>", "help <section>.<command>";
"<section>.<command>?" reads a value, "=v" sets it, "+=v" and "-=v" add to and
remove from a list, "!" and "*" switch an alert on and off, "'" gives the
dimension of a list. Errors start with "ERROR : ". Lines end with CR LF.

How the unit speaks can be changed. --dialect sets several switches at once:
"classic" (the above, the default) or "maker" (greeting READY, login answered
"OK", refusal "ERROR", values answered bare); the single switches given with it
override it. "key!" asks for the key's changes: whenever a session, or the
"set" control command, changes its value, every session that asked gets a line
"key=value" (the setter after its own answer); "key*" or a logout ends it.

Faults while it runs: SIGUSR1 hangs the units (nothing is read nor answered,
sessions stay open) or, sent again, lets them resume; SIGUSR2 power-cycles them
(every session reset, values back to their start, every fault cleared). With
--control, standard input takes one command a line, answered "ok: <command>"
(or "error: ...") on standard output: "hang", "resume", "power-cycle [ms]"
(connections refused for ms afterwards), "refuse-login on|off", "reset on|off"
(reset each new connection), "login-lapses n", "delay ms", "drop-after n",
"answer-every n" (0 ends the fault), "healthy" (every fault cleared), and
"set KEY VALUE" (the value changed on every unit as from its front panel: no
session applied it, sessions that asked for its changes are told).)";

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sound4-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                    QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port of the first unit (default 3003, 0: "
                                                 "ephemeral)."),
                                  QStringLiteral("port"), QStringLiteral("3003"));
    const QCommandLineOption units(QStringLiteral("units"),
                                   QStringLiteral("Number of units, 1 to 4 (default 1)."),
                                   QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("User accepted at login (default admin)."),
                                  QStringLiteral("user"), QStringLiteral("admin"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("Password accepted at login (default "
                                                     "empty)."),
                                      QStringLiteral("password"));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("Serial the login must carry (default: any "
                                                   "or none)."),
                                    QStringLiteral("serial"));
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Append every received line to this file, "
                                                   "or to stdout with -."),
                                    QStringLiteral("file"));
    const QCommandLineOption dropAfter(QStringLiteral("drop-after"),
                                       QStringLiteral("Close every session once it has received "
                                                      "n lines (the n-th is not answered)."),
                                       QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption refuseLogin(QStringLiteral("refuse-login"),
                                         QStringLiteral("Refuse every login."));
    const QCommandLineOption delay(QStringLiteral("delay"),
                                   QStringLiteral("Send each answer this many ms late."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption fragment(QStringLiteral("fragment"),
                                      QStringLiteral("Send answers in chunks of k bytes, 5 ms "
                                                     "apart."),
                                      QStringLiteral("k"), QStringLiteral("0"));
    const QCommandLineOption badUtf8(QStringLiteral("bad-utf8"),
                                     QStringLiteral("End value answers with invalid UTF-8 bytes "
                                                    "(C3 28)."));
    const QCommandLineOption negotiate(QStringLiteral("negotiate"),
                                       QStringLiteral("Negotiate telnet options (DO TTYPE, WILL "
                                                      "ECHO, WILL SGA) and print the terminal "
                                                      "type."));
    const QCommandLineOption timestamps(QStringLiteral("timestamps"),
                                        QStringLiteral("Start each recorded line with the "
                                                       "monotonic clock in microseconds."));
    const QCommandLineOption reset(QStringLiteral("reset"),
                                   QStringLiteral("Reset every connection as soon as it is "
                                                  "accepted."));
    const QCommandLineOption refuseFor(QStringLiteral("refuse-for"),
                                       QStringLiteral("Refuse connections for this many ms after "
                                                      "the start, then accept them (and print "
                                                      "\"accepting connections\")."),
                                       QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption loginLapses(QStringLiteral("login-lapses"),
                                         QStringLiteral("A login lapses after n more received "
                                                        "lines: later commands are answered "
                                                        "\"ERROR : Login required\"."),
                                         QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption answerEvery(QStringLiteral("answer-every"),
                                         QStringLiteral("Answer only every n-th command after "
                                                        "the login."),
                                         QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption noLineEnds(QStringLiteral("no-line-ends"),
                                        QStringLiteral("Send this many MiB without a line end on "
                                                       "each session."),
                                        QStringLiteral("MiB"), QStringLiteral("0"));
    const QCommandLineOption iac(QStringLiteral("iac"),
                                 QStringLiteral("Send this many MiB of telnet DO requests on "
                                                "each session."),
                                 QStringLiteral("MiB"), QStringLiteral("0"));
    const QCommandLineOption flood(QStringLiteral("flood"),
                                   QStringLiteral("Send short lines as fast as the client takes "
                                                  "them, on each session."));
    const QCommandLineOption neverRead(QStringLiteral("never-read"),
                                       QStringLiteral("Never read what the client sends."));
    const QCommandLineOption applied(QStringLiteral("applied"),
                                     QStringLiteral("Append every line the unit applied (a "
                                                    "command of a logged-in session that is no "
                                                    "error) to this file, or to stdout with -."),
                                     QStringLiteral("file"));
    const QCommandLineOption control(QStringLiteral("control"),
                                     QStringLiteral("Take fault commands on standard input, one "
                                                    "a line (see above)."));
    const QCommandLineOption dialect(QStringLiteral("dialect"),
                                     QStringLiteral("How the unit speaks: classic (default) or "
                                                    "maker (greeting READY, login reply OK, "
                                                    "refusal ERROR, bare values). The switches "
                                                    "below override it."),
                                     QStringLiteral("name"), QStringLiteral("classic"));
    const QCommandLineOption greeting(QStringLiteral("greeting"),
                                      QStringLiteral("Line written as soon as a session is "
                                                     "accepted (default none)."),
                                      QStringLiteral("text"));
    const QCommandLineOption loginReply(QStringLiteral("login-reply"),
                                        QStringLiteral("Answer to an accepted login (default "
                                                       "\"OK : LOGIN\")."),
                                        QStringLiteral("text"));
    const QCommandLineOption refusal(QStringLiteral("refusal"),
                                     QStringLiteral("Answer to a refused login (default "
                                                    "\"ERROR : LOGIN refused\")."),
                                     QStringLiteral("text"));
    const QCommandLineOption lineEnd(QStringLiteral("line-end"),
                                     QStringLiteral("What ends every line the unit writes: crlf "
                                                    "(default), lf or cr."),
                                     QStringLiteral("end"));
    const QCommandLineOption queryReply(QStringLiteral("query-reply"),
                                        QStringLiteral("Answer to \"rds.ps?\": keyvalue "
                                                       "(\"rds.ps=RADIO\", default) or bare "
                                                       "(\"RADIO\")."),
                                        QStringLiteral("form"));
    const QCommandLineOption echo(QStringLiteral("echo"),
                                  QStringLiteral("Write every received line back before its "
                                                 "answer."));
    const QCommandLineOption helpEnd(QStringLiteral("help-end"),
                                     QStringLiteral("End of help listings: ok (a last line "
                                                    "\"OK\", default), none, or plus (\"+\" "
                                                    "before every line but the last)."),
                                     QStringLiteral("end"));
    const QCommandLineOption noReplies(QStringLiteral("no-replies"),
                                       QStringLiteral("Carry out commands but never write "
                                                      "anything, not even a greeting."));
    const QCommandLineOption psLength(QStringLiteral("ps-length"),
                                      QStringLiteral("Keep \"rds.ps=\" cut to n characters "
                                                     "(answered OK all the same)."),
                                      QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption unreadable(QStringLiteral("unreadable"),
                                        QStringLiteral("Answer the query of this key with an "
                                                       "error (may be repeated)."),
                                        QStringLiteral("key"));
    parser.addOptions({psLength, unreadable});
    parser.addOptions({listen,     port,       units,       user,      password,    serial,
                       record,     dropAfter,  refuseLogin, delay,     fragment,    badUtf8,
                       negotiate,  timestamps, reset,       refuseFor, loginLapses, answerEvery,
                       noLineEnds, iac,        flood,       neverRead, control,     applied,
                       dialect,    greeting,   loginReply,  refusal,   lineEnd,     queryReply,
                       echo,       helpEnd,    noReplies});
    parser.process(app);

    sound4sim::ServerOptions options;
    const auto number = [&](const QCommandLineOption& option, int min, int max, int* out) {
        bool ok = false;
        *out = parser.value(option).toInt(&ok);
        return ok && *out >= min && *out <= max;
    };
    int portNumber = 0;
    int streamMiB = 0;
    int iacMiB = 0;
    if (!options.address.setAddress(parser.value(listen))) {
        return fail(QStringLiteral("bad address: ") + parser.value(listen));
    }
    if (!number(port, 0, 65535, &portNumber) || !number(units, 1, 4, &options.units) ||
        !number(dropAfter, 0, 1000000, &options.dropAfter) ||
        !number(delay, 0, 600000, &options.delayMs) ||
        !number(fragment, 0, 65536, &options.fragment) ||
        !number(refuseFor, 0, 3600000, &options.refuseForMs) ||
        !number(loginLapses, 0, 1000000, &options.loginLapses) ||
        !number(answerEvery, 0, 1000000, &options.answerEvery) ||
        !number(noLineEnds, 0, 100000, &streamMiB) || !number(iac, 0, 100000, &iacMiB)) {
        return fail(QStringLiteral("bad number in the options, see --help"));
    }
    if (portNumber != 0 && portNumber + options.units - 1 > 65535) {
        return fail(QStringLiteral("ports beyond 65535"));
    }
    options.port = static_cast<quint16>(portNumber);
    options.record = parser.value(record);
    options.applied = parser.value(applied);
    options.negotiate = parser.isSet(negotiate);
    options.timestamps = parser.isSet(timestamps);
    options.reset = parser.isSet(reset);
    options.flood = parser.isSet(flood);
    options.neverRead = parser.isSet(neverRead);
    options.noLineEnds = qint64(streamMiB) * 1024 * 1024;
    options.iacBytes = qint64(iacMiB) * 1024 * 1024;
    options.dialect.user = parser.value(user).toUtf8();
    options.dialect.password = parser.value(password).toUtf8();
    options.dialect.serial = parser.value(serial).toUtf8();
    options.dialect.refuseLogin = parser.isSet(refuseLogin);
    options.dialect.badUtf8 = parser.isSet(badUtf8);

    // The dialect first, then the switches that override it.
    const int preset = choice(parser.value(dialect), {"classic", "maker"});
    if (preset < 0) {
        return fail(
            QStringLiteral("unknown dialect: %1 (classic or maker)").arg(parser.value(dialect)));
    }
    if (preset == 1) {
        options.greeting = "READY";
        options.dialect.loginReply = "OK";
        options.dialect.refusal = "ERROR";
        options.dialect.bareValues = true;
    }
    if (parser.isSet(greeting)) {
        options.greeting = parser.value(greeting).toUtf8();
    }
    if (parser.isSet(loginReply)) {
        options.dialect.loginReply = parser.value(loginReply).toUtf8();
    }
    if (parser.isSet(refusal)) {
        options.dialect.refusal = parser.value(refusal).toUtf8();
    }
    if (parser.isSet(lineEnd)) {
        const int end = choice(parser.value(lineEnd), {"crlf", "lf", "cr"});
        if (end < 0) {
            return fail(
                QStringLiteral("bad line end: %1 (crlf, lf or cr)").arg(parser.value(lineEnd)));
        }
        options.lineEnd = QByteArrayList{"\r\n", "\n", "\r"}.at(end);
    }
    if (parser.isSet(queryReply)) {
        const int form = choice(parser.value(queryReply), {"keyvalue", "bare"});
        if (form < 0) {
            return fail(QStringLiteral("bad query reply: %1 (keyvalue or bare)")
                            .arg(parser.value(queryReply)));
        }
        options.dialect.bareValues = form == 1;
    }
    if (parser.isSet(helpEnd)) {
        const int end = choice(parser.value(helpEnd), {"ok", "none", "plus"});
        if (end < 0) {
            return fail(
                QStringLiteral("bad help end: %1 (ok, none or plus)").arg(parser.value(helpEnd)));
        }
        options.dialect.helpEnd = static_cast<sound4sim::HelpEnd>(end);
    }
    if (!number(psLength, 0, 1000, &options.dialect.psLength)) {
        return fail(QStringLiteral("bad number in the options, see --help"));
    }
    for (const QString& key : parser.values(unreadable)) {
        options.dialect.unreadable.append(key.toLower().toUtf8());
    }
    options.echo = parser.isSet(echo);
    options.noReplies = parser.isSet(noReplies);

    // SIGTERM and SIGINT end the event loop through a pipe; a client that vanishes mid-write
    // must not kill the process.
    if (::pipe(signalPipe) != 0) {
        return fail(QStringLiteral("cannot create the signal pipe"));
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGUSR1, onSignal);
    std::signal(SIGUSR2, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    int status = 0;
    {
        sound4sim::Sound4Server server(options);
        QString error;
        if (!server.start(&error)) {
            return fail(error);
        }
        bool hung = false;
        QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
            char byte = 0;
            if (::read(signalPipe[0], &byte, 1) != 1 || byte == 1) {
                QCoreApplication::quit();
            } else if (byte == 2) {
                hung = !hung;
                server.setHung(hung);
                sound4sim::printLine(hung ? "hung" : "resumed");
            } else {
                hung = false;
                server.powerCycle(0);
                sound4sim::printLine("power-cycled");
            }
        });
        // Commands on standard input, a line at a time; its end stops reading it.
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        input.setEnabled(parser.isSet(control));
        QByteArray pending;
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
            char buffer[4096];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                input.setEnabled(false);
                return;
            }
            pending.append(buffer, n);
            for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                const QByteArray line = pending.left(end).trimmed();
                pending.remove(0, end + 1);
                hung = line == "hang" || (hung && line != "resume" && line != "healthy" &&
                                          !line.startsWith("power-cycle"));
                const QByteArray reply = server.control(line);
                if (!reply.isEmpty()) {
                    sound4sim::printLine(reply);
                }
            }
            if (pending.size() > 65536) {
                pending.clear(); // not a command
            }
        });
        for (const quint16 listening : server.ports()) {
            sound4sim::printLine("listening on " + options.address.toString().toUtf8() + ':' +
                                 QByteArray::number(listening));
        }
        status = QCoreApplication::exec();
    }
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    return status;
}
