/*
 * Exercises TavroList<Entry>, its selection, undo and JSON, and TavroListModel. The test element
 * derives its id, title and url from one letter, so lists and selections can be written as strings
 * such as "A,B'" and compared after each step. A prime keeps the letter's id but raises value,
 * which gives an element that shares an id with another yet is not equal to it. apply() maps
 * operation strings onto the list's mutators, so the table-driven tests can run any of them and
 * then check items, selection, signals and the undo stack. Model tests wrap TavroListModel in
 * QAbstractItemModelTester, which checks every row signal for consistency with the rows.
 */
#include "TavroList.h"
#include "TavroListModel.h"
#include "TavroUndoManager.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using TavroJson::Json;

namespace {

// A list element with plain fields for id, title and url and computed texts.
struct Entry {
    // The id is what selection, lookups by id and update() match on.
    QUuid id;
    QString title;
    QUrl url;
    // The number of primes in the element's name, so A' has value 1.
    int value = 0;

    // Computed texts that the list exposes through itemSubtitle and itemDetail; detail is value as
    // text.
    QString subtitle() const { return title.isEmpty() ? QString() : "sub " + title; }
    QString detail() const { return QString::number(value); }

    // These keys, starting with "id", are what each item of the list's JSON begins with in
    // TestList::json.
    Json toJson() const
    {
        Json json;
        json["id"] = id;
        json["title"] = title;
        json["url"] = url;
        json["value"] = value;
        return json;
    }
    // The braced initializer follows the field order id, title, url, value. A missing or mistyped
    // key throws DecodingError from field<>, which the bad-element row of jsonRequiresBothKeys
    // depends on.
    static Entry fromJson(const Json& json)
    {
        return {TavroJson::field<QUuid>(json, "id"), TavroJson::field<QString>(json, "title"),
                TavroJson::field<QUrl>(json, "url"), TavroJson::field<int>(json, "value")};
    }
    // The defaulted equality compares all four fields, so A and A' are unequal even though their
    // ids match.
    friend bool operator==(const Entry&, const Entry&) = default;
};
// Entry must satisfy the TavroItem concept to be a TavroList element.
static_assert(TavroItem<Entry>);

using List = TavroList<Entry>;

// The letter's character code, as two hex digits, ends an otherwise zero UUID. For example, 'B' is
// 66, which is 0x42, so idOf('B') ends in 42.
QUuid idOf(char name)
{
    return QUuid::fromString(
        QStringLiteral("00000000-0000-0000-0000-0000000000%1").arg(int(name), 2, 16, QChar('0')));
}

// "A" -> the element A; a prime ("A'") is A's id with another value.
Entry entry(const QString& name)
{
    // Only the first character picks the id, title and url; the prime count becomes value, so
    // "A''" gives A with value 2.
    const char letter = name.at(0).toLatin1();
    return {idOf(letter), QString(letter), QUrl("file:///music/" + QString(letter) + ".mp3"),
            int(name.count('\''))};
}

// Empty parts are skipped, so an empty string gives an empty list.
QList<Entry> entries(const QString& names)
{
    QList<Entry> list;
    for (const QString& name : names.split(',', Qt::SkipEmptyParts))
        list.append(entry(name));
    return list;
}

// Inverse of entries(): each element is written back as its title followed by value primes.
QString names(const QList<Entry>& list)
{
    QStringList out;
    for (const Entry& e : list)
        out << e.title + QString(e.value, '\'');
    return out.join(',');
}

// Recovers each letter from the last two hex digits of its id. The result is sorted because QSet
// iteration order is unspecified.
QString names(const QSet<QUuid>& ids)
{
    QStringList out;
    for (const QUuid& id : ids)
        out << QString(QChar(id.toString(QUuid::WithoutBraces).right(2).toInt(nullptr, 16)));
    out.sort();
    return out.join(',');
}

// Maps letters to ids without building elements, so unlisted letters such as Z can be used as
// stale or foreign ids.
QSet<QUuid> ids(const QString& letters)
{
    QSet<QUuid> set;
    for (const QString& name : letters.split(',', Qt::SkipEmptyParts))
        set.insert(idOf(name.at(0).toLatin1()));
    return set;
}

// The operations of the tables, by name.
void apply(List& list, const QString& op)
{
    // Operations are space-separated words: a name, an optional argument and, for insert only, an
    // index.
    const QStringList parts = op.split(' ');
    // value(1) gives an empty string for operations without an argument, such as removeLast.
    const QString arg = parts.value(1);
    // Each name maps to one list call. remove takes the element built from the letter, removeId
    // its id and removeUrl its url, and appendContents and removeContents take a comma list. An
    // unknown name aborts through qFatal, so a typo in a table cannot pass as a no-op.
    if (parts[0] == "append")
        list.append(entry(arg));
    else if (parts[0] == "appendContents")
        list.append(entries(arg));
    else if (parts[0] == "insert")
        list.insert(entry(arg), parts[2].toLongLong());
    else if (parts[0] == "remove")
        list.remove(entry(arg));
    else if (parts[0] == "removeId")
        list.remove(idOf(arg.at(0).toLatin1()));
    else if (parts[0] == "removeUrl")
        list.remove(entry(arg).url);
    else if (parts[0] == "removeAt")
        list.removeAt(arg.toLongLong());
    else if (parts[0] == "removeContents")
        list.remove(entries(arg));
    else if (parts[0] == "removeAllWhere")
        list.removeAll([&](const Entry& e) { return e.title == arg; });
    else if (parts[0] == "removeLast")
        list.removeLast();
    else if (parts[0] == "removeSelected")
        list.removeSelected();
    else if (parts[0] == "removeAll")
        list.removeAll();
    else if (parts[0] == "update")
        list.update(entry(arg));
    else if (parts[0] == "setSelection")
        list.setSelection(ids(arg));
    else if (parts[0] == "selectOnly")
        list.selectOnly(entry(arg));
    else if (parts[0] == "clearSelection")
        list.clearSelection();
    else
        qFatal("unknown operation %s", qPrintable(op));
}

} // namespace

