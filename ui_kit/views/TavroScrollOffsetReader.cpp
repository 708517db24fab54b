#include "TavroScrollOffsetReader.h"

TavroScrollOffsetReader::TavroScrollOffsetReader(QQuickItem* parent) : QQuickItem(parent)
{
    connect(&m_throttle, &TavroScrollOffsetThrottle::offsetChanged, this,
            &TavroScrollOffsetReader::offsetChanged);
}

void TavroScrollOffsetReader::setCoordinateSpace(const QString& space)
{
    if (m_coordinateSpace == space)
        return;
    m_coordinateSpace = space;
    Q_EMIT coordinateSpaceChanged();
}

void TavroScrollOffsetReader::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemParentHasChanged)
        watch();
}

void TavroScrollOffsetReader::watch()
{
    for (const QPointer<QQuickItem>& flickable : std::as_const(m_flickables))
        if (flickable)
            disconnect(flickable, nullptr, this, nullptr);
    m_flickables.clear();
    if (!window())
        return;
    // A Flickable's content item is the parent of what it shows, so walking up
    // from the reader passes every Flickable that encloses it.
    for (QQuickItem* item = parentItem(); item; item = item->parentItem()) {
        if (!item->inherits("QQuickFlickable"))
            continue;
        m_flickables.append(item);
        // QQuickFlickable is declared only in Qt's private qquickflickable_p.h, so
        // its signals (and, in scrolled(), its properties) are reached by name.
        connect(item, SIGNAL(contentXChanged()), this, SLOT(scrolled()));
        connect(item, SIGNAL(contentYChanged()), this, SLOT(scrolled()));
    }
}

void TavroScrollOffsetReader::scrolled()
{
    // The Flickable that scrolled reports, whichever of the enclosing ones it is.
    const auto* flickable = qobject_cast<QQuickItem*>(sender());
    if (!flickable)
        return;
    m_throttle.feed(
        QPointF(-flickable->property("contentX").toReal(), -flickable->property("contentY").toReal()));
}
