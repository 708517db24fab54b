/*
 * Applies the selection rule as pure functions on row numbers, with no state of their own. click()
 * decides the Outcome of a click, and clickChange() makes the per-mode choice for the single
 * clicked row. key() turns a navigation key into a target row and then reuses click(). Callers
 * pass in a Rows snapshot and apply the Outcome themselves.
 */
#include "TavroListSelection.h"

#include <algorithm>

namespace TavroListSelection {

namespace {

// Returns every row from `from` to `to` inclusive, in either direction, in click order: span(5, 2)
// gives 5, 4, 3, 2, and equal ends give one row.
QList<qint64> span(qint64 from, qint64 to)
{
    QList<qint64> rows;
    const qint64 step = from <= to ? 1 : -1;
    for (qint64 i = from;; i += step) {
        rows.append(i);
        if (i == to)
            break;
    }
    return rows;
}

} // namespace

Outcome click(const Rows& rows, qint64 row, Qt::KeyboardModifiers modifiers)
{
    Outcome outcome;
    outcome.handled = true;
    outcome.current = rows.current;
    outcome.anchor = rows.anchor;
    // A row outside the list is reported handled but changes nothing, and current and anchor keep
    // their values.
    if (row < 0 || row >= rows.count)
        return outcome;
    outcome.current = row;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool range = (modifiers & Qt::ShiftModifier) && rows.multiple && rows.mode == Mode::ranges;
    const bool anchored = rows.anchor >= 0 && rows.anchor < rows.count;
    // Example: anchor 2, Shift-click on 5 with multiple selection in ranges mode gives rows 2 to 5
    // as the whole selection, and the anchor stays 2.
    if (range && anchored) {
        outcome.change = ctrl ? Change::add : Change::only;
        outcome.rows = span(rows.anchor, row); // the anchor stays where the range began
        return outcome;
    }
    outcome.anchor = row;
    // isSelected is optional; without it the row counts as unselected, so picks mode can then
    // never answer none.
    const bool selected = rows.isSelected && rows.isSelected(row);
    outcome.change = clickChange(rows.mode, rows.multiple, selected, modifiers);
    outcome.rows = {row};
    return outcome;
}

Change clickChange(Mode mode, bool multiple, bool rowSelected, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (mode) {
    case Mode::ranges:
        return ctrl ? Change::toggle : Change::only;
    case Mode::toggles:
        return ctrl || shift ? Change::toggle : Change::only;
    case Mode::picks:
        // Single selection: selecting the chosen row again leaves it as it is.
        if (!multiple)
            return Change::only;
        if (ctrl || shift)
            return Change::toggle;
        return rowSelected ? Change::none : Change::only;
    }
    return Change::none;
}

Outcome key(const Rows& rows, int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const qint64 last = rows.count - 1;
    // Clamping keeps a stale current row from pointing past the end; with no rows, last is -1, so
    // current is at most -1.
    const qint64 current = std::min(rows.current, last);
    Outcome outcome;
    outcome.handled = true;
    outcome.current = current;
    outcome.anchor = rows.anchor;
    if (key == Qt::Key_A && ctrl && !shift) {
        // In single selection Ctrl+A is reported unhandled, leaving the key to the view; an empty
        // list handles it with no change.
        if (!rows.multiple) {
            outcome.handled = false;
            return outcome;
        }
        if (rows.count > 0) {
            outcome.change = Change::only;
            outcome.rows = span(0, last);
        }
        return outcome;
    }
    if (key == Qt::Key_Space) {
        // Space acts as a Ctrl-click on the current row, which is a toggle in ranges mode.
        if (current >= 0)
            return click(rows, current, Qt::ControlModifier);
        return outcome;
    }
    // A list the keyboard has reached without a selection shows where it
    // stands; the first arrow selects that row instead of leaving it.
    const bool here = !rows.hasSelection && current >= 0 && !ctrl;
    qint64 row = current;
    switch (key) {
    case Qt::Key_Up:
        // Example: nothing selected and the keyboard on row 3: Down keeps row 3 and selects it,
        // and the next Down goes to row 4.
        row = here ? current : std::max<qint64>(0, current - 1);
        break;
    case Qt::Key_Down:
        row = here ? current : std::min(last, current + 1);
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = last;
        break;
    default:
        outcome.handled = false;
        return outcome;
    }
    // On an empty list Home gives 0 and End gives -1, and both fall outside the rows.
    if (row < 0 || row > last)
        return outcome; // no rows
    if (ctrl && !shift) {
        outcome.current = row;
        return outcome;
    }
    Rows from = rows;
    // With no valid anchor the range starts at the keyboard's row, so with a selection Shift+Down
    // from row 3 selects rows 3 to 4.
    if (from.anchor < 0 || from.anchor >= rows.count)
        from.anchor = current;
    return click(from, row, modifiers);
}

} // namespace TavroListSelection
