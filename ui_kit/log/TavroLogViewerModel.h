#pragma once

#include "TavroLogger.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class TavroAlertVM;
class TavroPanelService;

// The state of one opening of the log viewer: the text last read from the
// current log file, the search text and level filter, the text they leave, and
// its export as a plain-text file. A new one is made each time the viewer opens
// (see TavroLoggerModifier), so closing the viewer drops it all.
//
// A log file holds up to 2 MB: it is read on a worker thread, and a large text
// is filtered on one too, each result published on the main thread when it is
// ready (a result a later read or filter has overtaken is dropped). The text
// is also given in pieces of a few dozen lines, so a view lays out only the
// pieces in sight.
class TavroLogViewerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by TavroLoggerModifier")
    Q_PROPERTY(QString logContent READ logContent NOTIFY logContentChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // -1 for all levels, else a TavroLogger::Level.
    Q_PROPERTY(int selectedLevel READ selectedLevel WRITE setSelectedLevel NOTIFY selectedLevelChanged)
    // What is shown and exported; recomputed only when the text or a filter changes.
    Q_PROPERTY(QString filteredLog READ filteredLog NOTIFY filteredLogChanged)
    // filteredLog cut at line ends into pieces; joined by line feeds they give it back.
    Q_PROPERTY(QStringList filteredChunks READ filteredChunks NOTIFY filteredLogChanged)
    // Where the line to show first is: the last line that holds focusText, as
    // its piece of filteredChunks and the range of it within that piece; -1 and
    // 0 when there is none. Announced apart from filteredLogChanged, so a new
    // focus alone remakes no piece, but set before it, so pieces made for a new
    // text find it.
    Q_PROPERTY(int focusChunk READ focusChunk NOTIFY focusChanged)
    Q_PROPERTY(int focusStart READ focusStart NOTIFY focusChanged)
    Q_PROPERTY(int focusLength READ focusLength NOTIFY focusChanged)
    // The level picker's entries: "All", then one per level (index = selectedLevel + 1).
    Q_PROPERTY(QStringList levelTitles READ levelTitles CONSTANT)
    Q_PROPERTY(
        bool isPresentedFileExporter READ isPresentedFileExporter NOTIFY isPresentedFileExporterChanged)
    // Tells about an export that could not be written.
    Q_PROPERTY(TavroAlertVM* alertVM READ alertVM CONSTANT)

public:
    // What tests replace.
    struct Services {
        std::function<std::optional<QString>()> readLog; // default: the shared logger's current file
        std::function<QDate()> today;                    // default: the local date
        QPointer<TavroPanelService> panels;              // asks where to export; none: no export
        QString exportFolder; // where the panel first starts; default: Documents when it exists, else home
    };

    explicit TavroLogViewerModel(QObject* parent = nullptr);
    explicit TavroLogViewerModel(Services services, QObject* parent = nullptr);
    ~TavroLogViewerModel() override;

    static QString loadingText() { return QStringLiteral("Loading..."); }
    static QString noLogMessageText() { return QStringLiteral("No log message"); }

    QString logContent() const { return m_logContent; }
    bool isLoading() const { return m_isLoading; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    int selectedLevel() const { return m_selectedLevel; }
    void setSelectedLevel(int level);
    QString filteredLog() const { return m_filteredLog; }
    QStringList filteredChunks() const { return m_filteredChunks; }
    // The text of the line the viewer opens on, such as a row's error; empty for the top.
    QString focusText() const { return m_focusText; }
    void setFocusText(const QString& text);
    int focusChunk() const { return m_focus.chunk; }
    int focusStart() const { return m_focus.start; }
    int focusLength() const { return m_focus.length; }
    static QStringList levelTitles();
    bool isPresentedFileExporter() const { return m_isPresentedFileExporter; }
    TavroAlertVM* alertVM() const { return m_alertVM; }

    // Reads the current log file on a worker, starting on the next pass of the
    // event loop; a later call's read is the one that stays.
    Q_INVOKABLE void loadLog();
    // "app_log_<yyyy-MM-dd>.txt" for today.
    Q_INVOKABLE QString defaultExportName() const;
    // Asks for a file through the save panel (which asks before replacing one),
    // then writes the filtered text there.
    Q_INVOKABLE void exportLog();
    // Writes the filtered text to `url`; a failure is shown in the alert,
    // naming the file, its folder and the reason.
    bool exportTo(const QUrl& url);
    static QString failedSaveMessage(const QString& path, const QString& reason);
    // The name under which the panel service keeps the export panel's last folder.
    static QString exportPanelPlace() { return QStringLiteral("logExport"); }

    // The lines of `content` that contain `searchText` (ignoring case) and the
    // marker of `level`, joined by line feeds. Empty content gives "No log message".
    static QString filter(const QString& content, const QString& searchText,
                          std::optional<TavroLogger::Level> level);
    // `text` cut at line feeds into pieces of `maxLines` lines, or fewer when
    // they reach `maxChars` characters (a longer line stays whole). Joined by
    // line feeds they give `text` back; none for an empty text.
    static QStringList chunks(const QString& text, qsizetype maxLines = 48, qsizetype maxChars = 4096);

    // Texts up to this many characters are filtered at once, on the main thread.
    static constexpr qsizetype immediateFilterLimit = 64 * 1024;

Q_SIGNALS:
    void logContentChanged();
    void isLoadingChanged();
    void searchTextChanged();
    void selectedLevelChanged();
    void filteredLogChanged();
    void focusChanged();
    void isPresentedFileExporterChanged();

private:
    struct Focus {
        int chunk = -1;
        int start = 0;
        int length = 0;
        friend bool operator==(const Focus&, const Focus&) = default;
    };
    static Focus focusIn(const QStringList& chunks, const QString& text);

    void setLogContent(const QString& content);
    void setIsLoading(bool loading);
    void setIsPresentedFileExporter(bool presented);
    void refilter();
    void publish(QString filtered, QStringList chunks);
    QCoro::Task<> read(quint64 generation);
    QCoro::Task<> filterInBackground(quint64 generation);
    QCoro::Task<> runExport();

    Services m_services;
    QString m_logContent = loadingText();
    bool m_isLoading = false;
    QString m_searchText;
    int m_selectedLevel = -1;
    QString m_filteredLog;
    QStringList m_filteredChunks;
    QString m_focusText;
    Focus m_focus;
    quint64 m_readGeneration = 0;
    quint64 m_filterGeneration = 0;
    bool m_isPresentedFileExporter = false;
    TavroAlertVM* m_alertVM;
};
