#include "AppDelegate.h"
#include "AudioMeters.h"
#include "GainItemVM.h"
#include "GainViewModel.h"
#include "GainViewState.h"
#include "QmlHarness.h"
#include "TestSupport.h"
#include "VezudaApp.h"
#include "panels/TavroPanelService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>

Q_IMPORT_QML_PLUGIN(GainPlugin)
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

namespace {

// Generous: ctest runs many tool-heavy tests at once.
constexpr int importTimeout = 60000;
constexpr int exportTimeout = 180000;

// Answers the window's Add and folder panels as a user would, noting what was asked.
struct PanelAnswers {
    explicit PanelAnswers(TavroPanelService& service)
    {
        QObject::connect(&service, &TavroPanelService::requested, &service,
                         [this](TavroPanelRequest* request) {
                             asked.append(request->options().mode);
                             if (request->options().mode == TavroPanelRequest::OpenFiles)
                                 request->accept(files);
                             else if (request->options().mode == TavroPanelRequest::OpenFolder)
                                 request->accept({folder});
                             else
                                 request->reject();
                         });
    }
    QList<QUrl> files;
    QUrl folder;
    QList<TavroPanelRequest::Mode> asked;
};

QList<QObject*> findAll(QObject* root, const QString& name)
{
    QList<QObject*> found;
    for (QObject* object : TestSupport::descendants(root)) {
        if (object->objectName() == name)
            found << object;
    }
    return found;
}

QQuickItem* findItem(QObject* root, const QString& name)
{
    return qobject_cast<QQuickItem*>(findAll(root, name).value(0));
}

// The identifiers the window's QML gives, by file, read from the compiled-in sources.
QMap<QString, QStringList> qmlIdentifiers()
{
    QMap<QString, QStringList> byFile;
    const QRegularExpression name(QStringLiteral("objectName:\\s*\"(gain_[a-z_]+)\""));
    QDirIterator files(QStringLiteral(":/Gain"), {QStringLiteral("*.qml")}, QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = name.globalMatch(text); match.hasNext();)
            byFile[QFileInfo(path).fileName()] << match.next().captured(1);
    }
    return byFile;
}

double shownNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("(-?[0-9]+(\\.[0-9]+)?)"));
    const auto match = number.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : qQNaN();
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    // Add three files, export them into a folder, and measure what was written.
    void exportEvensLoudness();
    // Every identifier the window's QML gives shows in the running window.
    void identifiersShow();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    bool click(QQuickItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool click(const QString& name) { return click(findItem(m_window, name)); }
    // Adds `files` through the Add button and waits until each is listed and measured.
    void addThroughPanel(const QList<QUrl>& files);
    // Selects every row with the keyboard, as a user does, and presses the bar's action.
    void startAll();
    GainViewState* viewState() const
    {
        return findItem(m_window, "gainView")->property("viewState").value<GainViewState*>();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<VezudaApp> m_app;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<PanelAnswers> m_panels;
    QQuickWindow* m_window = nullptr;
};

void TestEndToEnd::initTestCase()
{
    if (!TestSupport::haveSystemTools())
        TAVRO_SKIP_WITHOUT_TOOL("ffmpeg or ffprobe not installed");
    // The real application keeps settings in the user's folders: only inside the sandbox.
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") || qEnvironmentVariableIsEmpty("XDG_DATA_HOME"))
        QSKIP("runs only through tests/sandbox.sh");
    QVERIFY(m_dir.isValid());
    // main() sets the style through QQuickStyle, which the tests do not link.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
    // A quiet sine, a loud stereo noise and a noise that steps up by 6 dB halfway.
    QString error;
    QVERIFY2(TestSupport::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4",
                                  "-af", "volume=-12dB", "-c:a", "pcm_s16le", path("quiet_sine.wav")},
                                 &error),
             qPrintable(error));
    QVERIFY2(TestSupport::ffmpeg({"-f", "lavfi", "-i",
                                  "anoisesrc=color=pink:amplitude=0.5:duration=4:sample_rate=44100:seed=7",
                                  "-ac", "2", "-c:a", "flac", path("loud_noise.flac")},
                                 &error),
             qPrintable(error));
    QVERIFY2(TestSupport::ffmpeg({"-f", "lavfi", "-i",
                                  "anoisesrc=color=pink:amplitude=0.1:duration=4:sample_rate=44100:seed=3",
                                  "-af", "volume='if(lt(t,2),0.5,1)':eval=frame", "-c:a", "pcm_s24le",
                                  path("level_step.wav")},
                                 &error),
             qPrintable(error));
}

