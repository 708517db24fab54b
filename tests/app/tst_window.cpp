/*
 * Drives the application's main window end to end. Each test builds a fresh VezudaApp over a
 * sandboxed settings store and a resource provider that never grants a slot. It loads the QML
 * window into a new engine and waits until the window is exposed. It then finds objects by
 * objectName and drives them with keys, clicks and invoked methods. Because no slot is ever
 * granted, a started export stays in progress; the close-question and screenshot tests rely on
 * that. cleanup destroys the engine first, while the models its QML binds to still exist, then the
 * application, then the sandbox.
 */
#include "AppDelegate.h"
#include "GainItemVM.h"
#include "GainViewModel.h"
#include "QmlHarness.h"
#include "SettingsSandbox.h"
#include "VezudaApp.h"
#include "style/TavroStyle.h"
#include "transfer/TavroResourceProvider.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>

Q_IMPORT_QML_PLUGIN(GainPlugin)
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

namespace {

// Resource provider that refuses every acquisition, so an export task that is started can never
// get a slot and keeps waiting; release has nothing to hand back.
struct NoSlots : TavroResourceProvider {
    bool tryAcquire() override { return false; }
    void release() override {}
};

// Returns the first object among root's descendants whose objectName equals name, in the order
// TestSupport::descendants yields them, or nullptr when none matches; the loop keeps walking after
// a hit, but the !found check keeps the first one.
QObject* find(QObject* root, const QString& name)
{
    QObject* found = nullptr;
    for (QObject* object : TestSupport::descendants(root)) {
        if (!found && object->objectName() == name)
            found = object;
    }
    return found;
}

} // namespace

class TestWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void loadsWithTheApplicationsModels();
    void menus();
    void showLogShortcutOpensTheViewer();
    void closingWhileExportsRun();
    void menuTitleLetGoAfterEscape();
    void screenshots();

private:
    std::unique_ptr<TestSupport::SettingsSandbox> m_sandbox;
    std::unique_ptr<VezudaApp> m_app;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Raw pointer to the engine's first root object; set in init and used only while m_engine
    // still exists.
    QQuickWindow* m_window = nullptr;
};

void TestWindow::init()
{
    // A new sandbox for each test; its defaults are handed to the view model below, so no test
    // reads settings another one wrote through them.
    m_sandbox = std::make_unique<TestSupport::SettingsSandbox>();
    VezudaApp::Services services;
    services.viewModel.defaults = &m_sandbox->defaults();
    services.viewModel.resourceProvider = std::make_shared<NoSlots>();
    // openURL swallows every URL, so a test that triggers one opens nothing outside the process.
    services.delegate.openURL = [](const QUrl&) {};
    m_app = std::make_unique<VezudaApp>(services);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // loadWindow must succeed before rootObjects is read; value(0) yields nullptr on an empty
    // list, which the next check catches.
    QVERIFY(m_app->loadWindow(*m_engine));
    m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().value(0));
    QVERIFY(m_window);
    // Waiting for exposure means the window has a size and layout before tests measure items or
    // click on them.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestWindow::cleanup()
{
    // Engine before application before sandbox: each one is destroyed while the things it uses are
    // still alive.
    m_engine.reset();
    m_app.reset();
    m_sandbox.reset();
}

void TestWindow::loadsWithTheApplicationsModels()
{
    QCOMPARE(m_window->objectName(), QStringLiteral("gain_window"));
    QCOMPARE(m_window->property("gainVM").value<GainViewModel*>(), m_app->gainVM());
    QCOMPARE(m_window->property("appDelegate").value<AppDelegate*>(), m_app->appDelegate());
    // The minimum size of 1000x480 is also the smaller of the two screenshot sizes below.
    QCOMPARE(m_window->minimumSize(), QSize(1000, 480));
    QVERIFY(m_window->width() >= 1000 && m_window->height() >= 480);
    // The main view fills the window, over the application's models.
    QObject* view = find(m_window, "gainView");
    QVERIFY(view);
    QCOMPARE(view->property("gainVM").value<GainViewModel*>(), m_app->gainVM());
    QCOMPARE(view->property("panelService").value<QObject*>(), m_app->appDelegate()->panelService());
    QVERIFY(find(m_window, "tavro_log_sheet"));
    // QML made no view model of its own.
    int viewModels = 0;
    // Counts GainViewModel instances anywhere in the window's object tree; zero means QML only
    // refers to the one the application passed in.
    for (QObject* object : TestSupport::descendants(m_window))
        viewModels += qobject_cast<GainViewModel*>(object) != nullptr;
    QCOMPARE(viewModels, 0);
    // CppOwnership means the QML engine will not delete the application's view model when it lets
    // go of it.
    QCOMPARE(QQmlEngine::objectOwnership(m_app->gainVM()), QQmlEngine::CppOwnership);
    // The application's style is installed at the window, and its panels have a host.
    QCOMPARE(TavroStyle::resolve(find(m_window, "gainView")), TavroStyleValue::application());
    bool hasPanelHost = false;
    // Any one descendant whose service property is the delegate's panel service counts, hence the
    // OR over every object.
    for (QObject* object : TestSupport::descendants(m_window)) {
        hasPanelHost |= object->property("service").value<QObject*>() == m_app->appDelegate()->panelService();
    }
    QVERIFY(hasPanelHost);
}

