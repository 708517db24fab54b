#pragma once

#include "dialogs/TavroTitledSheetVM.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// One line of text (typically a name) asked for by TavroInputSheet, checked
// while it is typed by an optional validator (a message means "not
// acceptable", and says why) and handed to `onSave`. Save and Cancel close
// first; Save then calls `onSave`. The callbacks stay set until the next show().
class TavroInputVM : public TavroTitledSheetVM {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString placeholder READ placeholder WRITE setPlaceholder NOTIFY placeholderChanged)
    // Written by show() and by textChanged(); the signal cannot take the
    // property's usual name, which the edit operation has.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textValueChanged)
    Q_PROPERTY(bool isSaveDisabled READ isSaveDisabled WRITE setIsSaveDisabled NOTIFY isSaveDisabledChanged)
    // The validator's message for the current text; empty when it has none.
    Q_PROPERTY(QString validationMessage READ validationMessageText NOTIFY textValueChanged)

public:
    using Validator = std::function<std::optional<QString>(const QString&)>;
    using SaveCallback = std::function<void(const QString&)>;

    explicit TavroInputVM(QObject* parent = nullptr);

    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& placeholder);
    QString text() const { return m_text; }
    void setText(const QString& text);
    bool isSaveDisabled() const { return m_isSaveDisabled; }
    void setIsSaveDisabled(bool disabled);
    const Validator& validate() const { return m_validate; }
    const SaveCallback& onSave() const { return m_onSave; }

    // None without a validator.
    std::optional<QString> validationMessage() const;
    QString validationMessageText() const { return validationMessage().value_or(QString()); }

    // Sets the text, title and placeholder, replaces both callbacks, disables
    // Save for an empty text (without asking the validator), then presents.
    void show(const QString& text, const QString& title, const QString& placeholder, Validator validate,
              SaveCallback onSave);
    // An edit: stores the text; Save is disabled exactly while the validator
    // has a message for it.
    Q_INVOKABLE void textChanged(const QString& text);
    // Closes, then hands the text to the callback. The disabled Save button,
    // not this, keeps a rejected text from being saved.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void placeholderChanged();
    void textValueChanged();
    void isSaveDisabledChanged();

private:
    QString m_placeholder = QStringLiteral("new name");
    QString m_text;
    bool m_isSaveDisabled = true;
    SaveCallback m_onSave;
    Validator m_validate;
};
