#pragma once

#include "TavroList.h"

#include <Qt>

// Click selection for views over a TavroList that handle row clicks themselves.
// Ctrl (the desktop's Command) or Shift toggles the clicked element; a plain click
// selects only it. They call the list's overridable operations, so a subclass of
// the list sees them.
namespace TavroListClick {

inline bool toggles(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ControlModifier | Qt::ShiftModifier);
}

// handleClick(_:) with an element.
template <TavroItem T> void handleClick(TavroList<T>& list, const T& element, Qt::KeyboardModifiers modifiers)
{
    if (toggles(modifiers))
        list.toggleSelection(element);
    else
        list.selectOnly(element);
}

// handleClick(id:): with a modifier, toggles the element with that id (nothing
// when none is listed); without, selects only that id.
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
