/*
 * Holds the logic that every concrete list shares: the selection as a set of ids, lookups by id as
 * linear scans over the subclass's itemId, and undo registration through a manager held weakly.
 * Every selection edit ends in assignSelection, which emits selectionAboutToChange and
 * selectionChanged around the assignment. Only setSelection, and clearSelection through it,
 * filters out ids the list doesn't have and registers an undo action. select, deselect and
 * selectAll assign directly.
 */
#include "TavroListObject.h"

#include <QThread>

TavroListObject::TavroListObject(QObject* parent) : QObject(parent) {}

TavroListObject::~TavroListObject()
{
    // Queued undo actions capture this list, so they are dropped before it goes away.
    if (m_undoMgr)
        m_undoMgr->removeAllActions(this);
}

void TavroListObject::assignSelection(const QSet<QUuid>& selection)
{
    assertOwnerThread();
    Q_EMIT selectionAboutToChange();
    m_selection = selection;
    Q_EMIT selectionChanged();
}

void TavroListObject::setSelection(const QSet<QUuid>& ids)
{
    // Ids the list doesn't hold are dropped. With list ids {a, b}, the input {a, x} gives {a}.
    QSet<QUuid> listed;
    for (const QUuid& id : ids)
        if (contains(id))
            listed.insert(id);
    // An unchanged result emits nothing and registers no undo.
    if (listed == m_selection)
        return;
    const QSet<QUuid> old = m_selection;
    assignSelection(listed);
    // The undo action calls setSelection again, so the old set is filtered against the list as it
    // is at undo time.
    registerUndoAction([this, old] { setSelection(old); });
}

void TavroListObject::clearSelection()
{
    setSelection({});
}

void TavroListObject::selectAll()
{
    QSet<QUuid> all;
    // Duplicate ids collapse in the set. Signals are emitted even when nothing changes.
    for (qint64 i = 0; i < count(); ++i)
        all.insert(itemId(i));
    assignSelection(all);
}

void TavroListObject::select(const QUuid& id)
{
    // Nothing is emitted when the id is already selected or no element has it.
    if (m_selection.contains(id) || !contains(id))
        return;
    QSet<QUuid> selection = m_selection;
    selection.insert(id);
    assignSelection(selection);
}

void TavroListObject::deselect(const QUuid& id)
{
    // The id need not be listed, so stale ids can be removed too.
    if (!m_selection.contains(id))
        return;
    QSet<QUuid> selection = m_selection;
    selection.remove(id);
    assignSelection(selection);
}

bool TavroListObject::contains(const QUuid& id) const
{
    return firstIndex(id).has_value();
}

std::optional<qint64> TavroListObject::firstIndex(const QUuid& id) const
{
    // When ids repeat, the lowest index wins.
    for (qint64 i = 0; i < count(); ++i)
        if (itemId(i) == id)
            return i;
    return std::nullopt;
}

void TavroListObject::setUndoMgr(TavroUndoManager* manager)
{
    m_undoMgr = manager;
}

void TavroListObject::registerUndoAction(std::function<void()> inverse)
{
    if (m_undoMgr)
        m_undoMgr->registerUndo(this, std::move(inverse));
}

void TavroListObject::assertOwnerThread() const
{
    // The list has no lock: views read it on its thread, so changes happen there too.
    Q_ASSERT(QThread::currentThread() == thread());
}
