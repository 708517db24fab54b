#pragma once

#include <initializer_list>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace TestSupport {

// For as long as it lives, file permissions bind the calling thread, also when it
// runs as root: the capabilities that pass them (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH) leave the thread's effective set and come back at the end.
// Capabilities belong to a thread, so only work done on this thread is bound.
class FilePermissionsBind {
public:
    FilePermissionsBind()
    {
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct bound[2] = {m_saved[0], m_saved[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            bound[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        m_ok = syscall(SYS_capset, &m_header, bound) == 0;
    }
    ~FilePermissionsBind()
    {
        if (m_ok)
            syscall(SYS_capset, &m_header, m_saved);
    }
    FilePermissionsBind(const FilePermissionsBind&) = delete;
    FilePermissionsBind& operator=(const FilePermissionsBind&) = delete;
    bool ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

} // namespace TestSupport
