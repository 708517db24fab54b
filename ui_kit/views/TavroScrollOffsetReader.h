#pragma once

#include "views/TavroScrollOffsetThrottle.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Follows the scroll positions of the Flickables (ListView, ScrollView's
// content, ...) that enclose it, the nearest and every one further out, and
// reports the position of the one that scrolled as an offset, the content
// position negated, through TavroScrollOffsetThrottle. It listens only while
// it is in a window; scrolling a Flickable that does not enclose it never
// reaches it.
//
//     ListView { ... TavroScrollOffsetReader { onOffsetChanged: offset => ... } }
//
// (For plain value changes the kit has no helper: QML's on<Property>Changed
// handlers already run on each change and not for the first value.)
class TavroScrollOffsetReader : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Kept for callers that name one; the offset always comes from the
    // enclosing Flickable that scrolled.
    Q_PROPERTY(
        QString coordinateSpace READ coordinateSpace WRITE setCoordinateSpace NOTIFY coordinateSpaceChanged)

public:
    explicit TavroScrollOffsetReader(QQuickItem* parent = nullptr);

    QString coordinateSpace() const { return m_coordinateSpace; }
    void setCoordinateSpace(const QString& space);
    TavroScrollOffsetThrottle& throttle() { return m_throttle; }

Q_SIGNALS:
    void offsetChanged(QPointF offset);
    void coordinateSpaceChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private Q_SLOTS:
    void scrolled();

private:
    void watch();

    QString m_coordinateSpace;
    TavroScrollOffsetThrottle m_throttle;
    QList<QPointer<QQuickItem>> m_flickables;
};
