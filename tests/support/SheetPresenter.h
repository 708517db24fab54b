#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

namespace TestSupport {

// Stands for the view that presents a sheet: owns the flag the sheet's
// `presented` binds to and notes, in order, what the sheet called back.
// Tests derive from it to add the sheet's own callbacks.
class SheetPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPresented MEMBER isPresented NOTIFY isPresentedChanged)
public:
    bool isPresented = false;
    QStringList events;
    // The flag as each callback found it.
    QList<bool> presentedInCallback;

    // The sheet's close request: clears the flag.
    Q_INVOKABLE void close();
    void present();

Q_SIGNALS:
    void isPresentedChanged();
};

} // namespace TestSupport
