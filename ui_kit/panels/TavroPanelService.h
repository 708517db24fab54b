#pragma once

#include "TavroBookmarkPlatform.h"
#include "panels/TavroPanelRequest.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Open, save and folder panels that a coroutine on the main thread awaits.
// Each call queues a TavroPanelRequest; the panel host (TavroPanelHost.qml, or a
// test answering `requested`) shows the current one and answers it; the next
// follows. Requests still open when the service goes are cancelled, so no caller
// is left waiting.
class TavroPanelService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The panel service is made by its owner")
    // The request to show now; null when none waits.
    Q_PROPERTY(TavroPanelRequest* current READ current NOTIFY currentChanged)
    // Where panels open until the user has gone elsewhere: the home folder, not
    // the folder the application happened to be started from.
    Q_PROPERTY(QUrl startFolder READ startFolder CONSTANT)

public:
    static QUrl startFolder() { return QUrl::fromLocalFile(QDir::homePath()); }
    // The user's music and documents folders where they exist, else home.
    static QUrl musicFolder();
    static QUrl documentsFolder();
    // `access` decides whether access to a chosen file or folder starts.
    explicit TavroPanelService(
        std::shared_ptr<TavroBookmarkPlatform> access = TavroBookmarkPlatform::fileSystem(),
        QObject* parent = nullptr);
    ~TavroPanelService() override;

    TavroPanelRequest* current() const { return m_queue.isEmpty() ? nullptr : m_queue.first().data(); }

    // Shows one panel; gives the URLs it returned (empty when cancelled).
    QCoro::Task<QList<QUrl>> show(TavroPanelRequest::Options options);

    // One folder (new ones can be made where the desktop's dialog offers it).
    // None when cancelled, when the choice is not a folder, or when it cannot be
    // read and entered.
    QCoro::Task<std::optional<QUrl>> selectFolder(QString title, QString prompt);
    // One file, of the given extensions when `allowedTypes` is set (an empty list,
    // like none, offers every file). None when cancelled, when the choice is not
    // a regular file, or when it cannot be read.
    QCoro::Task<std::optional<QUrl>> selectFile(QString title, QString prompt,
                                                std::optional<QStringList> allowedTypes = std::nullopt);
    // Several files, as the panel returned them; the caller checks access. The
    // panel opens in the last folder of `place`, at first in `firstFolder`.
    QCoro::Task<QList<QUrl>> selectFiles(QString title, QString prompt, QStringList nameFilters = {},
                                         QString place = {}, QUrl firstFolder = {});
    // A file to write. A name without `defaultSuffix` is given it. When the
    // file exists the user is asked whether to replace it; declining returns
    // to the panel. None when cancelled. The folder shown at the end is kept
    // as the last folder of `place`.
    QCoro::Task<std::optional<QUrl>> selectSaveFile(QString title, QString prompt, QUrl suggested = {},
                                                    QStringList nameFilters = {}, QString place = {},
                                                    QString defaultSuffix = {});

    // The folder a panel of `place` showed when it last closed (or, when its
    // host did not say, the folder of its choice); `fallback` before that.
    QUrl lastFolder(const QString& place, const QUrl& fallback = {}) const;
    // `file` as typed, with ".<suffix>" added unless it ends so already.
    static QUrl withSuffix(const QUrl& file, const QString& suffix);

    // ["Files (*.mp3 *.wav)"] for the extensions; none for none.
    static QStringList nameFilters(const QStringList& extensions);

Q_SIGNALS:
    void currentChanged();
    // A request became current.
    void requested(TavroPanelRequest* request);

private:
    struct Answer {
        bool accepted = false;
        QList<QUrl> urls;
    };
    QCoro::Task<Answer> ask(TavroPanelRequest::Options options);
    void remember(const TavroPanelRequest& request);
    static TavroPanelRequest::Options panel(TavroPanelRequest::Mode mode, const QString& title,
                                            const QString& prompt, const QStringList& nameFilters = {},
                                            const QUrl& selectedFile = {});
    static TavroPanelRequest::Options replaceQuestion(const QUrl& file);
    // Shows the request and waits for its answer.
    QCoro::Task<void> run(TavroPanelRequest* request);
    void finished(QObject* request);

    std::shared_ptr<TavroBookmarkPlatform> m_access;
    QList<QPointer<TavroPanelRequest>> m_queue;
    QHash<QString, QUrl> m_lastFolders;
    bool m_closing = false;
};
