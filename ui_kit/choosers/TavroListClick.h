#pragma once

#include "TavroList.h"
#include "choosers/TavroListSelection.h"

#include <QUuid>
#include <Qt>

// The kit's click operations on a TavroList, for views that handle row clicks
// themselves: the selection rule in its `toggles` mode, where Ctrl (the
// desktop's Command) or Shift toggles the clicked element and a plain click
// leaves only it selected. They call the list's overridable operations, so a
// subclass of the list sees them.
namespace TavroListClick {

inline bool toggles(Qt::KeyboardModifiers modifiers)
{
    using namespace TavroListSelection;
    return clickChange(Mode::toggles, true, false, modifiers) == Change::toggle;
}

// A click on `element`: toggled, or selected alone.
template <TavroItem T> void handleClick(TavroList<T>& list, const T& element, Qt::KeyboardModifiers modifiers)
{
    if (toggles(modifiers))
        list.toggleSelection(element);
    else
        list.selectOnly(element);
}

// A click on the element with `id`: toggled (nothing when none is listed), or
// its id made the whole selection.
template <TavroItem T> void handleClick(TavroList<T>& list, const QUuid& id, Qt::KeyboardModifiers modifiers)
{
    if (toggles(modifiers)) {
        if (const auto element = list.item(id))
            list.toggleSelection(*element);
    } else {
        list.setSelection({id});
    }
}

} // namespace TavroListClick