class TestList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void queries();
    void itemAtOutsideTheList_data();
    void itemAtOutsideTheList();
    void duplicateIds();
    void undoRedo_data();
    void undoRedo();
    void noOps_data();
    void noOps();
    void removeContentsRemovesEveryEqualElement();
    void selectionOperations();
    void appendingNothingStillRegisters();
    void selectedItemsSkipRemovedIds();
    void removeAllOnEmptyListNotifies();
    void observersReadTheOldValueBeforeAChange();
    void undoManagerIsHeldWeakly();
    void json();
    void jsonRequiresBothKeys_data();
    void jsonRequiresBothKeys();
    void modelFollowsTheList();
    void modelUpdateChangesOneRow();
    void modelRowsForScatteredRemoval();
    void modelSelectionRows();
    void elementsChangedNamesTheTouchedIds_data();
    void elementsChangedNamesTheTouchedIds();
    void setItemsReplacesTheChangedRunsOnly();
};

void TestList::queries()
{
    List list;
    QVERIFY(list.isEmpty());
    list.setItems(entries("A,B,C"));
    QCOMPARE(list.count(), 3);
    QVERIFY(!list.isEmpty());
    QCOMPARE(list.item(idOf('B'))->title, QString("B"));
    QCOMPARE(list.item(entry("C").url)->title, QString("C"));
    QVERIFY(!list.item(idOf('Z')));
    QVERIFY(!list.item(QUrl("file:///nothing")));
    QVERIFY(list.contains(entry("A")));
    // The comparison is by full value, but the next check finds A' through its id.
    QVERIFY(!list.contains(entry("A'"))); // same id, not equal
    QVERIFY(list.containsSameIDs(entry("A'")));
    QVERIFY(list.contains(idOf('A')));
    QVERIFY(list.containsItemID(idOf('A')));
    QVERIFY(!list.contains(idOf('Z')));
    QVERIFY(list.contains(entry("B").url));
    // firstIndex given an element matches by id, so C' finds C at row 2 even though the two are
    // unequal.
    QCOMPARE(list.firstIndex(entry("C'")), 2);
    QCOMPARE(list.firstIndex(idOf('B')), 1);
    QCOMPARE(list.firstIndex(idOf('Z')), std::nullopt);
    // filter keeps the surviving elements in list order.
    QCOMPARE(names(list.filter([](const Entry& e) { return e.title != "B"; })), QString("A,C"));
    QCOMPARE(list.itemAt(0)->title, QString("A"));
    QCOMPARE(list.itemTitle(1), QString("B"));
    QCOMPARE(list.itemSubtitle(1), QString("sub B"));
    QCOMPARE(list.itemDetail(1), QString("0"));
    QCOMPARE(list.itemUrl(2), entry("C").url);
    // Row 3 is past the end, so the text accessors return an empty string instead of failing.
    QCOMPARE(list.itemTitle(3), QString());
    // Name and extension both come from the last path segment of the element's url, "A.mp3".
    QCOMPARE(TavroItemFields::fileName(entry("A")), QString("A.mp3"));
    QCOMPARE(TavroItemFields::fileExtension(entry("A")), QString("mp3"));
}

