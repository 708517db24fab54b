#pragma once

// Header only: it needs gain_app, which the support library does not link but
// every test that includes this does.

#include "GainConfig.h"
#include "GainItem.h"
#include "GainPresetStore.h"
#include "GainViewModel.h"
#include "KitFakes.h"
#include "MediaInfoSupport.h"
#include "QmlHarness.h"
#include "SettingsSandbox.h"
#include "engine/FFMpegService.h"
#include "media/TavroMediaInfo.h"
#include "panels/TavroPanelService.h"
#include "panels/TavroWorkspace.h"
#include "transfer/TavroResourceLimiter.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <optional>

namespace TestSupport {

// The modules the view tests load their QML with.
inline const QByteArray viewImports =
    "import QtQuick\nimport QtQuick.Controls\nimport Gain\nimport Tavro.UIKit\n";

// The identifiers of a row's controls.
inline const QStringList rowIdentifiers{"gain_row_config",   "gain_row_start",  "gain_row_stop",
                                        "gain_row_complete", "gain_row_failed", "gain_row_close"};

// An entry of the window's list as the view tests show it: a small source file
// at `path` (written unless it is there), a pcmTrack() with a cover when asked,
// measured at RMS -23.4 dB and peak -3.06 dB, with the given settings. A null
// `title` leaves the display title to the file's name.
inline GainItem viewEntry(const QString& path, const GainConfig& config, const QString& title = {},
                          bool cover = false)
{
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly)) {
        file.write("source audio");
        file.close();
    }
    TavroMediaInfo info = pcmTrack();
    if (cover)
        info.artwork = coverPng(QColor("#f28c28"), QColor("#7b2cbf"));
    TavroVolumeMeasure measure;
    measure.mean = -23.4f;
    measure.max = -3.06f;
    GainItem item(QUrl::fromLocalFile(path), info, measure, config);
    if (!title.isNull())
        item.displayTitle = title;
    return item;
}

// What the tests of the window's views share: the window's view model over a
// settings sandbox, and the view loaded over it.
class GainViewTest : public QObject {
protected:
    // For init(): a sandbox with the folders "out" (the output folder) and
    // "tools", a view model with one export slot and `importWidth` imports at
    // once (0: the machine's default), a panel service, the fake file manager,
    // and none of the user's presets.
    void setUpView(int importWidth = 0)
    {
        m_sandbox = std::make_unique<SettingsSandbox>();
        m_slots = std::make_shared<TavroResourceLimiter>(1);
        m_vm = std::make_unique<GainViewModel>(
            GainViewModel::Services{m_slots, &m_sandbox->defaults(), {}, importWidth});
        QVERIFY(QDir(m_sandbox->folder()).mkpath("out"));
        QVERIFY(QDir(m_sandbox->folder()).mkpath("tools"));
        m_vm->outDir()->setUrl(QUrl::fromLocalFile(path("out")));
        m_panels = std::make_unique<TavroPanelService>();
        m_workspace.revealed.clear();
        TavroWorkspace::setShared(&m_workspace);
        GainPresetStore::shared().setCustomPresets({});
    }

    // For cleanup().
    void tearDownView()
    {
        TavroWorkspace::setShared(nullptr);
        FFMpegService::setToolDirectory(std::nullopt);
        m_panels.reset();
        m_vm.reset();
        m_sandbox.reset();
    }

    QString path(const QString& name) const { return m_sandbox->path(name); }

    // Lists a viewEntry() with the window's settings; gives its id.
    QUuid listEntry(const QString& fileName, const QString& title = {}, bool cover = false)
    {
        const GainItem item = viewEntry(path(fileName), m_vm->config(), title, cover);
        m_vm->mediaList().append(item);
        return item.id;
    }

    // A complete entry without an error gets "out/<title>.wav" as its output.
    void setState(const QUuid& id, TavroTaskState state, float progress = 0,
                  std::optional<QString> error = std::nullopt)
    {
        GainItem item = *m_vm->mediaList().item(id);
        item.state = state;
        item.progress = progress;
        item.errorMessage = error;
        if (state == TavroTaskState::complete && !error)
            item.outputURL = QUrl::fromLocalFile(path("out/") + item.effectiveTitle() + ".wav");
        m_vm->mediaList().update(item);
    }

    // The window's content over the view model, in an active window; `extra`
    // is added to its QML.
    bool loadView(QmlHarness& ui, const QByteArray& extra = {})
    {
        return ui.load("GainView { anchors.fill: parent; focus: true; gainVM: testWindow; panelService: "
                       "testPanels\n" +
                           extra + "}",
                       {{"testWindow", QVariant::fromValue(m_vm.get())},
                        {"testPanels", QVariant::fromValue(m_panels.get())}},
                       viewImports) &&
               (ui.window()->requestActivate(), QTest::qWaitForWindowActive(ui.window()));
    }

    std::unique_ptr<SettingsSandbox> m_sandbox;
    std::shared_ptr<TavroResourceLimiter> m_slots;
    std::unique_ptr<GainViewModel> m_vm;
    std::unique_ptr<TavroPanelService> m_panels;
    FakeWorkspace m_workspace;
};

} // namespace TestSupport
