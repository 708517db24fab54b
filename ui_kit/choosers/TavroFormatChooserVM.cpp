/*
 * The view model of a format chooser sheet, with rows keyed by the fixed strings below.
 * visibleRows picks the rows the current format needs, and options and currentTexts give each
 * row's option texts and current text. choose maps a row and index back into the same lists and
 * writes into m_fmt. Changing the format resets the codec, and changing the codec resets each
 * field that depends on it to the codec's first value. Every write emits fmtChanged.
 */
#include "TavroFormatChooserVM.h"

#include "media/TavroMediaInfo.h"

namespace {

const QString formatRow = QStringLiteral("format");
const QString encoderRow = QStringLiteral("encoder");
const QString sampleRateRow = QStringLiteral("samplerate");
const QString channelRow = QStringLiteral("channel");
const QString modeRow = QStringLiteral("mode");
const QString bitrateRow = QStringLiteral("bitrate");
const QString qualityRow = QStringLiteral("quality");

// Keeps the order of the values, so an option's index equals the index that choose looks up.
template <typename E, std::size_t N>
QStringList rawValues(const TavroEnumTable<E, N>& table, const QList<E>& values)
{
    QStringList texts;
    for (E value : values)
        texts << table.rawValue(value);
    return texts;
}

// Both the format row and the mode row use this, in options and in choose alike, so their indices
// agree.
template <typename E, std::size_t N> QList<E> allOf(const TavroEnumTable<E, N>& table)
{
    const auto cases = table.allCases();
    return {cases.begin(), cases.end()};
}

// Integer division: 128000 gives "128kbps", and 999 gives "0kbps".
QString bitrateText(qint64 bitrate)
{
    return QString::number(bitrate / 1000) + QStringLiteral("kbps");
}

} // namespace

TavroFormatChooserVM::TavroFormatChooserVM(QObject* parent) : TavroSheetVM(parent) {}

// The base setter is called only on a real change, so repeating the same value notifies nothing.
void TavroFormatChooserVM::setIsPresented(bool presented)
{
    if (presented != isPresented())
        TavroSheetVM::setIsPresented(presented);
}

void TavroFormatChooserVM::setShowApplyToAll(bool show)
{
    if (m_showApplyToAll == show)
        return;
    m_showApplyToAll = show;
    Q_EMIT showApplyToAllChanged();
}

void TavroFormatChooserVM::setFmt(const TavroMediaFormat& fmt)
{
    // Also an equal value: the presenter copies each step of a choice, in order.
    m_fmt = fmt;
    Q_EMIT fmtChanged();
}

QStringList TavroFormatChooserVM::allRows()
{
    // The fixed order used by options and currentTexts; it includes rows that visibleRows may
    // hide.
    return {formatRow, encoderRow, sampleRateRow, channelRow, modeRow, bitrateRow, qualityRow};
}

QStringList TavroFormatChooserVM::visibleRows() const
{
    QStringList rows{formatRow, encoderRow, sampleRateRow, channelRow};
    // Lossless codecs show only the first four rows.
    if (TavroCodecIDs::isLossless(m_fmt.codecID))
        return rows;
    // The mode row appears only when the codec offers at least two bitrate modes.
    if (TavroCodecIDs::bitrateModes(m_fmt.codecID).size() >= 2)
        rows << modeRow;
    // CBR shows the bitrate row. Any other mode shows quality, and libopus shows bitrate as well.
    if (m_fmt.mode == TavroBitrateMode::CBR) {
        rows << bitrateRow;
    } else {
        rows << qualityRow;
        // libopus keeps a target bitrate in its VBR mode too.
        if (m_fmt.codecID == TavroCodecID::libopus)
            rows << bitrateRow;
    }
    return rows;
}

QString TavroFormatChooserVM::title(const QString& row)
{
    if (row == formatRow)
        return QStringLiteral("Format");
    if (row == encoderRow)
        return QStringLiteral("Encoder");
    if (row == sampleRateRow)
        return QStringLiteral("Sample rate");
    if (row == channelRow)
        return QStringLiteral("Channel");
    if (row == modeRow)
        return QStringLiteral("Mode");
    if (row == bitrateRow)
        return QStringLiteral("Bitrate");
    if (row == qualityRow)
        return QStringLiteral("Quality");
    return {};
}

QStringList TavroFormatChooserVM::optionTexts(const QString& row) const
{
    QStringList texts;
    if (row == formatRow)
        return rawValues(tavroFormatIDTable, allOf(tavroFormatIDTable));
    if (row == encoderRow)
        return rawValues(tavroCodecIDTable, TavroFormatIDs::codecs(m_fmt.formatID));
    // Rows built in a loop fall through the later tests unmatched and return the collected texts.
    if (row == sampleRateRow)
        for (qint64 rate : TavroCodecIDs::sampleRates(m_fmt.codecID))
            texts << TavroMediaInfo::sampleRateText(rate);
    if (row == channelRow)
        return rawValues(tavroChannelLayoutTable, TavroCodecIDs::channelLayouts(m_fmt.codecID));
    if (row == modeRow)
        return rawValues(tavroBitrateModeTable, allOf(tavroBitrateModeTable));
    if (row == bitrateRow)
        for (qint64 bitrate : TavroCodecIDs::bitrates(m_fmt.codecID))
            texts << bitrateText(bitrate);
    if (row == qualityRow)
        for (int quality : TavroMediaFormat::qualities())
            texts << TavroMediaFormat::qualityTitle(quality);
    return texts;
}