void TestList::itemAtOutsideTheList_data()
{
    QTest::addColumn<qint64>("index");
    // The rows cover both sides of the range: one below 0, exactly count, and far past it.
    QTest::newRow("-1") << qint64(-1);
    QTest::newRow("count") << qint64(2);
    QTest::newRow("far") << qint64(1000);
}

void TestList::itemAtOutsideTheList()
{
    QFETCH(qint64, index);
    List list;
    list.setItems(entries("A,B"));
    QVERIFY(!list.itemAt(index));
    // Outside the list, itemId gives a null QUuid.
    QCOMPARE(list.itemId(index), QUuid());
}

void TestList::duplicateIds()
{
    TavroUndoManager undo;
    List list;
    list.setUndoMgr(&undo);
    list.append(entry("A"));
    // append does not refuse a second element whose id is already listed.
    list.append(entry("A'"));
    QCOMPARE(list.count(), 2);
    // A lookup by id returns the first match, the original A with value 0.
    QCOMPARE(list.item(idOf('A'))->value, 0);
    // The undo of the second append removes the first element with that id.
    undo.undo();
    // Only A' is left, so the undo removed the element at row 0, not the one it appended.
    QCOMPARE(names(list.items()), QString("A'"));
}

void TestList::undoRedo_data()
{
    // Lists and selections are letter strings. after is the order once op has run, afterUndo the
    // order once it is undone, and selectionAfterUndo the selection once it is undone.
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("afterUndo");
    QTest::addColumn<QString>("selectionAfterUndo");

    QTest::newRow("append") << "A"
                            << ""
                            << "append X"
                            << "A,X"
                            << "A"
                            << "";
    QTest::newRow("append contents") << "A"
                                     << ""
                                     << "appendContents X,Y"
                                     << "A,X,Y"
                                     << "A"
                                     << "";
    QTest::newRow("insert at 0") << "A"
                                 << ""
                                 << "insert X 0"
                                 << "X,A"
                                 << "A"
                                 << "";
    QTest::newRow("insert at count") << "A"
                                     << ""
                                     << "insert X 1"
                                     << "A,X"
                                     << "A"
                                     << "";
    // A single-element remove is undone at its old row, so the order returns to A,B.
    QTest::newRow("remove") << "A,B"
                            << ""
                            << "remove A"
                            << "B"
                            << "A,B"
                            << "";
    // The undo re-inserts the argument, not the removed value.
    QTest::newRow("remove by id match") << "A,B"
                                        << ""
                                        << "remove A'"
                                        << "B"
                                        << "A',B"
                                        << "";
    QTest::newRow("remove at") << "A,B"
                               << ""
                               << "removeAt 1"
                               << "A"
                               << "A,B"
                               << "";
    QTest::newRow("remove last") << "A,B"
                                 << ""
                                 << "removeLast"
                                 << "A"
                                 << "A,B"
                                 << "";
    // These removals, like removeId, removeAllWhere and removeSelected below, are undone by
    // appending the removed elements at the end, so B,A rather than A,B.
    QTest::newRow("remove contents") << "A,B"
                                     << ""
                                     << "removeContents A"
                                     << "B"
                                     << "B,A"
                                     << "";
    QTest::newRow("remove id") << "A,B,C"
                               << ""
                               << "removeId A"
                               << "B,C"
                               << "B,C,A"
                               << "";
    QTest::newRow("remove url") << "A,B"
                                << ""
                                << "removeUrl B"
                                << "A"
                                << "A,B"
                                << "";
    // Both A elements go, and both come back after B on undo.
    QTest::newRow("remove all where") << "A,B,A"
                                      << ""
                                      << "removeAllWhere A"
                                      << "B"
                                      << "B,A,A"
                                      << "";
    QTest::newRow("remove selected") << "A,B"
                                     << "A"
                                     << "removeSelected"
                                     << "B"
                                     << "B,A"
                                     << "";
    // The undo restores the items, but selectionAfterUndo is empty, so the former selection B is
    // not brought back.
    QTest::newRow("remove all") << "A,B"
                                << "B"
                                << "removeAll"
                                << ""
                                << "A,B"
                                << "";
    QTest::newRow("update") << "A,B"
                            << ""
                            << "update A'"
                            << "A',B"
                            << "A,B"
                            << "";
    QTest::newRow("set selection") << "A,B"
                                   << ""
                                   << "setSelection A"
                                   << "A,B"
                                   << "A,B"
                                   << "";
    // selectOnly moves the selection from A to B, and its undo returns it to A.
    QTest::newRow("select only") << "A,B"
                                 << "A"
                                 << "selectOnly B"
                                 << "A,B"
                                 << "A,B"
                                 << "A";
    // Clearing two selected ids is undone to the full former set.
    QTest::newRow("clear selection") << "A,B"
                                     << "A,B"
                                     << "clearSelection"
                                     << "A,B"
                                     << "A,B"
                                     << "A,B";
}

