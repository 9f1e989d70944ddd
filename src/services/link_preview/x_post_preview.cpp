#include "services/link_preview/x_post_preview.h"

#include "utils/json/json.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvik {
namespace {

QString xPostJsonText(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

const Json* xPostJsonMember(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool xPostIsReservedPath(const QString& segment)
{
    static const QStringList reserved{
        QStringLiteral("home"),     QStringLiteral("explore"),  QStringLiteral("search"),  QStringLiteral("i"),
        QStringLiteral("settings"), QStringLiteral("messages"), QStringLiteral("intent"),  QStringLiteral("share"),
        QStringLiteral("hashtag"),  QStringLiteral("compose"),  QStringLiteral("login"),   QStringLiteral("signup"),
        QStringLiteral("tos"),      QStringLiteral("privacy"),  QStringLiteral("notifications"),
    };
    return reserved.contains(segment.toLower());
}

} // namespace

std::optional<XLink> parseXLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    static const QStringList hosts{QStringLiteral("x.com"),          QStringLiteral("www.x.com"),
                                   QStringLiteral("mobile.x.com"),   QStringLiteral("twitter.com"),
                                   QStringLiteral("www.twitter.com"), QStringLiteral("mobile.twitter.com")};
    if (!hosts.contains(url.host().toLower()))
        return std::nullopt;
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    static const QRegularExpression handleRule(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]{1,15}")));
    static const QRegularExpression idRule(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,25}")));
    if (parts.isEmpty() || !handleRule.match(parts[0]).hasMatch() || xPostIsReservedPath(parts[0]))
        return std::nullopt;
    if (parts.size() >= 3 && parts[1] == QLatin1String("status") && idRule.match(parts[2]).hasMatch())
        return XLink{XLink::Kind::post, parts[0], parts[2]};
    if (parts.size() == 1)
        return XLink{XLink::Kind::profile, parts[0], {}};
    return std::nullopt;
}

LinkPreview xProfilePreview(const QString& handle)
{
    LinkPreview preview;
    preview.isXPost = true;
    preview.title = QStringLiteral("@") + handle;
    preview.siteName = kXServiceDomain;
    return preview;
}

std::optional<LinkPreview> readXPost(const QByteArray& json)
{
    const Json root = Json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    const Json* user = xPostJsonMember(root, "user");
    const QString text = xPostJsonText(root, "text");
    if (!user || !user->is_object() || (text.isEmpty() && !xPostJsonMember(root, "mediaDetails")))
        return std::nullopt;
    LinkPreview preview;
    preview.isXPost = true;
    preview.siteName = kXServiceDomain;
    preview.authorName = xPostJsonText(*user, "name").trimmed();
    const QString handle = xPostJsonText(*user, "screen_name").trimmed();
    if (!preview.authorName.isEmpty() && !handle.isEmpty())
        preview.title = preview.authorName + QStringLiteral(" (@") + handle + QLatin1Char(')');
    else if (!handle.isEmpty())
        preview.title = QStringLiteral("@") + handle;
    else
        preview.title = preview.authorName;
    // The short link the service appends for attached media says nothing.
    static const QRegularExpression shortLink(QStringLiteral("\\s*https://t\\.co/\\w+$"));
    preview.postText = QString(text).remove(shortLink).trimmed();
    preview.description = preview.postText;
    if (const Json* media = xPostJsonMember(root, "mediaDetails"); media && media->is_array()) {
        for (const Json& item : *media) {
            const QString url = xPostJsonText(item, "media_url_https");
            if (url.isEmpty())
                continue;
            const QString type = xPostJsonText(item, "type");
            preview.mediaImageUrl = url;
            preview.mediaIsVideo = type == QLatin1String("video") || type == QLatin1String("animated_gif");
            break;
        }
    }
    if (preview.mediaImageUrl.isEmpty()) {
        if (const Json* photos = xPostJsonMember(root, "photos"); photos && photos->is_array() && !photos->empty())
            preview.mediaImageUrl = xPostJsonText(photos->front(), "url");
    }
    if (preview.mediaImageUrl.isEmpty()) {
        if (const Json* video = xPostJsonMember(root, "video")) {
            preview.mediaImageUrl = xPostJsonText(*video, "poster");
            preview.mediaIsVideo = !preview.mediaImageUrl.isEmpty();
        }
    }
    // Only web addresses are drawn.
    if (!preview.mediaImageUrl.startsWith(QLatin1String("https://"))
        && !preview.mediaImageUrl.startsWith(QLatin1String("http://"))) {
        preview.mediaImageUrl.clear();
        preview.mediaIsVideo = false;
    }
    return preview;
}

QString xPostToken(const QString& postId)
{
    // (id / 1e15 * pi) in base 36, as a script engine writes a number, without zeros and the point.
    const double value = postId.toDouble() / 1e15 * M_PI;
    if (!std::isfinite(value) || value <= 0)
        return QStringLiteral("a");
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    double integer = std::floor(value);
    double fraction = value - integer;
    double delta = 0.5 * (std::nextafter(value, std::numeric_limits<double>::infinity()) - value);
    delta = std::max(std::nextafter(0.0, 1.0), delta);
    QString fractionDigits;
    if (fraction >= delta) {
        do {
            fraction *= 36;
            delta *= 36;
            const int digit = int(fraction);
            fractionDigits.append(QLatin1Char(digits[digit]));
            fraction -= digit;
            if (fraction > 0.5 || (fraction == 0.5 && (digit & 1))) {
                if (fraction + delta > 1) {
                    // Round up, carrying into the integer part when every digit was the last one.
                    while (true) {
                        if (fractionDigits.isEmpty()) {
                            integer += 1;
                            break;
                        }
                        const QChar last = fractionDigits.back();
                        fractionDigits.chop(1);
                        const int d = last.isDigit() ? last.unicode() - '0' : last.unicode() - 'a' + 10;
                        if (d + 1 < 36) {
                            fractionDigits.append(QLatin1Char(digits[d + 1]));
                            break;
                        }
                    }
                    break;
                }
            }
        } while (fraction >= delta);
    }
    QString integerDigits;
    do {
        const double rest = std::fmod(integer, 36.0);
        integerDigits.prepend(QLatin1Char(digits[int(rest)]));
        integer = (integer - rest) / 36;
    } while (integer > 0);
    QString token = integerDigits + fractionDigits;
    token.remove(QLatin1Char('0'));
    return token;
}

} // namespace tolvik
