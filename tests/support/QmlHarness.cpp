#include "QmlHarness.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QTest>

#include <functional>

namespace TestSupport {

QmlHarness::QmlHarness()
{
    // The application's QML modules are compiled in, under qrc:/<URI path>.
    m_engine.addImportPath(QStringLiteral("qrc:/"));
}

QmlHarness::~QmlHarness()
{
    m_root.reset();
}

bool QmlHarness::load(const QByteArray& body, const QVariantMap& context, const QByteArray& imports)
{
    for (auto it = context.begin(); it != context.end(); ++it)
        m_engine.rootContext()->setContextProperty(it.key(), it.value());
    const QByteArray source = imports +
                              "import QtQuick.Window\nWindow { width: 1200; height: 800; visible: true\n" +
                              body + "\n}\n";
    QQmlComponent component(&m_engine);
    component.setData(source, QUrl(QStringLiteral("qrc:/test/Harness.qml")));
    m_root.reset(component.create());
    if (!m_root) {
        qWarning().noquote() << component.errorString();
        return false;
    }
    m_window = qobject_cast<QQuickWindow*>(m_root.get());
    if (!m_window)
        return false;
    return QTest::qWaitForWindowExposed(m_window);
}

QObject* QmlHarness::find(const QString& objectName) const
{
    QSet<QObject*> seen;
    std::function<QObject*(QObject*)> visit = [&](QObject* object) -> QObject* {
        if (!object || seen.contains(object))
            return nullptr;
        seen.insert(object);
        if (object->objectName() == objectName)
            return object;
        for (QObject* child : object->children())
            if (QObject* found = visit(child))
                return found;
        if (auto* item = qobject_cast<QQuickItem*>(object))
            for (QQuickItem* child : item->childItems())
                if (QObject* found = visit(child))
                    return found;
        const QVariant content = object->property("contentItem");
        if (content.canConvert<QObject*>())
            if (QObject* found = visit(content.value<QObject*>()))
                return found;
        return nullptr;
    };
    if (QObject* found = visit(m_root.get()))
        return found;
    return m_window ? visit(m_window->contentItem()) : nullptr;
}

QString QmlHarness::text(const QString& objectName) const
{
    QObject* object = find(objectName);
    return object ? object->property("text").toString() : QString();
}

bool QmlHarness::click(const QString& objectName)
{
    auto* item = qobject_cast<QQuickItem*>(find(objectName));
    if (!item || !item->isVisible() || !item->window())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

void QmlHarness::pressKey(int key)
{
    QTest::keyClick(m_window, static_cast<Qt::Key>(key));
}

} // namespace TestSupport
