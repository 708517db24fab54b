/*
 * Stores fixed display data and an action; only the disabled flag changes after construction.
 */
#include "TavroCommandVM.h"

TavroCommandVM::TavroCommandVM(const QString& id, const QString& displayName, const QString& shortcut,
                               std::function<void()> action, QObject* parent)
    : QObject(parent), m_id(id), m_displayName(displayName), m_shortcut(shortcut), m_action(std::move(action))
{
}

void TavroCommandVM::setIsDisabled(bool disabled)
{
    if (m_isDisabled == disabled)
        return;
    m_isDisabled = disabled;
    Q_EMIT isDisabledChanged();
}

void TavroCommandVM::perform()
{
    // An empty action is allowed, and calling it then does nothing.
    if (m_action)
        m_action();
}