void TestList::undoRedo()
{
    QFETCH(QString, initial);
    QFETCH(QString, selection);
    QFETCH(QString, op);
    QFETCH(QString, after);
    QFETCH(QString, afterUndo);
    QFETCH(QString, selectionAfterUndo);

    TavroUndoManager undo;
    List list;
    list.setItems(entries(initial));
    // Setup happens before setUndoMgr, and the checks below expect op to leave exactly one undo
    // step.
    list.assignSelection(ids(selection));
    list.setUndoMgr(&undo);

    apply(list, op);
    QCOMPARE(names(list.items()), after);
    // The selection left by op is recorded so that the redo can be checked to restore it exactly.
    const QString selectionAfter = names(list.selection());
    QVERIFY(undo.canUndo());
    undo.undo();
    QCOMPARE(names(list.items()), afterUndo);
    QCOMPARE(names(list.selection()), selectionAfterUndo);
    // One undo empties the stack and one redo refills it, so op registered exactly one step.
    QVERIFY(!undo.canUndo());
    QVERIFY(undo.canRedo());
    undo.redo();
    QCOMPARE(names(list.items()), after);
    QCOMPARE(names(list.selection()), selectionAfter);
    QVERIFY(undo.canUndo());
    QVERIFY(!undo.canRedo());
}

void TestList::noOps_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("op");
    QTest::newRow("remove unlisted") << ""
                                     << "remove Z";
    QTest::newRow("remove id unlisted") << ""
                                        << "removeId Z";
    QTest::newRow("remove url unlisted") << ""
                                         << "removeUrl Z";
    QTest::newRow("remove at -1") << ""
                                  << "removeAt -1";
    QTest::newRow("remove at count") << ""
                                     << "removeAt 2";
    // Z is unlisted and A' equals no listed element, so nothing matches.
    QTest::newRow("remove contents unlisted") << ""
                                              << "removeContents Z,A'";
    QTest::newRow("remove all where none") << ""
                                           << "removeAllWhere Z";
    // Valid insert positions are 0 to count, so 3 on a two-element list and -1 are both refused.
    QTest::newRow("insert at count + 1") << ""
                                         << "insert X 3";
    QTest::newRow("insert at -1") << ""
                                  << "insert X -1";
    QTest::newRow("update unlisted") << ""
                                     << "update Z";
    QTest::newRow("set selection unlisted") << ""
                                            << "setSelection Y,Z";
    // Setting the current selection changes nothing, even with an unlisted id added, because
    // unlisted ids are dropped first.
    QTest::newRow("set selection current") << "A"
                                           << "setSelection A";
    QTest::newRow("set selection current plus unlisted") << "A"
                                                         << "setSelection A,Z";
    // The selected ids match no element, so removeSelected has nothing to remove.
    QTest::newRow("remove selected, stale ids") << "Y,Z"
                                                << "removeSelected";
    QTest::newRow("clear empty selection") << ""
                                           << "clearSelection";
}

void TestList::noOps()
{
    QFETCH(QString, selection);
    QFETCH(QString, op);
    TavroUndoManager undo;
    List list;
    list.setItems(entries("A,B"));
    list.assignSelection(ids(selection));
    list.setUndoMgr(&undo);
    // The spies show a no-op announces nothing at all, not merely that the data ends up equal.
    QSignalSpy items(&list, &TavroListObject::itemsAboutToChange);
    QSignalSpy selected(&list, &TavroListObject::selectionAboutToChange);

    apply(list, op);
    QCOMPARE(names(list.items()), QString("A,B"));
    QCOMPARE(list.selection(), ids(selection));
    QVERIFY(!undo.canUndo());
    QCOMPARE(items.count(), 0);
    QCOMPARE(selected.count(), 0);
}

