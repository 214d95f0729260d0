/*
 * Hands descriptor ownership from one Fd to another, closing whatever the target held before.
 */
#include "core/Fd.h"

#include <unistd.h>

namespace tovali {

Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        reset(other.m_fd);
        other.m_fd = -1;
    }
    return *this;
}

void Fd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

} // namespace tovali
