#pragma once

#include <QByteArray>
#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace TestSupport {

// Loads QML offscreen inside a shown 1200x800 window, finds items by
// objectName and clicks them like a user.
class QmlHarness {
public:
    QmlHarness();
    ~QmlHarness();

    QQmlEngine& engine() { return m_engine; }

    // `body` is QML placed inside the window; `imports` precede it. Objects in
    // `context` are reachable by name. Returns false (with a warning) on errors.
    bool load(const QByteArray& body, const QVariantMap& context = {},
              const QByteArray& imports = "import QtQuick\nimport QtQuick.Controls\n");

    QQuickWindow* window() const { return m_window; }
    // Walks objects, items and popup contents.
    QObject* find(const QString& objectName) const;
    template <typename T> T* find(const QString& objectName) const
    {
        return qobject_cast<T*>(find(objectName));
    }
    // The text property of a named object.
    QString text(const QString& objectName) const;
    // A left click in the middle of the item; false when it is not visible.
    bool click(const QString& objectName);
    void pressKey(int key);

private:
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_root;
    QQuickWindow* m_window = nullptr;
};

} // namespace TestSupport
