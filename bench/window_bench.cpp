// Times the main view on the main thread with a long list: 1,000 entries (a
// cover picture on some), scrolled from the first row to the last and back while
// four exports write their progress five times a second each. Prints how long
// the main thread spent on each frame and the longest stretch it went without
// returning to the event loop, and the resident memory.
//   window_bench [--entries N] [--cover-kb K] [--covers-every M] [--step PX]
//                [--width W] [--height H]
// Runs offscreen with the software renderer unless QT_QPA_PLATFORM and
// QT_QUICK_BACKEND say otherwise. Keeps its settings in a temporary folder.
#include "BenchHome.h"
#include "BenchMemory.h"
#include "BenchOptions.h"
#include "GainViewModel.h"
#include "TavroDefaults.h"
#include "kept/TavroPartialFileLedger.h"
#include "panels/TavroPanelService.h"
#include "transfer/TavroResourceLimiter.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(GainPlugin)
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

namespace {

struct Options {
    int entries = 1000;
    int coverKB = 300;
    int coversEvery = 10;
    int step = 120; // pixels scrolled per frame
    int width = 1000;
    int height = 480;
};

Options parse(const QCoreApplication& app)
{
    Options options;
    Bench::parseOptions(app, {{"entries", "entries in the list", &options.entries},
                              {"cover-kb", "kilobytes of each cover", &options.coverKB},
                              {"covers-every", "one entry in N has a cover", &options.coversEvery},
                              {"step", "pixels scrolled per frame", &options.step},
                              {"width", "window width", &options.width},
                              {"height", "window height", &options.height}});
    options.coversEvery = std::max(1, options.coversEvery);
    options.step = std::max(1, options.step);
    return options;
}

// A JPEG of about `kilobytes`, as a photo cover would be: noise compresses badly.
QByteArray cover(int kilobytes, int seed)
{
    int side = 300;
    QByteArray bytes;
    for (int attempt = 0; attempt < 8; ++attempt) {
        QImage image(side, side, QImage::Format_RGB32);
        QRandomGenerator random(seed);
        for (int y = 0; y < side; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < side; ++x)
                line[x] = qRgb((x + seed * 40) % 256, (y * 2) % 256, random.bounded(256));
        }
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 92);
        if (bytes.size() >= kilobytes * 1024)
            break;
        side = int(side * 1.4);
    }
    return bytes;
}

GainItem entry(int index, const QByteArray& artwork)
{
    TavroMediaInfo info;
    TavroStreamInfo audio;
    audio.type = TavroStreamType::audio;
    audio.codecName = QStringLiteral("mp3");
    info.streams = {audio};
    info.format.duration = 240;
    if (!artwork.isEmpty())
        info.artwork = artwork;
    TavroVolumeMeasure measure;
    measure.mean = -18.5f - float(index % 7);
    measure.max = -0.5f - float(index % 3);
    return GainItem(
        QUrl::fromLocalFile(QStringLiteral("/music/album %1/track %2.mp3").arg(index / 12).arg(index)), info,
        measure);
}

struct Timing {
    std::vector<double> ms;
    void add(double value) { ms.push_back(value); }
    double quantile(double q)
    {
        if (ms.empty())
            return 0;
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
    }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// The gaps between two turns of the event loop: a zero timer fires at every
// turn, so a long gap is the main thread busy with one thing (a frame, a
// delegate made, a progress write) for that long.
class GapMeter : public QObject {
public:
    GapMeter()
    {
        m_tick.setInterval(0);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            if (m_clock.isValid() && m_measuring)
                m_gaps.add(m_clock.nsecsElapsed() / 1e6);
            m_clock.start();
        });
        m_tick.start();
    }
    void setMeasuring(bool on)
    {
        m_measuring = on;
        m_clock.invalidate();
    }
    Timing& gaps() { return m_gaps; }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    bool m_measuring = false;
    Timing m_gaps;
};

// Frames: the scroll step (the list makes and drops rows here), then the
// render from the window's update request to the frame being on screen.
class FrameMeter : public QObject {
public:
    explicit FrameMeter(QQuickWindow* window) : m_window(window)
    {
        window->installEventFilter(this);
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            if (m_started && m_measuring)
                m_frames.add(m_stepMs + m_clock.nsecsElapsed() / 1e6);
            m_started = false;
            QElapsedTimer step;
            step.start();
            if (onFrame)
                onFrame();
            m_stepMs = step.nsecsElapsed() / 1e6;
        });
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == m_window && event->type() == QEvent::UpdateRequest && !m_started) {
            m_clock.start();
            m_started = true;
        }
        return false;
    }
    void setMeasuring(bool on) { m_measuring = on; }
    Timing& frames() { return m_frames; }
    std::function<void()> onFrame;

private:
    QQuickWindow* m_window;
    QElapsedTimer m_clock;
    double m_stepMs = 0;
    bool m_started = false;
    bool m_measuring = false;
    Timing m_frames;
};

} // namespace

