#include "TavroSheetVM.h"

TavroSheetVM::TavroSheetVM(QObject* parent) : QObject(parent) {}

void TavroSheetVM::setIsPresented(bool presented)
{
    // Also an equal value: owners take every assignment as a request to show or dismiss.
    m_isPresented = presented;
    Q_EMIT isPresentedChanged();
}
