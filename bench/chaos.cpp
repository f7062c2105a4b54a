// The chaos soak: the headless program relays a player's messages to two simulated
// units whose fault changes at random every few seconds, for a long time. Nothing
// may be lost or reordered, and the program must not grow.
//
//     bench_chaos [minutes] [rate] [seed]
//                 (default 10 minutes, 20 messages a second to each unit, seed 1)
// BENCH_PROGRAM and BENCH_SIMULATOR name other builds of the program and of the
// simulator (copies, so that a long run survives a rebuild).
//
// Each unit is a simulator of its own, taking fault commands on standard input. The
// faults: healthy, hung (reads and answers nothing, sessions kept), reset (every
// session reset and each new one too), drops (a session ends after a few lines),
// login refused, login lapsing, slow answers, restarted (the process killed and
// started again on the same port a moment later). A fault lasts 2 to 8 s. At the
// end both units are made healthy and given the time to catch up (a failed login
// backs off up to 300 s).
//
// Printed, per unit and in all: messages sent, received at least once, applied at
// least once (taken by a logged-in session without an error: a command the unit
// refused for want of a login reached it but was not applied), lost (never applied),
// first applications out of order, duplicates (arrivals beyond the first); then the
// incidents (trace lines flagged so), resident memory every 5 minutes, at the end and
// at its peak, open descriptors at the start and at the end, and the size of the
// trace log; the logins each unit received (a minute's most, the shortest gap: the
// bench fails on two logins less than 30 s apart).
#include "HeadlessRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>

#include <sys/stat.h>

namespace {

const QStringList Faults = {"healthy",       "hung",          "reset",        "drops",
                            "login refused", "login lapsing", "slow answers", "restarted"};

// One simulated unit on a fixed port, its faults commanded on its standard input.
class Unit {
public:
    Unit(const QString& record, const QString& applied, quint16 port)
        : m_record(record), m_applied(applied), m_port(port) {
        start();
    }
    ~Unit() { stop(); }

    quint16 port() const { return m_port; }
    bool running() const { return m_process && m_process->state() == QProcess::Running; }

    void command(const QByteArray& line) {
        if (!running()) {
            return;
        }
        m_process->write(line + '\n');
        m_process->waitForBytesWritten(1000);
        m_process->readAllStandardOutput(); // its answers are not needed
    }
    // Killed without a word, started again after pauseMs.
    void restart(int pauseMs) {
        m_process->kill();
        m_process->waitForFinished(2000);
        QThread::msleep(ulong(pauseMs));
        start();
    }
    void apply(const QString& fault, QRandomGenerator& random) {
        // A hung unit reads nothing: a login written meanwhile is recorded when it
        // resumes, as if written then. The spells of hanging, to allow for that.
        const qint64 now = rig::nowUs();
        if (m_hungSince >= 0) {
            hung.push_back({m_hungSince, now});
            m_hungSince = -1;
        }
        if (fault == QLatin1String("hung")) {
            m_hungSince = now;
        }
        command("healthy");
        if (fault == QLatin1String("hung")) {
            command("hang");
        } else if (fault == QLatin1String("reset")) {
            command("power-cycle");
            command("reset on");
        } else if (fault == QLatin1String("drops")) {
            command("drop-after " + QByteArray::number(random.bounded(3, 21)));
        } else if (fault == QLatin1String("login refused")) {
            command("refuse-login on");
        } else if (fault == QLatin1String("login lapsing")) {
            command("login-lapses " + QByteArray::number(random.bounded(3, 21)));
        } else if (fault == QLatin1String("slow answers")) {
            command("delay " + QByteArray::number(random.bounded(200, 2001)));
        } else if (fault == QLatin1String("restarted")) {
            restart(random.bounded(500, 3001));
        }
    }

    struct Spell {
        qint64 fromUs;
        qint64 toUs;
    };
    std::vector<Spell> hung;

private:
    void start() {
        m_process = std::make_unique<QProcess>();
        m_process->start(qEnvironmentVariable("BENCH_SIMULATOR", QStringLiteral(SOUND4_SIM_PATH)),
                         {QStringLiteral("--port"), QString::number(m_port),
                          QStringLiteral("--password"), QStringLiteral("ravin"),
                          QStringLiteral("--record"), m_record, QStringLiteral("--applied"),
                          m_applied, QStringLiteral("--control"), QStringLiteral("--timestamps")});
        m_process->waitForStarted(10000);
        for (int i = 0; i < 100; ++i) {
            m_process->waitForReadyRead(100);
            if (m_process->readAllStandardOutput().contains("listening on")) {
                return;
            }
        }
    }
    void stop() {
        if (running()) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(2000);
            }
        }
    }

    QString m_record;
    QString m_applied;
    qint64 m_hungSince = -1;
    quint16 m_port;
    std::unique_ptr<QProcess> m_process;
};

