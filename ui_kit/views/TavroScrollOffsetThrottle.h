#pragma once

#include <QObject>
#include <QPointF>

#include <optional>

// Cuts a stream of scroll offsets to what a view needs: at most one delivery
// per turn of the event loop, carrying the first offset of the burst, and
// only for a move of at least 1 point in x or y from the last offset taken.
// Smaller moves are dropped and do not move `lastOffset`, so moves add up to
// a delivery once they reach 1 point.
class TavroScrollOffsetThrottle : public QObject {
    Q_OBJECT

public:
    explicit TavroScrollOffsetThrottle(QObject* parent = nullptr);

    std::optional<QPointF> lastOffset() const { return m_lastOffset; }
    // A delivery is queued and not yet made.
    bool pending() const { return m_pending; }

    void feed(const QPointF& offset);

Q_SIGNALS:
    void offsetChanged(QPointF offset);

private:
    std::optional<QPointF> m_lastOffset;
    bool m_pending = false;
};
