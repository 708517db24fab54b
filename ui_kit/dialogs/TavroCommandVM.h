#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// A named action with an optional keyboard shortcut and a disabled flag that
// its owner switches; TavroCommandButton shows it, and a host's menu items can
// bind to it the same way.
class TavroCommandVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Commands are made by their owner")
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    // Portable key-sequence text ("Ctrl+N", "Ctrl+Shift+S"); empty for none.
    Q_PROPERTY(QString shortcut READ shortcut CONSTANT)
    Q_PROPERTY(bool isDisabled READ isDisabled WRITE setIsDisabled NOTIFY isDisabledChanged)

public:
    TavroCommandVM(const QString& id, const QString& displayName, const QString& shortcut,
                   std::function<void()> action, QObject* parent = nullptr);

    QString id() const { return m_id; }
    QString displayName() const { return m_displayName; }
    QString shortcut() const { return m_shortcut; }
    bool isDisabled() const { return m_isDisabled; }
    void setIsDisabled(bool disabled);

    // Runs the action, disabled or not: the button and its shortcut are what
    // honour the flag.
    Q_INVOKABLE void perform();

Q_SIGNALS:
    void isDisabledChanged();

private:
    const QString m_id;
    const QString m_displayName;
    const QString m_shortcut;
    bool m_isDisabled = false;
    const std::function<void()> m_action;
};
