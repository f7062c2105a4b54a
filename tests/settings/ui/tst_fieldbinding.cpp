/*
 * Checks the adapters between plain model fields and Qt views. ListFieldModel presents a ListField
 * as an item model, while bindListView and bindTabWidget keep a view and a field in step in both
 * directions. The model tests attach QAbstractItemModelTester in QtTest mode, so any inconsistent
 * signal fails the test. They also count inserts, removals and resets with signal spies, which
 * ties each field change to one kind of model notification. The long-row test pins down
 * ListField's row truncation and total text budget through its public caps.
 */
#include "model/Fields.h"
#include "model/WindowFields.h"
#include "settings/ui/FieldBinding.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

namespace {

// Reads column 0 of every row through the model's data, as a view would, so comparisons see the
// model and not the field.
QStringList shown(const QAbstractItemModel& model) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        rows << model.index(row, 0).data().toString();
    }
    return rows;
}

} // namespace

class TestFieldBinding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs one field operation with the rows shown afterwards and the count of each kind
    // of model signal.
    void listModelFollowsTheField_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("inserts");
        QTest::addColumn<int>("removals");
        QTest::addColumn<int>("resets");
        // The field starts with a, b, c.
        QTest::newRow("add") << "add" << QStringList{"a", "b", "c", "d"} << 1 << 0 << 0;
        QTest::newRow("insert at the top")
            << "top" << QStringList{"d", "a", "b", "c"} << 1 << 0 << 0;
        QTest::newRow("take the first") << "take" << QStringList{"b", "c"} << 0 << 1 << 0;
        // Two rows taken from the front arrive as a single removal signal.
        QTest::newRow("remove two") << "first2" << QStringList{"c"} << 0 << 1 << 0;
        // Removing nine of three rows empties the list, and this arrives as one reset, not as a
        // removal.
        QTest::newRow("remove all by count") << "first9" << QStringList{} << 0 << 0 << 1;
        QTest::newRow("remove the middle") << "middle" << QStringList{"a", "c"} << 0 << 1 << 0;
        QTest::newRow("clear") << "clear" << QStringList{} << 0 << 0 << 1;
    }
    // One change of the field is one change of the model, checked by Qt's own model
    // tester.
    void listModelFollowsTheField() {
        QFETCH(QString, change);
        ListField field;
        for (const char* row : {"a", "b", "c"}) {
            field.addItem(QString::fromLatin1(row));
        }
        ListFieldModel model(field);
        // Created before the spies and the change, so the tester watches every signal the change
        // emits.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        if (change == QLatin1String("add")) {
            field.addItem(QStringLiteral("d"));
        } else if (change == QLatin1String("top")) {
            field.addCapped(QStringLiteral("d"), true);
        } else if (change == QLatin1String("take")) {
            field.takeFirst();
        } else if (change == QLatin1String("first2")) {
            field.removeFirst(2);
        } else if (change == QLatin1String("first9")) {
            field.removeFirst(9);
        } else if (change == QLatin1String("middle")) {
            field.removeItem(1);
        } else {
            field.clear();
        }
        QTEST(shown(model), "rows");
        QTEST(int(inserts.count()), "inserts");
        QTEST(int(removals.count()), "removals");
        QTEST(int(resets.count()), "resets");
    }

    // Past the display cap the list empties, then takes the new row.
    void cappedListStaysInStep() {
        ListField field;
        ListFieldModel model(field);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The loop adds DisplayCap + 2 rows; only the last, DisplayCap + 1, remains, so the
        // emptying happened before the final row went in.
        for (int i = 0; i <= ListField::DisplayCap + 1; ++i) {
            field.addCapped(QString::number(i));
        }
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, 0).data().toString(), QString::number(ListField::DisplayCap + 1));
    }

    void longRowsKeepTheListBounded_data() {
        QTest::addColumn<bool>("atTop");
        QTest::newRow("rows added at the end") << false;
        QTest::newRow("rows added at the top") << true;
    }
    // A peer flooding the list with long lines: each row is cut and says so, the oldest
    // rows go until the newest fits, and the view follows each removal.
    void longRowsKeepTheListBounded() {
        QFETCH(bool, atTop);
        ListField field;
        ListFieldModel model(field);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        field.addCapped(QStringLiteral("oldest"), atTop);
        // The oldest row is selected so that its eviction shows up in the selection.
        field.setSelection(0);
        // Each added row is its number followed by 65536 plus signs.
        const QString line(64 * 1024, u'+');
        for (int i = 0; i < 300; ++i) {
            field.addCapped(QString::number(i) + line, atTop);
        }
        qsizetype total = 0;
        for (const QString& row : field.rows()) {
            total += row.size();
        }
        // textSize must equal the summed row lengths, so the running total stays exact while rows
        // are cut and evicted.
        QCOMPARE(field.textSize(), total);
        QVERIFY(total <= ListField::TextCap);
        QVERIFY(field.count() > 100);
        const QString newest = field.at(atTop ? 0 : field.count() - 1);
        QVERIFY(newest.startsWith(QStringLiteral("299++")));
        // Row "299" has 3 + 65536 characters, so the marker reports that length minus RowCap as
        // cut.
        const QString cut = QStringLiteral(" ... (%1 characters cut) ... ")
                                .arg(line.size() + 3 - ListField::RowCap);
        // The marker follows the first RowCap - RowEndKept characters, and the last RowEndKept
        // characters come after it, so the row holds RowCap characters plus the marker.
        QCOMPARE(newest.indexOf(cut), ListField::RowCap - ListField::RowEndKept);
        QCOMPARE(newest.size(), ListField::RowCap + cut.size());
        QVERIFY(!field.rows().contains(QStringLiteral("oldest")));
        QCOMPARE(field.selection(), -1); // the selected row went
        QCOMPARE(shown(model), field.rows());
    }

    // The list shows the field's selection; a row the person picks becomes it; rows
    // added meanwhile keep the choice on the same row.
    void listSelectionBothWays() {
        ListField field;
        QListView view;
        bindListView(&view, field);
        for (const char* row : {"a", "b", "c"}) {
            field.addItem(QString::fromLatin1(row));
        }
        field.setSelection(2);
        QCOMPARE(view.currentIndex().row(), 2);
        view.setCurrentIndex(view.model()->index(0, 0));
        QCOMPARE(field.selection(), 0);
        // Inserting above the selected row carries the selection down from 0 to 1, in the field
        // and in the view.
        field.insertItem(0, QStringLiteral("z"));
        QCOMPARE(field.selection(), 1);
        QCOMPARE(view.currentIndex().row(), 1);
        field.clear();
        QCOMPARE(field.selection(), -1);
        QVERIFY(!view.selectionModel()->hasSelection());
    }

    void tabsBothWays() {
        TabStripField field{{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}};
        QTabWidget tabs;
        for (int i = 0; i < field.count(); ++i) {
            tabs.addTab(new QWidget, field.text(i));
        }
        // Availability set before binding must already show once the binding is made.
        field.setAvailable(1, false);
        bindTabWidget(&tabs, field);
        QVERIFY(!tabs.isTabVisible(1));
        QSignalSpy switches(&field, &TabStripField::switched);
        tabs.setCurrentIndex(2);
        QCOMPARE(field.current(), 2);
        QCOMPARE(switches.count(), 1);
        field.setCurrent(0);
        QCOMPARE(tabs.currentIndex(), 0);
        QCOMPARE(switches.count(), 2); // once per switch, not echoed
        field.setAvailable(1, true);
        QVERIFY(tabs.isTabVisible(1));
    }
};

QTEST_MAIN(TestFieldBinding)
#include "tst_fieldbinding.moc"
