#pragma once

#include "TavroUndoManager.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

// The element-type-free face of TavroList<T>: its signals, the item fields by
// index and the selection by id, so views and pickers work on any list.
//
// Every assignment of the items is announced by itemsAboutToChange() and closed by
// itemsChanged(), also when nothing differs; in between, the row signals say which
// rows were inserted, removed or changed, so views update those rows only, and
// elementsChanged() says which ids they concern, so holders of one element by id
// learn of its own changes only. Selection assignments are announced the same way.
class TavroListObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 count READ count NOTIFY itemsChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY itemsChanged)
    Q_PROPERTY(bool isSelectionEmpty READ isSelectionEmpty NOTIFY selectionChanged)

public:
    explicit TavroListObject(QObject* parent = nullptr);
    ~TavroListObject() override;

    virtual qint64 count() const = 0;
    virtual bool isEmpty() const { return count() == 0; }

    // The fields of the element at `index`; empty for an index outside the list.
    virtual QUuid itemId(qint64 index) const = 0;
    virtual QString itemTitle(qint64 index) const = 0;
    virtual QString itemSubtitle(qint64 index) const = 0;
    virtual QString itemDetail(qint64 index) const = 0;
    virtual QUrl itemUrl(qint64 index) const = 0;

    QSet<QUuid> selection() const { return m_selection; }
    // Plain assignment: no filtering, no undo.
    void assignSelection(const QSet<QUuid>& selection);
    bool isSelectionEmpty() const { return m_selection.isEmpty(); }
    bool isSelected(const QUuid& id) const { return m_selection.contains(id); }

    // Keeps only the ids of listed elements; registers the former set for undo
    // when it changes the selection.
    virtual void setSelection(const QSet<QUuid>& ids);
    virtual void clearSelection();
    virtual void selectAll();
    // Adds the id when some element has it; no undo.
    virtual void select(const QUuid& id);
    // Removes the id when present; no undo.
    virtual void deselect(const QUuid& id);

    virtual bool contains(const QUuid& id) const;
    virtual std::optional<qint64> firstIndex(const QUuid& id) const;

    virtual void removeSelected() = 0;
    virtual void removeAll() = 0;

    // Held weakly: the list never keeps it alive.
    TavroUndoManager* undoMgr() const { return m_undoMgr; }
    void setUndoMgr(TavroUndoManager* manager);

Q_SIGNALS:
    void itemsAboutToChange();
    void itemsChanged();
    void selectionAboutToChange();
    void selectionChanged();

    void rowsAboutToBeInserted(qint64 first, qint64 last);
    void rowsInserted(qint64 first, qint64 last);
    void rowsAboutToBeRemoved(qint64 first, qint64 last);
    void rowsRemoved(qint64 first, qint64 last);
    void rowsChanged(qint64 first, qint64 last);
    void rowsAboutToBeReset();
    void rowsReset();
    // Once per change that touched any element, just before itemsChanged(): the ids
    // of the elements it inserted, removed, replaced or moved to another index.
    // setItems() replaces only the rows whose value differs.
    void elementsChanged(const QSet<QUuid>& ids);

protected:
    // Registers `inverse` with the undo manager, with this list as target.
    void registerUndoAction(std::function<void()> inverse);
    void assertOwnerThread() const;

private:
    QSet<QUuid> m_selection;
    QPointer<TavroUndoManager> m_undoMgr;
};
