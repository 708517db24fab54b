/*
 * Turns short scripts such as "ctrl+click D" into clicks and key presses, and holds the shared
 * table of selection cases for list tests. listSelectionCases fills a Qt data-driven test table
 * for one mode: first the rows every mode shares, then only the rows for that mode. A test feeds
 * each row's steps through runListSteps with its own click and key callbacks. It then compares the
 * selected rows, spelled by listRows, and the returned current row with the expected columns. Rows
 * A to E are indexes 0 to 4.
 */
#pragma once

#include "choosers/TavroListSelection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <functional>

// The cases of the one selection rule, run against every list that follows it
// (the file list, the list chooser, the music library's tracks), so that all
// lists of one mode answer the same clicks and keys the same way. Five rows, A to E.
namespace TestSupport {

// One click or key: "click C", "ctrl+click C", "key Down", "shift+key End".
struct ListStep {
    // True for a key step, which fills only key; false for a click, which fills only row.
    bool isKey = false;
    int key = 0;
    // Zero-based row for a click ("click A" is 0, "click D" is 3); stays -1 for key steps.
    int row = -1;
    Qt::KeyboardModifiers modifiers;
};

// The text before the first space is split on '+': its last word is the action ("click" or "key")
// and the words before it are modifiers. The last space-separated part is the target. Example:
// "ctrl+shift+key End" gives Control|Shift, isKey true and Qt::Key_End.
inline QList<ListStep> listSteps(const QStringList& texts)
{
    // Key names the cases use; a name missing here gives key 0.
    static const QMap<QString, int> keys{
        {"Up", Qt::Key_Up},       {"Down", Qt::Key_Down}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End},
        {"Space", Qt::Key_Space}, {"A", Qt::Key_A},       {"Tab", Qt::Key_Tab}};
    QList<ListStep> steps;
    for (const QString& text : texts) {
        ListStep step;
        QStringList parts = text.split(QLatin1Char(' '));
        QStringList words = parts.first().split(QLatin1Char('+'));
        const QString action = words.takeLast();
        for (const QString& word : words)
            step.modifiers |= word == QLatin1String("ctrl") ? Qt::ControlModifier : Qt::ShiftModifier;
        step.isKey = action == QLatin1String("key");
        if (step.isKey)
            step.key = keys.value(parts.last());
        else
            step.row = parts.last().at(0).unicode() - 'A';
        steps.append(step);
    }
    return steps;
}

// Rows as letters, in row order.
inline QString listRows(const QList<int>& rows)
{
    QList<int> sorted = rows;
    // Sorting a copy makes the answer independent of the order in which a list reports its
    // selection: {3, 1} gives "BD".
    std::sort(sorted.begin(), sorted.end());
    QString letters;
    for (int row : sorted)
        letters.append(QChar('A' + row));
    return letters;
}