void TestList::removeContentsRemovesEveryEqualElement()
{
    TavroUndoManager undo;
    List list;
    // A occurs twice and B' is a different value with B's id.
    list.setItems(entries("A,B,A,C,B'"));
    list.assignSelection(ids("A,C"));
    list.setUndoMgr(&undo);
    QSignalSpy changes(&list, &TavroListObject::itemsAboutToChange);
    // Two values equal to three listed elements; B' is not equal to B.
    list.remove(entries("A,B"));
    QCOMPARE(names(list.items()), QString("C,B'"));
    // Removing three elements is announced as one change.
    QCOMPARE(changes.count(), 1);
    // The selection is not pruned when its elements are removed.
    QCOMPARE(list.selection(), ids("A,C"));
    undo.undo();
    // Undo appends the argument values once each, giving C,B',A,B, rather than restoring the three
    // removed elements at their rows.
    QCOMPARE(names(list.items()), QString("C,B',A,B"));
    QVERIFY(!undo.canUndo());
}

void TestList::selectionOperations()
{
    TavroUndoManager undo;
    List list;
    list.setItems(entries("A,B,C"));
    list.setUndoMgr(&undo);

    list.select(idOf('Z')); // not listed
    QVERIFY(list.isSelectionEmpty());
    list.select(entry("A"));
    list.select(idOf('B'));
    QCOMPARE(names(list.selection()), QString("A,B"));
    // Toggling removes A, which was selected, and adds C, which was not.
    list.toggleSelection(entry("A"));
    list.toggleSelection(entry("C"));
    QCOMPARE(names(list.selection()), QString("B,C"));
    list.deselect(entry("B"));
    // Deselecting an unlisted id is ignored.
    list.deselect(idOf('Z'));
    QCOMPARE(names(list.selection()), QString("C"));
    list.selectAll();
    QCOMPARE(names(list.selection()), QString("A,B,C"));
    // The plain property takes anything and registers nothing.
    list.assignSelection(ids("Z"));
    QCOMPARE(names(list.selection()), QString("Z"));
    // None of the select, toggle, deselect or selectAll calls registered an undo step; only
    // setSelection below does.
    QVERIFY(!undo.canUndo());

    list.setSelection(ids("A,Z"));
    // The unlisted Z is dropped on the way in.
    QCOMPARE(names(list.selection()), QString("A"));
    // The inverse is setSelection() of the former set, which keeps listed ids only.
    undo.undo();
    QCOMPARE(names(list.selection()), QString());
}

void TestList::appendingNothingStillRegisters()
{
    TavroUndoManager undo;
    List list;
    list.setItems(entries("A"));
    list.setUndoMgr(&undo);
    QSignalSpy items(&list, &TavroListObject::itemsAboutToChange);
    // Even an empty append announces a change and registers an undo step.
    list.append(QList<Entry>{});
    QCOMPARE(items.count(), 1);
    QVERIFY(undo.canUndo());
    // Its inverse removes nothing and so registers no redo.
    undo.undo();
    QCOMPARE(names(list.items()), QString("A"));
    QVERIFY(!undo.canRedo());
}

void TestList::selectedItemsSkipRemovedIds()
{
    List list;
    list.setItems(entries("A,B,C"));
    list.selectAll();
    // The removed element's id stays in the selection.
    list.removeAt(1);
    QCOMPARE(names(list.selection()), QString("A,B,C"));
    // selectedItems returns only elements still listed. They are sorted here so the check does not
    // depend on their order.
    QList<Entry> selected = list.selectedItems();
    std::sort(selected.begin(), selected.end(),
              [](const Entry& a, const Entry& b) { return a.title < b.title; });
    QCOMPARE(names(selected), QString("A,C"));
}

void TestList::removeAllOnEmptyListNotifies()
{
    TavroUndoManager undo;
    List list;
    list.setUndoMgr(&undo);
    QSignalSpy items(&list, &TavroListObject::itemsAboutToChange);
    QSignalSpy selection(&list, &TavroListObject::selectionAboutToChange);
    // Unlike the no-op cases, removeAll on an empty list emits both about-to-change signals and
    // registers a step.
    list.removeAll();
    QCOMPARE(items.count(), 1);
    QCOMPARE(selection.count(), 1);
    QVERIFY(undo.canUndo());
    undo.undo();
    QVERIFY(list.isEmpty());
    // Its undo leaves the list empty and registers no further step.
    QVERIFY(!undo.canUndo());
}

