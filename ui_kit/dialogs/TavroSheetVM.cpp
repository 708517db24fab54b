#include "TavroSheetVM.h"

TavroSheetVM::TavroSheetVM(QObject* parent) : QObject(parent) {}

void TavroSheetVM::setIsPresented(bool presented)
{
    m_isPresented = presented;
    Q_EMIT isPresentedChanged();
}
