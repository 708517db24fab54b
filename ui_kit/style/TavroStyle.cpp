#include "TavroStyle.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// One signal for every reader: installs are rare and readers few, so telling
// all of them is cheaper than tracking who sits below whom.
class StyleEpoch : public QObject {
    Q_OBJECT
public:
    static StyleEpoch& instance()
    {
        static StyleEpoch epoch;
        return epoch;
    }
Q_SIGNALS:
    void advanced();
};

// The function QML registers for the attached type. Looked up directly: the
// lookup by type caches a miss for good when it runs before QML registered the
// type (a view model installing a value before any engine exists).
QQmlAttachedPropertiesFunc attachedFunction()
{
    return reinterpret_cast<QQmlAttachedPropertiesFunc>(&TavroStyle::qmlAttachedProperties);
}

TavroStyle* attachedTo(const QObject* object, bool create)
{
    return qobject_cast<TavroStyle*>(
        qmlAttachedPropertiesObject(const_cast<QObject*>(object), attachedFunction(), create));
}

// The object whose installed value an object inherits.
const QObject* above(const QObject* object)
{
    if (const auto* item = qobject_cast<const QQuickItem*>(object)) {
        // A popup's own item sits in the window's overlay; the popup is its QObject parent.
        if (item->inherits("QQuickPopupItem") && item->parent())
            return item->parent();
        if (item->parentItem())
            return item->parentItem();
        if (item->window() && item == item->window()->contentItem())
            return item->window();
        return item->parent();
    }
    if (const auto* window = qobject_cast<const QWindow*>(object))
        return window->parent() ? window->parent() : window->transientParent();
    if (object->parent())
        return object->parent();
    // A popup made without a QObject parent still has a visual parent.
    if (object->inherits("QQuickPopup"))
        return object->property("parent").value<QQuickItem*>();
    return nullptr;
}

} // namespace

TavroStyle::TavroStyle(QObject* owner) : QObject(owner), m_owner(owner)
{
    connect(&StyleEpoch::instance(), &StyleEpoch::advanced, this, &TavroStyle::valueChanged);
    watchOwner();
}

TavroStyle::~TavroStyle()
{
    if (m_installed)
        QMetaObject::invokeMethod(&StyleEpoch::instance(), &StyleEpoch::advanced, Qt::QueuedConnection);
}

TavroStyle* TavroStyle::qmlAttachedProperties(QObject* object)
{
    return new TavroStyle(object);
}

TavroStyleValue* TavroStyle::resolve(const QObject* object)
{
    for (const QObject* at = object; at; at = above(at)) {
        const TavroStyle* attached = attachedTo(at, false);
        if (attached && attached->m_installed)
            return attached->m_installed;
    }
    return TavroStyleValue::defaultStyle();
}

void TavroStyle::install(QObject* object, TavroStyleValue* value)
{
    if (TavroStyle* attached = attachedTo(object, true))
        attached->setValue(value);
}

TavroStyleValue* TavroStyle::value() const
{
    return m_installed ? m_installed.data() : resolve(m_owner);
}

void TavroStyle::setValue(TavroStyleValue* value)
{
    if (m_installed == value)
        return;
    if (m_installed)
        m_installed->disconnect(this);
    m_installed = value;
    if (value)
        connect(value, &QObject::destroyed, this, [this] { Q_EMIT StyleEpoch::instance().advanced(); });
    Q_EMIT StyleEpoch::instance().advanced();
}

void TavroStyle::watchOwner()
{
    // A reader moved elsewhere (a delegate placed in its view, a subtree
    // entering a window) may find another value above it.
    if (auto* item = qobject_cast<QQuickItem*>(m_owner)) {
        connect(item, &QQuickItem::parentChanged, this, &TavroStyle::valueChanged);
        connect(item, &QQuickItem::windowChanged, this, &TavroStyle::valueChanged);
    } else if (m_owner->inherits("QQuickPopup")) {
        // QQuickPopup is declared only in Qt Quick Templates' private
        // qquickpopup_p.h, so its signal is reached by name.
        connect(m_owner, SIGNAL(parentChanged()), this, SIGNAL(valueChanged()));
    }
}

#include "TavroStyle.moc"