int main(int argc, char** argv)
{
    const Bench::ThrowAwayHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    const Options options = parse(app);

    TavroDefaults defaults(home.filePath(QStringLiteral("settings.ini")));
    GainViewModel vm(GainViewModel::Services{
        std::make_shared<TavroResourceLimiter>(4), &defaults,
        std::make_shared<TavroPartialFileLedger>(home.filePath(QStringLiteral("partial-files.json")))});
    vm.outDir()->setUrl(QUrl::fromLocalFile(home.path()));
    TavroPanelService panels;

    QList<GainItem> items;
    for (int i = 0; i < options.entries; ++i)
        items.append(entry(i, i % options.coversEvery == 0 ? cover(options.coverKB, i) : QByteArray()));
    const qsizetype coverBytes =
        items.isEmpty() || !items.first().mediaInfo.artwork ? 0 : items.first().mediaInfo.artwork->size();
    vm.mediaList().append(items);
    items.clear();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("benchVM"), &vm);
    engine.rootContext()->setContextProperty(QStringLiteral("benchPanels"), &panels);
    QQmlComponent component(&engine);
    component.setData(
        QStringLiteral("import QtQuick\nimport QtQuick.Window\nimport Gain\nimport Tavro.UIKit\n"
                       "Window { width: %1; height: %2; visible: true\n"
                       "  TavroStyle.value: TavroStyleDefaults.application\n"
                       "  GainView { anchors.fill: parent; focus: true; gainVM: benchVM;"
                       " panelService: benchPanels } }\n")
            .arg(options.width)
            .arg(options.height)
            .toUtf8(),
        QUrl(QStringLiteral("qrc:/bench/Window.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickItem* list = nullptr;
    for (QQuickItem* item : window->findChildren<QQuickItem*>())
        if (item->objectName() == QLatin1String("gainFileList"))
            list = item;
    if (!list) {
        std::fprintf(stderr, "no file list\n");
        return 1;
    }

    // Four exports at spread rows, writing their progress as an export does:
    // its whole copy back into the list, five times a second each.
    QList<GainItem> running;
    for (int k = 0; k < 4 && options.entries > 0; ++k) {
        GainItem copy = vm.mediaList().items().at((k * 2 + 1) * options.entries / 8);
        copy.state = TavroTaskState::processing;
        vm.mediaList().update(copy);
        running.append(copy);
    }
    int writes = 0;
    QTimer progress;
    progress.setInterval(50); // one of the four every 50 ms
    QObject::connect(&progress, &QTimer::timeout, [&] {
        if (running.isEmpty())
            return;
        GainItem& copy = running[writes % running.size()];
        copy.progress = std::fmod(copy.progress + 0.01f, 1.0f);
        vm.mediaList().update(copy);
        ++writes;
    });

    GapMeter gaps;
    FrameMeter frames(window);
    QElapsedTimer wall;
    int direction = 1;
    int passes = 0;
    const auto maxY = [&] {
        return std::max(0.0, list->property("contentHeight").toDouble() - list->height() -
                                 list->property("topMargin").toDouble());
    };
    // One step per frame, as fast as frames come: the hardest case for the list.
    frames.onFrame = [&] {
        if (passes == 0 && direction == 1 && !wall.isValid())
            return;
        double y = list->property("contentY").toDouble() + direction * options.step;
        const double top = -list->property("topMargin").toDouble();
        if (direction == 1 && y >= maxY()) {
            y = maxY();
            direction = -1;
        } else if (direction == -1 && y <= top) {
            y = top;
            direction = 1;
            ++passes;
        }
        list->setProperty("contentY", y);
    };

    // Let the first frame settle, then start measuring.
    QTimer::singleShot(500, [&] {
        gaps.setMeasuring(true);
        frames.setMeasuring(true);
        progress.start();
        wall.start();
        list->setProperty("contentY", list->property("contentY").toDouble() + 1);
    });
    QTimer done;
    done.setInterval(100);
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (passes >= 1)
            app.quit();
    });
    done.start();
    QTimer::singleShot(10 * 60 * 1000, &app, [&] { app.quit(); });
    app.exec();
    gaps.setMeasuring(false);
    frames.setMeasuring(false);
    progress.stop();

    const double seconds = wall.isValid() ? wall.nsecsElapsed() / 1e9 : 0;
    Timing& f = frames.frames();
    Timing& b = gaps.gaps();
    const QString covers = options.coversEvery == 1
                               ? QStringLiteral("on every entry")
                               : QStringLiteral("on every %1th").arg(options.coversEvery);
    std::printf("%d entries (a %lld KB cover %s), view %dx%d, %s renderer, %s platform\n", options.entries,
                static_cast<long long>(coverBytes / 1024), qPrintable(covers), options.width, options.height,
                qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND", QStringLiteral("default"))),
                qPrintable(QGuiApplication::platformName()));
    std::printf(
        "scrolled to the last row and back, %d px a frame: %zu frames in %.1f s, %d progress writes\n",
        options.step, f.ms.size(), seconds, writes);
    const double worstFrame = f.worst();
    const double worstBusy = b.worst();
    std::printf("frame (scroll step + render):            median %6.2f ms  p99 %6.2f ms  longest %6.2f ms\n",
                f.quantile(0.5), f.quantile(0.99), worstFrame);
    // Most turns take microseconds: the long ones are what a user feels.
    const auto over = [&](double ms) {
        return std::count_if(b.ms.begin(), b.ms.end(), [&](double g) { return g > ms; });
    };
    std::printf(
        "main thread between two event-loop turns: longest %6.2f ms; %td turns over 8 ms, %td over 16 ms\n",
        worstBusy, over(8), over(16));
    std::printf("resident %.1f MiB (peak %.1f MiB)\n", memoryMiB("VmRSS"), memoryMiB("VmHWM"));
    std::printf("goal: no main-thread stretch over 16 ms: %s\n", worstBusy <= 16 ? "ok" : "MISSED");
    return 0;
}
