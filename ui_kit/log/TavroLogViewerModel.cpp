/*
 * Keeps one log viewer's state in step. loadLog schedules a read on a one-thread pool, and its
 * result replaces logContent. Every change of content, search text or level goes through refilter,
 * which filters at once or, for large text, on a worker. publish then stores the filtered text,
 * its pieces and the focus line found in them, emitting only what changed. Generation counters let
 * only the latest read or filter land, and a QPointer stops each coroutine from touching a model
 * destroyed while it waited.
 */
#include "TavroLogViewerModel.h"

#include "dialogs/TavroAlertVM.h"
#include "log/LogDocument.h"
#include "panels/TavroPanelService.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

// The platform's newline set: LF, VT, FF, CR, NEL and the Unicode line and paragraph separators.
bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

std::optional<TavroLogger::Level> levelOf(int index)
{
    // Values outside debug through error, such as -1, give no level, which means no level filter.
    if (index < int(TavroLogger::Level::debug) || index > int(TavroLogger::Level::error))
        return std::nullopt;
    return TavroLogger::Level(index);
}

// One worker for every viewer's reads, so two reads never run at once and a
// read ends in the order it was asked for.
QThreadPool& readPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

struct Filtered {
    QString text;
    QStringList chunks;
};

Filtered filtered(const QString& content, const QString& searchText, std::optional<TavroLogger::Level> level)
{
    QString text = TavroLogViewerModel::filter(content, searchText, level);
    QStringList chunks = TavroLogViewerModel::chunks(text);
    return {std::move(text), std::move(chunks)};
}

} // namespace

TavroLogViewerModel::TavroLogViewerModel(QObject* parent) : TavroLogViewerModel(Services{}, parent) {}

TavroLogViewerModel::TavroLogViewerModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_alertVM(new TavroAlertVM(this))
{
    // Missing services fall back to the real logger, clock and documents folder; panels has no
    // default, which leaves export off.
    if (!m_services.readLog)
        m_services.readLog = [] { return TavroLogger::shared().readCurrentLog(); };
    if (!m_services.today)
        m_services.today = [] { return QDate::currentDate(); };
    if (m_services.exportFolder.isEmpty())
        m_services.exportFolder = TavroPanelService::documentsFolder().toLocalFile();
    // The initial text is "Loading...", so filteredLog and its single piece show that before any
    // read.
    m_filteredLog = filter(m_logContent, m_searchText, std::nullopt);
    m_filteredChunks = chunks(m_filteredLog);
}

TavroLogViewerModel::~TavroLogViewerModel() = default;

void TavroLogViewerModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    refilter();
}

void TavroLogViewerModel::setSelectedLevel(int level)
{
    // Any out-of-range index becomes -1, so setting 9 while all levels are shown changes and emits
    // nothing.
    const int normalised = levelOf(level) ? level : -1;
    if (normalised == m_selectedLevel)
        return;
    m_selectedLevel = normalised;
    Q_EMIT selectedLevelChanged();
    refilter();
}

QStringList TavroLogViewerModel::levelTitles()
{
    QStringList titles{QStringLiteral("All")};
    for (auto level : {TavroLogger::Level::debug, TavroLogger::Level::info, TavroLogger::Level::warn,
                       TavroLogger::Level::error}) {
        const QString raw = TavroLogger::rawValue(level);
        titles.append(raw.left(1).toUpper() + raw.mid(1).toLower());
    }
    return titles;
}

void TavroLogViewerModel::loadLog()
{
    // isLoading stays true until the latest read finishes; a superseded read never clears it.
    setIsLoading(true);
    const quint64 generation = ++m_readGeneration;
    // The timer's context is this model: a read still queued when the viewer
    // closes never runs.
    QTimer::singleShot(0, this, [this, generation] { read(generation); });
}

QCoro::Task<> TavroLogViewerModel::read(quint64 generation)
{
    const QPointer<TavroLogViewerModel> self(this);
    // The worker gets its own copy of the function, so it never touches the model, which may be
    // destroyed while the read runs.
    const auto readLog = m_services.readLog;
    // Named, not a temporary of the co_await: GCC 12 destroys a lambda
    // temporary in a co_await expression twice.
    QFuture<std::optional<QString>> reading = QtConcurrent::run(&readPool(), [readLog] { return readLog(); });
    const std::optional<QString> text = co_await reading;
    // A closed viewer, or a later read asked for meanwhile, takes nothing.
    if (!self || generation != m_readGeneration)
        co_return;
    setLogContent(text ? *text : noLogMessageText());
    setIsLoading(false);
}

