/*
 * Notes sheet callbacks and toggles the presented flag, signalling each change to QML.
 */
#include "SheetPresenter.h"

namespace TestSupport {

void SheetPresenter::close()
{
    events << QStringLiteral("close");
    isPresented = false;
    Q_EMIT isPresentedChanged();
}

void SheetPresenter::present()
{
    isPresented = true;
    Q_EMIT isPresentedChanged();
}

} // namespace TestSupport
