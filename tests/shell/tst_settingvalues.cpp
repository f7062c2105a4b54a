// --check-config and the reload judge each value alike: from a station whose every
// value is usable, a value the check calls unusable is one the reload refuses, and a
// value the check takes the reload takes too.
#include "ProgramFixture.h"

#include "base/VisibleText.h"
#include "shell/ConfigurationCheck.h"
#include "shell/OfflineSetup.h"
#include "shell/SettingsReload.h"
#include "supervision/SupervisionSettings.h"

#include <QDir>
#include <QTextStream>
#include <QtTest>

namespace {

const QString Listener1 = QStringLiteral("Peripheriques_Reseau_Reception_UDP_1");
const QString Emitter0 = QStringLiteral("Peripheriques_Reseau_Emission_UDP_0");

struct Key {
    QString section;
    QString key;
    QString value;
};

// Usable on any machine: loopback addresses, no listening port of its own (0 is one
// of the system's choosing, which the check does not try), the endpoint off.
const QList<Key> Station{
    {QStringLiteral("Sound4"), QStringLiteral("IP_0"), QStringLiteral("127.0.0.1")},
    {QStringLiteral("Sound4"), QStringLiteral("Port_0"), QStringLiteral("3003")},
    {QStringLiteral("Sound4"), QStringLiteral("Connected_0"), QStringLiteral("1")},
    {QStringLiteral("Sound4"), QStringLiteral("Verifier_Etat"), QStringLiteral("60")},
    {QStringLiteral("Email"), QStringLiteral("Smtp_Serveur"), QStringLiteral("127.0.0.1")},
    {QStringLiteral("Email"), QStringLiteral("Expediteur_Adresse"),
     QStringLiteral("alertes@radio-nord.test")},
    {Listener1, QStringLiteral("IP"), QStringLiteral("127.0.0.1")},
    {Listener1, QStringLiteral("Actif"), QStringLiteral("1")},
    {Emitter0, QStringLiteral("IP"), QStringLiteral("127.0.0.1")},
    {Emitter0, QStringLiteral("Port1"), QStringLiteral("7000")},
    {Emitter0, QStringLiteral("Actif"), QStringLiteral("1")},
};

struct Rig {
    ProgramFixture f;
    Program& p = f.program;

    // started: keys written over the station's before the running program loads it.
    explicit Rig(const QList<Key>& started = {}) {
        const QString folder = f.root.path() + QStringLiteral("/c/Mirevox/Ondelia/Settings");
        QDir().mkpath(folder);
        QFile site(folder + QStringLiteral("/KZ3_Config.ini"));
        if (site.open(QIODevice::WriteOnly)) {
            site.write("[Site]\r\nLib=Radio Nord\r\n");
        }
        OfflineSetup(p).prepare(QString());
        for (const Key& k : Station + started) {
            write(k.section, k.key, k.value);
        }
        // The running program: the settings as its start loads them.
        p.settings.InitSettings();
        p.settings.InitSettingsPeripheriques(false);
        p.supervisionSettings =
            SupervisionSettings::read(p.ini.snapshot(p.settings.settingsFile()));
    }
    void write(const QString& section, const QString& key, const QString& value) {
        const QString file = section.startsWith(QStringLiteral("Peripheriques"))
                                 ? p.settings.peripheralsFile()
                                 : p.settings.settingsFile();
        QVERIFY(p.ini.EcritureIni(file, section, key, value));
    }
    // The check's exit status; its "unusable" lines in `unusable`.
    int check(QStringList& unusable) {
        QString text;
        QTextStream out(&text);
        const int status = ConfigurationCheck(p, out).run(QString());
        for (const QString& line : text.split(u'\n')) {
            if (line.startsWith(QStringLiteral("  unusable: "))) {
                unusable << line;
            }
        }
        return status;
    }
    QString refusals() const {
        return p.frmMain.ListeIncidents[0].rows().filter(QStringLiteral("reload of")).join(u'\n');
    }
};

} // namespace

