#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>

#include <optional>

namespace tolvik {

// The X service's bare domain name: the site name of its previews.
inline const QString kXServiceDomain = QStringLiteral("x.com");

// What a linked web page says about itself (or, for a post of the X service,
// what the post shows). Empty strings stand for absent fields.
struct LinkPreview
{
    QString title;
    QString description;
    QString imageUrl;
    QString siteName;
    QString faviconUrl;
    bool isXPost = false;
    QString authorName;
    QString postText;
    QString mediaImageUrl;
    bool mediaIsVideo = false;

    bool operator==(const LinkPreview&) const = default;
};

// The host without its first "www.".
QString linkPreviewHost(const QUrl& url);

// What a message row or the composer asks of the account's link previews.
class LinkPreviewLookup
{
public:
    virtual ~LinkPreviewLookup() = default;
    // None for an address that gives no preview; fetched at most once per address.
    [[nodiscard]] virtual QCoro::Task<std::optional<LinkPreview>> fetchPreview(QString url) = 0;
    // The preview already held for the address, without asking.
    virtual std::optional<LinkPreview> cachedPreview(const QString& url) = 0;
};

} // namespace tolvik
