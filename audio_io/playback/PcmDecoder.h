#pragma once

#include "engine/ToolProcess.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// An ffmpeg child process that decodes a file to raw PCM, read through a pipe
// of our own so that it is decoded only as fast as it is consumed: reading
// pauses while `bufferLimit` bytes wait, and ffmpeg then blocks on the full pipe.
class PcmDecoder : public QObject {
    Q_OBJECT
public:
    // `arguments` must make ffmpeg write the PCM to its standard output.
    PcmDecoder(QString program, QStringList arguments, qint64 bufferLimit, QObject* parent = nullptr);
    ~PcmDecoder() override;

    // Starts the process without waiting for it. False when no pipe can be made;
    // a program that fails to start ends decoding with an error, reported later.
    bool start();
    // Ends the process at once, without waiting for it; no further signals.
    void stop();

    qint64 bytesAvailable() const { return m_buffer.size(); }
    qint64 read(char* data, qint64 maxSize);

    // All output has been read and the process has exited.
    bool isFinished() const { return m_outputEnded && m_exited; }
    // Exit status 0; meaningful once finished.
    bool succeeded() const { return m_succeeded; }
    // The first error ffmpeg printed, without its "[component @ address]" prefix.
    QString errorText() const;

Q_SIGNALS:
    void readyRead();
    void finished();

private:
    void readPipe();
    void closePipe();
    void checkFinished();
    void processEnded();

    QString m_program;
    QStringList m_arguments;
    qint64 m_bufferLimit;
    ToolProcess::Handle m_process;
    int m_exitCode = 0;
    int m_readFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_buffer;
    QByteArray m_standardError;
    bool m_outputEnded = false;
    bool m_exited = false;
    bool m_succeeded = false;
    bool m_finishReported = false;
    bool m_stopped = false;
};