// A port nobody listens on now, to start a simulator on again and again.
quint16 freePort(quint16 avoid) {
    for (;;) {
        const quint16 port = quint16(QRandomGenerator::global()->bounded(20000, 60000));
        if (port == avoid) {
            continue;
        }
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free) {
            return port;
        }
    }
}

struct Arrivals {
    qint64 received = 0; // distinct messages
    qint64 duplicates = 0;
    qint64 outOfOrder = 0; // first arrivals after a later one
};

Arrivals arrivalsOf(const QString& record, const QByteArray& prefix) {
    Arrivals a;
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly)) {
        return a;
    }
    QSet<qint64> seen;
    qint64 last = -1;
    for (QByteArray line : f.readAll().split('\n')) {
        line = line.mid(line.indexOf(' ') + 1); // after its time stamp
        if (!line.startsWith(prefix)) {
            continue;
        }
        const qint64 n = line.mid(prefix.size()).toLongLong();
        if (seen.contains(n)) {
            ++a.duplicates;
            continue;
        }
        seen.insert(n);
        ++a.received;
        a.outOfOrder += n < last ? 1 : 0;
        last = std::max(last, n);
    }
    return a;
}

// The logins a unit received: when (monotonic clock, µs), oldest first.
QList<qint64> loginsOf(const QString& record) {
    QList<qint64> at;
    QFile f(record);
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            const qsizetype blank = line.indexOf(' ');
            if (blank > 0 && line.mid(blank + 1).startsWith("login ")) {
                at << line.left(blank).toLongLong();
            }
        }
    }
    return at;
}

int openDescriptors(qint64 pid) {
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot).size());
}