void TestList::observersReadTheOldValueBeforeAChange()
{
    List list;
    list.setItems(entries("A"));
    QStringList seen;
    // The about-to-change handler reads the list, so it sees the old value only if the signal
    // fires before the change is applied.
    connect(&list, &TavroListObject::itemsAboutToChange, this,
            [&] { seen << "before " + names(list.items()); });
    connect(&list, &TavroListObject::itemsChanged, this, [&] { seen << "after " + names(list.items()); });
    connect(&list, &TavroListObject::selectionAboutToChange, this,
            [&] { seen << "selection before " + names(list.selection()); });
    list.append(entry("B"));
    list.setItems(list.items()); // same value: still announced
    // The selection was empty, so its handler prints nothing after the label.
    list.selectOnly(entry("A"));
    // Each pair shows the old value before and the new value after; the repeated "A,B" pair comes
    // from assigning the same items again.
    QCOMPARE(seen, (QStringList{"before A", "after A,B", "before A,B", "after A,B", "selection before "}));
}

void TestList::undoManagerIsHeldWeakly()
{
    auto undo = std::make_unique<TavroUndoManager>();
    auto list = std::make_unique<List>();
    list->setUndoMgr(undo.get());
    list->append(entry("A"));
    // Destroying the manager clears the list's pointer rather than leaving it pointing at freed
    // memory.
    undo.reset();
    QCOMPARE(list->undoMgr(), nullptr);
    // Changes still apply with no manager attached.
    list->append(entry("B"));
    QCOMPARE(list->count(), 2);

    // Actions of a destroyed list are dropped.
    TavroUndoManager other;
    list->setUndoMgr(&other);
    list->append(entry("C"));
    QVERIFY(other.canUndo());
    list.reset();
    // Destroying the list takes its registered action off the other manager's stack.
    QVERIFY(!other.canUndo());
    // undo() is then called on a stack that holds nothing.
    other.undo();
}

void TestList::json()
{
    List list;
    list.setItems(entries("A,B'"));
    // The selection holds B's id while the listed element is B', so selection is matched by id
    // alone.
    list.assignSelection(ids("B"));
    const Json json = list.toJson();
    // The top-level object starts with "items", and each item starts with Entry's "id" key.
    QVERIFY(TavroJson::dump(json).startsWith("{\"items\":[{\"id\":\"00000000-"));
    // 'B' is 0x42, so idOf('B') is the zero UUID ending in 42, written without braces.
    QCOMPARE(json["selection"], Json::array({"00000000-0000-0000-0000-000000000042"}));
    const auto decoded = List::fromJson(json);
    QCOMPARE(decoded->items(), list.items());
    QCOMPARE(decoded->selection(), list.selection());
    // Decoding never attaches an undo manager.
    QCOMPARE(decoded->undoMgr(), nullptr);
}

void TestList::jsonRequiresBothKeys_data()
{
    QTest::addColumn<QByteArray>("text");
    // Each row lacks one of the two keys or carries a value that cannot be decoded. All must throw
    // rather than yield a partial list.
    QTest::newRow("no selection") << QByteArray("{\"items\":[]}");
    QTest::newRow("no items") << QByteArray("{\"selection\":[]}");
    QTest::newRow("bad element") << QByteArray("{\"items\":[{\"id\":\"x\"}],\"selection\":[]}");
    QTest::newRow("bad id") << QByteArray("{\"items\":[],\"selection\":[\"nope\"]}");
}

void TestList::jsonRequiresBothKeys()
{
    QFETCH(QByteArray, text);
    QVERIFY_THROWS_EXCEPTION(TavroJson::DecodingError, List::fromJson(TavroJson::parse(text)));
}

void TestList::modelFollowsTheList()
{
    TavroUndoManager undo;
    List list;
    list.setUndoMgr(&undo);
    TavroListModel model(&list);
    // The tester checks every model signal against the rows the model reports.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Rebuilds the names() form from the model's Title and Detail roles, with Detail giving the
    // prime count.
    const auto rows = [&] {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.data(model.index(r), TavroListModel::TitleRole).toString() +
                       QString(model.data(model.index(r), TavroListModel::DetailRole).toInt(), '\'');
        return out.join(',');
    };
    // The sequence reaches every kind of row change: appends, an insert at 0, a removal at a row,
    // an update, a selection removal, scattered duplicate removal, and clearing.
    const QStringList ops{
        "append A",           "appendContents B,C,D", "insert E 0",     "removeAt 2",
        "update C'",          "setSelection A,C",     "removeSelected", "appendContents A,A,B",
        "removeContents A,B", "removeLast",           "removeAll"};
    for (const QString& op : ops) {
        apply(list, op);
        QCOMPARE(rows(), names(list.items()));
    }
    // The undo stack is walked back and then forward, and the model must match the list after each
    // step.
    while (undo.canUndo()) {
        undo.undo();
        QCOMPARE(rows(), names(list.items()));
    }
    while (undo.canRedo()) {
        undo.redo();
        QCOMPARE(rows(), names(list.items()));
    }
    list.setItems(entries("X,Y"));
    // The same ids with one changed value, then an empty list, both go through setItems.
    list.setItems(entries("X',Y"));
    QCOMPARE(rows(), QString("X',Y"));
    list.setItems({});
    QCOMPARE(model.rowCount(), 0);
}

