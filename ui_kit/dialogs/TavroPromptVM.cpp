/*
 * Backs a Yes/No/Cancel question. tavroPromptResponse turns a raw QML integer into an answer, and
 * the setters announce only real changes. show() fills the title, text and allowCancel before
 * presenting. respond() dismisses the sheet before calling the stored callback, so the callback
 * may present the next question on this same object.
 */
#include "TavroPromptVM.h"

std::optional<TavroPromptResponse> tavroPromptResponse(int rawValue)
{
    switch (rawValue) {
    case TavroPromptResponseType::yes:
    case TavroPromptResponseType::no:
    case TavroPromptResponseType::cancel:
        // Only 0, 1 and 2 are cast; any other value, such as 3 or -1, gives no answer.
        return static_cast<TavroPromptResponse>(rawValue);
    default:
        return std::nullopt;
    }
}

TavroPromptVM::TavroPromptVM(QObject* parent) : TavroTitledSheetVM({}, parent) {}

void TavroPromptVM::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void TavroPromptVM::setAllowCancel(bool allow)
{
    if (allow == m_allowCancel)
        return;
    m_allowCancel = allow;
    Q_EMIT allowCancelChanged();
}

void TavroPromptVM::show(const QString& title, const QString& text, bool allowCancel,
                         ResponseCallback onResponse)
{
    setTitle(title);
    setText(text);
    setAllowCancel(allowCancel);
    m_onResponse = std::move(onResponse);
    setIsPresented(true);
}

void TavroPromptVM::respond(TavroPromptResponse response)
{
    setIsPresented(false);
    if (m_onResponse) {
        // The callback may show the next question, replacing itself; run a copy.
        const ResponseCallback callback = m_onResponse;
        callback(response);
    }
}

void TavroPromptVM::respond(int rawValue)
{
    if (const auto response = tavroPromptResponse(rawValue))
        respond(*response);
}
