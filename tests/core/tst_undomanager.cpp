/*
 * Checks the undo manager through a counter that registers its own inverse on each change, and
 * through bare QObjects that record closures. Each test builds a fresh manager, drives
 * registration, grouping and undo/redo, then asserts values and the canUndo/canRedo state.
 * Together they fix the rules: nested groups form one step, and a group's actions replay last to
 * first. A fresh registration drops redo, and actions whose target is destroyed or removed do not
 * run.
 */
#include "TavroUndoManager.h"

#include <QSignalSpy>
#include <QtTest>

// A value that registers its own inverse on every change, as the list does.
class Counter : public QObject {
public:
    explicit Counter(TavroUndoManager& undo) : m_undo(undo) {}
    void add(int amount)
    {
        value += amount;
        // Undoing runs add(-amount), which registers add(amount) in turn. The tests expect that
        // registration to become the redo step, so one lambda serves both directions.
        m_undo.registerUndo(this, [this, amount] { add(-amount); });
    }
    int value = 0;

private:
    TavroUndoManager& m_undo;
};

class TestUndoManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepsUndoAndRedo();
    void newRegistrationClearsRedo();
    void groupsUndoAsOneStep();
    void groupActionsRunInReverse();
    void emptyGroupIsNoStep();
    void destroyedTargetIsSkipped();
    void undoWhileGroupOpenIsIgnored();
};

void TestUndoManager::stepsUndoAndRedo()
{
    TavroUndoManager undo;
    Counter counter(undo);
    QSignalSpy stacks(&undo, &TavroUndoManager::stacksChanged);
    QVERIFY(!undo.canUndo());
    counter.add(1);
    counter.add(10);
    // At least two because each add changes the stacks; the exact number of emissions is not fixed
    // here.
    QVERIFY(stacks.count() >= 2);
    undo.undo();
    QCOMPARE(counter.value, 1);
    QVERIFY(undo.canRedo());
    undo.undo();
    QCOMPARE(counter.value, 0);
    QVERIFY(!undo.canUndo());
    undo.undo(); // nothing left
    undo.redo();
    QCOMPARE(counter.value, 1);
    undo.redo();
    QCOMPARE(counter.value, 11);
    QVERIFY(!undo.canRedo());
    undo.undo();
    QCOMPARE(counter.value, 1);
}

void TestUndoManager::newRegistrationClearsRedo()
{
    TavroUndoManager undo;
    Counter counter(undo);
    counter.add(1);
    undo.undo();
    QVERIFY(undo.canRedo());
    // A registration after an undo empties redo, so the next undo only takes back the 5: 0 + 5 =
    // 5, then undo gives 0.
    counter.add(5);
    QVERIFY(!undo.canRedo());
    undo.undo();
    QCOMPARE(counter.value, 0);
}

void TestUndoManager::groupsUndoAsOneStep()
{
    TavroUndoManager undo;
    Counter counter(undo);
    counter.add(100);
    undo.beginUndoGrouping();
    counter.add(1);
    undo.beginUndoGrouping(); // nested groups join the outer one
    counter.add(2);
    undo.endUndoGrouping();
    QVERIFY(undo.canUndo());
    counter.add(3);
    undo.endUndoGrouping();
    QCOMPARE(undo.groupingLevel(), 0);
    // The three grouped adds (1 + 2 + 3) are one step: 106 becomes 100 on undo and 106 again on
    // redo, and two more undos reach 0.
    undo.undo();
    QCOMPARE(counter.value, 100);
    undo.redo();
    QCOMPARE(counter.value, 106);
    undo.undo();
    undo.undo();
    QCOMPARE(counter.value, 0);
}

void TestUndoManager::groupActionsRunInReverse()
{
    TavroUndoManager undo;
    QObject target;
    QStringList order;
    undo.beginUndoGrouping();
    undo.registerUndo(&target, [&] { order << "first"; });
    undo.registerUndo(&target, [&] { order << "second"; });
    undo.endUndoGrouping();
    undo.undo();
    // Undoing a group runs its actions in reverse registration order.
    QCOMPARE(order, (QStringList{"second", "first"}));
}

void TestUndoManager::emptyGroupIsNoStep()
{
    TavroUndoManager undo;
    // An opened and closed group with nothing registered must leave no empty step behind.
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    undo.endUndoGrouping(); // unbalanced end is ignored
    QVERIFY(!undo.canUndo());
}

void TestUndoManager::destroyedTargetIsSkipped()
{
    TavroUndoManager undo;
    int runs = 0;
    {
        QObject target;
        undo.registerUndo(&target, [&] { ++runs; });
    }
    // The target died at the end of the scope above, so its action is dropped instead of run.
    undo.undo();
    QCOMPARE(runs, 0);

    QObject kept;
    QObject dropped;
    undo.registerUndo(&kept, [&] { ++runs; });
    undo.registerUndo(&dropped, [&] { ++runs; });
    undo.removeAllActions(&dropped);
    // Only kept's action runs, and afterwards nothing is left: the removed entry does not count as
    // a step.
    undo.undo();
    QCOMPARE(runs, 1);
    QVERIFY(!undo.canUndo());
}

void TestUndoManager::undoWhileGroupOpenIsIgnored()
{
    TavroUndoManager undo;
    Counter counter(undo);
    counter.add(1);
    undo.beginUndoGrouping();
    // Undo is ignored while a group is open, so the value stays 1 until the group closes.
    undo.undo();
    QCOMPARE(counter.value, 1);
    undo.endUndoGrouping();
    undo.undo();
    QCOMPARE(counter.value, 0);
    // With no target given, everything is removed, the redo left by the undo above included.
    undo.removeAllActions();
    QVERIFY(!undo.canRedo());
}

QTEST_GUILESS_MAIN(TestUndoManager)
#include "tst_undomanager.moc"