void TestWindow::menus()
{
    QStringList texts;
    // Collects every menu title and action text, so the failure message below lists them all.
    for (QObject* object : TestSupport::descendants(m_window)) {
        if (object->inherits("QQuickAction") || object->inherits("QQuickMenu"))
            texts << object->property(object->inherits("QQuickMenu") ? "title" : "text").toString();
    }
    // filter returns the matching entries, so the check passes only when no text contains New
    // Window in any letter case.
    QVERIFY2(!texts.filter("New Window", Qt::CaseInsensitive).size(), qPrintable(texts.join(", ")));
    QObject* help = find(m_window, "app_menu_help");
    QVERIFY(help);
    QStringList helpItems;
    // Walks the help menu by index; entries whose text property is invalid are skipped, so only
    // labelled entries are compared in order.
    for (int i = 0; i < help->property("count").toInt(); ++i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(help, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        if (item && item->property("text").isValid())
            helpItems << item->property("text").toString();
    }
    QCOMPARE(helpItems,
             (QStringList{"Loudrix User Guide", "Show Log...", "Show Log Folder in File Manager"}));
    QObject* showLog = find(m_window, "app_menu_show_log");
    QCOMPARE(showLog->property("shortcut").toString(), QStringLiteral("Ctrl+L"));
}

void TestWindow::showLogShortcutOpensTheViewer()
{
    QObject* sheet = find(m_window, "tavro_log_sheet");
    QVERIFY(!sheet->property("visible").toBool());
    QTest::keyClick(m_window, Qt::Key_L, Qt::ControlModifier);
    // Polled, because the shortcut reaches the view model only after events are processed.
    QTRY_VERIFY(m_app->gainVM()->isPresentedLog());
    QTRY_VERIFY(sheet->property("opened").toBool());
    QVERIFY(m_app->appDelegate()->logViewer()->viewer());

    // The view model's flag clears at once, while the sheet's visibility follows later, hence a
    // plain check then a polled one.
    QMetaObject::invokeMethod(sheet, "closeRequested");
    QVERIFY(!m_app->gainVM()->isPresentedLog());
    QTRY_VERIFY(!sheet->property("visible").toBool());
    // The menu item does the same as the keys.
    QMetaObject::invokeMethod(find(m_window, "app_menu_show_log"), "trigger");
    QVERIFY(m_app->gainVM()->isPresentedLog());
}

void TestWindow::closingWhileExportsRun()
{
    GainViewModel* vm = m_app->gainVM();
    // Creates the output folder inside the sandbox before it becomes the export target.
    QVERIFY(QDir(m_sandbox->folder()).mkpath("out"));
    vm->outDir()->setUrl(QUrl::fromLocalFile(m_sandbox->path("out")));
    GainItem item(QUrl::fromLocalFile(m_sandbox->path("a.wav")), {}, {});
    vm->mediaList().append(item);
    vm->gainItemVM(item.id)->start(); // waits: no slot is ever free
    QVERIFY(vm->isProcessing());

    QObject* question = find(m_window, "app_close_question");
    QVERIFY(question);
    QSignalSpy closing(m_window, SIGNAL(closing(QQuickCloseEvent*)));
    // With an export running, close must leave the window up and open the question instead.
    m_window->close();
    QTRY_VERIFY(question->property("opened").toBool());
    QVERIFY(m_window->isVisible());
    QCOMPARE(find(m_window, "app_close_question_title")->property("text").toString(),
             QStringLiteral("Export tasks are still running"));
    // "&&" shows one "&" (a single one would mark a mnemonic).
    QCOMPARE(find(m_window, "app_close_stop_btn")->property("text").toString(),
             QStringLiteral("Stop && Close"));

    // Keep answers the question without stopping anything: the window stays and the task keeps
    // processing.
    QMetaObject::invokeMethod(find(m_window, "app_close_keep_btn"), "clicked");
    QTRY_VERIFY(!question->property("visible").toBool());
    QVERIFY(m_window->isVisible());
    QVERIFY(vm->isProcessing());

    // The question takes the focus; Escape is the safe answer and gives the focus back.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // Focus is put on the file list first, so the test can check that it comes back there after
    // Escape.
    auto* list = qobject_cast<QQuickItem*>(find(m_window, "gainFileList"));
    list->forceActiveFocus();
    m_window->close();
    QTRY_VERIFY(question->property("opened").toBool());
    // The stop button is the one that holds active focus once the question opens.
    QTRY_VERIFY(qobject_cast<QQuickItem*>(find(m_window, "app_close_stop_btn"))->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!question->property("visible").toBool());
    QVERIFY(m_window->isVisible());
    QVERIFY(vm->isProcessing());
    QTRY_VERIFY(list->hasActiveFocus());

    m_window->close();
    QTRY_VERIFY(question->property("opened").toBool());
    QTest::keyClick(m_window, Qt::Key_Return); // "Stop & Close" is the default
    QTRY_VERIFY(!m_window->isVisible());
    QVERIFY(!vm->isProcessing());
    // Stopping returns the waiting item to the ready state.
    QCOMPARE(vm->mediaList().items().first().state, TavroTaskState::ready);
}

void TestWindow::menuTitleLetGoAfterEscape()
{
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    auto* list = qobject_cast<QQuickItem*>(find(m_window, "gainFileList"));
    // The file list holds focus on its own once the window is active.
    QTRY_VERIFY(list->hasActiveFocus());
    QObject* bar = find(m_window, "app_menu_bar");
    QObject* help = find(m_window, "app_menu_help");
    QQuickItem* title = nullptr;
    // Picks the menu bar entry whose menu is the help menu; if several matched, the last one would
    // win.
    for (QObject* object : TestSupport::descendants(bar))
        if (object->inherits("QQuickMenuBarItem") && object->property("menu").value<QObject*>() == help)
            title = qobject_cast<QQuickItem*>(object);
    QVERIFY(title);
    // Clicked open, the pointer still on its title: Escape closes it all the same.
    const QPoint at = title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint();
    QTest::mouseMove(m_window, at);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
    QTRY_VERIFY(help->property("opened").toBool());
    QVERIFY(title->property("highlighted").toBool());
    // Every entry shows whole: "Show Log Folder in File Manager" is the longest.
    for (int i = 0; i < help->property("count").toInt(); ++i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(help, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        QVERIFY(item);
        QVERIFY2(item->width() >= item->implicitWidth(), qPrintable(item->property("text").toString()));
    }
    // Escape must close the menu, drop the title's highlight and give focus back to the list,
    // although the pointer never left the title.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!help->property("visible").toBool());
    QTRY_VERIFY(!title->property("highlighted").toBool());
    QTRY_VERIFY(list->hasActiveFocus());
    // Moving over another title does not open its menu.
    QObject* file = find(m_window, "app_menu_file");
    QQuickItem* fileTitle = nullptr;
    for (QObject* object : TestSupport::descendants(bar))
        if (object->inherits("QQuickMenuBarItem") && object->property("menu").value<QObject*>() == file)
            fileTitle = qobject_cast<QQuickItem*>(object);
    QTest::mouseMove(
        m_window, fileTitle->mapToScene(QPointF(fileTitle->width() / 2, fileTitle->height() / 2)).toPoint());
    // A fixed wait, because the check is that nothing happens; a polled check would pass at once.
    QTest::qWait(100);
    QVERIFY(!file->property("visible").toBool());
}

void TestWindow::screenshots()
{
    const QString folder = TestSupport::QmlHarness::screenshotFolder();
    // Screenshots are optional: with no folder named, the test is skipped rather than failed.
    if (folder.isEmpty())
        QSKIP("TAVRO_SCREENSHOTS names no folder");
    const QPalette light = QGuiApplication::palette();
    // shoot saves name-light.png and name-dark.png by swapping the application palette, waiting 50
    // ms for the repaint and grabbing the window; the light palette is put back afterwards.
    const auto shoot = [&](const QString& name) {
        for (const bool dark : {false, true}) {
            QGuiApplication::setPalette(dark ? TestSupport::QmlHarness::darkPalette() : light);
            QTest::qWait(50);
            const QString path = folder + '/' + name + (dark ? "-dark.png" : "-light.png");
            QVERIFY2(m_window->grabWindow().save(path), qPrintable(path));
        }
        QGuiApplication::setPalette(light);
    };
    GainViewModel* vm = m_app->gainVM();
    GainItem item(QUrl::fromLocalFile(m_sandbox->path("a.wav")), {}, {});
    vm->outDir()->setUrl(QUrl::fromLocalFile(m_sandbox->folder()));
    vm->mediaList().append(item);
    vm->gainItemVM(item.id)->start();
    // Shoots the close question at the minimum size and at a larger one; 1600x1000 gives the
    // suffix -1600x1000.
    for (const QSize size : {QSize(1000, 480), QSize(1600, 1000)}) {
        m_window->resize(size);
        // A resize can take effect later, so the size is polled.
        QTRY_COMPARE(m_window->size(), size);
        const QString suffix = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
        m_window->close();
        QObject* question = find(m_window, "app_close_question");
        QTRY_VERIFY(question->property("opened").toBool());
        shoot("window-close-question" + suffix);
        // Keep dismisses the question, so the next size starts with the window open and the export
        // still running.
        QMetaObject::invokeMethod(find(m_window, "app_close_keep_btn"), "clicked");
        QTRY_VERIFY(!question->property("visible").toBool());
    }
    QObject* help = find(m_window, "app_menu_help");
    QMetaObject::invokeMethod(help, "open");
    QTRY_VERIFY(help->property("opened").toBool());
    QTest::qWait(300); // the menu fades in
    shoot("window-help-menu");
    QMetaObject::invokeMethod(help, "close");
    // Leaves the application palette as it was found for any later test.
    QGuiApplication::setPalette(light);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
