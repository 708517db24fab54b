#pragma once

#include "media/TavroMediaFormat.h"

#include "dialogs/TavroSheetVM.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The output-format chooser: edits a TavroMediaFormat in place, one row per
// field, each offering what the tables allow for the current container and
// encoder. Changing the container or the encoder resets the fields that depend
// on it, so the value stays a valid combination. The presenter sets the value,
// presents the sheet and reads the value back from `fmt()` when `action` arrives;
// Cancel does not undo the edits.
//
// Rows are named "format", "encoder", "samplerate", "channel", "mode", "bitrate", "quality".
class TavroFormatChooserVM : public TavroSheetVM {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showApplyToAll READ showApplyToAll WRITE setShowApplyToAll NOTIFY showApplyToAllChanged)
    // The rows shown for the current value, in order.
    Q_PROPERTY(QStringList visibleRows READ visibleRows NOTIFY fmtChanged)
    // Row name -> the option texts of its menu.
    Q_PROPERTY(QVariantMap options READ options NOTIFY fmtChanged)
    // Row name -> the text of the current value.
    Q_PROPERTY(QVariantMap currentTexts READ currentTexts NOTIFY fmtChanged)

public:
    enum class Action { cancel, ok, applyToAll };
    Q_ENUM(Action)

    explicit TavroFormatChooserVM(QObject* parent = nullptr);

    // Announces changes only.
    void setIsPresented(bool presented) override;
    bool showApplyToAll() const { return m_showApplyToAll; }
    void setShowApplyToAll(bool show);

    const TavroMediaFormat& fmt() const { return m_fmt; }
    // The presenter's value, taken as it is: a combination outside the tables is shown unchanged.
    void setFmt(const TavroMediaFormat& fmt);

    static QStringList allRows();
    QStringList visibleRows() const;
    Q_INVOKABLE static QString title(const QString& row);
    Q_INVOKABLE QStringList optionTexts(const QString& row) const;
    Q_INVOKABLE QString currentText(const QString& row) const;
    QVariantMap options() const;
    QVariantMap currentTexts() const;

    // Writes option `index` of `row` into the value, then resets what depends on it.
    Q_INVOKABLE void choose(const QString& row, int index);
    // Closes the sheet, then reports the action.
    void press(TavroFormatChooserVM::Action action);
    // The buttons (QML reaches no lower-case enumerator).
    Q_INVOKABLE void pressCancel() { press(Action::cancel); }
    Q_INVOKABLE void pressOk() { press(Action::ok); }
    Q_INVOKABLE void pressApplyToAll() { press(Action::applyToAll); }

Q_SIGNALS:
    void showApplyToAllChanged();
    // After every write to the value, resets included.
    void fmtChanged();
    void action(TavroFormatChooserVM::Action action);

private:
    void setFormatID(TavroFormatID format);
    void setCodecID(TavroCodecID codec);
    template <typename T> void write(T TavroMediaFormat::*field, T value);

    TavroMediaFormat m_fmt;
    bool m_showApplyToAll = false;
};

using TavroFormatAction = TavroFormatChooserVM::Action;
