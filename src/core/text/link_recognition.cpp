#include "core/text/link_recognition.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace tolvik {
namespace {

// White space as people's text has it, not only ASCII: a no-break space or an
// ideographic space ends an address too.
#define TOLVIK_LINK_WS "\\s\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"

const QRegularExpression& linkWebAddressPattern()
{
    static const QRegularExpression re(QStringLiteral("https?://[^" TOLVIK_LINK_WS "<>\"`\\[\\]]+"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& linkBareDomainPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![A-Za-z0-9_@/.:+\\-])"
                       "((?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\\.)+[a-z]{2,24})"
                       "(?::[0-9]{2,5})?"
                       "(?:/[^" TOLVIK_LINK_WS "<>\"`\\[\\]]*)?"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Tried once per run of address characters (a start inside a run fails as the
// run's first did), so a long run costs its length, not its length squared.
const QRegularExpression& linkEmailPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![A-Za-z0-9_.%+-])([a-z0-9._%+-]++)@((?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\\.)+[a-z]{2,24})"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& linkTrailingPunctuation()
{
    static const QRegularExpression re(QStringLiteral("[.,!?;:)\\]}*_~]+$"));
    return re;
}

const QRegularExpression& linkTrailingShortLink()
{
    static const QRegularExpression re(QStringLiteral("[" TOLVIK_LINK_WS "]*https?://t\\.co/[^" TOLVIK_LINK_WS
                                                      "]+[" TOLVIK_LINK_WS "]*$"));
    return re;
}

#undef TOLVIK_LINK_WS

// The length of the trailing punctuation run of `text`.
qsizetype linkTrailingPunctuationLength(const QString& text)
{
    const QRegularExpressionMatch m = linkTrailingPunctuation().match(text);
    return m.hasMatch() ? m.capturedLength() : 0;
}

// A web address match without its trailing punctuation.
UrlSpan linkUrlSpanOf(const QRegularExpressionMatch& m)
{
    QString url = m.captured(0);
    url.chop(linkTrailingPunctuationLength(url));
    return {url, m.capturedStart(0), m.capturedStart(0) + url.size()};
}

// A domain is accepted when its last label is a country code (two letters) or a
// known generic ending.
bool linkHasKnownEnding(const QString& domain)
{
    static const QSet<QString> endings = {
        QStringLiteral("com"),    QStringLiteral("net"),    QStringLiteral("org"),    QStringLiteral("edu"),
        QStringLiteral("gov"),    QStringLiteral("mil"),    QStringLiteral("int"),    QStringLiteral("info"),
        QStringLiteral("biz"),    QStringLiteral("name"),   QStringLiteral("pro"),    QStringLiteral("app"),
        QStringLiteral("dev"),    QStringLiteral("xyz"),    QStringLiteral("online"), QStringLiteral("site"),
        QStringLiteral("tech"),   QStringLiteral("store"),  QStringLiteral("shop"),   QStringLiteral("blog"),
        QStringLiteral("cloud"),  QStringLiteral("live"),   QStringLiteral("news"),   QStringLiteral("wiki"),
        QStringLiteral("link"),   QStringLiteral("page"),   QStringLiteral("space"),  QStringLiteral("world"),
        QStringLiteral("life"),   QStringLiteral("work"),   QStringLiteral("team"),   QStringLiteral("chat"),
        QStringLiteral("social"), QStringLiteral("design"), QStringLiteral("studio"), QStringLiteral("agency"),
        QStringLiteral("media"),  QStringLiteral("email"),  QStringLiteral("money"),  QStringLiteral("group"),
        QStringLiteral("club"),   QStringLiteral("today"),  QStringLiteral("zone"),
    };
    const QString last = domain.mid(domain.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    if (last.size() == 2 && last.at(0) >= u'a' && last.at(0) <= u'z' && last.at(1) >= u'a' && last.at(1) <= u'z')
        return true;
    return endings.contains(last);
}

QStringList linkPathSegments(const QUrl& url)
{
    return url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool linkIsYoutubeId(const QString& candidate)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{11}")));
    return re.match(candidate).hasMatch();
}

// What the pattern's [a-z0-9] takes, case folded as it matches (the Kelvin sign and the long s
// fold to k and s).
bool linkDomainLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == 0x017f || c == 0x212a;
}

// Every bare domain has a label's last character, a dot and a letter in a row: most texts have
// none, and the pattern is not run over them.
bool linkMayHoldBareDomain(const QString& text)
{
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'.')
            continue;
        const char16_t before = text.at(i - 1).unicode();
        if ((linkDomainLetter(before) || (before >= u'0' && before <= u'9')) && linkDomainLetter(text.at(i + 1).unicode()))
            return true;
    }
    return false;
}

} // namespace

std::optional<UrlSpan> extractFirstUrlSpan(const QString& text)
{
    const QRegularExpressionMatch m = linkWebAddressPattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return linkUrlSpanOf(m);
}

std::vector<UrlSpan> extractUrlSpans(const QString& text)
{
    std::vector<UrlSpan> spans;
    auto it = linkWebAddressPattern().globalMatch(text);
    while (it.hasNext())
        spans.push_back(linkUrlSpanOf(it.next()));
    return spans;
}

std::optional<QString> extractFirstUrl(const QString& text)
{
    if (auto span = extractFirstUrlSpan(text))
        return span->url;
    return std::nullopt;
}

std::vector<EmailSpan> extractEmailSpans(const QString& text)
{
    std::vector<EmailSpan> spans;
    if (!text.contains(QLatin1Char('@')))
        return spans;
    auto it = linkEmailPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!linkHasKnownEnding(m.captured(2)))
            continue;
        QString email = m.captured(0);
        email.chop(linkTrailingPunctuationLength(email));
        spans.push_back({email, m.capturedStart(0), m.capturedStart(0) + email.size()});
    }
    return spans;
}

