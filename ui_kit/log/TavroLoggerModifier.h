#pragma once

#include "dialogs/TavroSheetVM.h"
#include "log/TavroLogViewerModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// Presents the log viewer: each time it is presented it makes a new
// TavroLogViewerModel and starts its read; dismissing drops it.
class TavroLoggerModifier : public TavroSheetVM {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    // The viewer's state while presented, else null.
    Q_PROPERTY(TavroLogViewerModel* viewer READ viewer NOTIFY viewerChanged)

public:
    explicit TavroLoggerModifier(QObject* parent = nullptr);
    // `services` go to every viewer made.
    explicit TavroLoggerModifier(TavroLogViewerModel::Services services, QObject* parent = nullptr);

    // Announces changes only.
    void setIsPresented(bool presented) override;
    // Presents the viewer on the last line that holds `focusText` (a row's
    // error), or shows that line in the viewer already open.
    Q_INVOKABLE void presentAt(const QString& focusText);
    TavroLogViewerModel* viewer() const { return m_viewer; }

    void setServices(TavroLogViewerModel::Services services) { m_services = std::move(services); }

Q_SIGNALS:
    void viewerChanged();

private:
    TavroLogViewerModel::Services m_services;
    QPointer<TavroLogViewerModel> m_viewer;
    QString m_focusText; // for the next viewer made
};
