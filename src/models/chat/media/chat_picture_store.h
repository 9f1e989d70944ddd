#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

// The signed-in account's chat pictures behind one door: copies saved to the device, signed
// addresses and the chat image cache. The message rows read pictures through it.
class ChatPictureStore
{
public:
    virtual ~ChatPictureStore() = default;

    // The path of a copy of `url` saved earlier, if any.
    virtual std::optional<QString> savedCopy(const QString& url) const = 0;
    // The address a message's picture is fetched from; none when it may not be fetched.
    // `confirmed`: the server holds the message; `sentByViewer`: the viewer's own message.
    virtual QCoro::Task<std::optional<QString>> signedAddress(QString messageId, QString url, bool confirmed,
                                                              bool sentByViewer) = 0;
    // The cached file of `url` while its copy is still valid.
    virtual std::optional<QString> cachedFile(const QString& url) = 0;
    // Fetches `fetchUrl` into the cache under the stable key of `url` (joining a fetch in
    // flight) and answers the file's path; throws when the fetch fails.
    virtual QCoro::Task<QString> download(QString fetchUrl, QString url) = 0;
    // Records a message's picture in the account's media and caches it in the background.
    virtual void keep(const QString& url, const QString& messageId) = 0;
};

} // namespace tolvik