QString TavroLogViewerModel::defaultExportName() const
{
    return QStringLiteral("app_log_") + m_services.today().toString(u"yyyy-MM-dd") + QStringLiteral(".txt");
}

void TavroLogViewerModel::exportLog()
{
    // With a panel already open, or no panel service, nothing happens, so a second click cannot
    // open a second panel.
    if (m_isPresentedFileExporter || !m_services.panels)
        return;
    runExport();
}

QCoro::Task<> TavroLogViewerModel::runExport()
{
    const QPointer<TavroLogViewerModel> self(this);
    setIsPresentedFileExporter(true);
    // The panel opens where the last export went, at first in the export folder.
    const QUrl folder =
        m_services.panels->lastFolder(exportPanelPlace(), QUrl::fromLocalFile(m_services.exportFolder));
    const QUrl suggested = QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(defaultExportName()));
    const QStringList filters{QStringLiteral("Text files (*.txt)")};
    const std::optional<QUrl> url =
        co_await m_services.panels->selectSaveFile(QStringLiteral("Export Log"), QString(), suggested,
                                                   filters, exportPanelPlace(), QStringLiteral("txt"));
    // The model may have been destroyed while the panel was open; then no member may be touched.
    if (!self)
        co_return;
    setIsPresentedFileExporter(false);
    if (url)
        exportTo(*url);
}

bool TavroLogViewerModel::exportTo(const QUrl& url)
{
    // The filtered text is what gets written: an empty file when no line matched, "No log message"
    // when the log was empty.
    QString error;
    // Only local files are written; any other URL gets a short message in the same alert.
    if (!url.isLocalFile())
        error = QStringLiteral("Not a local file: ") + url.toString();
    else if (LogDocument{m_filteredLog}.write(url.toLocalFile(), &error))
        return true;
    else
        error = failedSaveMessage(url.toLocalFile(), error);
    m_alertVM->show(QStringLiteral("Export Failed"), error);
    return false;
}

QString TavroLogViewerModel::failedSaveMessage(const QString& path, const QString& reason)
{
    const QFileInfo file(path);
    // For a path ending in "out/a.txt" with reason R, the message names "a.txt", the absolute
    // folder in native separators, then R.
    return QStringLiteral("The file \u201c%1\u201d couldn\u2019t be saved in the folder \u201c%2\u201d: %3")
        .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()), reason);
}

QString TavroLogViewerModel::filter(const QString& content, const QString& searchText,
                                    std::optional<TavroLogger::Level> level)
{
    // Empty content is the only case that returns the placeholder; content whose lines all fail
    // the filters returns an empty string.
    if (content.isEmpty())
        return noLogMessageText();
    // The level marker is matched case-sensitively as "[" raw value "]", while the search text
    // ignores case.
    const QString marker =
        level ? QLatin1Char('[') + TavroLogger::rawValue(*level) + QLatin1Char(']') : QString();
    QString result;
    bool first = true;
    qsizetype start = 0;
    const qsizetype size = content.size();
    // Running i up to size closes the last line at the end of the text. A trailing separator adds
    // a final empty line, which survives only with no filters, so "a\nb\n" comes back unchanged.
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && !isNewline(content[i]))
            continue;
        const QStringView line = QStringView(content).sliced(start, i - start);
        start = i + 1;
        if (!searchText.isEmpty() && !line.contains(searchText, Qt::CaseInsensitive))
            continue;
        if (level && !line.contains(marker))
            continue;
        // Kept lines are joined by a plain line feed, whatever separator ended them.
        if (!first)
            result += QLatin1Char('\n');
        result += line;
        first = false;
    }
    return result;
}

void TavroLogViewerModel::setLogContent(const QString& content)
{
    // Also an equal text: each read ends in a fresh filter of what it read.
    m_logContent = content;
    Q_EMIT logContentChanged();
    refilter();
}

void TavroLogViewerModel::setIsLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void TavroLogViewerModel::setIsPresentedFileExporter(bool presented)
{
    if (presented == m_isPresentedFileExporter)
        return;
    m_isPresentedFileExporter = presented;
    Q_EMIT isPresentedFileExporterChanged();
}

