#include "services/chat/media_bytes_fetch.h"

#include "services/media/signed_media_url_service.h"
#include "services/http/http_request.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"

#include <QUrl>

#include <stdexcept>
#include <string>

namespace tolvik {

QCoro::Task<QByteArray> fetchMediaBytes(SignedMediaUrlService* signer, QString address, std::optional<QString> mediaId)
{
    QString url = address;
    if (signer && mediaId && !mediaId->isEmpty()) {
        const std::optional<QString> signedUrl = co_await signer->resolve(*mediaId, address);
        if (signedUrl)
            url = *signedUrl;
    }
    HttpRequest request;
    request.url = QUrl(url);
    const HttpResponse response = co_await HttpTransport::instance().send(std::move(request));
    if (response.status != 200)
        throw std::runtime_error("Exception: HTTP " + std::to_string(response.status));
    co_return response.body;
}

} // namespace tolvik
