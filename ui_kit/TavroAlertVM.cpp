/*
 * Holds an alert's title, message and presented flag. Each setter stores and notifies without
 * comparing, and show sets both texts before presenting.
 */
#include "TavroAlertVM.h"

TavroAlertVM::TavroAlertVM(QObject* parent) : QObject(parent) {}

// Emits even when the value is unchanged.
void TavroAlertVM::setIsPresented(bool presented)
{
    m_isPresented = presented;
    Q_EMIT isPresentedChanged();
}

void TavroAlertVM::setTitle(const QString& title)
{
    m_title = title;
    Q_EMIT titleChanged();
}

void TavroAlertVM::setMessage(const QString& message)
{
    m_message = message;
    Q_EMIT messageChanged();
}

void TavroAlertVM::show(const QString& title, const QString& message)
{
    setTitle(title);
    setMessage(message);
    setIsPresented(true);
}

void TavroAlertVM::dismiss()
{
    setIsPresented(false);
}
