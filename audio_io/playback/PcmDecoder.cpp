/*
 * Runs ffmpeg as a child with standard output duplicated onto a private non-blocking pipe, which a
 * QSocketNotifier drains into m_buffer on the event loop. read() takes bytes from the front of
 * that buffer. readPipe() stops reading and disables the notifier at bufferLimit bytes, and read()
 * re-enables it below half, so the child blocks on the full pipe and decoding follows consumption.
 * finished() is emitted once, when the pipe has reached end of output and the process has ended,
 * whichever comes last; stop() suppresses it.
 */
#include "PcmDecoder.h"

#include <QRegularExpression>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// A limit of 1 would make the resume threshold in read() 0, which no buffer size is below, so the
// limit is at least 4096.
PcmDecoder::PcmDecoder(QString program, QStringList arguments, qint64 bufferLimit, QObject* parent)
    : QObject(parent), m_program(std::move(program)), m_arguments(std::move(arguments)),
      m_bufferLimit(qMax<qint64>(bufferLimit, 4096))
{
}

PcmDecoder::~PcmDecoder()
{
    stop();
}

bool PcmDecoder::start()
{
    // One run per object; a second start() fails.
    if (m_process)
        return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const int writeFd = fds[1];
    // Non-blocking, so readPipe() can read until EAGAIN without stalling the event loop.
    m_readFd = fds[0];
    ::fcntl(m_readFd, F_SETFL, ::fcntl(m_readFd, F_GETFL) | O_NONBLOCK);

    // Standard output becomes our pipe (dup2 clears close-on-exec on the copy only).
    m_process = ToolProcess::make(ToolProcess::Input::none, [writeFd] { ::dup2(writeFd, STDOUT_FILENO); });
    ToolProcess& process = *m_process;
    process.setProgram(m_program);
    process.setArguments(m_arguments);
    // The decoded data reaches this object only through m_readFd, not through QProcess's standard
    // output.
    process.setStandardOutputFile(QProcess::nullDevice());
    // Standard error is collected as it arrives, for errorText().
    connect(&process, &QProcess::readyReadStandardError, this,
            [this] { m_standardError += m_process->readAllStandardError(); });
    connect(&process, &ToolProcess::ended, this, &PcmDecoder::processEnded);
    process.start(QIODevice::ReadOnly);
    // The child has its own copy by now; ours must go so that the pipe ends
    // when the child does, whether it ran or failed to start.
    ::close(writeFd);
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PcmDecoder::readPipe);
    return true;
}

void PcmDecoder::processEnded()
{
    // May come before or after the pipe ends; checkFinished() waits for both.
    m_exited = true;
    m_standardError += m_process->readAllStandardError();
    m_exitCode = m_process->exitCode();
    m_succeeded = m_process->succeeded();
    // A program that never started leaves QProcess's error string as the error text.
    if (m_process->failedToStart())
        m_standardError += m_process->errorString().toUtf8();
    checkFinished();
}

void PcmDecoder::stop()
{
    // Set first so checkFinished() reports nothing after a stop.
    m_stopped = true;
    closePipe();
    if (m_process) {
        // Disconnected so the process's end no longer reaches processEnded().
        m_process->disconnect(this);
        m_process->stopNow();
    }
}

qint64 PcmDecoder::read(char* data, qint64 maxSize)
{
    // An empty buffer returns 0.
    const qint64 count = qMin<qint64>(maxSize, m_buffer.size());
    if (count <= 0)
        return 0;
    std::memcpy(data, m_buffer.constData(), static_cast<size_t>(count));
    m_buffer.remove(0, count);
    // Reading resumes only below half the limit, under 192,000 bytes for a 384,000 limit, so the
    // notifier does not flip on every small read.
    if (m_notifier && !m_notifier->isEnabled() && m_buffer.size() < m_bufferLimit / 2)
        m_notifier->setEnabled(true);
    return count;
}

QString PcmDecoder::errorText() const
{
    // Strips a leading "[name @ 0x…]" tag; the first line left non-empty is the message.
    static const QRegularExpression prefix(QStringLiteral("^\\[[^\\]]*@ *0x[0-9a-fA-F]+\\] *"));
    const QStringList lines = QString::fromUtf8(m_standardError).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString line : lines) {
        line = line.remove(prefix).trimmed();
        if (!line.isEmpty())
            return line;
    }
    // With no printed text, the exit status is the message.
    return QStringLiteral("The decoder stopped with status %1.").arg(m_exitCode);
}

void PcmDecoder::readPipe()
{
    char chunk[65536];
    // Reads in 64 KiB chunks until the pipe is empty, the output ends or the limit is reached, so
    // the buffer can pass the limit by less than one chunk.
    while (m_readFd >= 0 && m_buffer.size() < m_bufferLimit) {
        const ssize_t count = ::read(m_readFd, chunk, sizeof chunk);
        if (count > 0) {
            m_buffer.append(chunk, count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // Nothing more for now; the notifier fires again when data arrives.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // End of output, or a read error that ends it as well.
        m_outputEnded = true;
        closePipe();
    }
    // With the notifier off, the child blocks once the pipe fills, until read() frees space.
    if (m_notifier && m_buffer.size() >= m_bufferLimit)
        m_notifier->setEnabled(false);
    if (!m_buffer.isEmpty())
        Q_EMIT readyRead();
    checkFinished();
}

void PcmDecoder::closePipe()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_readFd >= 0) {
        ::close(m_readFd);
        m_readFd = -1;
    }
}

void PcmDecoder::checkFinished()
{
    // finished() is sent at most once and never after stop().
    if (m_stopped || m_finishReported || !isFinished())
        return;
    m_finishReported = true;
    Q_EMIT finished();
}
