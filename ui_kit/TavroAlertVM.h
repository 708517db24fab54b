#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A message sheet with a title, a message and OK. It only informs: no callback.
class TavroAlertVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Every assignment is announced, also one of an equal value.
    Q_PROPERTY(bool isPresented READ isPresented WRITE setIsPresented NOTIFY isPresentedChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)

public:
    explicit TavroAlertVM(QObject* parent = nullptr);

    bool isPresented() const { return m_isPresented; }
    void setIsPresented(bool presented);
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString message() const { return m_message; }
    void setMessage(const QString& message);

    // Sets the title, then the message, then presents; an open sheet just shows the new texts.
    Q_INVOKABLE void show(const QString& title, const QString& message);
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void isPresentedChanged();
    void titleChanged();
    void messageChanged();

private:
    bool m_isPresented = false;
    QString m_title;
    QString m_message;
};
