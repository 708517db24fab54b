#pragma once

#include "AppDelegate.h"
#include "GainViewModel.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class QQmlApplicationEngine;

// The application: names itself before anything reads a setting, starts the
// log, makes the delegate and the window's one view model (owned here for the
// life of the process), removes what an earlier run left half-written, drops
// recent files that are gone, and logs the start.
class VezudaApp : public QObject {
    Q_OBJECT

public:
    static constexpr const char* applicationID = "com.tavro.Vezuda";

    // What tests replace: the view model's and the delegate's services.
    struct Services {
        GainViewModel::Services viewModel;
        AppDelegate::Services delegate;
    };

    // Organisation, application and display names, version and desktop file name,
    // which place the settings file, the data folder and the log folder.
    static void nameApplication(const QVariantMap& bundleInfo);

    explicit VezudaApp(QObject* parent = nullptr);
    explicit VezudaApp(Services services, QObject* parent = nullptr);
    ~VezudaApp() override;

    GainViewModel* gainVM() const { return m_gainVM; }
    AppDelegate* appDelegate() const { return m_appDelegate; }

    // The window's initial properties: the view model and the delegate.
    QVariantMap windowProperties() const;
    // Loads the window into `engine`; false when it could not be made.
    bool loadWindow(QQmlApplicationEngine& engine) const;

private:
    AppDelegate* m_appDelegate = nullptr;
    GainViewModel* m_gainVM = nullptr;
};