class TestSettingValues : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void judgedAlike_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("good"); // differs from the station's: the reload judges it
        QTest::addColumn<QString>("bad");
        const auto row = [](const QString& section, const char* key, const char* good,
                            const char* bad) {
            QTest::addRow("%s %s=%s", qPrintable(section), key,
                          qPrintable(withVisibleControls(QString::fromLatin1(bad))))
                << section << QString::fromLatin1(key) << QString::fromLatin1(good)
                << QString::fromLatin1(bad);
        };
        const QString sound4 = QStringLiteral("Sound4");
        const QString email = QStringLiteral("Email");
        const QString supervision = QStringLiteral("Supervision");
        row(sound4, "Port_0", "3005", "30x3");
        row(sound4, "Port_0", "65535", "0");
        row(sound4, "Verifier_Etat", "0", "abc");
        row(sound4, "IP_0", "127.0.0.2", "300.1.1.1");
        row(sound4, "IP_0", "localhost", "unit 2");
        // The login line would carry them to the unit.
        row(sound4, "NoSerie_0", "SN-2291", "SN\x1b[2J");
        row(sound4, "User_0", "ops", "ad\x08min");
        row(sound4, "PW_0", "s3cret", "pw\x7f");
        row(Listener1, "IP", "0.0.0.0", "");
        row(Listener1, "IP", "0.0.0.0", "300.1.1.1");
        row(Listener1, "IP", "0.0.0.0", "::1"); // IPv4 sockets only
        row(Listener1, "Port", "0", "5x");
        row(Listener1, "Sources", "127.0.0.1", "300.1.2.3/99");
        row(Emitter0, "IP", "192.0.2.10", " ");
        row(Emitter0, "IP", "192.0.2.10", "192.0.2.10:7000");
        row(Emitter0, "Port1", "7001", "0");
        row(Emitter0, "Port2", "0", "70000"); // 0 or blank: no second port
        row(email, "Smtp_Port", "587", "25x");
        row(email, "Smtp_Securite", "starttls", "ssl3");
        row(email, "Smtp_Delai", "20", "0");
        row(email, "DelaiAlerteSound4", "300", "-5");
        row(email, "DelaiRetourSound4", "30", "soon");
        row(email, "Expediteur_Adresse", "ops@radio-nord.test", "ops");
        row(supervision, "Port", "0", "abc");
        row(supervision, "Adresse", "::1", "nowhere");
        // No client sends it; blanks alone would be read as no token at all.
        row(supervision, "Jeton", "s3cret", "\x1b\x1b");
        row(supervision, "Jeton", "s3cret", "'   '");
    }
    void judgedAlike() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, good);
        QFETCH(QString, bad);
        Rig r;
        QStringList unusable;
        QCOMPARE(r.check(unusable), 0);

        r.write(section, key, bad);
        QCOMPARE(r.check(unusable), 1);
        QCOMPARE(unusable.size(), 1);
        QVERIFY2(unusable[0].contains(key), qPrintable(unusable[0]));
        QVERIFY(!SettingsReload(r.p).run());
        QVERIFY2(r.refusals().contains(key), qPrintable(r.refusals()));

        unusable.clear();
        r.write(section, key, good);
        QCOMPARE(r.check(unusable), 0);
        QCOMPARE(unusable, QStringList());
        QVERIFY2(SettingsReload(r.p).run(), qPrintable(r.refusals()));
    }

    // Not unusable, but told: a name that does not resolve (yet), a value longer than
    // what is read; and a control character of the files never reaches the terminal.
    void checkWarns_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("told");
        QTest::newRow("unit name")
            << QStringLiteral("Sound4") << QStringLiteral("IP_0") << QStringLiteral("unit.invalid")
            << 0 << QStringLiteral("\"unit.invalid\" (IP_0) does not resolve");
        QTest::newRow("emitter name")
            << Emitter0 << QStringLiteral("IP") << QStringLiteral("emitter.invalid") << 0
            << QStringLiteral("\"emitter.invalid\" (IP of [") + Emitter0 +
                   QStringLiteral("]) does not resolve");
        QTest::newRow("cut") << QStringLiteral("Sound4") << QStringLiteral("PW_0")
                             << QString(300, u'x') << 0
                             << QStringLiteral("PW_0 of [Sound4] is 300 characters long");
        QTest::newRow("controls shown")
            << Listener1 << QStringLiteral("Sources") << QStringLiteral("10.0.0.1\x1b]0;x\x07") << 1
            << QStringLiteral("10.0.0.1<0x1B>]0;x<0x07>");
    }
    void checkWarns() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, status);
        QFETCH(QString, told);
        Rig r;
        r.write(section, key, value);
        QString text;
        QTextStream out(&text);
        QCOMPARE(ConfigurationCheck(r.p, out).run(QString()), status);
        QVERIFY2(text.contains(told), qPrintable(text));
        QVERIFY2(!hasControlCharacter(QString(text).remove(u'\n')), qPrintable(text));
        QVERIFY2(!text.contains(QString(300, u'x')), "a value is never printed whole");
    }

    // The reload refuses only what changed: a unit's bad port that the running
    // program started with holds back no other change, as long as the unit's values
    // stay as they are.
    void unchangedValueHoldsNothingBack() {
        Rig r({{QStringLiteral("Sound4"), QStringLiteral("Port_0"), QStringLiteral("30x3")}});
        QStringList unusable;
        QCOMPARE(r.check(unusable), 1);
        r.write(Emitter0, QStringLiteral("Port1"), QStringLiteral("7001"));
        QVERIFY2(SettingsReload(r.p).run(), qPrintable(r.refusals()));
        QCOMPARE(r.p.frmSetup.TexteUDPPortCible[0].text(), QStringLiteral("7001"));
        r.write(QStringLiteral("Sound4"), QStringLiteral("IP_0"), QStringLiteral("127.0.0.2"));
        QVERIFY(!SettingsReload(r.p).run());
        QVERIFY2(r.refusals().contains(QStringLiteral("Port_0")), qPrintable(r.refusals()));
    }
};

QTEST_GUILESS_MAIN(TestSettingValues)
#include "tst_settingvalues.moc"
