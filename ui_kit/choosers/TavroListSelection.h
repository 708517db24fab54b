#pragma once

#include <QList>
#include <Qt>

#include <functional>

// The one rule by which every list the user picks rows in (the file list, the
// list chooser, the music library's tracks) answers clicks and keys. It works
// on row numbers, so each list keeps its selection in its own form (ids,
// tracks in click order) and maps the rows to it.
//
// Clicks follow the list's mode. With `ranges` and multiple selection: alone,
// the row becomes the only one selected; Ctrl toggles it; Shift selects the
// rows from the anchor (the row last clicked without Shift) to it, Ctrl+Shift
// adds them. With single selection a click selects the row, Ctrl on the
// selected row deselects it, and Shift counts for nothing. With `toggles`, Ctrl
// or Shift (or both) toggles the row once and a plain click leaves only it
// selected. With `picks` and multiple selection, Ctrl or Shift toggles the row
// as with `toggles`, but a plain click on a selected row changes nothing; with
// single selection every click selects only the row, whatever keys are held.
//
// Keys: Up, Down, Home and End move the keyboard to a row and click it with the
// keys held, except that Ctrl alone only moves; a Shift range with no anchor
// yet starts where the keyboard stood. With nothing selected, Up and Down first
// select the row the keyboard stands on. Space clicks that row as Ctrl does.
// Ctrl+A selects every row (multiple selection only).
namespace TavroListSelection {

enum class Change {
    none,
    only,   // the rows become the whole selection
    toggle, // the one row changes sides (single selection: deselected, or the only one)
    add,    // the rows join the selection
};

enum class Mode {
    ranges,  // the desktop's own: Shift selects a range (the file list, the list chooser)
    toggles, // Shift toggles like Ctrl (the kit's click operations on a TavroList)
    picks,   // toggles, and a plain click keeps a selected row (the music library)
};

// A list as the rule sees it. Rows are numbered from 0; -1 is none.
struct Rows {
    qint64 count = 0;
    qint64 current = -1; // where the keyboard stands
    qint64 anchor = -1;  // where a Shift range begins
    bool multiple = true;
    bool hasSelection = false;
    Mode mode = Mode::ranges;
    // Whether a row is selected; `picks` asks it of the clicked row.
    std::function<bool(qint64 row)> isSelected;
};

struct Outcome {
    bool handled = false; // false: the key is not the list's
    qint64 current = -1;  // where the keyboard stands afterwards
    qint64 anchor = -1;   // where the next Shift range begins
    Change change = Change::none;
    QList<qint64> rows; // in the order they are chosen
};

Outcome click(const Rows& rows, qint64 row, Qt::KeyboardModifiers modifiers);
// What a click does to the clicked row alone, for a mode without Shift ranges
// (or a click without Shift): what click() decides for that row.
Change clickChange(Mode mode, bool multiple, bool rowSelected, Qt::KeyboardModifiers modifiers);
Outcome key(const Rows& rows, int key, Qt::KeyboardModifiers modifiers);

} // namespace TavroListSelection
