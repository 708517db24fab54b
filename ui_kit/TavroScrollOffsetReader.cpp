/*
 * Tracks the scrolling of the nearest enclosing Flickable. The reader rebinds whenever its scene
 * or parent changes and turns each content move into a negated offset. That offset goes through a
 * throttle, whose offsetChanged is forwarded as the reader's own signal.
 */
#include "TavroScrollOffsetReader.h"

TavroScrollOffsetReader::TavroScrollOffsetReader(QQuickItem* parent) : QQuickItem(parent)
{
    connect(&m_throttle, &TavroScrollOffsetThrottle::offsetChanged, this,
            &TavroScrollOffsetReader::offsetChanged);
}

void TavroScrollOffsetReader::setCoordinateSpace(const QString& space)
{
    // An equal value changes nothing and emits nothing.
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
    // Old connections are dropped first, so a moved reader stops reporting its former Flickable.
    if (m_flickable)
        disconnect(m_flickable, nullptr, this, nullptr);
    m_flickable = nullptr;
    if (!window())
        return;
    // A Flickable's content item is the parent of what it shows, so walking up
    // from the reader passes it.
    for (QQuickItem* item = parentItem(); item; item = item->parentItem()) {
        // The match is by class name, so subclasses of Flickable, such as ListView, are found as
        // well.
        if (item->inherits("QQuickFlickable")) {
            m_flickable = item;
            break;
        }
    }
    if (!m_flickable)
        return;
    // String-based connections, because the Flickable is known here only as a QQuickItem.
    connect(m_flickable, SIGNAL(contentXChanged()), this, SLOT(scrolled()));
    connect(m_flickable, SIGNAL(contentYChanged()), this, SLOT(scrolled()));
}

void TavroScrollOffsetReader::scrolled()
{
    if (!m_flickable)
        return;
    // Negated, so scrolling content down by 40 reports y −40.
    m_throttle.feed(
        QPointF(-m_flickable->property("contentX").toReal(), -m_flickable->property("contentY").toReal()));
}
