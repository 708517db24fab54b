// Times the log viewer on the main thread over a full log file (2 MB, the
// most one file holds): opening it, then typing a search one key at a time as
// a person does (a word most lines contain, then erasing it, then a word that
// no line contains). Prints the longest stretch the main thread went without
// returning to the event loop in each phase, and how long each step took to
// show its result.
//   logviewer_bench [--kb 2048] [--key-ms 120] [--width 1200] [--height 800]
// Runs offscreen with the software renderer unless QT_QPA_PLATFORM and
// QT_QUICK_BACKEND say otherwise.
#include "BenchClock.h"
#include "BenchOptions.h"
#include "TavroLogger.h"
#include "log/TavroLogViewerModel.h"
#include "log/TavroLoggerModifier.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <time.h>

Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

namespace {

struct Options {
    int kilobytes = 2048;
    int keyMs = 120; // between two key presses
    int width = 1200;
    int height = 800;
};

Options parse(const QCoreApplication& app)
{
    Options options;
    Bench::parseOptions(app, {{"kb", "kilobytes of log", &options.kilobytes},
                              {"key-ms", "milliseconds between two key presses", &options.keyMs},
                              {"width", "window width", &options.width},
                              {"height", "window height", &options.height}});
    options.kilobytes = std::max(1, options.kilobytes);
    options.keyMs = std::max(0, options.keyMs);
    return options;
}

// Entries as the logger writes them, with a message of several lines now and
// then; most lines mention a "session".
QString makeLog(qint64 bytes)
{
    const TavroLogger::Level levels[] = {TavroLogger::Level::info, TavroLogger::Level::debug,
                                         TavroLogger::Level::info, TavroLogger::Level::warn,
                                         TavroLogger::Level::error};
    QString log;
    log.reserve(bytes + 512);
    for (int i = 0; log.size() < bytes; ++i) {
        QString message = QStringLiteral("session %1: export of /music/album %2/track %3.mp3 at %4 %")
                              .arg(i % 97)
                              .arg(i / 12)
                              .arg(i)
                              .arg(i % 100);
        if (i % 17 == 0)
            message += QStringLiteral("\nffmpeg said: Invalid data found when processing input\nexit code 1");
        if (i % 5 == 4)
            message = QStringLiteral("Task finished in %1 ms").arg(i % 1000);
        log += TavroLogger::formatEntry(
            QStringLiteral("16 Dec 2026 at 10:%1:%2").arg(i / 60 % 60).arg(i % 60), levels[i % 5], message);
    }
    return log;
}

// The gaps between two turns of the event loop: a zero timer fires at every
// turn, so a long gap is the main thread busy with one thing for that long.
// The thread's CPU time over the longest gap tells work from waiting (a
// loaded machine that did not run the thread, a lock).
class GapMeter : public QObject {
public:
    struct Gap {
        double ms = 0;
        double cpuMs = 0;
    };

    GapMeter()
    {
        m_tick.setInterval(0);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            const double cpu = threadCpuMs();
            if (m_clock.isValid()) {
                const double ms = m_clock.nsecsElapsed() / 1e6;
                if (ms > m_longest.ms)
                    m_longest = {ms, cpu - m_cpuAtTick};
            }
            m_clock.start();
            m_cpuAtTick = cpu;
        });
        m_tick.start();
    }
    // The longest gap since the last call.
    Gap take()
    {
        const Gap longest = m_longest;
        m_longest = {};
        m_clock.invalidate();
        return longest;
    }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    Gap m_longest;
    double m_cpuAtTick = 0;
};

GapMeter::Gap longer(const GapMeter::Gap& a, const GapMeter::Gap& b)
{
    return a.ms >= b.ms ? a : b;
}

QQuickItem* findItem(QQuickWindow* window, const char* name)
{
    for (QQuickItem* item : window->contentItem()->findChildren<QQuickItem*>())
        if (item->objectName() == QLatin1String(name))
            return item;
    // Popups' contents hang off the overlay, which findChildren of the content item misses.
    for (QObject* object : window->findChildren<QObject*>())
        if (object->objectName() == QLatin1String(name))
            return qobject_cast<QQuickItem*>(object);
    return nullptr;
}