// Columns: multiple, steps (from nothing selected, the keyboard on no row),
// selected (the rows selected afterwards) and current (where the keyboard
// stands). The cases of the lists that follow `mode`: those every mode answers
// alike, then the mode's own.
inline void listSelectionCases(TavroListSelection::Mode mode)
{
    using Mode = TavroListSelection::Mode;
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("current");
    // Adds a row that the lists of every mode must pass.
    auto add = [](const char* name, bool multiple, const QStringList& steps, const QString& selected,
                  int current) { QTest::newRow(name) << multiple << steps << selected << current; };
    // Only for the lists of one mode.
    auto only = [&](Mode of) {
        // The returned adder passes a row on to add only when its mode `of` is the mode under
        // test, so a ranges-only row is left out of a picks table and the reverse.
        return [&add, of, mode](const char* name, bool multiple, const QStringList& steps,
                                const QString& selected, int current) {
            if (of == mode)
                add(name, multiple, steps, selected, current);
        };
    };
    // Rows where shift selects a continuous span from an anchor.
    const auto ranges = only(Mode::ranges);
    // Rows where shift toggles single rows, as ctrl does.
    const auto picks = only(Mode::picks);
    // Clicks.
    add("click selects only it", true, {"click B", "click D"}, "D", 3);
    // Toggling B off still makes B current, so current is 1 while only D stays selected.
    add("ctrl+click toggles", true, {"click B", "ctrl+click D", "ctrl+click B"}, "D", 1);
    add("shift+click without an anchor", true, {"shift+click C"}, "C", 2);
    add("single: click replaces", false, {"click B", "click D"}, "D", 3);
    add("single: ctrl+click another selects it", false, {"click B", "ctrl+click D"}, "D", 3);
    add("single: shift counts for nothing", false, {"click B", "shift+click D"}, "D", 3);
    // Trace: click B sets the anchor at 1, and shift+click D selects 1 to 3, giving "BCD" with
    // current 3.
    ranges("shift+click selects the range", true, {"click B", "shift+click D"}, "BCD", 3);
    ranges("shift+click upwards", true, {"click D", "shift+click B"}, "BCD", 1);
    // The anchor stays at C, so the second shift+click replaces C..E with A..C: "ABC".
    ranges("the anchor stays for the next shift+click", true, {"click C", "shift+click E", "shift+click A"},
           "ABC", 0);
    // ctrl+click C keeps A and moves the anchor to C; ctrl+shift+click E then adds C..E to A,
    // giving "ACDE".
    ranges("ctrl+shift+click adds the range", true, {"click A", "ctrl+click C", "ctrl+shift+click E"}, "ACDE",
           4);
    ranges("single: ctrl+click deselects", false, {"click B", "ctrl+click B"}, "", 1);
    picks("shift+click toggles like ctrl", true, {"click B", "shift+click D", "shift+click B"}, "D", 1);
    picks("ctrl+shift+click toggles once", true, {"click A", "ctrl+shift+click C", "ctrl+shift+click A"}, "C",
          0);
    picks("a click on a selected row changes nothing", true, {"click B", "ctrl+click D", "click B"}, "BD", 1);
    picks("single: ctrl+click keeps the row", false, {"click B", "ctrl+click B"}, "B", 1);
    // Keys.
    add("down from no row", true, {"key Down"}, "A", 0);
    add("up from no row", true, {"key Up"}, "A", 0);
    add("down moves", true, {"click B", "key Down"}, "C", 2);
    add("down stops at the end", true, {"click E", "key Down"}, "E", 4);
    add("up stops at the top", true, {"click A", "key Up"}, "A", 0);
    add("home and end", true, {"click C", "key End", "key Home"}, "A", 0);
    // ctrl+arrows move only the current row: two Downs from B reach D (3) while only B stays
    // selected.
    add("ctrl+down only moves", true, {"click B", "ctrl+key Down", "ctrl+key Down"}, "B", 3);
    add("ctrl+end only moves", true, {"click B", "ctrl+key End"}, "B", 4);
    add("ctrl+home only moves", true, {"click D", "ctrl+key Home"}, "D", 0);
    add("space toggles where the keyboard stands", true,
        {"click B", "ctrl+key Down", "ctrl+key Down", "key Space"}, "BD", 3);
    add("space deselects", true, {"click B", "key Space"}, "", 1);
    add("ctrl+space toggles too", true, {"click B", "ctrl+key Down", "ctrl+key Space"}, "BC", 2);
    // After Space toggles C in, ctrl+shift+Down moves to D and adds it to the selection, giving
    // "ACD".
    add("ctrl+shift+down adds", true,
        {"click A", "ctrl+key Down", "ctrl+key Down", "ctrl+key Space", "ctrl+shift+key Down"}, "ACD", 3);
    add("ctrl+a selects all", true, {"click B", "ctrl+key A"}, "ABCDE", 1);
    // Keys the list doesn't handle leave the selection and current row as they were; the key
    // callback answers below -1 for them.
    add("a letter is not the list's", true, {"click B", "key A"}, "B", 1);
    add("tab is not the list's", true, {"click B", "key Tab"}, "B", 1);
    add("single: arrows select", false, {"click B", "key Down"}, "C", 2);
    add("single: shift+arrow selects one", false, {"click B", "shift+key Down"}, "C", 2);
    add("single: ctrl+down only moves", false, {"click B", "ctrl+key Down"}, "B", 2);
    add("single: space on another row selects it", false, {"click B", "ctrl+key Down", "key Space"}, "C", 2);
    add("single: ctrl+a is not the list's", false, {"click B", "ctrl+key A"}, "B", 1);
    ranges("shift+down extends", true, {"click B", "shift+key Down", "shift+key Down"}, "BCD", 3);
    ranges("shift+up after shift+down shrinks", true,
           {"click B", "shift+key Down", "shift+key Down", "shift+key Up"}, "BC", 2);
    ranges("shift+end and shift+home", true, {"click C", "shift+key End"}, "CDE", 4);
    ranges("shift+home", true, {"click C", "shift+key Home"}, "ABC", 0);
    // ctrl+Down moves the keyboard to D but leaves the anchor at B, so shift+Down to E selects
    // B..E.
    ranges("shift+down after a move starts at the anchor", true,
           {"click B", "ctrl+key Down", "ctrl+key Down", "shift+key Down"}, "BCDE", 4);
    ranges("single: space deselects", false, {"click B", "key Space"}, "", 1);
    picks("shift+arrows toggle the rows they reach", true,
          {"click B", "shift+key Down", "shift+key Down", "shift+key Up"}, "BD", 2);
    picks("shift+end toggles the last row", true, {"click C", "shift+key End"}, "CE", 4);
    picks("an arrow onto a selected row changes nothing", true, {"click B", "ctrl+click C", "key Up"}, "BC",
          1);
    picks("single: space keeps the row", false, {"click B", "key Space"}, "B", 1);
}

// Runs the steps against a list: `click(row, modifiers)` and `key(key, modifiers,
// current)`, which answers the new current row or a negative "not mine" below -1.
inline int runListSteps(const QStringList& texts,
                        const std::function<void(int, Qt::KeyboardModifiers)>& click,
                        const std::function<int(int, Qt::KeyboardModifiers, int)>& key)
{
    // No row is current before the first step, as every case starts from nothing selected.
    int current = -1;
    for (const ListStep& step : listSteps(texts)) {
        if (!step.isKey) {
            click(step.row, step.modifiers);
            // A click makes the clicked row current, whatever its modifiers.
            current = step.row;
            continue;
        }
        const int answer = key(step.key, step.modifiers, current);
        // -1 itself is taken as the new current row; only answers below it keep the current row.
        if (answer >= -1)
            current = answer;
    }
    return current;
}

} // namespace TestSupport