std::vector<UrlSpan> extractBareDomainSpans(const QString& text, const std::vector<TextSpan>& excluded)
{
    if (!linkMayHoldBareDomain(text))
        return {};
    // Matches come in order of their start: the excluded spans that end by a
    // match's start are passed for good, and of the rest the earliest start
    // tells whether one overlaps. Each excluded span is looked at once.
    std::vector<TextSpan> byEnd = excluded;
    std::sort(byEnd.begin(), byEnd.end(), [](const TextSpan& a, const TextSpan& b) { return a.end < b.end; });
    std::vector<qsizetype> earliestStart(byEnd.size());
    for (std::size_t i = byEnd.size(); i-- > 0;)
        earliestStart[i] = i + 1 < byEnd.size() ? std::min(byEnd[i].start, earliestStart[i + 1]) : byEnd[i].start;
    std::size_t passed = 0;
    std::vector<UrlSpan> spans;
    auto it = linkBareDomainPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!linkHasKnownEnding(m.captured(1)))
            continue;
        QString url = m.captured(0);
        url.chop(linkTrailingPunctuationLength(url));
        const UrlSpan span{url, m.capturedStart(0), m.capturedStart(0) + url.size()};
        while (passed < byEnd.size() && byEnd[passed].end <= span.start)
            ++passed;
        const bool overlaps = passed < byEnd.size() && earliestStart[passed] < span.end;
        if (!overlaps)
            spans.push_back(span);
    }
    return spans;
}

bool containsBareDomain(const QString& text)
{
    if (!linkMayHoldBareDomain(text))
        return false;
    auto it = linkBareDomainPattern().globalMatch(text);
    while (it.hasNext()) {
        if (linkHasKnownEnding(it.next().captured(1)))
            return true;
    }
    return false;
}

QString bareDomainToUrl(const QString& text)
{
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return text;
    return QLatin1String("https://") + text;
}

QString titleFromUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return url;
    const QString path = linkPathSegments(parsed).join(QLatin1Char('/'));
    QString host = parsed.host();
    const qsizetype www = host.indexOf(QLatin1String("www."));
    if (www >= 0)
        host.remove(www, 4);

    QString title = !path.isEmpty() ? path : !host.isEmpty() ? host : url;
    constexpr qsizetype maxLength = 80;
    if (title.size() > maxLength) {
        qsizetype keep = maxLength - 1;
        // Never leave half of a surrogate pair before the ellipsis.
        if (title.at(keep - 1).isHighSurrogate())
            --keep;
        title = title.left(keep) + QChar(0x2026);
    }
    return title;
}

std::optional<QString> xProfileHandle(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return std::nullopt;
    static const QSet<QString> hosts = {QStringLiteral("x.com"), QStringLiteral("www.x.com"),
                                        QStringLiteral("twitter.com"), QStringLiteral("www.twitter.com")};
    if (!hosts.contains(parsed.host().toLower()))
        return std::nullopt;
    const QStringList segments = linkPathSegments(parsed);
    if (segments.isEmpty())
        return std::nullopt;
    const QString& segment = segments.first();
    static const QSet<QString> reserved = {
        QStringLiteral("i"),        QStringLiteral("home"),    QStringLiteral("explore"),
        QStringLiteral("search"),   QStringLiteral("notifications"), QStringLiteral("messages"),
        QStringLiteral("settings"), QStringLiteral("hashtag"), QStringLiteral("intent"),
        QStringLiteral("compose"),  QStringLiteral("login"),   QStringLiteral("signup"),
        QStringLiteral("tos"),      QStringLiteral("privacy"), QStringLiteral("about"),
    };
    if (reserved.contains(segment.toLower()))
        return std::nullopt;
    static const QRegularExpression handle(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]{1,15}")));
    if (!handle.match(segment).hasMatch())
        return std::nullopt;
    return QLatin1Char('@') + segment;
}

QString stripTrailingTco(const QString& text)
{
    QString rest = text;
    const QRegularExpressionMatch m = linkTrailingShortLink().match(rest);
    if (m.hasMatch())
        rest.remove(m.capturedStart(0), m.capturedLength(0));
    return rest.trimmed();
}

std::optional<QString> youtubeVideoId(const QString& url)
{
    if (url.isNull())
        return std::nullopt;
    const QString trimmed = url.trimmed();
    if (linkIsYoutubeId(trimmed))
        return trimmed;

    const QUrl parsed(trimmed, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    QString host = parsed.host().toLower();
    for (const QLatin1String prefix : {QLatin1String("www."), QLatin1String("m."), QLatin1String("music.")}) {
        if (host.startsWith(prefix)) {
            host.remove(0, prefix.size());
            break;
        }
    }
    const QStringList segments = linkPathSegments(parsed);
    QString candidate;
    if (host == QLatin1String("youtu.be")) {
        candidate = segments.value(0);
    } else if (host == QLatin1String("youtube.com") || host == QLatin1String("youtube-nocookie.com")) {
        const QString first = segments.value(0);
        if (first == QLatin1String("watch") && segments.size() == 1)
            candidate = QUrlQuery(parsed).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
        else if (first == QLatin1String("embed") || first == QLatin1String("shorts") || first == QLatin1String("live")
                 || first == QLatin1String("v"))
            candidate = segments.value(1);
    }
    if (linkIsYoutubeId(candidate))
        return candidate;
    return std::nullopt;
}

} // namespace tolvik