QString TavroFormatChooserVM::currentText(const QString& row) const
{
    if (row == formatRow)
        return tavroFormatIDTable.rawValue(m_fmt.formatID);
    if (row == encoderRow)
        return tavroCodecIDTable.rawValue(m_fmt.codecID);
    if (row == sampleRateRow)
        return TavroMediaInfo::sampleRateText(m_fmt.sampleRate);
    if (row == channelRow)
        return tavroChannelLayoutTable.rawValue(m_fmt.channelLayout);
    if (row == modeRow)
        return tavroBitrateModeTable.rawValue(m_fmt.mode);
    if (row == bitrateRow)
        return bitrateText(m_fmt.bitrate);
    if (row == qualityRow)
        return TavroMediaFormat::qualityTitle(m_fmt.quality());
    return {};
}

QVariantMap TavroFormatChooserVM::options() const
{
    QVariantMap map;
    // Every row is filled, hidden ones included, so the sheet can switch rows without asking
    // again.
    for (const QString& row : allRows())
        map.insert(row, optionTexts(row));
    return map;
}

QVariantMap TavroFormatChooserVM::currentTexts() const
{
    QVariantMap map;
    for (const QString& row : allRows())
        map.insert(row, currentText(row));
    return map;
}

void TavroFormatChooserVM::choose(const QString& row, int index)
{
    // A negative index is ignored; an index past a list's end is ignored by each branch below.
    if (index < 0)
        return;
    if (row == formatRow) {
        if (const auto formats = allOf(tavroFormatIDTable); index < formats.size())
            setFormatID(formats[index]);
    } else if (row == encoderRow) {
        if (const auto codecs = TavroFormatIDs::codecs(m_fmt.formatID); index < codecs.size())
            setCodecID(codecs[index]);
    } else if (row == sampleRateRow) {
        if (const auto rates = TavroCodecIDs::sampleRates(m_fmt.codecID); index < rates.size())
            write(&TavroMediaFormat::sampleRate, rates[index]);
    } else if (row == channelRow) {
        if (const auto layouts = TavroCodecIDs::channelLayouts(m_fmt.codecID); index < layouts.size())
            write(&TavroMediaFormat::channelLayout, layouts[index]);
    } else if (row == modeRow) {
        if (const auto modes = allOf(tavroBitrateModeTable); index < modes.size())
            write(&TavroMediaFormat::mode, modes[index]);
    } else if (row == bitrateRow) {
        if (const auto bitrates = TavroCodecIDs::bitrates(m_fmt.codecID); index < bitrates.size())
            write(&TavroMediaFormat::bitrate, bitrates[index]);
    } else if (row == qualityRow) {
        // Quality has no field of its own: the chosen quality is turned into a bitrate for the
        // current codec.
        if (const auto qualities = TavroMediaFormat::qualities(); index < qualities.size())
            write(&TavroMediaFormat::bitrate, TavroMediaFormat::bitrateFor(qualities[index], m_fmt.codecID));
    }
}

void TavroFormatChooserVM::press(TavroFormatChooserVM::Action pressed)
{
    // The sheet is hidden before the signal, so a handler finds it already closed.
    setIsPresented(false);
    Q_EMIT action(pressed);
}

void TavroFormatChooserVM::setFormatID(TavroFormatID format)
{
    // Reselecting the same format keeps the codec and its settings.
    if (m_fmt.formatID == format)
        return;
    write(&TavroMediaFormat::formatID, format);
    // The format's first codec is used, or aac_at when the format lists none.
    setCodecID(TavroFormatIDs::codecs(format).value(0, TavroCodecID::aac_at));
}

void TavroFormatChooserVM::setCodecID(TavroCodecID codec)
{
    if (m_fmt.codecID == codec)
        return;
    write(&TavroMediaFormat::codecID, codec);
    // Each dependent field takes the codec's first value, falling back to 0, Auto or CBR when the
    // list is empty. Each write notifies, so a codec change emits six times.
    write(&TavroMediaFormat::sampleRate, TavroCodecIDs::sampleRates(codec).value(0, 0));
    write(&TavroMediaFormat::channelLayout,
          TavroCodecIDs::channelLayouts(codec).value(0, TavroChannelLayout::Auto));
    write(&TavroMediaFormat::bitrate, TavroCodecIDs::bitrates(codec).value(0, 0));
    write(&TavroMediaFormat::mode, TavroCodecIDs::bitrateModes(codec).value(0, TavroBitrateMode::CBR));
}

template <typename T> void TavroFormatChooserVM::write(T TavroMediaFormat::*field, T value)
{
    // Emits even for an equal value, like setFmt.
    m_fmt.*field = value;
    Q_EMIT fmtChanged();
}
