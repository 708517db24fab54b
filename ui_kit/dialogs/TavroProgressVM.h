#pragma once

#include "dialogs/TavroSheetVM.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// A modal sheet with a progress bar, a status text and Cancel.
class TavroProgressVM : public TavroSheetVM {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY valueChanged)

public:
    explicit TavroProgressVM(QObject* parent = nullptr);

    float value() const { return m_value; }
    void setValue(float value);
    QString statusText() const { return statusText(m_value); }

    const std::function<void()>& onCancel() const { return m_onCancel; }

    // Resets the bar, keeps the callback for Cancel, presents.
    void show(std::function<void()> onCancel);
    // Stores the share clamped to 0...1.
    Q_INVOKABLE void update(float value);
    // Closes without running the callback.
    Q_INVOKABLE void hide();
    // Closes, then runs the callback (which stays stored).
    Q_INVOKABLE void cancel();

    // "42.5% completed, please wait..." above 0, else "please wait...".
    static QString statusText(float value);

Q_SIGNALS:
    void valueChanged();

private:
    float m_value = 0;
    std::function<void()> m_onCancel;
};
