#include "widgets/chat_media/chat_image_load.h"

#include "models/chat/media/chat_media_url.h"
#include "models/chat/media/chat_picture_store.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <QImageReader>
#include <QPointer>
#include <qcoro/qcorotimer.h>
#include <QUrl>

#include <chrono>
#include <exception>
#include <optional>

namespace tolvik {

namespace {

QImage chatImageLoadRead(const QString& path)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

// Decoded on the CPU pool: a room's pictures decoded on the main thread held its first
// paint back by tens of milliseconds.
QCoro::Task<QImage> chatImageLoadDecode(QString path)
{
    auto decoding = runOnPool([path = std::move(path)] { return chatImageLoadRead(path); });
    co_return co_await std::move(decoding);
}

bool chatImageLoadIsWeb(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

ChatImageLoad::ChatImageLoad(ChatImageSource source, const ChatMediaServices& services, QObject* parent)
    : QObject(parent), _source(std::move(source)), _services(services)
{
    spawn(load(), "load a chat picture");
}

bool ChatImageLoad::readsLocalFile(const ChatImageSource& source)
{
    return source.ownMessage && isLocalDeviceMediaPath(source.url);
}

QString ChatImageLoad::localPathOf(const QString& url)
{
    if (url.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return QUrl(url).toLocalFile();
    return url;
}

void ChatImageLoad::finish(QImage image)
{
    _image = std::move(image);
    _state = _image.isNull() ? State::failed : State::loaded;
    Q_EMIT changed();
}

QCoro::Task<void> ChatImageLoad::load()
{
    QPointer<ChatImageLoad> self(this);
    const ChatImageSource source = _source;
    const ChatMediaServices services = _services;
    // Answers arrive after the first paint even when they are known at once.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    if (isLocalDeviceMediaPath(source.url) || !chatImageLoadIsWeb(source.url)) {
        // Someone else's message must not make this app show a file of this machine.
        if (!readsLocalFile(source)) {
            self->finish({});
            co_return;
        }
        QImage image = co_await chatImageLoadDecode(localPathOf(source.url));
        if (self)
            self->finish(std::move(image));
        co_return;
    }
    if (!source.ownMessage && !source.outsidePicture && !receivedMediaUrl(Json(source.url.toStdString()))) {
        self->finish({}); // a web address outside the chat storage
        co_return;
    }
    const std::shared_ptr<ChatPictureStore> pictures = services.pictures;
    if (!pictures) {
        self->finish({}); // shown where no account's media is at hand
        co_return;
    }
    if (const std::optional<QString> saved = pictures->savedCopy(source.url)) {
        QImage image = co_await chatImageLoadDecode(*saved);
        if (!self)
            co_return;
        if (!image.isNull()) {
            self->finish(std::move(image));
            co_return;
        }
    }
    QString url = source.url;
    if (!source.messageId.isEmpty()) {
        std::optional<QString> signedUrl;
        try {
            signedUrl = co_await pictures->signedAddress(source.messageId, source.url, source.confirmed, source.ownMessage);
        } catch (const std::exception&) {
            signedUrl = std::nullopt;
        }
        if (!self)
            co_return;
        if (!signedUrl) {
            self->finish({});
            co_return;
        }
        url = *signedUrl;
    }
    QImage image;
    try {
        // Every view of an address reads the one copy: a download in flight is
        // joined, a copy still valid is read, and only then is it fetched.
        if (const std::optional<QString> cached = pictures->cachedFile(source.url))
            image = co_await chatImageLoadDecode(*cached);
        if (image.isNull() && self)
            image = co_await chatImageLoadDecode(co_await pictures->download(url, source.url));
    } catch (const std::exception&) {
        image = QImage();
    }
    if (self)
        self->finish(std::move(image));
}

} // namespace tolvik