qint64 folderBytes(const QString& path) {
    qint64 total = 0;
    for (const QFileInfo& file : QDir(path).entryInfoList(QDir::Files)) {
        total += file.size();
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const double minutes = args.value(0, QStringLiteral("10")).toDouble();
    const double rate = args.value(1, QStringLiteral("20")).toDouble();
    const quint32 seed = args.value(2, QStringLiteral("1")).toUInt();
    QRandomGenerator random(seed);

    QTemporaryDir work;
    work.setAutoRemove(!qEnvironmentVariableIsSet("BENCH_KEEP_ROOT"));
    if (!work.autoRemove()) {
        rig::print(QStringLiteral("kept: ") + work.path());
    }
    const QString records[2] = {work.path() + QStringLiteral("/unit0.txt"),
                                work.path() + QStringLiteral("/unit1.txt")};
    const QString applied[2] = {work.path() + QStringLiteral("/applied0.txt"),
                                work.path() + QStringLiteral("/applied1.txt")};
    const quint16 port0 = freePort(0);
    Unit units[2] = {Unit(records[0], applied[0], port0),
                     Unit(records[1], applied[1], freePort(port0))};
    if (!units[0].running() || !units[1].running()) {
        rig::print(QStringLiteral("the simulator did not start"));
        return 1;
    }
    const QString root = work.path() + QStringLiteral("/root");
    // The read-back of what is on air every 10 s: its queries among the faults, and
    // never a value told as differing that the relay itself set. The players' preset
    // names are state: given back after each fault and read back.
    rig::writeSettings(root, {units[0].port(), units[1].port()}, 1,
                       "Verifier_Etat=10\r\nRejouer_Cles=preset.name\r\n");

    // Trace lines on standard error as the journal takes them: an incident starts "<3>".
    const QString stderrFile = work.path() + QStringLiteral("/stderr.txt");
    QFile(stderrFile).open(QIODevice::WriteOnly);
    struct stat info {};
    ::stat(QFile::encodeName(stderrFile).constData(), &info);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("JOURNAL_STREAM"),
                       QStringLiteral("%1:%2").arg(info.st_dev).arg(info.st_ino));
    program.setProcessEnvironment(environment);
    program.setStandardErrorFile(stderrFile, QIODevice::Append);
    program.start(rig::programPath(), {QStringLiteral("--headless"), QStringLiteral("--root"), root,
                                       QStringLiteral("--log-stderr")});
    QByteArray out;
    const QRegularExpression listener(QStringLiteral("UDP listener 0 on [^\\n]*:(\\d+)"));
    QRegularExpressionMatch match;
    for (int i = 0; i < 300 && !match.hasMatch(); ++i) {
        program.waitForReadyRead(100);
        out += program.readAllStandardOutput();
        match = listener.match(QString::fromLatin1(out));
    }
    if (!match.hasMatch()) {
        rig::print(QStringLiteral("the program did not start"));
        return 1;
    }
    const qint64 pid = program.processId();
    QThread::msleep(2000); // the logins at start
    const double rssStart = rig::memoryMb(pid, "VmRSS:");
    const int fdStart = openDescriptors(pid);
    rig::Sender sender(match.captured(1).toUShort());
    rig::print(QStringLiteral("chaos soak: %1 min, %2 messages/s to each of 2 units, seed %3")
                   .arg(minutes)
                   .arg(rate)
                   .arg(seed));

    const qint64 start = rig::nowUs();
    const qint64 end = start + qint64(minutes * 60e6);
    const qint64 periodUs = qint64(1e6 / rate);
    qint64 nextChange[2] = {start, start};
    qint64 sent[2] = {0, 0};
    QMap<QString, int> faultsApplied;
    QStringList memory;
    qint64 nextSample = start + 300000000LL;
    for (qint64 next = start; next < end; next += periodUs) {
        rig::sleepUntilUs(next);
        if (next >= nextSample) {
            memory << QString::number(rig::memoryMb(pid, "VmRSS:"), 'f', 1);
            nextSample += 300000000LL;
        }
        for (int u = 0; u < 2; ++u) {
            sender.send("<SD4:preset.name=U" + QByteArray::number(u) + "-" +
                        QByteArray::number(sent[u]++) + "><NoSound4:" + QByteArray::number(u) +
                        ">");
            if (rig::nowUs() >= nextChange[u]) {
                const QString fault = Faults.at(random.bounded(Faults.size()));
                ++faultsApplied[fault];
                units[u].apply(fault, random);
                nextChange[u] = rig::nowUs() + random.bounded(2000, 8001) * 1000;
            }
        }
        program.readAllStandardOutput();
    }
    for (Unit& unit : units) {
        unit.apply(QStringLiteral("healthy"), random);
    }
    // Catching up: a failed login may have backed off for 300 s.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 420000 &&
           (arrivalsOf(applied[0], "preset.name=U0-").received < sent[0] ||
            arrivalsOf(applied[1], "preset.name=U1-").received < sent[1])) {
        QThread::msleep(1000);
        program.readAllStandardOutput();
    }
    const double rssEnd = rig::memoryMb(pid, "VmRSS:");
    const double peak = rig::memoryMb(pid, "VmHWM:");
    const int fdEnd = openDescriptors(pid);
    const qint64 logBytes = folderBytes(root + QStringLiteral("/c/AudioLog/Histo_KZ3_Trelvo"));
    program.terminate();
    program.waitForFinished(10000);

    QStringList faults;
    for (auto it = faultsApplied.cbegin(); it != faultsApplied.cend(); ++it) {
        faults << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    }
    rig::print(QStringLiteral("faults applied: ") + faults.join(QStringLiteral(", ")));
    qint64 totals[6] = {};
    for (int u = 0; u < 2; ++u) {
        const QByteArray prefix = "preset.name=U" + QByteArray::number(u) + "-";
        const Arrivals r = arrivalsOf(records[u], prefix);
        const Arrivals a = arrivalsOf(applied[u], prefix);
        rig::print(QStringLiteral("unit %1: sent %2, received at least once %3, applied at least "
                                  "once %4, lost %5, first applications out of order %6, "
                                  "duplicates %7")
                       .arg(u)
                       .arg(sent[u])
                       .arg(r.received)
                       .arg(a.received)
                       .arg(sent[u] - a.received)
                       .arg(a.outOfOrder)
                       .arg(r.duplicates));
        const qint64 row[6] = {sent[u],      r.received,  a.received, sent[u] - a.received,
                               a.outOfOrder, r.duplicates};
        for (int i = 0; i < 6; ++i) {
            totals[i] += row[i];
        }
    }
    rig::print(QStringLiteral("all: sent %1, received at least once %2, applied at least once %3, "
                              "lost %4, out of order %5, duplicates %6")
                   .arg(totals[0])
                   .arg(totals[1])
                   .arg(totals[2])
                   .arg(totals[3])
                   .arg(totals[4])
                   .arg(totals[5]));
    rig::print(QStringLiteral("resident memory every 5 minutes (MB): ") +
               memory.join(QStringLiteral(", ")));
    QFile errors(stderrFile);
    errors.open(QIODevice::ReadOnly);
    const QByteArray lines = errors.readAll();
    rig::print(QStringLiteral("incidents %1 (trace lines %2); resident memory %3 MB after the "
                              "start, %4 MB at the end, peak %5 MB; open descriptors %6 at the "
                              "start, %7 at the end; trace log %8 kB; caught up in %9 s")
                   .arg(lines.count("\n<3>") + (lines.startsWith("<3>") ? 1 : 0))
                   .arg(lines.count('\n'))
                   .arg(rssStart, 0, 'f', 1)
                   .arg(rssEnd, 0, 'f', 1)
                   .arg(peak, 0, 'f', 1)
                   .arg(fdStart)
                   .arg(fdEnd)
                   .arg(logBytes / 1024)
                   .arg(settling.elapsed() / 1000));
    qint64 queries = 0;
    for (const QString& record : records) {
        QFile f(record);
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n')) {
                queries += line.endsWith('?') ? 1 : 0;
            }
        }
    }
    // The read-back's verdicts: under faults the relay must never take a value it set
    // itself for another controller's.
    qint64 differing = 0, unreadable = 0;
    for (const QByteArray& line : lines.split('\n')) {
        differing += line.startsWith("<3>") && line.contains(" on air is '") ? 1 : 0;
        unreadable += line.contains(" cannot be read back ") ? 1 : 0;
    }
    rig::print(QStringLiteral("read-back every 10 s: %1 queries received by the units, %2 values "
                              "told as differing, %3 keys told unreadable")
                   .arg(queries)
                   .arg(differing)
                   .arg(unreadable));
    // The login budget: the first login at once, each later one 30 s after the one
    // before at least, whatever the faults.
    bool loginsWithinBudget = true;
    for (int u = 0; u < 2; ++u) {
        const QList<qint64> logins = loginsOf(records[u]);
        QMap<qint64, int> perMinute;
        qint64 shortestGapUs = -1;
        for (qsizetype i = 0; i < logins.size(); ++i) {
            ++perMinute[(logins[i] - start) / 60000000];
            if (i > 0) {
                // A login the unit read within a second of resuming from a hang may
                // have been written as early as the hang's start.
                qint64 late = 0;
                for (const Unit::Spell& spell : units[u].hung) {
                    if (logins[i - 1] >= spell.toUs && logins[i - 1] <= spell.toUs + 1000000) {
                        late = spell.toUs - spell.fromUs;
                    }
                }
                const qint64 gap = logins[i] - logins[i - 1] + late;
                shortestGapUs = shortestGapUs < 0 ? gap : std::min(shortestGapUs, gap);
            }
        }
        int most = 0;
        for (const int n : perMinute) {
            most = std::max(most, n);
        }
        const double minutesRun = double(rig::nowUs() - start) / 60e6;
        rig::print(QStringLiteral("unit %1: %2 logins, %3 a minute on average, at most %4 in a "
                                  "minute, the shortest gap between two %5 s (a login read late "
                                  "by a hung unit counted from the hang's start)")
                       .arg(u)
                       .arg(logins.size())
                       .arg(double(logins.size()) / minutesRun, 0, 'f', 2)
                       .arg(most)
                       .arg(double(shortestGapUs) / 1e6, 0, 'f', 1));
        // 29.5 s: the machine's clock and the unit's read the same clock, a little apart.
        loginsWithinBudget = loginsWithinBudget && (shortestGapUs < 0 || shortestGapUs >= 29500000);
    }
    return totals[3] == 0 && totals[4] == 0 && differing == 0 && loginsWithinBudget ? 0 : 1;
}
