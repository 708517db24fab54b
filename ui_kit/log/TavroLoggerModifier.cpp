#include "TavroLoggerModifier.h"

#include <memory>

TavroLoggerModifier::TavroLoggerModifier(QObject* parent)
    : TavroLoggerModifier(TavroLogViewerModel::Services{}, parent)
{
}

TavroLoggerModifier::TavroLoggerModifier(TavroLogViewerModel::Services services, QObject* parent)
    : TavroSheetVM(parent), m_services(std::move(services))
{
}

void TavroLoggerModifier::setIsPresented(bool presented)
{
    if (presented == isPresented())
        return;
    if (presented) {
        m_viewer = new TavroLogViewerModel(m_services, this);
        Q_EMIT viewerChanged();
        TavroSheetVM::setIsPresented(true);
        m_viewer->loadLog();
        return;
    }
    std::unique_ptr<TavroLogViewerModel> old(m_viewer.data());
    m_viewer = nullptr;
    TavroSheetVM::setIsPresented(false);
    Q_EMIT viewerChanged();
    // Now, not later: a read still queued must not land in a closed viewer.
}
