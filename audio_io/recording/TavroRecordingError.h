#pragma once

#include "TavroError.h"

// How a recording ended other than by a plain stop. At a duration or size
// limit the file is complete and the recording counts as successful; any
// other end (the encoder failed, the device went away) is a failure.
class TavroRecordingError : public PlatformError {
public:
    TavroRecordingError(const QString& description, bool recordingSuccessfullyFinished)
        : PlatformError(description, QStringLiteral("TavroAudioRecording")),
          m_recordingSuccessfullyFinished(recordingSuccessfullyFinished)
    {
    }
    bool recordingSuccessfullyFinished() const { return m_recordingSuccessfullyFinished; }

private:
    bool m_recordingSuccessfullyFinished;
};
