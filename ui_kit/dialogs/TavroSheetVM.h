#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What every dialog's view model shares with TavroSheet, the one sheet they
// are shown in: whether it is presented. The sheet opens and closes only
// through this flag.
class TavroSheetVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The base of the dialogs' view models")
    Q_PROPERTY(bool isPresented READ isPresented WRITE setIsPresented NOTIFY isPresentedChanged)

public:
    bool isPresented() const { return m_isPresented; }
    // Announces every assignment, also one of an equal value; a dialog that
    // makes or drops state with the sheet overrides it.
    virtual void setIsPresented(bool presented);

Q_SIGNALS:
    void isPresentedChanged();

protected:
    explicit TavroSheetVM(QObject* parent = nullptr);

private:
    bool m_isPresented = false;
};
