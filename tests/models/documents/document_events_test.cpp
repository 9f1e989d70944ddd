#include "models/documents/document_events.h"

#include "models/documents/document.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json documentEventData(const char* text)
{
    return *parseJson(QByteArrayView(text));
}

TEST(DocumentEventsTest, ADocumentChangeNeedsAnIdAndAnActionOfText)
{
    struct Case
    {
        const char* name;
        const char* data;
        bool delivered;
    };
    const Case cases[] = {
        {"complete", R"({"document_id":"d1","action":"updated","team_id":"t1","actor_id":"u1"})", true},
        {"empty id", R"({"document_id":"","action":"updated"})", false},
        {"no id", R"({"action":"updated"})", false},
        {"no action", R"({"document_id":"d1"})", false},
        {"numeric id", R"({"document_id":7,"action":"updated"})", false},
        {"team of another type", R"({"document_id":"d1","action":"updated","team_id":3})", false},
        {"not an object", R"(["d1"])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentChangedEvent::fromData(documentEventData(c.data)).has_value(), c.delivered);
    }
    const auto event = DocumentChangedEvent::fromData(
        documentEventData(R"({"document_id":"d1","action":"trashed","team_id":"t1","actor_id":"u1","updated_at":"yesterday"})"));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->teamId, QStringLiteral("t1"));
    EXPECT_EQ(event->actorId, QStringLiteral("u1"));
    EXPECT_EQ(event->updatedAt, std::nullopt) << "an unreadable time is delivered as no time";
    EXPECT_TRUE(event->changesLibraryShape());
    EXPECT_FALSE(event->isDeleted());
}

TEST(DocumentEventsTest, ARowSummaryCopiesOnlyColumnsOfTheirTypeAndKeepsTheText)
{
    Document cached;
    cached.id = QStringLiteral("d1");
    cached.title = QStringLiteral("Plan");
    cached.content = QStringLiteral("Body text");
    cached.contentSha256 = QStringLiteral("abc123");
    cached.category = QStringLiteral("Notes");
    cached.isPinned = true;
    cached.updatedAt = *parseIsoStrict(u"2024-05-01T10:00:00Z");

    const auto summary = DocumentRowSummary::fromData(documentEventData(
        R"({"updated_at":"2024-05-02T09:00:00Z","title":42,"category":null,"is_pinned":"false","label":"Q2"})"));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->updatedAt, *parseIsoStrict(u"2024-05-02T09:00:00Z"));
    const Document applied = summary->applyTo(cached);
    EXPECT_EQ(applied.category, std::nullopt) << "a null column clears the field";
    EXPECT_EQ(applied.title, QStringLiteral("Plan")) << "a numeric title is not copied";
    EXPECT_TRUE(applied.isPinned) << "a pinned flag given as text is not copied";
    EXPECT_EQ(applied.label, QStringLiteral("Q2"));
    EXPECT_EQ(applied.content, cached.content);
    EXPECT_EQ(applied.contentSha256, cached.contentSha256);
    EXPECT_EQ(applied.updatedAt, summary->updatedAt);

    for (const char* refused : {R"({"title":"x"})", R"({"updated_at":"soon"})", R"({"updated_at":5})", R"("s")"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(DocumentRowSummary::fromData(documentEventData(refused)), std::nullopt);
    }
}

TEST(DocumentEventsTest, ViewersLeaveOutTheUserAndNameTheNameless)
{
    const Json data = documentEventData(R"({"viewers":[{"user_id":"me","display_name":"Me"},{"user_id":"u2"},
                                     "u3",{"user_id":4},{"user_id":"u5","display_name":"Bo"}]})");
    EXPECT_EQ(documentViewersFrom(data, QStringLiteral("me")),
              (QList<DocumentViewer>{{QStringLiteral("u2"), QStringLiteral("Unknown")}, {QStringLiteral("u5"), QStringLiteral("Bo")}}));
    EXPECT_TRUE(documentViewersFrom(documentEventData(R"({"viewers":{"user_id":"u2"}})"), QStringLiteral("me")).isEmpty());
    EXPECT_EQ(LibraryChangedEvent::fromData(documentEventData(R"({"workspace_id":"w1"})")).workspaceId, QStringLiteral("w1"));
    EXPECT_EQ(LibraryChangedEvent::fromData(documentEventData(R"({"workspace_id":3})")).workspaceId, std::nullopt);
}

} // namespace
} // namespace tolvik

#include "models/documents/document_contribution_preview.h"

namespace tolvik {
namespace {

TEST(DocumentContributionKindTest, EachKindReadsFromItsWireValueAndNamesItsActions)
{
    struct Case
    {
        DocumentContributionKind kind;
        const char* accept;
        const char* decline;
    };
    const Case cases[] = {
        {DocumentContributionKind::confirm, "Add to document", "Don't add"},
        {DocumentContributionKind::suggestion, "Accept suggestion", "Decline"},
        {DocumentContributionKind::undo, "Undo", "Keep"},
    };
    for (const Case& c : cases) {
        const QString wire = documentContributionWire(c.kind);
        EXPECT_EQ(documentContributionKindFrom(Json(wire.toStdString())), c.kind) << wire.toStdString();
        EXPECT_EQ(documentContributionAcceptLabel(c.kind), QString::fromUtf8(c.accept));
        EXPECT_EQ(documentContributionDeclineLabel(c.kind), QString::fromUtf8(c.decline));
    }
    EXPECT_EQ(documentContributionKindFrom(Json(3)), std::nullopt);
    EXPECT_EQ(documentContributionKindFrom(Json("Document_suggestion")), std::nullopt);
}

} // namespace
} // namespace tolvik
