#pragma once

#include "dialogs/TavroTitledSheetVM.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

// A message sheet with a title, a message and OK. It only informs: no callback.
class TavroAlertVM : public TavroTitledSheetVM {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)

public:
    explicit TavroAlertVM(QObject* parent = nullptr);

    QString message() const { return m_message; }
    void setMessage(const QString& message);

    // Sets the title, then the message, then presents; an open sheet just shows the new texts.
    Q_INVOKABLE void show(const QString& title, const QString& message);
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void messageChanged();

private:
    QString m_message;
};
