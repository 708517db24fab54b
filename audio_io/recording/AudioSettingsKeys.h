#pragma once

#include <QString>

// The keys and values of an audio-settings map, which tells the file output
// how to encode what it records.
inline const QString AVFormatIDKey = QStringLiteral("AVFormatIDKey");
inline const QString AVLinearPCMBitDepthKey = QStringLiteral("AVLinearPCMBitDepthKey");
inline const QString AVLinearPCMIsFloatKey = QStringLiteral("AVLinearPCMIsFloatKey");
inline const QString AVLinearPCMIsBigEndianKey = QStringLiteral("AVLinearPCMIsBigEndianKey");
inline const QString AVEncoderBitRateStrategyKey = QStringLiteral("AVEncoderBitRateStrategyKey");
inline const QString AVEncoderBitRateKey = QStringLiteral("AVEncoderBitRateKey");
inline const QString AVEncoderAudioQualityKey = QStringLiteral("AVEncoderAudioQualityKey");

inline const QString AVAudioBitRateStrategy_Constant = QStringLiteral("AVAudioBitRateStrategy_Constant");
inline const QString AVAudioBitRateStrategy_Variable = QStringLiteral("AVAudioBitRateStrategy_Variable");

// The encoder quality scale, 0 to 127.
inline constexpr int AVAudioQualityHigh = 96;
inline constexpr int AVAudioQualityMax = 127;
