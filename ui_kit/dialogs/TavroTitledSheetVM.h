#pragma once

#include "dialogs/TavroSheetVM.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

// A sheet with a title line above its content.
class TavroTitledSheetVM : public TavroSheetVM {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The base of the titled dialogs' view models")
    // Only a change is announced.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)

public:
    QString title() const { return m_title; }
    void setTitle(const QString& title);

Q_SIGNALS:
    void titleChanged();

protected:
    explicit TavroTitledSheetVM(const QString& title = {}, QObject* parent = nullptr);

private:
    QString m_title;
};
