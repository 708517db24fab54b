#pragma once

#include "dialogs/TavroTitledSheetVM.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The answer to a prompt; the raw values are fixed.
class TavroPromptResponseType {
    Q_GADGET

public:
    enum Value { yes = 0, no = 1, cancel = 2 };
    Q_ENUM(Value)
};
using TavroPromptResponse = TavroPromptResponseType::Value;

// The answer for a raw value; none outside 0...2.
std::optional<TavroPromptResponse> tavroPromptResponse(int rawValue);

// A question answered by Yes and No, and Cancel while `allowCancel`, shown by
// TavroPromptSheet. Every answer closes first, then calls `onResponse`, which
// stays set until replaced. Owners may fill the properties one by one instead
// of calling show(); closing from outside calls nothing.
class TavroPromptVM : public TavroTitledSheetVM {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool allowCancel READ allowCancel WRITE setAllowCancel NOTIFY allowCancelChanged)

public:
    using ResponseCallback = std::function<void(TavroPromptResponse)>;

    explicit TavroPromptVM(QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    bool allowCancel() const { return m_allowCancel; }
    void setAllowCancel(bool allow);
    const ResponseCallback& onResponse() const { return m_onResponse; }
    void setOnResponse(ResponseCallback onResponse) { m_onResponse = std::move(onResponse); }

    // Sets the title, the text, allowCancel and the callback in that order, then presents.
    void show(const QString& title, const QString& text, bool allowCancel, ResponseCallback onResponse);
    // Closes, then calls the callback with the answer.
    void respond(TavroPromptResponse response);
    // The same from QML with the raw value (0 yes, 1 no, 2 cancel); other values do nothing.
    Q_INVOKABLE void respond(int rawValue);

Q_SIGNALS:
    void textChanged();
    void allowCancelChanged();

private:
    QString m_text;
    bool m_allowCancel = false;
    ResponseCallback m_onResponse;
};
