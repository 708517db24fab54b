#pragma once

#include "FilePermissionsBind.h"
#include "TavroWriteQueue.h"

#include <optional>

namespace TestSupport {

// For as long as it lives, file permissions bind the application's writer thread
// (TavroWriteQueue), where the settings and the ledger of partial files are
// written, also when it runs as root. Its one thread never expires, so the
// capabilities dropped there come back there.
class WriterPermissionsBind {
public:
    WriterPermissionsBind()
    {
        m_ok = TavroWriteQueue::shared().enqueue([this] { return m_bind.emplace().ok(); }).result();
    }
    ~WriterPermissionsBind()
    {
        TavroWriteQueue::shared().enqueue([this] { m_bind.reset(); }).waitForFinished();
    }
    WriterPermissionsBind(const WriterPermissionsBind&) = delete;
    WriterPermissionsBind& operator=(const WriterPermissionsBind&) = delete;
    bool ok() const { return m_ok; }

private:
    std::optional<FilePermissionsBind> m_bind;
    bool m_ok = false;
};

} // namespace TestSupport
