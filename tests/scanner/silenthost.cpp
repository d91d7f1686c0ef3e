#include "silenthost.h"

#include <sys/socket.h>
#include <unistd.h>

#include "loopbackaddress.h"

SilentHost::SilentHost()
{
    m_fd = BindLoopbackSanePort(m_address);
    if (m_fd >= 0 && listen(m_fd, 16) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

SilentHost::~SilentHost()
{
    if (m_fd >= 0)
        close(m_fd);
}
