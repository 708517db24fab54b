#pragma once

#include "panels/TavroPanelService.h"

#include <QObject>
#include <QPointer>

#include <QFileDialog>

// Shows a panel service's open, save and folder requests in QFileDialog: the
// desktop's own dialog where its platform theme gives one, Qt's widget dialog
// otherwise. The question before replacing a file is left to the window
// (TavroPanelHost.qml). Needs a QApplication.
class TavroPanelDialogs : public QObject {
    Q_OBJECT

public:
    explicit TavroPanelDialogs(TavroPanelService* service, QObject* parent = nullptr);
    ~TavroPanelDialogs() override;

    // The dialog on screen, if any (for tests).
    QFileDialog* dialog() const { return m_dialog; }

    // A dialog set up as the request asks, not yet shown; without a folder of
    // the request's own it opens in `folder`.
    static QFileDialog* makeDialog(const TavroPanelRequest& request, const QUrl& folder);

private:
    void show(TavroPanelRequest* request);

    QPointer<TavroPanelService> m_service;
    QPointer<QFileDialog> m_dialog;
    // Where the last dialog was: panels without a folder of their own open there,
    // not in the folder the application happened to be started from.
    QUrl m_lastFolder = TavroPanelService::startFolder();
};
