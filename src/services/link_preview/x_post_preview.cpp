#include "services/link_preview/x_post_preview.h"

#include "core/text/link_recognition.h"
#include "services/link_preview/link_page.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <cmath>

namespace tolvik {
namespace {

std::optional<QString> xPostText(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

QString xPostTextOr(const Json& object, const char* key)
{
    return xPostText(object, key).value_or(QString());
}

const Json* xPostMember(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool xPostIsWebAddress(const QString& address)
{
    return address.startsWith(QLatin1String("https://")) || address.startsWith(QLatin1String("http://"));
}

QString xPostTitle(const QString& name, const std::optional<QString>& handle)
{
    const bool hasHandle = handle && !handle->isEmpty();
    if (!name.isEmpty() && hasHandle)
        return name + QStringLiteral(" (") + *handle + QLatin1Char(')');
    if (!name.isEmpty())
        return name;
    return hasHandle ? *handle : QString();
}

// A range bound of display_text_range: a number, or null for "absent".
bool xPostRangeBound(const Json& value, qsizetype absent, qsizetype& out)
{
    if (value.is_null()) {
        out = absent;
        return true;
    }
    if (!value.is_number())
        return false;
    const double number = value.get<double>();
    if (!std::isfinite(number) || number < -1e15 || number > 1e15)
        return false;
    out = static_cast<qsizetype>(number);
    return true;
}

// Every "<br", optional white space, optional "/", ">" (any case) as a newline.
QString xPostBreaksAsNewlines(const QString& html)
{
    QString out;
    out.reserve(html.size());
    qsizetype at = 0;
    while (at < html.size()) {
        const qsizetype open = html.indexOf(QLatin1String("<br"), at, Qt::CaseInsensitive);
        if (open < 0) {
            out += QStringView(html).sliced(at);
            break;
        }
        qsizetype end = open + 3;
        while (end < html.size() && html.at(end).isSpace())
            ++end;
        if (end < html.size() && html.at(end) == QLatin1Char('/'))
            ++end;
        if (end < html.size() && html.at(end) == QLatin1Char('>')) {
            out += QStringView(html).sliced(at, open - at);
            out += QLatin1Char('\n');
            at = end + 1;
        } else {
            out += QStringView(html).sliced(at, open + 3 - at);
            at = open + 3;
        }
    }
    return out;
}

} // namespace

bool isXPostUrl(const QString& link)
{
    static const QRegularExpression tweetUrlRe(
        QStringLiteral("^https?://(www\\.)?(x|twitter)\\.com/[^/]+/status/\\d+"),
        QRegularExpression::CaseInsensitiveOption);
    return tweetUrlRe.match(link).hasMatch();
}

std::optional<QString> tweetIdFromUrl(const QString& link)
{
    const QLatin1String marker("/status/");
    for (qsizetype at = link.indexOf(marker); at >= 0; at = link.indexOf(marker, at + 1)) {
        qsizetype end = at + marker.size();
        while (end < link.size() && link.at(end) >= QLatin1Char('0') && link.at(end) <= QLatin1Char('9'))
            ++end;
        if (end > at + marker.size())
            return link.mid(at + marker.size(), end - at - marker.size());
    }
    return std::nullopt;
}

QString syndicationToken(const QString& postId)
{
    bool ok = false;
    double id = postId.toDouble(&ok);
    if (!ok || !std::isfinite(id))
        id = 0;
    double integer = 0;
    double fraction = std::modf(id / 1e15 * M_PI, &integer);
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString token;
    for (int i = 0; i < 40 && fraction > 0; ++i) {
        fraction *= 36;
        const int digit = static_cast<int>(fraction);
        if (digit != 0)
            token.append(QLatin1Char(digits[digit]));
        fraction -= digit;
    }
    return token.isEmpty() ? QStringLiteral("a") : token;
}

std::optional<QString> tweetTextFromSyndication(const Json& answer)
{
    std::optional<QString> text = xPostText(answer, "text");
    if (!text || text->isEmpty())
        return std::nullopt;
    if (const Json* range = xPostMember(answer, "display_text_range"); range && range->is_array() && range->size() == 2) {
        const QList<uint> points = text->toUcs4();
        qsizetype start = 0;
        qsizetype end = 0;
        if (xPostRangeBound((*range)[0], 0, start) && xPostRangeBound((*range)[1], points.size(), end) && 0 <= start
            && start <= end && end <= points.size())
            text = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + start), end - start);
    }
    const QString stripped = stripTrailingTco(*text);
    if (stripped.isEmpty())
        return std::nullopt;
    return stripped;
}

std::optional<XPostMedia> mediaFromSyndication(const Json& answer)
{
    if (const Json* details = xPostMember(answer, "mediaDetails"); details && details->is_array() && !details->empty()) {
        const QString url = xPostTextOr(details->front(), "media_url_https");
        if (!url.isEmpty())
            return XPostMedia{url, xPostTextOr(details->front(), "type") != QLatin1String("photo")};
    }
    if (const Json* photos = xPostMember(answer, "photos"); photos && photos->is_array() && !photos->empty()) {
        const QString url = xPostTextOr(photos->front(), "url");
        if (!url.isEmpty())
            return XPostMedia{url, false};
    }
    if (const Json* video = xPostMember(answer, "video"); video && video->is_object()) {
        const QString poster = xPostTextOr(*video, "poster");
        if (!poster.isEmpty())
            return XPostMedia{poster, true};
    }
    return std::nullopt;
}

std::optional<QString> handleFromUrl(const QString& address)
{
    if (address.isEmpty())
        return std::nullopt;
    const QUrl url(address);
    if (!url.isValid())
        return std::nullopt;
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return std::nullopt;
    return QStringLiteral("@") + segments.front();
}

std::optional<LinkPreview> xPostFromSyndication(const Json& answer, const QString& link)
{
    if (!answer.is_object())
        return std::nullopt;
    if (const Json* type = xPostMember(answer, "__typename");
        type && !(type->is_string() && type->get<std::string>() == "Tweet"))
        return std::nullopt;
    const Json* userMember = xPostMember(answer, "user");
    const Json user = userMember && userMember->is_object() ? *userMember : Json::object();
    const QString name = xPostTextOr(user, "name").trimmed();
    const QString screenName = xPostTextOr(user, "screen_name").trimmed();
    const std::optional<QString> handle =
        !screenName.isEmpty() ? std::optional<QString>(QStringLiteral("@") + screenName) : handleFromUrl(link);
    const QString text = tweetTextFromSyndication(answer).value_or(QString());
    std::optional<XPostMedia> media = mediaFromSyndication(answer);
    // Only web addresses are drawn.
    if (media && !xPostIsWebAddress(media->url))
        media.reset();
    if (text.isEmpty() && name.isEmpty() && !media)
        return std::nullopt;
    LinkPreview preview;
    preview.title = xPostTitle(name, handle);
    preview.description = text;
    preview.siteName = kXServiceDomain;
    preview.isXPost = true;
    preview.authorName = name;
    preview.postText = text;
    if (media) {
        preview.mediaImageUrl = media->url;
        preview.mediaIsVideo = media->isVideo;
    }
    return preview;
}

std::optional<LinkPreview> xPostFromOEmbed(const Json& answer, const QString& link)
{
    if (!answer.is_object())
        return std::nullopt;
    const QString author = xPostTextOr(answer, "author_name").trimmed();
    const QString authorUrl = xPostTextOr(answer, "author_url").trimmed();
    QString text;
    if (const std::optional<QString> html = xPostText(answer, "html"))
        text = tweetTextFromOEmbedHtml(*html).value_or(QString());
    std::optional<QString> handle = handleFromUrl(authorUrl);
    if (!handle)
        handle = handleFromUrl(link);
    if (text.isEmpty() && author.isEmpty())
        return std::nullopt;
    LinkPreview preview;
    preview.title = xPostTitle(author, handle);
    preview.description = text;
    preview.siteName = kXServiceDomain;
    preview.isXPost = true;
    preview.authorName = author;
    preview.postText = text;
    return preview;
}

std::optional<QString> tweetTextFromOEmbedHtml(const QString& html)
{
    const LinkPage page(xPostBreaksAsNewlines(html).toUtf8());
    const std::optional<QString> text = page.firstTagText(QStringLiteral("p"));
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

LinkPreview xProfilePreview(const QString& handle)
{
    LinkPreview preview;
    preview.isXPost = true;
    preview.title = handle;
    preview.siteName = kXServiceDomain;
    return preview;
}

std::optional<InstagramMedia> instagramMedia(const QString& link)
{
    const QUrl url(link);
    if (!url.isValid())
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host != kInstagramDomain && host != QStringLiteral("www.") + kInstagramDomain)
        return std::nullopt;
    static const QRegularExpression igPathRe(QStringLiteral("^/(p|reel|tv)/([A-Za-z0-9_-]+)"));
    const QRegularExpressionMatch match = igPathRe.match(url.path());
    if (!match.hasMatch())
        return std::nullopt;
    return InstagramMedia{match.captured(1), match.captured(2)};
}

std::optional<LinkPreview> parseInstagramEmbed(const QByteArray& text)
{
    const LinkPage page(text);
    const QString image = page.firstClassAttribute(QStringLiteral("EmbeddedMediaImage"), "src").value_or(QString()).trimmed();
    const QString user = page.firstClassText(QStringLiteral("UsernameText")).value_or(QString()).trimmed();
    QString caption = page.firstClassText(QStringLiteral("Caption")).value_or(QString()).trimmed();
    if (!user.isEmpty() && caption.startsWith(user))
        caption = caption.mid(user.size()).trimmed();
    constexpr qsizetype kCaptionLimit = 300;
    if (caption.size() > kCaptionLimit)
        caption = caption.left(kCaptionLimit - 1) + QChar(0x2026);
    // Only web addresses are drawn.
    const QString shownImage = xPostIsWebAddress(image) ? image : QString();
    if (shownImage.isEmpty() && caption.isEmpty())
        return std::nullopt;
    LinkPreview preview;
    preview.title = user.isEmpty() ? QStringLiteral("Instagram") : user;
    preview.description = caption;
    preview.imageUrl = shownImage;
    preview.siteName = kInstagramDomain;
    return preview;
}

} // namespace tolvik
