// How soon a unit that rebooted while idle is on air again with the player's values:
// the time from the unit taking connections again to it receiving the programme-
// service name the player last set, and the part of it after the login.
//
//   bench_restore [rounds] [refusal ms]   3 rounds, a 2 000 ms reboot, by default
//
// The headless program and the simulator (one unit); in each round the player sets
// a name, a text and a preset, the unit stays idle for 1, 11 or 21 s, then is power-
// cycled (sessions reset, values back to their start) and refuses connections for
// the reboot's length. The unit is tried again every 2 s for the first 3 minutes of
// the outage, then at the program's 30 s reconnection, so the first figure depends
// on where the reboot's end falls between two attempts, and on the reboot's length
// once it passes 3 minutes. Times come from the simulator's own time-stamped record.
#include "HeadlessRig.h"

#include <QCoreApplication>

namespace {

struct Round {
    double fromAcceptingMs = -1; // from taking connections again to the name received
    double fromLoginMs = -1;     // from the login line to the name received
};

// The time stamp of the first line equal to "text" (or starting with it, "prefix").
std::optional<qint64> stampOf(const std::vector<std::pair<qint64, QByteArray>>& lines,
                              const QByteArray& text, bool prefix = false) {
    for (const auto& [stamp, line] : lines) {
        if (prefix ? line.startsWith(text) : line == text) {
            return stamp;
        }
    }
    return std::nullopt;
}

QString summary(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return QStringLiteral("min %1, median %2, max %3 ms")
        .arg(values.front(), 0, 'f', 1)
        .arg(rig::percentile(values, 50), 0, 'f', 1)
        .arg(values.back(), 0, 'f', 1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int rounds = std::max(1, args.value(0, QStringLiteral("3")).toInt());
    const int refusalMs = std::max(0, args.value(1, QStringLiteral("2000")).toInt());

    rig::Simulator sim(1, {QStringLiteral("--control")});
    QTemporaryDir root;
    rig::writeSettings(root.path(), sim.ports(), 1);
    rig::Program program(root.path());
    if (!program.running() || program.listenerPorts().isEmpty()) {
        rig::print(QStringLiteral("the program did not start"));
        return 1;
    }
    rig::Sender player(program.listenerPorts().first());
    qint64 offset = 0;
    std::vector<double> fromAccepting;
    std::vector<double> fromLogin;
    for (int round = 1; round <= rounds; ++round) {
        const QByteArray name = "rds.ps=ROUND" + QByteArray::number(round);
        for (const QByteArray& command :
             {QByteArray("preset.current=3"),
              QByteArray("rds.rt=Round ") + QByteArray::number(round), name}) {
            player.send("<SD4:" + command + ">");
        }
        // Taken, answered, and idle; 10 s longer each round, so that the rounds
        // meet the program's 30 s reconnection timer at different points.
        QThread::msleep(1000 + 10000 * unsigned((round - 1) % 3));
        sim.lines(&offset); // what came before the reboot
        sim.control("power-cycle " + QByteArray::number(refusalMs));
        if (!sim.said("accepting connections", round, refusalMs + 10000)) {
            rig::print(QStringLiteral("round %1: the simulator did not come back").arg(round));
            return 1;
        }
        const qint64 accepting = rig::nowUs();
        std::vector<std::pair<qint64, QByteArray>> after;
        std::optional<qint64> received;
        while (!received && rig::nowUs() - accepting < 120 * 1000000LL) {
            QThread::msleep(20);
            const std::vector<std::pair<qint64, QByteArray>> more = sim.lines(&offset);
            after.insert(after.end(), more.begin(), more.end());
            received = stampOf(after, name);
        }
        if (!received) {
            rig::print(QStringLiteral("round %1: the name never came back").arg(round));
            return 1;
        }
        const Round r{double(*received - accepting) / 1000.0,
                      double(*received - stampOf(after, "login ", true).value_or(*received)) /
                          1000.0};
        fromAccepting.push_back(r.fromAcceptingMs);
        fromLogin.push_back(r.fromLoginMs);
        rig::print(QStringLiteral("round %1: name right %2 ms after the unit took connections "
                                  "again, %3 ms after the login line")
                       .arg(round)
                       .arg(r.fromAcceptingMs, 0, 'f', 1)
                       .arg(r.fromLoginMs, 0, 'f', 3));
    }
    rig::print(QStringLiteral("from taking connections again to the name right: %1")
                   .arg(summary(fromAccepting)));
    rig::print(QStringLiteral("from the login line to the name right: %1").arg(summary(fromLogin)));
    return program.stop() == 0 ? 0 : 1;
}