QStringList TavroLogViewerModel::chunks(const QString& text, qsizetype maxLines, qsizetype maxChars)
{
    QStringList pieces;
    if (text.isEmpty())
        return pieces;
    qsizetype start = 0;
    qsizetype lines = 0;
    for (qsizetype next = 0;;) {
        // With maxLines 48, a text of 100 short lines without a trailing line feed is cut at its
        // 48th and 96th line feeds, giving pieces of 48, 48 and 4 lines.
        const qsizetype lineFeed = text.indexOf(QLatin1Char('\n'), next);
        if (lineFeed < 0) {
            // A text ending in a line feed ends with an empty piece here, which keeps the join
            // exact.
            pieces.append(text.mid(start));
            return pieces;
        }
        next = lineFeed + 1;
        // The character count includes the line feed, and a single line longer than maxChars
        // closes its own piece whole.
        if (++lines >= maxLines || next - start >= maxChars) {
            // The line feed between two pieces is the one joining puts back.
            pieces.append(text.mid(start, lineFeed - start));
            start = next;
            lines = 0;
        }
    }
}

void TavroLogViewerModel::refilter()
{
    // The counter rises on both paths, so a background filter of an earlier, larger text cannot
    // publish over a newer result given at once.
    const quint64 generation = ++m_filterGeneration;
    if (m_logContent.size() <= immediateFilterLimit) {
        Filtered result = filtered(m_logContent, m_searchText, levelOf(m_selectedLevel));
        publish(std::move(result.text), std::move(result.chunks));
        return;
    }
    filterInBackground(generation);
}

QCoro::Task<> TavroLogViewerModel::filterInBackground(quint64 generation)
{
    const QPointer<TavroLogViewerModel> self(this);
    const QString content = m_logContent;
    const QString searchText = m_searchText;
    const std::optional<TavroLogger::Level> level = levelOf(m_selectedLevel);
    // Unlike reads, filters use the global pool, so several may run at once; the generation check
    // picks the one that counts.
    QFuture<Filtered> filtering =
        QtConcurrent::run([content, searchText, level] { return filtered(content, searchText, level); });
    Filtered result = co_await filtering;
    // Typing on while a large log was filtered: only the latest filters count.
    if (!self || generation != m_filterGeneration)
        co_return;
    publish(std::move(result.text), std::move(result.chunks));
}

void TavroLogViewerModel::publish(QString filtered, QStringList chunks)
{
    // The focus is found in the new pieces before anything is emitted, so a handler of
    // filteredLogChanged already reads the matching focus.
    const Focus focus = focusIn(chunks, m_focusText);
    const bool textChanged = filtered != m_filteredLog;
    const bool focusMoved = focus != m_focus;
    m_filteredLog = std::move(filtered);
    m_filteredChunks = std::move(chunks);
    m_focus = focus;
    if (textChanged)
        Q_EMIT filteredLogChanged();
    if (focusMoved)
        Q_EMIT focusChanged();
}

void TavroLogViewerModel::setFocusText(const QString& text)
{
    if (text == m_focusText)
        return;
    m_focusText = text;
    const Focus focus = focusIn(m_filteredChunks, m_focusText);
    if (focus == m_focus)
        return;
    m_focus = focus;
    Q_EMIT focusChanged();
}

TavroLogViewerModel::Focus TavroLogViewerModel::focusIn(const QStringList& chunks, const QString& text)
{
    if (text.isEmpty())
        return {};
    // The latest such line: a row's last failure is logged last.
    for (qsizetype i = chunks.size() - 1; i >= 0; --i) {
        const QString& chunk = chunks[i];
        // Matching is case-sensitive, unlike the search filter.
        const qsizetype at = chunk.lastIndexOf(text);
        if (at < 0)
            continue;
        // lastIndexOf gives -1 when no line feed precedes the match, so start becomes 0. In
        // "a\nerr X\nb" searched for "X", at is 6, start is 2, and the line feed at 7 gives length
        // 5: the range of "err X".
        const qsizetype start = chunk.lastIndexOf(QLatin1Char('\n'), at) + 1;
        qsizetype end = chunk.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            end = chunk.size();
        return Focus{int(i), int(start), int(end - start)};
    }
    return {};
}
