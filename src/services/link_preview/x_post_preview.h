#pragma once

#include "services/link_preview/link_preview.h"
#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik {

// A post link of the X service (either of its domains, "www." or not):
// "/", the author, "/status/" and digits.
bool isXPostUrl(const QString& link);
// The digits after the first "/status/" that is followed by digits.
std::optional<QString> tweetIdFromUrl(const QString& link);
// The token the syndication endpoint expects with a post id: the fractional
// part of id / 10^15 * pi in base 36 (at most 40 digits), zeros removed; "a" when empty.
QString syndicationToken(const QString& postId);

// The post text: `text` cut to `display_text_range` (code points), then the
// trailing short link removed; none when empty.
std::optional<QString> tweetTextFromSyndication(const Json& answer);
struct XPostMedia
{
    QString url;
    bool isVideo = false;
    bool operator==(const XPostMedia&) const = default;
};
// The first media of a syndication answer: mediaDetails, photos, then video.
std::optional<XPostMedia> mediaFromSyndication(const Json& answer);
// "@" + the first non-empty path segment of an address.
std::optional<QString> handleFromUrl(const QString& address);

// The post card of a syndication answer; none when it holds no post.
std::optional<LinkPreview> xPostFromSyndication(const Json& answer, const QString& link);
// The post card of an oEmbed answer; none when it names neither text nor author.
std::optional<LinkPreview> xPostFromOEmbed(const Json& answer, const QString& link);
// The trimmed text of the first paragraph of the oEmbed markup, line breaks kept.
std::optional<QString> tweetTextFromOEmbedHtml(const QString& html);

// A profile link's card: the "@handle" on an X card, nothing else.
LinkPreview xProfilePreview(const QString& handle);

// A post of the Instagram service: "/p/", "/reel/" or "/tv/" and its code.
struct InstagramMedia
{
    QString kind;
    QString code;
    bool operator==(const InstagramMedia&) const = default;
};
std::optional<InstagramMedia> instagramMedia(const QString& link);
// Reads the service's embed page: its image, user name and caption.
std::optional<LinkPreview> parseInstagramEmbed(const QByteArray& page);
// The service's bare domain: the site name of its previews.
inline const QString kInstagramDomain = QStringLiteral("instagram.com");

} // namespace tolvik
