/*
 * Coalesces scroll offsets, dropping moves under 1 point and queuing at most one delivery per
 * event-loop turn.
 */
#include "TavroScrollOffsetThrottle.h"

#include <QPointer>

#include <cmath>

TavroScrollOffsetThrottle::TavroScrollOffsetThrottle(QObject* parent) : QObject(parent) {}

void TavroScrollOffsetThrottle::feed(const QPointF& offset)
{
    if (m_lastOffset && std::abs(offset.x() - m_lastOffset->x()) < 1 &&
        std::abs(offset.y() - m_lastOffset->y()) < 1)
        return;
    m_lastOffset = offset;
    // While a delivery is queued, later offsets only update m_lastOffset; the queued lambda still
    // carries the offset captured here.
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this, offset] {
            m_pending = false;
            Q_EMIT offsetChanged(offset);
        },
        Qt::QueuedConnection);
}