void TestEndToEnd::init()
{
    QVERIFY(QDir(m_dir.path()).mkpath("out"));
    // As main() starts it: the application's own settings, slots and tools.
    m_app = std::make_unique<VezudaApp>();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_panels = std::make_unique<PanelAnswers>(*m_app->appDelegate()->panelService());
    m_panels->folder = QUrl::fromLocalFile(path("out"));
    QVERIFY(m_app->loadWindow(*m_engine));
    m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().value(0));
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestEndToEnd::cleanup()
{
    m_engine.reset();
    m_panels.reset();
    m_app.reset();
    m_window = nullptr;
    QDir(path("out")).removeRecursively();
    QDir(path("copies")).removeRecursively();
}

bool TestEndToEnd::click(QQuickItem* item, Qt::KeyboardModifiers modifiers)
{
    if (!TestSupport::isShown(item) || !item->isEnabled())
        return false;
    // What earlier input changed is drawn before the next input arrives.
    QSignalSpy drawn(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    drawn.wait(1000);
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(m_window, centre);
    QTest::mouseClick(m_window, Qt::LeftButton, modifiers, centre);
    return true;
}

void TestEndToEnd::addThroughPanel(const QList<QUrl>& files)
{
    GainViewModel* vm = m_app->gainVM();
    m_panels->files = files;
    QVERIFY(click("gain_add_btn"));
    QTRY_COMPARE_WITH_TIMEOUT(vm->mediaList().count(), qint64(files.size()), importTimeout);
    QTRY_VERIFY(!vm->isProcessing() && !viewState()->isPresentedFileImporter());
    QCOMPARE(m_panels->asked.value(0), TavroPanelRequest::OpenFiles);
    for (const QUrl& url : files)
        QVERIFY2(vm->recentFiles()->urls().contains(url), qPrintable(url.toString()));
    QTRY_COMPARE(findAll(m_window, "gainFileRow").size(), files.size());
}

void TestEndToEnd::startAll()
{
    QQuickItem* list = findItem(m_window, "gainFileList");
    list->forceActiveFocus();
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    QTRY_COMPARE(viewState()->selectedIDs().size(), m_app->gainVM()->mediaList().count());
    QTRY_VERIFY(findItem(m_window, "gain_toolbar_action_btn")->isEnabled());
    QVERIFY(click("gain_toolbar_action_btn"));
}

void TestEndToEnd::exportEvensLoudness()
{
    const QStringList names{"quiet_sine.wav", "loud_noise.flac", "level_step.wav"};
    QMap<QString, QByteArray> sources;
    QList<QUrl> files;
    for (const QString& name : names) {
        sources[name] = TestSupport::readFile(path(name));
        QVERIFY(!sources[name].isEmpty());
        files << QUrl::fromLocalFile(path(name));
    }
    GainViewModel* vm = m_app->gainVM();
    const GainConfig config = vm->config();
    QCOMPARE(config.type, GainType::ebu);
    addThroughPanel(files);

    // Each row shows the levels the import measured, as an independent meter reads them.
    for (const GainItem& item : vm->mediaList().items()) {
        const QString name = item.fileURL.fileName();
        GainItemVM* rowVM = vm->gainItemVM(item.id);
        QTRY_COMPARE(rowVM->rmsText(), item.rmsText());
        const auto levels = TestSupport::measureAstats(item.fileURL.toLocalFile());
        QVERIFY(levels);
        qInfo().noquote() << name << rowVM->rmsText() << rowVM->peakText() << "astats RMS" << levels->rms
                          << "peak" << levels->peak;
        QVERIFY2(qAbs(shownNumber(rowVM->rmsText()) - levels->rms) <= 0.6, qPrintable(name));
        QVERIFY2(qAbs(shownNumber(rowVM->peakText()) - levels->peak) <= 0.2, qPrintable(name));
    }
    QStringList shownRms;
    for (QObject* label : findAll(m_window, "gainRowRms"))
        if (TestSupport::isShown(label))
            shownRms << label->property("text").toString();
    QCOMPARE(shownRms.size(), names.size());

    // The output folder through its panel.
    QVERIFY(click("gain_output_folder_btn"));
    QTRY_COMPARE(vm->outDir()->url(), QUrl::fromLocalFile(path("out")));
    QCOMPARE(m_panels->asked.last(), TavroPanelRequest::OpenFolder);

    startAll();
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(vm->mediaList().items().begin(), vm->mediaList().items().end(),
                    [](const GainItem& item) { return item.state == TavroTaskState::complete; }),
        exportTimeout);
    QTRY_VERIFY(!vm->isProcessing());
    QTRY_COMPARE(findAll(m_window, "gain_row_complete").size(), names.size());

    const float target = config.outputLoudness.integrated;
    for (const GainItem& item : vm->mediaList().items()) {
        const QString name = item.fileURL.fileName();
        QVERIFY2(!item.errorMessage, qPrintable(name + ": " + item.errorMessage.value_or(QString())));
        QVERIFY(item.outputURL);
        const QString output = item.outputURL->toLocalFile();
        QCOMPARE(QFileInfo(output).absolutePath(), path("out"));
        QCOMPARE(QFileInfo(output).suffix(), QFileInfo(name).suffix());
        // The export counts mono as dual mono, and so does the meter.
        const auto measured = TestSupport::measureEbur128DualMono(output);
        const auto plain = TestSupport::measureEbur128(output);
        QVERIFY2(measured && plain, qPrintable(output));
        qInfo().noquote() << name << "->" << QFileInfo(output).fileName() << "I" << measured->integrated
                          << "LUFS (without dual mono" << plain->integrated << "), true peak"
                          << measured->truePeak << "dBTP, target" << target;
        // loudnorm's measuring pass reads a level step about 0.3 LU louder than ebur128 and
        // its own applying pass do (ffmpeg 5.1), and the linear gain carries that over.
        const double tolerance = name == QLatin1String("level_step.wav") ? 0.5 : 0.2;
        QVERIFY2(qAbs(measured->integrated - target) <= tolerance,
                 qPrintable(QStringLiteral("%1: %2 LUFS").arg(name).arg(measured->integrated)));
        QCOMPARE(TestSupport::readFile(item.fileURL.toLocalFile()), sources[name]);
    }
    // Nothing else was left in the folder (no partial or hidden files).
    QCOMPARE(QDir(path("out")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(),
             names.size());
}

void TestEndToEnd::identifiersShow()
{
    const QMap<QString, QStringList> byFile = qmlIdentifiers();
    QVERIFY2(byFile.value("GainBottomBar.qml").contains("gain_toolbar_action_btn"),
             "the window's QML sources are not compiled in");
    // A row's sheet alone has Apply to All; the window's has none.
    const QString applyAll = QStringLiteral("gain_config_apply_all_btn");

    // What showed at some moment: state buttons come and go with the rows' states.
    QSet<QString> shown;
    const auto collect = [&] {
        for (QObject* object : TestSupport::descendants(m_window)) {
            const bool shownWindow = object == m_window && m_window->isVisible();
            if (object->objectName().startsWith(QLatin1String("gain_")) &&
                (shownWindow || TestSupport::isShown(object)))
                shown.insert(object->objectName());
        }
    };

    // Two files, one of which is gone before its export: it fails.
    QVERIFY(QDir(m_dir.path()).mkpath("copies"));
    QVERIFY(QFile::copy(path("quiet_sine.wav"), path("copies/kept.wav")));
    QVERIFY(QFile::copy(path("quiet_sine.wav"), path("copies/gone.wav")));
    addThroughPanel(
        {QUrl::fromLocalFile(path("copies/kept.wav")), QUrl::fromLocalFile(path("copies/gone.wav"))});
    GainViewModel* vm = m_app->gainVM();
    for (const GainItem& item : vm->mediaList().items())
        // Queued: the row's state area has followed the change by then.
        connect(vm->gainItemVM(item.id), &GainItemVM::changed, this, collect, Qt::QueuedConnection);
    QTRY_VERIFY(findItem(m_window, "gain_row_start"));
    collect();

    // The window's settings sheet.
    QVERIFY(click("gain_config_gear_btn"));
    // The sheet is a popup, not an item.
    const auto sheet = [this] { return findAll(m_window, "gainConfigView").value(0); };
    QTRY_VERIFY(sheet() && sheet()->property("opened").toBool());
    collect();
    QStringList sliders;
    for (QObject* object : TestSupport::descendants(sheet())) {
        if (object->inherits("QQuickSlider") && TestSupport::isShown(object))
            sliders << object->objectName();
    }
    sliders.sort();
    QCOMPARE(sliders, (QStringList{"gain_config_slider_integrated_loudness",
                                   "gain_config_slider_loudness_range", "gain_config_slider_true_peak"}));
    QVERIFY(!shown.contains(applyAll));
    QVERIFY(click("gain_config_cancel_btn"));
    QTRY_VERIFY(!viewState()->isPresentedConfig());

    QVERIFY(click("gain_output_folder_btn"));
    QTRY_COMPARE(vm->outDir()->url(), QUrl::fromLocalFile(path("out")));
    QVERIFY(QFile::remove(path("copies/gone.wav")));
    startAll();
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(vm->mediaList().items().begin(), vm->mediaList().items().end(),
                    [](const GainItem& item) { return item.state == TavroTaskState::complete; }),
        exportTimeout);
    QTRY_VERIFY(findItem(m_window, "gain_row_failed") && findItem(m_window, "gain_row_complete"));
    collect();
    for (const GainItem& item : vm->mediaList().items()) {
        const bool gone = item.fileURL.fileName() == QLatin1String("gone.wav");
        QCOMPARE(item.errorMessage.has_value(), gone);
        if (gone) {
            qInfo().noquote() << "gone.wav failed with:" << *item.errorMessage;
            QVERIFY(!item.errorMessage->isEmpty());
        }
    }

    QStringList missing;
    for (auto it = byFile.begin(); it != byFile.end(); ++it)
        for (const QString& name : it.value())
            if (name != applyAll && !shown.contains(name))
                missing << it.key() + ": " + name;
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
