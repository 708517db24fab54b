#pragma once

#include "TavroItem.h"
#include "TavroJsonCoding.h"
#include "TavroListObject.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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
    // same, in the same order, and a reset otherwise. Also an equal list:
    // subscribers to the items follow every assignment.
    virtual void setItems(const QList<T>& items)
    {
        changeItems([&] {
            if (sameIds(items)) {
                replaceChangedRows(items);
            } else if (m_items.isEmpty()) {
                insertRows(0, items);
            } else {
                touchMovedRows(items);
                Q_EMIT rowsAboutToBeReset();
                m_items = items;
                m_indexStale = true;
                Q_EMIT rowsReset();
            }
        });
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

    // The first element with `id`.
    virtual std::optional<T> item(const QUuid& id) const
    {
        if (const auto index = firstIndex(id))
            return m_items[*index];
        return std::nullopt;
    }
    // The first element whose URL is `url`.
    virtual std::optional<T> item(const QUrl& url) const
    {
        for (const T& element : m_items)
            if (TavroItemFields::url(element) == url)
                return element;
        return std::nullopt;
    }
    // Nothing outside 0 to count - 1.
    virtual std::optional<T> itemAt(qint64 index) const
    {
        if (!valid(index))
            return std::nullopt;
        return m_items[index];
    }

    // Some element equals `element` (T's equality).
    virtual bool contains(const T& element) const { return m_items.contains(element); }
    bool contains(const QUuid& id) const override { return firstIndex(id).has_value(); }
    // Some element has the same id as `element` (its other fields may differ).
    virtual bool containsSameIDs(const T& element) const { return contains(TavroItemFields::id(element)); }
    // Some element has the id `id`; the same answer as contains(const QUuid&).
    virtual bool containsItemID(const QUuid& id) const { return contains(id); }
    virtual bool contains(const QUrl& url) const { return item(url).has_value(); }

    // Index of the first element with the same id as `element`.
    virtual std::optional<qint64> firstIndex(const T& element) const
    {
        return firstIndex(TavroItemFields::id(element));
    }
    std::optional<qint64> firstIndex(const QUuid& id) const override
    {
        if (m_indexStale) {
            // Backwards, so an id listed twice keeps its first index.
            m_firstIndex.clear();
            m_firstIndex.reserve(m_items.size());
            for (qint64 i = m_items.size() - 1; i >= 0; --i)
                m_firstIndex.insert(TavroItemFields::id(m_items[i]), i);
            m_indexStale = false;
        }
        const auto found = m_firstIndex.constFind(id);
        if (found == m_firstIndex.constEnd())
            return std::nullopt;
        return *found;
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

    // Appends `elements` in their order; announces a change and registers an undo
    // also when `elements` is empty.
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

    // Removes every element with `id`, as remove(const QList<T>&) does.
    virtual void remove(const QUuid& id)
    {
        const QList<T> matches = filter([&](const T& e) { return TavroItemFields::id(e) == id; });
        if (!matches.isEmpty())
            remove(matches);
    }

    // Removes every element whose URL is `url`, as remove(const QList<T>&) does.
    virtual void remove(const QUrl& url)
    {
        const QList<T> matches = filter([&](const T& e) { return TavroItemFields::url(e) == url; });
        if (!matches.isEmpty())
            remove(matches);
    }

    // An index outside 0 to count - 1 changes nothing.
    virtual void removeAt(qint64 index)
    {
        if (!valid(index))
            return;
        const T removed = m_items[index];
        changeItems([&] { removeRows({index}); });
        registerUndo([removed, index](TavroList& list) { list.insert(removed, index); });
    }

    // Removes every element equal to one of `elements` that is listed; the undo
    // appends those values at the end.
    virtual void remove(const QList<T>& elements)
    {
        QList<T> present;
        {
            const auto listed = members(m_items);
            for (const T& e : elements)
                if (listed.contains(e))
                    present.append(e);
        }
        if (present.isEmpty())
            return;
        const auto removed = members(present);
        changeItems([&] { removeRows(indexesWhere([&](const T& e) { return removed.contains(e); })); });
        registerUndo([present](TavroList& list) { list.append(present); });
    }

    // Removes every element `predicate` accepts, as remove(const QList<T>&) does.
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
        const auto removed = members(selected);
        changeItems([&] { removeRows(indexesWhere([&](const T& e) { return removed.contains(e); })); });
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
        if (!undoMgr())
            return;
        registerUndoAction([this, inverse = std::move(inverse)] { inverse(*this); });
    }

    // A new list with both keys read strictly and no undo manager.
    static std::unique_ptr<TavroList> fromJson(const TavroJson::Json& json, QObject* parent = nullptr)
    {
        const auto items = tavroDecodeField<QList<T>>(json, "items");
        const auto selection = tavroDecodeField<QList<QUuid>>(json, "selection");
        auto list = std::make_unique<TavroList>(parent);
        list->m_items = items;
        list->m_indexStale = true;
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

    // Whether two elements hold the same value in every field. T's equality may
    // look at part of an element only (an entry equals another with the same
    // file), so a type says so through sameValue(), else the stored forms are compared.
    static bool sameValue(const T& a, const T& b)
    {
        if constexpr (requires {
                          {
                              a.sameValue(b)
                              } -> std::convertible_to<bool>;
                      })
            return a.sameValue(b);
        else
            return TavroJsonCoding<T>::encode(a) == TavroJsonCoding<T>::encode(b);
    }

    // `values` for membership by T's equality: hashed when T has a hash, else scanned.
    static auto members(const QList<T>& values)
    {
        if constexpr (requires(const T& t) {
                          {
                              qHash(t, size_t(0))
                              } -> std::convertible_to<size_t>;
                      })
            return QSet<T>(values.begin(), values.end());
        else
            return values;
    }

    bool sameIds(const QList<T>& other) const
    {
        if (other.size() != m_items.size())
            return false;
        for (qint64 i = 0; i < other.size(); ++i)
            if (TavroItemFields::id(other[i]) != TavroItemFields::id(m_items[i]))
                return false;
        return true;
    }

    // Every change of the items: announced before, closed after, with the ids of
    // the elements it inserted, removed, replaced or moved in between.
    template <typename Change> void changeItems(Change&& change)
    {
        assertOwnerThread();
        Q_EMIT itemsAboutToChange();
        change();
        if (!m_touched.isEmpty())
            Q_EMIT elementsChanged(std::exchange(m_touched, {}));
        Q_EMIT itemsChanged();
    }

    void insertRows(qint64 at, const QList<T>& elements)
    {
        if (elements.isEmpty())
            return;
        Q_EMIT rowsAboutToBeInserted(at, at + elements.size() - 1);
        m_items.insert(at, elements.size(), elements.first());
        std::copy(elements.begin(), elements.end(), m_items.begin() + at);
        m_indexStale = true;
        for (const T& element : elements)
            m_touched.insert(TavroItemFields::id(element));
        Q_EMIT rowsInserted(at, at + elements.size() - 1);
    }

    void removeRowRange(qint64 first, qint64 last)
    {
        Q_EMIT rowsAboutToBeRemoved(first, last);
        for (qint64 i = first; i <= last; ++i)
            m_touched.insert(TavroItemFields::id(m_items[i]));
        m_items.remove(first, last - first + 1);
        m_indexStale = true;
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
        assignRow(index, element);
        Q_EMIT rowsChanged(index, index);
    }

    void assignRow(qint64 index, const T& element)
    {
        const QUuid before = TavroItemFields::id(m_items[index]);
        const QUuid after = TavroItemFields::id(element);
        m_items[index] = element;
        m_touched.insert(before);
        if (after != before) {
            m_touched.insert(after);
            m_indexStale = true;
        }
    }

    // The same ids in the same order: only the rows whose value differs change,
    // each contiguous run of them as one row change.
    void replaceChangedRows(const QList<T>& items)
    {
        qint64 i = 0;
        while (i < items.size()) {
            if (sameValue(items[i], m_items[i])) {
                ++i;
                continue;
            }
            const qint64 first = i;
            do
                assignRow(i, items[i]);
            while (++i < items.size() && !sameValue(items[i], m_items[i]));
            Q_EMIT rowsChanged(first, i - 1);
        }
    }

    // Before a reset: the ids of the elements that come, go, move or change,
    // compared row by row.
    void touchMovedRows(const QList<T>& items)
    {
        const qint64 rows = std::max(items.size(), m_items.size());
        for (qint64 i = 0; i < rows; ++i) {
            const T* before = i < m_items.size() ? &m_items[i] : nullptr;
            const T* after = i < items.size() ? &items[i] : nullptr;
            if (before && after && TavroItemFields::id(*before) == TavroItemFields::id(*after) &&
                sameValue(*before, *after))
                continue;
            if (before)
                m_touched.insert(TavroItemFields::id(*before));
            if (after)
                m_touched.insert(TavroItemFields::id(*after));
        }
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
    // The first index of each id, rebuilt on the first lookup after rows came or went.
    mutable QHash<QUuid, qint64> m_firstIndex;
    mutable bool m_indexStale = true;
    // The ids touched by the change under way.
    QSet<QUuid> m_touched;
};
