#pragma once

#include "TavroItem.h"
#include "TavroJsonCoding.h"
#include "TavroListObject.h"

#include <QList>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

// The observable, undoable list of elements of value type T. Elements are
// reached by their id and changed through the list (copy out, change, update()).
// With an undo manager attached, every change of the items and every change made
// through setSelection() registers its inverse; the inverse is an ordinary
// operation, so undoing registers the redo. No operation checks for duplicates.
// JSON form: {"items": [...], "selection": [UUID, ...]}.
template <TavroItem T> class TavroList : public TavroListObject {
public:
    using Predicate = std::function<bool(const T&)>;

    explicit TavroList(QObject* parent = nullptr) : TavroListObject(parent) {}

    const QList<T>& items() const { return m_items; }
    // Plain assignment, no undo. Views get changed rows when the ids stay the
    // same, in the same order, and a reset otherwise.
    virtual void setItems(const QList<T>& items)
    {
        assertOwnerThread();
        Q_EMIT itemsAboutToChange();
        if (sameIds(items)) {
            // T's equality may look at part of an element only (an entry compares
            // by its file), so rows are compared by their whole stored form.
            for (qint64 i = 0; i < items.size(); ++i)
                if (TavroJsonCoding<T>::encode(items[i]) != TavroJsonCoding<T>::encode(m_items[i]))
                    replaceRow(i, items[i]);
        } else if (m_items.isEmpty()) {
            insertRows(0, items);
        } else {
            Q_EMIT rowsAboutToBeReset();
            m_items = items;
            Q_EMIT rowsReset();
        }
        Q_EMIT itemsChanged();
    }

    qint64 count() const override { return m_items.size(); }
    bool isEmpty() const override { return m_items.isEmpty(); }

    QUuid itemId(qint64 index) const override
    {
        return valid(index) ? TavroItemFields::id(m_items[index]) : QUuid();
    }
    QString itemTitle(qint64 index) const override
    {
        return valid(index) ? TavroItemFields::title(m_items[index]) : QString();
    }
    QString itemSubtitle(qint64 index) const override
    {
        return valid(index) ? TavroItemFields::subtitle(m_items[index]) : QString();
    }
    QString itemDetail(qint64 index) const override
    {
        return valid(index) ? TavroItemFields::detail(m_items[index]) : QString();
    }
    QUrl itemUrl(qint64 index) const override
    {
        return valid(index) ? TavroItemFields::url(m_items[index]) : QUrl();
    }

    // For each selected id, in the set's order, the first element with that id.
    virtual QList<T> selectedItems() const
    {
        QList<T> result;
        for (const QUuid& id : selection())
            if (const auto found = item(id))
                result.append(*found);
        return result;
    }

    // item(withID:)
    virtual std::optional<T> item(const QUuid& id) const
    {
        if (const auto index = firstIndex(id))
            return m_items[*index];
        return std::nullopt;
    }
    // item(withURL:)
    virtual std::optional<T> item(const QUrl& url) const
    {
        for (const T& element : m_items)
            if (TavroItemFields::url(element) == url)
                return element;
        return std::nullopt;
    }
    // item(at:): nothing outside 0 to count - 1.
    virtual std::optional<T> itemAt(qint64 index) const
    {
        if (!valid(index))
            return std::nullopt;
        return m_items[index];
    }

    // Some element equals `element` (T's equality).
    virtual bool contains(const T& element) const { return m_items.contains(element); }
    bool contains(const QUuid& id) const override { return firstIndex(id).has_value(); }
    // contains(sameIDAs:)
    virtual bool containsSameIDs(const T& element) const { return contains(TavroItemFields::id(element)); }
    // contains(itemID:)
    virtual bool containsItemID(const QUuid& id) const { return contains(id); }
    virtual bool contains(const QUrl& url) const { return item(url).has_value(); }

    // Index of the first element with the same id as `element`.
    virtual std::optional<qint64> firstIndex(const T& element) const
    {
        return firstIndex(TavroItemFields::id(element));
    }
    std::optional<qint64> firstIndex(const QUuid& id) const override
    {
        for (qint64 i = 0; i < m_items.size(); ++i)
            if (TavroItemFields::id(m_items[i]) == id)
                return i;
        return std::nullopt;
    }

    virtual QList<T> filter(const Predicate& predicate) const
    {
        QList<T> result;
        for (const T& element : m_items)
            if (predicate(element))
                result.append(element);
        return result;
    }

    virtual void append(const T& element)
    {
        changeItems([&] { insertRows(m_items.size(), {element}); });
        registerUndo([element](TavroList& list) { list.remove(element); });
    }

    // append(contentsOf:): also when `elements` is empty.
    virtual void append(const QList<T>& elements)
    {
        changeItems([&] { insertRows(m_items.size(), elements); });
        registerUndo([elements](TavroList& list) { list.remove(elements); });
    }

    // An index outside 0 to count changes nothing.
    virtual void insert(const T& element, qint64 index)
    {
        if (index < 0 || index > m_items.size())
            return;
        changeItems([&] { insertRows(index, {element}); });
        registerUndo([index](TavroList& list) { list.removeAt(index); });
    }

    // Removes the first element with the same id; the undo inserts `element`
    // itself (not the removed value) at that index.
    virtual void remove(const T& element)
    {
        const auto index = firstIndex(element);
        if (!index)
            return;
        changeItems([&] { removeRows({*index}); });
        registerUndo([element, index = *index](TavroList& list) { list.insert(element, index); });
    }

    // remove(id:)
    virtual void remove(const QUuid& id)
    {
        const QList<T> matches = filter([&](const T& e) { return TavroItemFields::id(e) == id; });
        if (!matches.isEmpty())
            remove(matches);
    }

    // remove(url:)
    virtual void remove(const QUrl& url)
    {
        const QList<T> matches = filter([&](const T& e) { return TavroItemFields::url(e) == url; });
        if (!matches.isEmpty())
            remove(matches);
    }

    // remove(at:): an index outside 0 to count - 1 changes nothing.
    virtual void removeAt(qint64 index)
    {
        if (!valid(index))
            return;
        const T removed = m_items[index];
        changeItems([&] { removeRows({index}); });
        registerUndo([removed, index](TavroList& list) { list.insert(removed, index); });
    }

    // remove(contentsOf:): removes every element equal to one of `elements` that is
    // listed; the undo appends those values at the end.
    virtual void remove(const QList<T>& elements)
    {
        QList<T> present;
        for (const T& e : elements)
            if (m_items.contains(e))
                present.append(e);
        if (present.isEmpty())
            return;
        changeItems([&] { removeRows(indexesWhere([&](const T& e) { return present.contains(e); })); });
        registerUndo([present](TavroList& list) { list.append(present); });
    }

    // removeAll(where:)
    virtual void removeAll(const Predicate& predicate)
    {
        const QList<T> matches = filter(predicate);
        if (!matches.isEmpty())
            remove(matches);
    }

    virtual void removeLast()
    {
        if (!m_items.isEmpty())
            removeAt(m_items.size() - 1);
    }

    // Clears the selection (no undo) and removes the selected elements; the undo
    // appends them at the end and leaves the selection empty.
    void removeSelected() override
    {
        const QSet<QUuid> ids = selection();
        const QList<T> selected = filter([&](const T& e) { return ids.contains(TavroItemFields::id(e)); });
        if (selected.isEmpty())
            return;
        assignSelection({});
        changeItems([&] { removeRows(indexesWhere([&](const T& e) { return selected.contains(e); })); });
        registerUndo([selected](TavroList& list) { list.append(selected); });
    }

    void select(const QUuid& id) override { TavroListObject::select(id); }
    void deselect(const QUuid& id) override { TavroListObject::deselect(id); }
    virtual void select(const T& element) { select(TavroItemFields::id(element)); }
    virtual void deselect(const T& element) { deselect(TavroItemFields::id(element)); }
    virtual void toggleSelection(const T& element)
    {
        const QUuid id = TavroItemFields::id(element);
        if (isSelected(id))
            deselect(id);
        else
            select(id);
    }
    virtual void selectOnly(const T& element) { setSelection({TavroItemFields::id(element)}); }

    // Empties items and selection as one undo group; registers the undo also when
    // the list was empty.
    void removeAll() override
    {
        TavroUndoManager* manager = undoMgr();
        if (manager)
            manager->beginUndoGrouping();
        const QList<T> old = m_items;
        changeItems([&] {
            if (!m_items.isEmpty())
                removeRowRange(0, m_items.size() - 1);
        });
        assignSelection({});
        registerUndo([old](TavroList& list) { list.append(old); });
        if (manager)
            manager->endUndoGrouping();
    }

    // Replaces the first element with the same id in place; the undo restores
    // the replaced value.
    virtual void update(const T& element)
    {
        const auto index = firstIndex(element);
        if (!index)
            return;
        const T replaced = m_items[*index];
        changeItems([&] { replaceRow(*index, element); });
        registerUndo([replaced](TavroList& list) { list.update(replaced); });
    }

    // Registers `inverse` with the attached undo manager; nothing without one.
    void registerUndo(std::function<void(TavroList&)> inverse)
    {
        registerUndoAction([this, inverse = std::move(inverse)] { inverse(*this); });
    }

    // A new list with both keys read strictly and no undo manager.
    static std::unique_ptr<TavroList> fromJson(const TavroJson::Json& json, QObject* parent = nullptr)
    {
        const auto items = tavroDecodeField<QList<T>>(json, "items");
        const auto selection = tavroDecodeField<QList<QUuid>>(json, "selection");
        auto list = std::make_unique<TavroList>(parent);
        list->m_items = items;
        list->assignSelection(QSet<QUuid>(selection.begin(), selection.end()));
        return list;
    }

    TavroJson::Json toJson() const
    {
        TavroJson::Json json;
        json["items"] = TavroJsonCoding<QList<T>>::encode(m_items);
        const QSet<QUuid> ids = selection();
        json["selection"] = TavroJsonCoding<QList<QUuid>>::encode(QList<QUuid>(ids.begin(), ids.end()));
        return json;
    }

private:
    bool valid(qint64 index) const { return index >= 0 && index < m_items.size(); }

    bool sameIds(const QList<T>& other) const
    {
        if (other.size() != m_items.size())
            return false;
        for (qint64 i = 0; i < other.size(); ++i)
            if (TavroItemFields::id(other[i]) != TavroItemFields::id(m_items[i]))
                return false;
        return true;
    }

    template <typename Change> void changeItems(Change&& change)
    {
        assertOwnerThread();
        Q_EMIT itemsAboutToChange();
        change();
        Q_EMIT itemsChanged();
    }

    void insertRows(qint64 at, const QList<T>& elements)
    {
        if (elements.isEmpty())
            return;
        Q_EMIT rowsAboutToBeInserted(at, at + elements.size() - 1);
        m_items.insert(at, elements.size(), elements.first());
        std::copy(elements.begin(), elements.end(), m_items.begin() + at);
        Q_EMIT rowsInserted(at, at + elements.size() - 1);
    }

    void removeRowRange(qint64 first, qint64 last)
    {
        Q_EMIT rowsAboutToBeRemoved(first, last);
        m_items.remove(first, last - first + 1);
        Q_EMIT rowsRemoved(first, last);
    }

    // Removes the rows at the ascending `indexes`, one contiguous run at a time
    // from the end, so earlier indexes stay valid.
    void removeRows(const QList<qint64>& indexes)
    {
        qint64 i = indexes.size() - 1;
        while (i >= 0) {
            qint64 first = i;
            while (first > 0 && indexes[first - 1] == indexes[first] - 1)
                --first;
            removeRowRange(indexes[first], indexes[i]);
            i = first - 1;
        }
    }

    void replaceRow(qint64 index, const T& element)
    {
        m_items[index] = element;
        Q_EMIT rowsChanged(index, index);
    }

    template <typename Match> QList<qint64> indexesWhere(Match&& match) const
    {
        QList<qint64> indexes;
        for (qint64 i = 0; i < m_items.size(); ++i)
            if (match(m_items[i]))
                indexes.append(i);
        return indexes;
    }

    QList<T> m_items;
};
