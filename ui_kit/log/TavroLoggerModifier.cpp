#include "TavroLoggerModifier.h"

#include <memory>
#include <utility>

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
        m_viewer->setFocusText(std::exchange(m_focusText, QString()));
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

void TavroLoggerModifier::presentAt(const QString& focusText)
{
    if (m_viewer) {
        // The line may be newer than what the open viewer read.
        m_viewer->setFocusText(focusText);
        m_viewer->loadLog();
        return;
    }
    m_focusText = focusText;
    setIsPresented(true);
}
