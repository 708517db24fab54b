/*
 * Keeps the message next to the inherited title and opens or closes the sheet only through
 * setIsPresented.
 */
#include "TavroAlertVM.h"

TavroAlertVM::TavroAlertVM(QObject* parent) : TavroTitledSheetVM({}, parent) {}

void TavroAlertVM::setMessage(const QString& message)
{
    if (message == m_message)
        return;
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
