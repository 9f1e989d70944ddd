#include "core/text/link_recognition.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tolvik {

void PrintTo(const UrlSpan& span, std::ostream* os)
{
    *os << "{" << span.url.toStdString() << ", " << span.start << ", " << span.end << "}";
}

void PrintTo(const EmailSpan& span, std::ostream* os)
{
    *os << "{" << span.email.toStdString() << ", " << span.start << ", " << span.end << "}";
}

TEST(LinkRecognition, BareDomainSpans)
{
    struct Case
    {
        QString text;
        std::vector<UrlSpan> spans;
    };
    const Case cases[] = {
        {QStringLiteral("see shop.com."), {{QStringLiteral("shop.com"), 4, 12}}},
        {QStringLiteral("(try shop.com)!"), {{QStringLiteral("shop.com"), 5, 13}}},
        {QStringLiteral("Is it shop.store?"), {{QStringLiteral("shop.store"), 6, 16}}},
        {QStringLiteral("notes.txt"), {}},
        {QStringLiteral("readme.md and app.js"),
         {{QStringLiteral("readme.md"), 0, 9}, {QStringLiteral("app.js"), 14, 20}}},
        {QStringLiteral("WWW.Example.CO.UK"), {{QStringLiteral("WWW.Example.CO.UK"), 0, 17}}},
        {QStringLiteral("version v1.2 is out"), {}},
        {QStringLiteral("a/shop.com @shop.com .shop.com :shop.com +shop.com _shop.com -shop.com"), {}},
        {QStringLiteral("at shop.com:8080/cart?id=1, ok"), {{QStringLiteral("shop.com:8080/cart?id=1"), 3, 26}}},
        {QStringLiteral("shop.com/a]b"), {{QStringLiteral("shop.com/a"), 0, 10}}},
        // Offsets are UTF-16 code units: the emoji before counts two.
        {QStringLiteral("\U0001F600 shop.com"), {{QStringLiteral("shop.com"), 3, 11}}},
        // A no-break space ends the path.
        {QStringLiteral("shop.com/a\u00A0next"), {{QStringLiteral("shop.com/a"), 0, 10}}},
        {QString(), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extractBareDomainSpans(c.text), c.spans) << c.text.toStdString();
        EXPECT_EQ(containsBareDomain(c.text), !c.spans.empty()) << c.text.toStdString();
    }
    // Whether a text holds one says what the spans say, dots without a domain around them included,
    // and letters the case-blind pattern folds into ASCII ones.
    const QString texts[] = {
        QStringLiteral("Message 12 in room 7, with a little text to make it realistic."),
        QStringLiteral("1.5 is less than 2.0 ... or . or .com alone"),
        QStringLiteral("go to 9gag.com now"),
        QStringLiteral("x.io"),
        QStringLiteral("shop.\u212Aom"),
        QStringLiteral("shop.\u017Fite and SHOP.\u212AOM"),
        QStringLiteral("a."),
        QStringLiteral(".a"),
    };
    for (const QString& text : texts)
        EXPECT_EQ(containsBareDomain(text), !extractBareDomainSpans(text).empty()) << text.toStdString();
}

TEST(LinkRecognition, EmailSpansExcludeTheirDomainFromBareDomains)
{
    const QString text = QStringLiteral("mail ada.l+x@Example.com. or bob@host.local, see shop.io");
    const std::vector<EmailSpan> emails = extractEmailSpans(text);
    ASSERT_EQ(emails.size(), 1u); // ".local" is no known ending
    EXPECT_EQ(emails[0], (EmailSpan{QStringLiteral("ada.l+x@Example.com"), 5, 24}));

    std::vector<TextSpan> excluded;
    for (const auto& e : emails)
        excluded.push_back({e.start, e.end});
    const std::vector<UrlSpan> expected = {{QStringLiteral("shop.io"), 49, 56}};
    EXPECT_EQ(extractBareDomainSpans(text, excluded), expected);
    // The "@" before the domain already keeps it out; an overlapping span does too.
    EXPECT_EQ(extractBareDomainSpans(QStringLiteral("x shop.io"), {{0, 3}}), std::vector<UrlSpan>{});
    EXPECT_EQ(extractBareDomainSpans(QStringLiteral("x shop.io"), {{9, 12}}).size(), 1u);

    EXPECT_TRUE(extractEmailSpans(QString()).empty());
    EXPECT_EQ(extractEmailSpans(QStringLiteral("(a_b@c.de)")),
              (std::vector<EmailSpan>{{QStringLiteral("a_b@c.de"), 1, 9}}));
}

