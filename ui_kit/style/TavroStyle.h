#pragma once

#include "style/TavroStyleValue.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// Carries a TavroStyleValue down the view tree, as an environment value:
//
//     ApplicationWindow { TavroStyle.value: TavroStyleDefaults.application }
//     Rectangle { color: TavroStyle.value.surface }
//
// Writing `TavroStyle.value` on an object installs the value for it and for
// everything below it; reading gives the value installed on the nearest
// object above (the object itself first), else the kit default. "Above" follows
// the visual parent items; a popup's content continues from the object the popup
// was declared in, so a sheet reads its presenter's value; a window's items end
// at the window. Any install, removal or reparenting tells the readers to read again.
class TavroStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("TavroStyle is only available as an attached property")
    QML_ATTACHED(TavroStyle)
    Q_PROPERTY(TavroStyleValue* value READ value WRITE setValue RESET resetValue NOTIFY valueChanged)
    // A value is installed on this very object.
    Q_PROPERTY(bool isInstalled READ isInstalled NOTIFY valueChanged)

public:
    explicit TavroStyle(QObject* owner);
    ~TavroStyle() override;

    static TavroStyle* qmlAttachedProperties(QObject* object);

    // The value `object` reads.
    static TavroStyleValue* resolve(const QObject* object);
    // Installs `value` on `object`; null removes what was installed there.
    static void install(QObject* object, TavroStyleValue* value);

    TavroStyleValue* value() const;
    void setValue(TavroStyleValue* value);
    void resetValue() { setValue(nullptr); }
    bool isInstalled() const { return !m_installed.isNull(); }

Q_SIGNALS:
    void valueChanged();

private:
    void watchOwner();

    QObject* m_owner;
    QPointer<TavroStyleValue> m_installed;
};