// Runs the event loop until `done` holds and one more frame is on screen, or 30 s.
template <typename Done> double waitShown(QQuickWindow* window, Done done)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    bool condition = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!condition && done()) {
            condition = true;
            window->update();
        }
    });
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (condition)
            loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return clock.nsecsElapsed() / 1e6;
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    const Options options = parse(app);

    const QString log = makeLog(qint64(options.kilobytes) * 1024);
    const qsizetype lines = log.count(QLatin1Char('\n'));
    TavroLogViewerModel::Services services;
    services.readLog = [&log] { return std::optional(log); };
    TavroLoggerModifier modifier(services);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("benchModifier"), &modifier);
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Window\nimport Tavro.UIKit\n"
                                     "Window { width: %1; height: %2; visible: true\n"
                                     "  TavroStyle.value: TavroStyleDefaults.application\n"
                                     "  TavroLoggerView { modifier: benchModifier } }\n")
                          .arg(options.width)
                          .arg(options.height)
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/bench/LogWindow.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    pause(500);

    GapMeter gaps;
    std::printf("log of %.2f MB, %lld lines, view %dx%d, %s renderer, %s platform\n",
                double(log.toUtf8().size()) / (1024 * 1024), static_cast<long long>(lines), options.width,
                options.height,
                qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND", QStringLiteral("default"))),
                qPrintable(QGuiApplication::platformName()));

    // Opening: the sheet, the read, the whole log shown.
    gaps.take();
    modifier.setIsPresented(true);
    const double openMs = waitShown(window, [&] {
        TavroLogViewerModel* viewer = modifier.viewer();
        return viewer && !viewer->isLoading() && viewer->filteredLog().size() > 1000;
    });
    pause(300);
    const GapMeter::Gap openGap = gaps.take();
    std::printf("open:   shown after %7.1f ms; longest main-thread stretch %6.2f ms (%.2f ms on the CPU)\n",
                openMs, openGap.ms, openGap.cpuMs);
    int textItems = 0;
    const std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
        textItems += item->inherits("QQuickTextEdit") ? 1 : 0;
        for (QQuickItem* child : item->childItems())
            count(child);
    };
    QQuickItem* top = window->contentItem();
    while (top->parentItem())
        top = top->parentItem();
    count(top);
    std::printf("        text items made: %d\n", textItems);

    // Typing: each key press sets the search text as the field does, then the
    // next key comes after the typist's pause whether or not the result is shown.
    QQuickItem* field = findItem(window, "tavro_log_search_field");
    if (!field) {
        std::fprintf(stderr, "no search field\n");
        return 1;
    }
    std::vector<QString> steps;
    const QString word = QStringLiteral("session");
    for (qsizetype n = 1; n <= word.size(); ++n)
        steps.push_back(word.left(n));
    for (qsizetype n = word.size() - 1; n >= 0; --n)
        steps.push_back(word.left(n));
    for (const QString& text : {QStringLiteral("z"), QStringLiteral("zq"), QString()})
        steps.push_back(text);

    GapMeter::Gap typingGap;
    double slowestShown = 0;
    gaps.take();
    for (const QString& text : steps) {
        TavroLogViewerModel* viewer = modifier.viewer();
        // Worked out before the key, so the bench's own work is not measured.
        const QString expected = TavroLogViewerModel::filter(viewer->logContent(), text, std::nullopt);
        typingGap = longer(typingGap, gaps.take());
        field->setProperty("text", text);
        QMetaObject::invokeMethod(field, "searchEdited", Q_ARG(QString, text));
        const double shownMs = waitShown(window, [&] { return viewer->filteredLog() == expected; });
        const GapMeter::Gap keyGap = gaps.take();
        typingGap = longer(typingGap, keyGap);
        slowestShown = std::max(slowestShown, shownMs);
        std::printf(
            "key:    \"%s\" keeps %7lld chars, shown after %7.1f ms; longest stretch %6.2f ms (%.2f CPU)\n",
            qPrintable(text), static_cast<long long>(expected.size()), shownMs, keyGap.ms, keyGap.cpuMs);
        pause(options.keyMs);
    }
    std::printf(
        "typing: slowest result shown after %.1f ms; longest main-thread stretch %6.2f ms (%.2f ms on "
        "the CPU)\n",
        slowestShown, typingGap.ms, typingGap.cpuMs);
    const double worst = std::max(openGap.ms, typingGap.ms);
    std::printf("goal: no main-thread stretch over 16 ms: %s (%.2f ms)\n", worst <= 16 ? "ok" : "MISSED",
                worst);
    return 0;
}
