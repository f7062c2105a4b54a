// How the read-back reads a unit's answer and compares it with what was set, and
// how it reads its period from the settings.
#include "relay/OnAirCheck.h"

#include <QtTest>

class TestOnAirCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readAndCompared_data();
    void readAndCompared();
    void period_data();
    void period();
};

void TestOnAirCheck::readAndCompared_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("set");
    QTest::addColumn<bool>("same");
    // Each row reads the answer for "rds.ps" first, then compares the value read with what was set
    // both exactly and as the unit's own form.
    QTest::addColumn<bool>("form"); // can be the unit's own form of the value set
    const QString ps = QStringLiteral("MORNING SHOW");
    QTest::newRow("key=value") << "rds.ps=MORNING SHOW" << ps << true << true;
    QTest::newRow("bare value") << "MORNING SHOW" << ps << true << true;
    // The key is matched in any case, and blanks around '=' and at the end are dropped.
    QTest::newRow("key in capitals, blanks") << "RDS.PS = MORNING SHOW " << ps << true << true;
    QTest::newRow("quoted") << "rds.ps=\"MORNING SHOW\"" << ps << true << true;
    // "MORNING " is the 8 characters the unit keeps of "MORNING SHOW": not the same value, but its
    // form.
    QTest::newRow("cut to 8") << "rds.ps=MORNING " << ps << false << true;
    QTest::newRow("upper-cased") << "rds.ps=MORNING SHOW"
                                 << "Morning Show" << false << true;
    QTest::newRow("accent replaced") << "rds.ps=CAFE" << QStringLiteral("CAFÉ") << false << true;
    QTest::newRow("unshown replaced") << "rds.ps=A?B"
                                      << "A|B" << false << true;
    QTest::newRow("another value") << "rds.ps=OTHER" << ps << false << false;
    // An answer longer than what was set is not a form of it; only a cut, upper-casing or replaced
    // characters are.
    QTest::newRow("longer") << "rds.ps=MORNING SHOWS" << ps << false << false;
    QTest::newRow("empty") << "rds.ps=" << ps << false << false;
    // Only the first '=' splits key from value, so "A=B" is read back whole.
    QTest::newRow("value holding =") << "rds.ps=A=B"
                                     << "A=B" << true << true;
    // "rds.psn=1" does not begin with "rds.ps=", so the whole line is taken as a bare value and
    // differs from "1".
    QTest::newRow("a longer key is a bare value") << "rds.psn=1"
                                                  << "1" << false << false;
}

void TestOnAirCheck::readAndCompared() {
    QFETCH(QString, answer);
    QFETCH(QString, set);
    QFETCH(bool, same);
    QFETCH(bool, form);
    const QString value = OnAirCheck::valueRead(answer, QStringLiteral("rds.ps"));
    QCOMPARE(OnAirCheck::sameValue(value, set), same);
    QCOMPARE(OnAirCheck::formOf(value, set), form);
}

void TestOnAirCheck::period_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("valid");
    // A blank, non-numeric or negative text gives the 60 s default and marks it unread.
    QTest::newRow("blank: the default") << "" << 60 << false;
    QTest::newRow("no number") << "often" << 60 << false;
    QTest::newRow("negative") << "-5" << 60 << false;
    // 0 turns the check off; 2 is raised to the 10 s floor; 999999999999 is cut to a day, 86400 s.
    QTest::newRow("off") << "0" << 0 << true;
    QTest::newRow("too often") << "2" << 10 << true;
    QTest::newRow("blanks around") << " 30 " << 30 << true;
    QTest::newRow("beyond a day") << "999999999999" << 86400 << true;
}

void TestOnAirCheck::period() {
    QFETCH(QString, text);
    QFETCH(int, seconds);
    QFETCH(bool, valid);
    // The flag starts opposite to what is expected, so every row shows that periodOf writes it.
    bool read = !valid;
    QCOMPARE(OnAirCheck::periodOf(text, &read), seconds);
    QCOMPARE(read, valid);
}

QTEST_GUILESS_MAIN(TestOnAirCheck)
#include "tst_onaircheck.moc"