void TestList::modelUpdateChangesOneRow()
{
    List list;
    list.setItems(entries("A,B,C"));
    TavroListModel model(&list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);

    // An update is a single dataChanged covering row 1 alone.
    list.update(entry("B'"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 1);
    QCOMPARE(changed[0][1].toModelIndex().row(), 1);
    QCOMPARE(model.data(model.index(1), TavroListModel::DetailRole).toString(), QString("1"));

    // Assigning the same ids in the same order changes only the rows that differ.
    QList<Entry> copy = list.items();
    // Only row 2 differs from the current items.
    copy[2].value = 5;
    list.setItems(copy);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed[1][0].toModelIndex().row(), 2);
    QCOMPARE(changed[1][1].toModelIndex().row(), 2);

    // Neither change used a reset, insert, remove or layout signal.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(layout.count(), 0);
}

void TestList::modelRowsForScatteredRemoval()
{
    List list;
    // A sits at rows 0, 2, 4 and 5.
    list.setItems(entries("A,B,A,C,A,A"));
    TavroListModel model(&list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    list.remove(entries("A"));
    QCOMPARE(names(list.items()), QString("B,C"));
    // One removal per contiguous run, from the end.
    QCOMPARE(removed.count(), 3);
    // The rowsRemoved arguments are parent, first and last. The last run, rows 4 to 5, goes first,
    // then row 2, then row 0; working from the end keeps the row numbers of earlier runs valid.
    QCOMPARE(removed[0][1].toInt(), 4);
    QCOMPARE(removed[0][2].toInt(), 5);
    QCOMPARE(removed[1][1].toInt(), 2);
    QCOMPARE(removed[2][1].toInt(), 0);
    // After B,C, the two appended elements are one insertion covering rows 2 to 3.
    list.append(entries("D,E"));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0][1].toInt(), 2);
    QCOMPARE(inserted[0][2].toInt(), 3);
}

