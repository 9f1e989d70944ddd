#include "services/media/public_image_fetch.h"

#include "services/http/http_transport.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tolvik {

QCoro::Task<QImage> fetchPublicImage(QString url, int decodeWidth)
{
    const QUrl address(url.trimmed());
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw std::invalid_argument("not a web address");
    HttpRequest request;
    request.url = address;
    // Pictures live on the backend's hosts or a public store; any other
    // loopback or private host is refused on every hop.
    request.publicHostsOnly = true;
    auto sending = HttpTransport::instance().send(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    if (!response.isSuccess())
        throw std::runtime_error("picture not fetched");
    QByteArray bytes = response.body;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (decodeWidth > 0 && size.isValid() && size.width() > decodeWidth)
        reader.setScaledSize(QSize(decodeWidth, std::max(1, int(std::lround(double(size.height()) * decodeWidth / size.width())))));
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("picture not decoded");
    co_return image;
}

} // namespace tolvik