TEST(LinkRecognition, FirstUrl)
{
    EXPECT_EQ(extractFirstUrl(QStringLiteral("see (https://a.com/x?y=1).")), QStringLiteral("https://a.com/x?y=1"));
    EXPECT_EQ(extractFirstUrl(QStringLiteral("HTTP://A.com and https://b.com")), QStringLiteral("HTTP://A.com"));
    EXPECT_EQ(extractFirstUrl(QStringLiteral("<https://a.com/\"x>")), QStringLiteral("https://a.com/"));
    EXPECT_EQ(extractFirstUrl(QStringLiteral("no link here, shop.com")), std::nullopt);
    EXPECT_EQ(extractFirstUrl(QString()), std::nullopt);

    const auto span = extractFirstUrlSpan(QStringLiteral("\U0001F600 go https://a.com/p!!"));
    ASSERT_TRUE(span);
    EXPECT_EQ(*span, (UrlSpan{QStringLiteral("https://a.com/p"), 6, 21}));

    const std::vector<UrlSpan> all{{QStringLiteral("https://a.com/x_y"), 1, 18}, {QStringLiteral("http://b.c"), 26, 36}};
    EXPECT_EQ(extractUrlSpans(QStringLiteral("(https://a.com/x_y__) and http://b.c.")), all);
    EXPECT_TRUE(extractUrlSpans(QStringLiteral("shop.com")).empty());
}

TEST(LinkRecognition, BareDomainToUrl)
{
    EXPECT_EQ(bareDomainToUrl(QStringLiteral("HTTPS://shop.com")), QStringLiteral("HTTPS://shop.com"));
    EXPECT_EQ(bareDomainToUrl(QStringLiteral("http://shop.com")), QStringLiteral("http://shop.com"));
    EXPECT_EQ(bareDomainToUrl(QStringLiteral("shop.com/a")), QStringLiteral("https://shop.com/a"));
}

TEST(LinkRecognition, TitleFromUrl)
{
    EXPECT_EQ(titleFromUrl(QStringLiteral("https://www.example.com")), QStringLiteral("example.com"));
    EXPECT_EQ(titleFromUrl(QStringLiteral("https://www.example.com/")), QStringLiteral("example.com"));
    EXPECT_EQ(titleFromUrl(QStringLiteral("https://example.com//docs//a%20b/?q=1")), QStringLiteral("docs/a b"));
    EXPECT_EQ(titleFromUrl(QStringLiteral("mailto:")), QStringLiteral("mailto:"));

    const QString longPath = QString(100, QLatin1Char('p'));
    const QString title = titleFromUrl(QStringLiteral("https://example.com/") + longPath);
    EXPECT_EQ(title.size(), 80);
    EXPECT_EQ(title, QString(79, QLatin1Char('p')) + QChar(0x2026));
    const QString exact = QString(80, QLatin1Char('p'));
    EXPECT_EQ(titleFromUrl(QStringLiteral("https://example.com/") + exact), exact);
}

TEST(LinkRecognition, XProfileHandle)
{
    struct Case
    {
        const char* url;
        std::optional<QString> handle;
    };
    const Case cases[] = {
        {"https://x.com/Jack_1", QStringLiteral("@Jack_1")},
        {"https://WWW.Twitter.com/jack/status/1", QStringLiteral("@jack")},
        {"https://x.com/home", std::nullopt},
        {"https://x.com/Explore", std::nullopt},
        {"https://x.com/abcdefghijklmnop", std::nullopt}, // 16 characters
        {"https://x.com/abcdefghijklmno", QStringLiteral("@abcdefghijklmno")},
        {"https://x.com/", std::nullopt},
        {"https://x.com/j.doe", std::nullopt},
        {"https://notx.com/jack", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xProfileHandle(QString::fromUtf8(c.url)), c.handle) << c.url;
}

TEST(LinkRecognition, StripTrailingShortLink)
{
    EXPECT_EQ(stripTrailingTco(QStringLiteral("Big news today https://t.co/AbC123  ")), QStringLiteral("Big news today"));
    EXPECT_EQ(stripTrailingTco(QStringLiteral("https://t.co/x in the middle")),
              QStringLiteral("https://t.co/x in the middle"));
    EXPECT_EQ(stripTrailingTco(QStringLiteral("caps HTTPS://T.CO/x")), QStringLiteral("caps HTTPS://T.CO/x"));
    EXPECT_EQ(stripTrailingTco(QStringLiteral("  plain  ")), QStringLiteral("plain"));
}

TEST(LinkRecognition, YoutubeVideoId)
{
    const QString id = QStringLiteral("dQw4w9WgXcQ");
    struct Case
    {
        const char* url;
        bool found;
    };
    const Case cases[] = {
        {"dQw4w9WgXcQ", true},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42", true},
        {"https://m.youtube.com/watch?feature=share&v=dQw4w9WgXcQ", true},
        {"https://youtu.be/dQw4w9WgXcQ?si=x", true},
        {"https://www.youtube.com/embed/dQw4w9WgXcQ", true},
        {"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", true},
        {"https://youtube.com/shorts/dQw4w9WgXcQ", true},
        {"https://www.youtube.com/live/dQw4w9WgXcQ?feature=share", true},
        {"https://www.youtube.com/watch?v=short", false},
        {"https://vimeo.com/dQw4w9WgXcQ", false},
        {"https://www.youtube.com/channel/dQw4w9WgXcQ", false},
        {"dQw4w9WgXcQQ", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(youtubeVideoId(QString::fromUtf8(c.url)), c.found ? std::optional(id) : std::nullopt) << c.url;
    EXPECT_EQ(youtubeVideoId(QString()), std::nullopt);
}

} // namespace tolvik
