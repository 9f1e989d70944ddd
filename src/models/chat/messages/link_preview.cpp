#include "models/chat/messages/link_preview.h"

namespace tolvik {

QString linkPreviewHost(const QUrl& url)
{
    QString host = url.host();
    if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        host.remove(0, 4);
    return host;
}

} // namespace tolvik
