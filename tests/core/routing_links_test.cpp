#include "core/links/internal_links.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

std::optional<InternalLinkTarget> linksTestTarget(InternalLinkKind kind, const char* id)
{
    return InternalLinkTarget{kind, QString::fromUtf8(id)};
}

} // namespace

TEST(InternalLinks, ShortReferencesAreTrimmedAndCaseSensitive)
{
    EXPECT_EQ(parseInternalLink(QStringLiteral(" task:abc ")), linksTestTarget(InternalLinkKind::Task, "abc"));
    EXPECT_EQ(parseInternalLink(QStringLiteral("Task:abc")), std::nullopt);
    EXPECT_EQ(parseInternalLink(QStringLiteral("doc:d-1")), linksTestTarget(InternalLinkKind::Document, "d-1"));
    EXPECT_EQ(parseInternalLink(QStringLiteral("document:d_2")), linksTestTarget(InternalLinkKind::Document, "d_2"));
    EXPECT_EQ(parseInternalLink(QStringLiteral("task:a b")), std::nullopt);
}

TEST(InternalLinks, WebAddresses)
{
    struct Case { const char* text; std::optional<InternalLinkTarget> expected; };
    const Case cases[] = {
        {"https://tolvik.app/meet/k1/extra", linksTestTarget(InternalLinkKind::Meeting, "k1")},
        {"https://www.tolvik.com/share/s9", linksTestTarget(InternalLinkKind::Share, "s9")},
        {"https://tolvik.app/meet", std::nullopt},
        {"https://tolvik.app/app/docs?id=d1&doc=d2", linksTestTarget(InternalLinkKind::Document, "d1")},
        {"https://tolvik.app/app/docs?doc=d2", linksTestTarget(InternalLinkKind::Document, "d2")},
        {"https://elsewhere.org/app/tasks/t1", linksTestTarget(InternalLinkKind::Task, "t1")},
        {"https://elsewhere.org/tasks/t1", std::nullopt},
        {"https://app.tolvik.io/tasks/t%201", linksTestTarget(InternalLinkKind::Task, "t 1")},
        {"http://localhost:3000/documents/x7", linksTestTarget(InternalLinkKind::Document, "x7")},
        // A local backend's meeting and share pages, port and all.
        {"http://127.0.0.1:41234/meet/abc-defg-hij", linksTestTarget(InternalLinkKind::Meeting, "abc-defg-hij")},
        {"http://localhost:8080/share/s9", linksTestTarget(InternalLinkKind::Share, "s9")},
        // A share on the app host is not the web host's share page.
        {"https://app.tolvik.app/share/s9", std::nullopt},
        // Undecodable path: nothing rather than a garbled id.
        {"https://tolvik.app/app/tasks/%FF", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseInternalLink(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(InternalLinks, FindKeepsFirstFiveDistinctInOrder)
{
    QString text = QStringLiteral("see https://tolvik.app/app/tasks/t1 and https://tolvik.app/app/tasks/t1 ");
    for (int i = 2; i <= 6; ++i)
        text += QStringLiteral("(https://tolvik.app/app/tasks/t%1) ").arg(i);
    const QList<InternalLinkTarget> found = findInternalLinks(text);
    ASSERT_EQ(found.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(found[i].id, QStringLiteral("t%1").arg(i + 1));
    EXPECT_TRUE(findInternalLinks(QString()).isEmpty());
}

TEST(InternalLinks, SoleReferenceAndMentions)
{
    EXPECT_EQ(soleInternalReference(QStringLiteral("https://anyhost.example/call-invite/K9")),
              linksTestTarget(InternalLinkKind::CallInvite, "K9"));
    EXPECT_EQ(soleInternalReference(QStringLiteral("<https://x.example/meet/m1/>")),
              linksTestTarget(InternalLinkKind::Meeting, "m1"));
    EXPECT_EQ(soleInternalReference(QStringLiteral("task:abc more")), std::nullopt);
    EXPECT_EQ(soleInternalReference(QStringLiteral("  task:abc ")), linksTestTarget(InternalLinkKind::Task, "abc"));
    EXPECT_EQ(soleInternalReference(QStringLiteral("@[task:t\\-1:Fix \\] it]")), linksTestTarget(InternalLinkKind::Task, "t-1"));
    EXPECT_EQ(parseMentionInternalLink(QStringLiteral("hi @[doc:DOC_0f8fad5b-d9cb-469f-a165-70867728950e:Spec] there")),
              linksTestTarget(InternalLinkKind::Document, "0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_EQ(parseMentionInternalLink(QStringLiteral("@[task:a/b:label]")), std::nullopt);
}

TEST(InternalLinks, RoutesFromCodesAndBodyLinks)
{
    EXPECT_EQ(codeRoute(QStringLiteral("/tasks"), QStringLiteral("..")), QStringLiteral("/tasks/%252E%252E"));
    EXPECT_EQ(codeRoute(QStringLiteral("/tasks"), QStringLiteral(".")), QStringLiteral("/tasks/%252E"));
    EXPECT_EQ(codeRoute(QStringLiteral("/tasks"), QStringLiteral("a b")), QStringLiteral("/tasks/a%20b"));
    EXPECT_EQ(codeRoute(QStringLiteral("/meet"), QStringLiteral("x/../y")), QStringLiteral("/meet/x%2F..%2Fy"));

    struct Case { const char* text; std::optional<QString> expected; };
    const Case cases[] = {
        {"task:t%201?tab=x#c", QStringLiteral("/tasks/t%201?tab=x#c")},
        {"task:t1?a=%FF", QStringLiteral("/tasks/t1")},
        {"doc:d1?x=1#h", QStringLiteral("/documents?id=d1%3Fx%3D1#h")},
        {"document:d 2", QStringLiteral("/documents?id=d+2")},
        {"task:..", QStringLiteral("/tasks/%252E%252E")},
        {"chat:r1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bodyLinkRoute(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(InternalLinks, DecodedLinkIdTolerates)
{
    EXPECT_EQ(decodedLinkId(QStringLiteral("50%")), QStringLiteral("50%"));
    EXPECT_EQ(decodedLinkId(QStringLiteral("caf%C3%A9")), QStringLiteral("café"));
    EXPECT_EQ(decodedLinkId(QStringLiteral("tâche é")), QStringLiteral("tâche é"));
    EXPECT_EQ(decodedLinkId(QStringLiteral("bad%FF")), QStringLiteral("bad%FF"));
    EXPECT_EQ(decodedPart(QStringLiteral("%E0%A4")), std::nullopt);
}

TEST(InternalLinks, EnrolmentTerminalAndShareLinks)
{
    EXPECT_EQ(enrollmentCodeFromLink(QStringLiteral("https://app.tolvik.app/app/settings/computers?enroll=ab-12")),
              QStringLiteral("ab-12"));
    EXPECT_EQ(enrollmentCodeFromLink(QStringLiteral("/marketplace/computers?enroll=z9")), QStringLiteral("z9"));
    EXPECT_EQ(enrollmentCodeFromLink(QStringLiteral("https://evil.example/app/settings/computers?enroll=ab-12")),
              std::nullopt);
    EXPECT_EQ(enrollmentCodeFromLink(QStringLiteral("https://tolvik.app/settings/computers?enroll=") + QString(65, u'a')),
              std::nullopt);
    EXPECT_EQ(enrollmentCodeFromLink(QStringLiteral("https://tolvik.app/settings/computers/x?enroll=ab")), std::nullopt);
    EXPECT_EQ(enrollRoute(QStringLiteral("a b")), QStringLiteral("/settings/computers?enroll=a+b"));

    EXPECT_EQ(terminalIdFromLink(QStringLiteral(" https://any.example/x?terminal=t-1 ")), QStringLiteral("t-1"));
    EXPECT_EQ(terminalIdFromLink(QStringLiteral("https://any.example/x?terminal=t_1")), std::nullopt);
    EXPECT_EQ(agentSettingsLocation(QStringLiteral("a&b")), QStringLiteral("/settings/agents?agent=a%26b"));

    EXPECT_TRUE(isShareHandoffLink(QStringLiteral("tolvik://share?x=1")));
    EXPECT_TRUE(isShareHandoffLink(QStringLiteral("brisko://share")));
    EXPECT_FALSE(isShareHandoffLink(QStringLiteral("https://share")));
    EXPECT_FALSE(isShareHandoffLink(QStringLiteral("tolvik://call/abc")));
}

TEST(InternalLinks, TargetValueSemantics)
{
    const InternalLinkTarget a{InternalLinkKind::Task, QStringLiteral("1")};
    const InternalLinkTarget b{InternalLinkKind::Document, QStringLiteral("1")};
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
    QString text;
    QDebug(&text) << a;
    EXPECT_EQ(text.trimmed(), QStringLiteral("InternalLinkTarget(task, 1)"));
}

} // namespace tolvik