void TestList::modelSelectionRows()
{
    List list;
    list.setItems(entries("A,B,C"));
    TavroListModel model(&list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Selecting B from an empty selection changes only row 1.
    list.selectOnly(entry("B"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 1);
    QVERIFY(model.data(model.index(1), TavroListModel::SelectedRole).toBool());
    QVERIFY(!model.data(model.index(0), TavroListModel::SelectedRole).toBool());
    list.selectOnly(entry("C"));
    // Moving the selection from B to C adds two dataChanged signals, for a total of 3.
    QCOMPARE(changed.count(), 3);
    // roleNames exposes TitleRole under the name "title".
    QCOMPARE(model.roleNames().value(TavroListModel::TitleRole), QByteArray("title"));

    // A list that goes away leaves an empty model.
    {
        List temporary;
        temporary.setItems(entries("A"));
        model.setList(&temporary);
        QCOMPARE(model.rowCount(), 1);
    }
    QCOMPARE(model.rowCount(), 0);
    // The model also drops its pointer to the destroyed list.
    QCOMPARE(model.list(), nullptr);
}

void TestList::elementsChangedNamesTheTouchedIds_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("touched"); // "-": no elementsChanged at all
    QTest::newRow("append") << "A,B,C"
                            << "append D"
                            << "D";
    // Appending an element with a listed id names that id once.
    QTest::newRow("append a listed id") << "A,B,C"
                                        << "append B'"
                                        << "B";
    QTest::newRow("insert") << "A,B,C"
                            << "insert D 0"
                            << "D";
    QTest::newRow("update") << "A,B,C"
                            << "update B'"
                            << "B";
    // Even an update with an unchanged value names the id.
    QTest::newRow("update with the same value") << "A,B,C"
                                                << "update B"
                                                << "B";
    // An update of an unlisted id changes nothing and emits nothing.
    QTest::newRow("update of an unlisted id") << "A,B,C"
                                              << "update D"
                                              << "-";
    QTest::newRow("removeAt") << "A,B,C"
                              << "removeAt 1"
                              << "B";
    QTest::newRow("remove every equal element") << "A,B,A,C"
                                                << "removeContents A"
                                                << "A";
    // "|" separates steps. The setSelection step emits no elementsChanged, so the one signal comes
    // from removeSelected.
    QTest::newRow("removeSelected") << "A,B,C,D"
                                    << "setSelection A,C|removeSelected"
                                    << "A,C";
    QTest::newRow("removeAll") << "A,B,C"
                               << "removeAll"
                               << "A,B,C";
    QTest::newRow("removeAll of nothing") << ""
                                          << "removeAll"
                                          << "-";
    QTest::newRow("selection only") << "A,B,C"
                                    << "setSelection A,B"
                                    << "-";
    // Assigning identical items emits nothing.
    QTest::newRow("set the same items") << "A,B,C"
                                        << "set A,B,C"
                                        << "-";
    QTest::newRow("set one changed value") << "A,B,C"
                                           << "set A,B',C"
                                           << "B";
    // A swap names both moved ids; A and D keep their rows and are not named.
    QTest::newRow("set a move") << "A,B,C,D"
                                << "set A,C,B,D"
                                << "B,C";
    QTest::newRow("set one more") << "A,B"
                                  << "set A,B,C"
                                  << "C";
    // Both B and C are named: B leaves and C moves from row 2 to row 1, while A keeps its row.
    QTest::newRow("set one fewer") << "A,B,C"
                                   << "set A,C"
                                   << "B,C";
    QTest::newRow("set on an empty list") << ""
                                          << "set A,B"
                                          << "A,B";
}

// Which ids each change names, and that lookups by id follow every change.
void TestList::elementsChangedNamesTheTouchedIds()
{
    QFETCH(QString, initial);
    QFETCH(QString, op);
    QFETCH(QString, touched);
    TavroUndoManager undo;
    List list;
    list.setUndoMgr(&undo);
    list.setItems(entries(initial));
    QSignalSpy spy(&list, &TavroListObject::elementsChanged);
    QStringList order;
    // These handlers record the order of the two signals, which the spy alone cannot show.
    connect(&list, &TavroListObject::elementsChanged, this, [&] { order << "elements"; });
    connect(&list, &TavroListObject::itemsChanged, this, [&] { order << "items"; });
    // setItems has no apply() name, so "set " steps are handled here.
    for (const QString& step : op.split('|')) {
        if (step.startsWith("set "))
            list.setItems(entries(step.mid(4)));
        else
            apply(list, step);
    }
    if (touched == "-") {
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(names(spy[0][0].value<QSet<QUuid>>()), touched);
        // elementsChanged must come directly before itemsChanged.
        QCOMPARE(order.mid(order.indexOf("elements"), 2), (QStringList{"elements", "items"}));
    }

    // Compares firstIndex and contains by id against a plain scan of the items, so lookups by id
    // must agree with the list after the change and after every undo.
    const auto checkLookups = [&] {
        // The letters A to E cover every id used in the rows; a QByteArray built from a literal
        // holds no terminating NUL here.
        for (const char letter : QByteArray("ABCDE")) {
            std::optional<qint64> scanned;
            for (qint64 i = 0; i < list.count() && !scanned; ++i)
                if (list.items()[i].id == idOf(letter))
                    scanned = i;
            QCOMPARE(list.firstIndex(idOf(letter)), scanned);
            QCOMPARE(list.contains(idOf(letter)), scanned.has_value());
        }
    };
    checkLookups();
    while (undo.canUndo()) {
        undo.undo();
        checkLookups();
    }
}

void TestList::setItemsReplacesTheChangedRunsOnly()
{
    List list;
    list.setItems(entries("A,B,C,D,E"));
    QSignalSpy rows(&list, &TavroListObject::rowsChanged);
    QSignalSpy elements(&list, &TavroListObject::elementsChanged);
    // B and C change as one contiguous run, D stays, and E changes alone.
    list.setItems(entries("A,B',C',D,E'"));
    QCOMPARE(names(list.items()), QString("A,B',C',D,E'"));
    // rowsChanged carries the first and last row of each run: rows 1 to 2, then rows 4 to 4.
    QCOMPARE(rows.count(), 2);
    QCOMPARE(rows[0][0].toLongLong(), 1);
    QCOMPARE(rows[0][1].toLongLong(), 2);
    QCOMPARE(rows[1][0].toLongLong(), 4);
    QCOMPARE(rows[1][1].toLongLong(), 4);
    QCOMPARE(elements.count(), 1);
    // One elementsChanged names all three changed ids together.
    QCOMPARE(names(elements[0][0].value<QSet<QUuid>>()), QString("B,C,E"));
}

QTEST_GUILESS_MAIN(TestList)
#include "tst_list.moc"
