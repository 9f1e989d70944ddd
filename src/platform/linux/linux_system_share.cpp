#include "platform/host_channel_error.h"
#include "platform/system_share.h"

namespace tolvik {

QCoro::Task<void> LinuxSystemShare::shareText(QString, std::optional<QRect>)
{
    throw HostChannelError(QStringLiteral("unavailable"), QStringLiteral("No share sheet on this desktop"));
    co_return;
}

} // namespace tolvik
