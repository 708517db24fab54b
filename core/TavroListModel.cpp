/*
 * Adapts a TavroListObject to Qt's flat list model. rowCount and data read fields straight from
 * the list by row, and the list's row signals are forwarded one to one to the matching begin/end
 * insert, remove and reset calls, so the list must emit each "about to" signal before it changes
 * its storage. Lists must be swapped through setList, which disconnects the old list, takes a
 * snapshot of the new selection and reconnects, all inside one model reset. Selection changes
 * become per-row dataChanged for SelectedRole by comparing the list's selection with
 * m_shownSelection, the set the views last saw.
 */
#include "TavroListModel.h"

TavroListModel::TavroListModel(TavroListObject* list, QObject* parent) : QAbstractListModel(parent)
{
    setList(list);
}

void TavroListModel::setList(TavroListObject* list)
{
    // The same list again gives no reset and no second set of connections.
    if (list == m_list)
        return;
    beginResetModel();
    // This drops every connection from the old list to this model, the lambdas included, so the
    // old list can no longer drive these rows.
    if (m_list)
        m_list->disconnect(this);
    m_list = list;
    // The first selectionChanged is compared against the selection as it was at this reset.
    m_shownSelection = m_list ? m_list->selection() : QSet<QUuid>();
    connectList();
    endResetModel();
    Q_EMIT listChanged();
}

void TavroListModel::connectList()
{
    if (!m_list)
        return;
    // Qt models index rows by int while the list counts in qint64, so row numbers are narrowed
    // here.
    const auto row = [](qint64 r) { return static_cast<int>(r); };
    connect(m_list, &TavroListObject::rowsAboutToBeInserted, this,
            [this, row](qint64 first, qint64 last) { beginInsertRows({}, row(first), row(last)); });
    connect(m_list, &TavroListObject::rowsInserted, this, [this] { endInsertRows(); });
    connect(m_list, &TavroListObject::rowsAboutToBeRemoved, this,
            [this, row](qint64 first, qint64 last) { beginRemoveRows({}, row(first), row(last)); });
    connect(m_list, &TavroListObject::rowsRemoved, this, [this] { endRemoveRows(); });
    // No roles are passed, so views refresh every role of those rows, selected included.
    connect(m_list, &TavroListObject::rowsChanged, this, [this, row](qint64 first, qint64 last) {
        Q_EMIT dataChanged(index(row(first)), index(row(last)));
    });
    connect(m_list, &TavroListObject::rowsAboutToBeReset, this, [this] { beginResetModel(); });
    connect(m_list, &TavroListObject::rowsReset, this, [this] { endResetModel(); });
    // Rows show whether their id is selected.
    connect(m_list, &TavroListObject::selectionChanged, this, &TavroListModel::emitSelectionRows);
    // The model is reset to empty so that views drop rows that no longer have a list behind them.
    connect(m_list, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_list = nullptr;
        m_shownSelection.clear();
        endResetModel();
        Q_EMIT listChanged();
    });
}

void TavroListModel::emitSelectionRows()
{
    // Only the symmetric difference is notified. For example, shown {a, b} and current {b, c} give
    // changed {a, c}, so rows with id a or c get dataChanged and the row with b does not.
    const QSet<QUuid> current = m_list->selection();
    if (current == m_shownSelection)
        return;
    const QSet<QUuid> changed = (current - m_shownSelection) + (m_shownSelection - current);
    m_shownSelection = current;
    // This scans every row, because the set holds ids and not rows. Rows that share an id are all
    // notified.
    for (qint64 i = 0; i < m_list->count(); ++i) {
        if (changed.contains(m_list->itemId(i))) {
            const QModelIndex at = index(static_cast<int>(i));
            Q_EMIT dataChanged(at, at, {SelectedRole});
        }
    }
}

int TavroListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent has no children.
    if (parent.isValid() || !m_list)
        return 0;
    return static_cast<int>(m_list->count());
}

QVariant TavroListModel::data(const QModelIndex& index, int role) const
{
    // IndexIsValid also rejects rows at or past rowCount.
    if (!m_list || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qint64 row = index.row();
    switch (role) {
    // Views that ask only for DisplayRole see the title.
    case Qt::DisplayRole:
    case TitleRole:
        return m_list->itemTitle(row);
    case IdRole:
        return m_list->itemId(row);
    case SubtitleRole:
        return m_list->itemSubtitle(row);
    case DetailRole:
        return m_list->itemDetail(row);
    case UrlRole:
        return m_list->itemUrl(row);
    case SelectedRole:
        // Selection is looked up by id, so rows that share an id show the same state.
        return m_list->isSelected(m_list->itemId(row));
    default:
        return {};
    }
}

QHash<int, QByteArray> TavroListModel::roleNames() const
{
    // These are the property names QML delegates use. IdRole is exposed as "itemId".
    return {
        {IdRole, "itemId"},     {TitleRole, "title"}, {SubtitleRole, "subtitle"},
        {DetailRole, "detail"}, {UrlRole, "url"},     {SelectedRole, "selected"},
    };
}
