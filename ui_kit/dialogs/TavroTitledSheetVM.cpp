/*
 * Holds a sheet's title and, unlike isPresented, announces it only when the text differs.
 */
#include "TavroTitledSheetVM.h"

TavroTitledSheetVM::TavroTitledSheetVM(const QString& title, QObject* parent)
    : TavroSheetVM(parent), m_title(title)
{
}

void TavroTitledSheetVM::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}
