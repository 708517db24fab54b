#pragma once

#include "GainConfigEditor.h"
#include "GainItemVM.h"
#include "GainViewModel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class GainPresetStore;
class QJSEngine;
class QQmlEngine;

// What a row of the file list does beyond its row view model: its settings
// sheet, showing its output in the file manager, and its cover picture.
class GainRowActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr const char* artworkProviderId = "gainartwork";

    // Also installs the cover picture provider on the engine.
    static GainRowActions* create(QQmlEngine* engine, QJSEngine*);

    // The editor of an entry's settings sheet: a copy of its settings (the
    // defaults when the entry is gone). OK gives the entry the settings and
    // resets it; Apply to All gives them to every idle entry of the window.
    // Closing lowers the row's isPresentedConfig; lowering it closes the sheet.
    static GainConfigEditor* makeConfigEditor(GainViewModel* gainVM, GainItemVM* rowVM,
                                              GainPresetStore& presetStore, QObject* parent = nullptr);

    // Opens the entry's settings sheet while the row's isPresentedConfig is up.
    // The sheet belongs to the window, not to the row's delegate, so list
    // updates cannot destroy it while it is open. One sheet per row at a time.
    Q_INVOKABLE void presentConfig(GainViewModel* gainVM, GainItemVM* rowVM, QQuickItem* anchor);
    // Shows the entry's output file selected in the file manager, if it has one.
    Q_INVOKABLE void revealOutput(GainItemVM* rowVM);
    // An image URL of the entry's cover picture; empty when it has none.
    Q_INVOKABLE QString artworkSource(GainItemVM* rowVM);

private:
    // Private, so that QML makes the singleton through create().
    GainRowActions() = default;

    QHash<GainItemVM*, QPointer<GainConfigEditor>> m_openEditors;
};
