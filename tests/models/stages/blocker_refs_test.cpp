#include "models/stages/blocker_refs.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(BlockerTypedRefs, WebAddressesAreHttpOrHttpsWithARealHost)
{
    struct Case
    {
        const char* text;
        std::optional<QString> url;
        QString title;
    } const cases[] = {
        {"example.com", QStringLiteral("https://example.com"), "example.com"},
        {"  example.com/a?b=1 ", QStringLiteral("https://example.com/a?b=1"), "example.com"},
        {"HTTPS://x.org", QStringLiteral("https://x.org"), "x.org"},
        {"http://localhost:8080/x", QStringLiteral("http://localhost:8080/x"), "localhost"},
        // The part before the colon reads as a scheme.
        {"localhost:8080", std::nullopt, {}},
        {"example.com:8080", std::nullopt, {}},
        {"ftp://x.org", std::nullopt, {}},
        {"javascript:alert(1)", std::nullopt, {}},
        {"file:///etc/passwd", std::nullopt, {}},
        {"intranet", std::nullopt, {}},
        {"example .com", std::nullopt, {}},
        {"", std::nullopt, {}},
        {"https://", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const std::optional<WorkRef> ref = linkRefFromText(QString::fromUtf8(c.text));
        EXPECT_EQ(ref ? std::optional(ref->url) : std::nullopt, c.url) << c.text;
        if (ref) {
            EXPECT_EQ(ref->kind, WorkRefKind::link);
            EXPECT_EQ(ref->title, c.title) << c.text;
            EXPECT_TRUE(ref->id.isEmpty());
        }
    }
}

TEST(BlockerTypedRefs, MessagesAreLongEnoughIdsOrChatLinksWithAMessage)
{
    struct Case
    {
        const char* text;
        std::optional<QString> id;
        QString room;
    } const cases[] = {
        {"abc_def", std::nullopt, {}},
        {"abc_defg", QStringLiteral("abc_defg"), {}},
        {"  m-12345678  ", QStringLiteral("m-12345678"), {}},
        {"https://chat.example.com/app/chat/r1?msg=m9", QStringLiteral("m9"), "r1"},
        {"https://elsewhere.net/app/chat/r1/thread?msg=m9&x=1", QStringLiteral("m9"), "r1"},
        {"https://h.io//chats/r2?msg=m3", QStringLiteral("m3"), "r2"},
        {"https://h.io/app/chat/r1?msg=", std::nullopt, {}},
        {"https://h.io/app/chat/r1", std::nullopt, {}},
        {"https://h.io/app/docs/r1?msg=m9", std::nullopt, {}},
        {"https://h.io/app/chat?msg=m9", std::nullopt, {}},
        {"hello there", std::nullopt, {}},
        {"", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const std::optional<WorkRef> ref = messageRefFromText(QString::fromUtf8(c.text));
        EXPECT_EQ(ref ? std::optional(ref->id) : std::nullopt, c.id) << c.text;
        if (ref) {
            EXPECT_EQ(ref->kind, WorkRefKind::message);
            EXPECT_EQ(ref->roomId, c.room) << c.text;
        }
    }
    EXPECT_FALSE(messageRefFromText(QString(201, QLatin1Char('a'))));
    EXPECT_TRUE(messageRefFromText(QString(200, QLatin1Char('a'))));
}

TEST(BlockerTypedRefs, ContactsAreAnyNonBlankText)
{
    EXPECT_FALSE(contactRefFromText(QStringLiteral("   ")));
    const std::optional<WorkRef> ref = contactRefFromText(QStringLiteral("  Bo at Acme "));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->kind, WorkRefKind::contact);
    EXPECT_EQ(ref->title, QStringLiteral("Bo at Acme"));
}

} // namespace
} // namespace tolvik
