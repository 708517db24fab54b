#include "TavroListChooserState.h"

#include <QDir>
#include <QFileInfo>

TavroListChooserState::TavroListChooserState(QObject* parent) : QObject(parent) {}

void TavroListChooserState::setList(TavroListObject* list)
{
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
    m_anchor.reset();
    Q_EMIT viewSelectionChanged();
}

bool TavroListChooserState::isSelected(const QVariant& id) const
{
    const QUuid uuid = id.toUuid();
    return m_allowMultipleSelection ? m_multiSelection.contains(uuid) : m_singleSelection == uuid;
}

void TavroListChooserState::clickRow(const QVariant& id, int modifiers)
{
    click(id.toUuid(), Qt::KeyboardModifiers(modifiers));
}

void TavroListChooserState::click(const QUuid& id, Qt::KeyboardModifiers modifiers)
{
    if (!m_list || !m_list->contains(id))
        return;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (!m_allowMultipleSelection) {
        setSingleSelection(ctrl && m_singleSelection == id ? std::nullopt : std::optional<QUuid>(id));
        m_anchor = id;
        return;
    }
    if (shift && m_anchor && m_list->contains(*m_anchor)) {
        const QSet<QUuid> rows = range(*m_anchor, id);
        setMultiSelection(ctrl ? m_multiSelection + rows : rows);
        return; // the anchor stays where the range began
    }
    QSet<QUuid> selection = m_multiSelection;
    if (ctrl) {
        if (!selection.remove(id))
            selection.insert(id);
    } else {
        selection = {id};
    }
    setMultiSelection(selection);
    m_anchor = id;
}

QList<QUuid> TavroListChooserState::confirmIds() const
{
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
    if (!m_list)
        return;
    if (id)
        m_list->setSelection({*id});
    else
        m_list->clearSelection();
}

QSet<QUuid> TavroListChooserState::range(const QUuid& from, const QUuid& to) const
{
    const qint64 a = m_list->firstIndex(from).value_or(0);
    const qint64 b = m_list->firstIndex(to).value_or(0);
    QSet<QUuid> ids;
    for (qint64 i = qMin(a, b); i <= qMax(a, b); ++i)
        ids.insert(m_list->itemId(i));
    return ids;
}

QString TavroListChooserState::folderText(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    return QDir::toNativeSeparators(QFileInfo(url.toLocalFile()).absolutePath());
}
