#include "TavroProgressVM.h"

#include "TavroNumbers.h"

TavroProgressVM::TavroProgressVM(QObject* parent) : TavroSheetVM(parent) {}

void TavroProgressVM::setValue(float value)
{
    // Also an equal value: every run announces its first share (0), also the first run.
    m_value = value;
    Q_EMIT valueChanged();
}

void TavroProgressVM::show(std::function<void()> onCancel)
{
    setValue(0);
    m_onCancel = std::move(onCancel);
    setIsPresented(true);
}

void TavroProgressVM::update(float value)
{
    float clamped = value <= 0 ? 0 : value; // NaN is kept, as the status text allows
    if (clamped > 1)
        clamped = 1;
    setValue(clamped);
}

void TavroProgressVM::hide()
{
    setIsPresented(false);
}

void TavroProgressVM::cancel()
{
    setIsPresented(false);
    if (m_onCancel) {
        // The callback may replace itself; run a copy.
        const auto callback = m_onCancel;
        callback();
    }
}

QString TavroProgressVM::statusText(float value)
{
    // Not QString::asprintf: it rounds ties away from zero (42.25 as "42.3"), where
    // "%.1f" gives "42.2".
    if (value > 0)
        return TavroNumbers::formatFixed(static_cast<double>(value * 100.0f), 1) +
               QStringLiteral("% completed, please wait...");
    return QStringLiteral("please wait...");
}
