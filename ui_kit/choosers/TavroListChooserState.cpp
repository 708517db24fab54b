/*
 * Keeps the chooser's own row selection as ids, apart from the list's selection, and copies each
 * real change into the list. Clicks and keys are turned into a Rows snapshot and passed to
 * TavroListSelection. apply() then maps the returned row numbers back to ids through the list.
 * Single and multiple selection live in separate fields, and allowMultipleSelection decides which
 * one is read. The anchor is kept as an id and turned back into a row on each click or key, so it
 * follows its element when rows move.
 */
#include "TavroListChooserState.h"

#include <QDir>
#include <QFileInfo>

TavroListChooserState::TavroListChooserState(QObject* parent) : QObject(parent) {}

void TavroListChooserState::setList(TavroListObject* list)
{
    // Disconnecting the old list first stops its selectionChanged from still firing
    // okEnabledChanged here; okEnabled depends on the list, so it is announced on every real swap,
    // including a swap to null.
    if (m_list == list)
        return;
    if (m_list)
        m_list->disconnect(this);
    m_list = list;
    if (m_list)
        connect(m_list, &TavroListObject::selectionChanged, this, &TavroListChooserState::okEnabledChanged);
    Q_EMIT listChanged();
    Q_EMIT okEnabledChanged();
}

void TavroListChooserState::setAllowMultipleSelection(bool allow)
{
    if (m_allowMultipleSelection == allow)
        return;
    // Neither stored selection is cleared; viewSelection simply starts reading the other field, so
    // the rows are told to redraw.
    m_allowMultipleSelection = allow;
    Q_EMIT allowMultipleSelectionChanged();
    Q_EMIT viewSelectionChanged();
}

QVariantList TavroListChooserState::viewSelection() const
{
    QVariantList ids;
    if (m_allowMultipleSelection) {
        for (const QUuid& id : m_multiSelection)
            ids.append(id);
    } else if (m_singleSelection) {
        ids.append(*m_singleSelection);
    }
    return ids;
}

void TavroListChooserState::reset()
{
    m_multiSelection.clear();
    m_singleSelection.reset();
    // Clearing the anchor means the first Shift-click after a reset has no valid anchor and acts
    // as a plain click.
    m_anchor.reset();
    Q_EMIT viewSelectionChanged();
}

bool TavroListChooserState::isSelected(const QVariant& id) const
{
    const QUuid uuid = id.toUuid();
    // In single mode an empty optional compares unequal to every uuid, so after a reset nothing
    // reads as selected.
    return m_allowMultipleSelection ? m_multiSelection.contains(uuid) : m_singleSelection == uuid;
}

void TavroListChooserState::clickRow(const QVariant& id, int modifiers)
{
    // QML passes the modifiers as an int, so they are cast back to the flag type.
    click(id.toUuid(), Qt::KeyboardModifiers(modifiers));
}

void TavroListChooserState::click(const QUuid& id, Qt::KeyboardModifiers modifiers)
{
    // A click is dropped when there is no list or the id is no longer listed.
    if (!m_list)
        return;
    const auto row = m_list->firstIndex(id);
    if (!row)
        return;
    TavroListSelection::Rows rows;
    rows.count = m_list->count();
    // An anchor whose element has left the list becomes -1, so the rule treats a Shift-click as a
    // plain click and moves the anchor to the clicked row.
    rows.anchor = m_anchor ? m_list->firstIndex(*m_anchor).value_or(-1) : -1;
    rows.multiple = m_allowMultipleSelection;
    rows.hasSelection = hasSelection();
    apply(TavroListSelection::click(rows, *row, modifiers));
}

