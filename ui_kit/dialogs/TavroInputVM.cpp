/*
 * Drives a one-line text sheet: show() loads the texts and callbacks and presents the sheet. Each
 * edit re-runs the validator to set isSaveDisabled, and save() closes the sheet before calling the
 * stored callback.
 */
#include "TavroInputVM.h"

TavroInputVM::TavroInputVM(QObject* parent) : TavroTitledSheetVM(QStringLiteral("Enter name"), parent) {}

void TavroInputVM::setPlaceholder(const QString& placeholder)
{
    if (placeholder == m_placeholder)
        return;
    m_placeholder = placeholder;
    Q_EMIT placeholderChanged();
}

void TavroInputVM::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textValueChanged();
}

void TavroInputVM::setIsSaveDisabled(bool disabled)
{
    if (disabled == m_isSaveDisabled)
        return;
    m_isSaveDisabled = disabled;
    Q_EMIT isSaveDisabledChanged();
}

std::optional<QString> TavroInputVM::validationMessage() const
{
    // With no validator there is never a message, so every edit enables Save, even for an empty
    // text.
    if (!m_validate)
        return std::nullopt;
    return m_validate(m_text);
}

void TavroInputVM::show(const QString& text, const QString& title, const QString& placeholder,
                        Validator validate, SaveCallback onSave)
{
    setText(text);
    setTitle(title);
    setPlaceholder(placeholder);
    m_validate = std::move(validate);
    m_onSave = std::move(onSave);
    // The validator was replaced after the text was announced: tell the message again.
    Q_EMIT textValueChanged();
    // Only emptiness is checked here, so a non-empty text the validator would reject starts with
    // Save enabled until the first edit.
    setIsSaveDisabled(text.isEmpty());
    setIsPresented(true);
}

void TavroInputVM::textChanged(const QString& text)
{
    setText(text);
    setIsSaveDisabled(validationMessage().has_value());
}

void TavroInputVM::save()
{
    setIsPresented(false);
    if (m_onSave) {
        // The callback is copied before the call, so it stays alive even if it calls show() and
        // replaces m_onSave.
        const SaveCallback callback = m_onSave;
        callback(m_text);
    }
}

void TavroInputVM::cancel()
{
    setIsPresented(false);
}