int TavroListChooserState::keyPressed(int key, int modifiers, int currentRow)
{
    if (!m_list)
        return KeyIgnored;
    TavroListSelection::Rows rows;
    rows.count = m_list->count();
    // Unlike a click, a key needs the keyboard's row, which the view supplies because this object
    // does not store it.
    rows.current = currentRow;
    rows.anchor = m_anchor ? m_list->firstIndex(*m_anchor).value_or(-1) : -1;
    rows.multiple = m_allowMultipleSelection;
    rows.hasSelection = hasSelection();
    const TavroListSelection::Outcome outcome =
        TavroListSelection::key(rows, key, Qt::KeyboardModifiers(modifiers));
    if (!outcome.handled)
        return KeyIgnored;
    apply(outcome);
    return int(outcome.current);
}

bool TavroListChooserState::hasSelection() const
{
    return m_allowMultipleSelection ? !m_multiSelection.isEmpty() : m_singleSelection.has_value();
}

void TavroListChooserState::apply(const TavroListSelection::Outcome& outcome)
{
    using TavroListSelection::Change;
    // The anchor is updated before the early return, so an Outcome with no change (Ctrl with an
    // arrow) can still move it; a row outside the list keeps the old anchor.
    if (outcome.anchor >= 0 && outcome.anchor < m_list->count())
        m_anchor = m_list->itemId(outcome.anchor);
    if (outcome.change == Change::none)
        return;
    QSet<QUuid> ids;
    for (const qint64 row : outcome.rows)
        ids.insert(m_list->itemId(row));
    // In single mode only the first row counts: a toggle on the chosen id empties the selection,
    // and any other change makes that id the only one. For example, Ctrl-click on the selected row
    // gives a toggle in ranges mode, so that row is deselected.
    if (!m_allowMultipleSelection) {
        const QUuid id = m_list->itemId(outcome.rows.first());
        const bool deselects = outcome.change == Change::toggle && m_singleSelection == id;
        setSingleSelection(deselects ? std::nullopt : std::optional<QUuid>(id));
        return;
    }
    // The change is built on a copy so that setMultiSelection can compare it with the old set.
    QSet<QUuid> selection = m_multiSelection;
    switch (outcome.change) {
    case Change::only:
        selection = ids;
        break;
    case Change::add:
        selection += ids;
        break;
    case Change::toggle:
        // remove() reports whether the id was present; if it was not, the id is inserted, so each
        // id changes sides.
        for (const QUuid& id : ids)
            if (!selection.remove(id))
                selection.insert(id);
        break;
    case Change::none:
        break;
    }
    setMultiSelection(selection);
}

QList<QUuid> TavroListChooserState::confirmIds() const
{
    // Without a list OK returns nothing; otherwise ids are filtered through contains() so elements
    // removed since the click are skipped.
    if (!m_list)
        return {};
    QList<QUuid> ids;
    if (m_allowMultipleSelection) {
        for (const QUuid& id : m_list->selection())
            if (m_list->contains(id))
                ids.append(id);
    } else if (m_singleSelection && m_list->contains(*m_singleSelection)) {
        ids.append(*m_singleSelection);
    }
    return ids;
}

QVariantList TavroListChooserState::confirmIdList() const
{
    QVariantList ids;
    for (const QUuid& id : confirmIds())
        ids.append(id);
    return ids;
}

void TavroListChooserState::setMultiSelection(const QSet<QUuid>& ids)
{
    // An equal set is neither announced nor pushed to the list.
    if (ids == m_multiSelection)
        return;
    m_multiSelection = ids;
    Q_EMIT viewSelectionChanged();
    if (m_list)
        m_list->setSelection(ids);
}

void TavroListChooserState::setSingleSelection(const std::optional<QUuid>& id)
{
    if (id == m_singleSelection)
        return;
    m_singleSelection = id;
    Q_EMIT viewSelectionChanged();
    // Without a list the id is still stored and announced, but nothing is mirrored.
    if (!m_list)
        return;
    if (id)
        m_list->setSelection({*id});
    else
        m_list->clearSelection();
}

QString TavroListChooserState::folderText(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    return QDir::toNativeSeparators(QFileInfo(url.toLocalFile()).absolutePath());
}
