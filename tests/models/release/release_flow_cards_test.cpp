#include "models/release/release_flow_cards.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Json eventMetadata(const Json& event)
{
    return Json{{"coordination", Json{{"kind", "external_event"}}}, {"event", event}};
}

ReleaseFoldMessage foldMessage(const QString& id, const Json& metadata, bool trusted = true, bool deleted = false)
{
    return {deleted, id, metadata, trusted};
}

Json cardMetadata(const QString& sha, const Json& candidates = nullptr)
{
    Json card{{"v", 1}, {"sha", sha}, {"status", "deploying"}, {"stages", Json::array()}};
    if (!candidates.is_null())
        card["candidates"] = candidates;
    return Json{{"release_card", card}};
}

Json deployMetadata(const QString& sha, const char* source = "deploy")
{
    return eventMetadata(Json{{"name", "deploy.succeeded"},
                              {"source", source},
                              {"refs", Json::array({"run:1", QString(QStringLiteral("github_commit:") + sha)})}});
}

} // namespace

TEST(EventCardData, ReadsExternalEventsOnly)
{
    EXPECT_FALSE(EventCardData::fromMetadata(Json{{"coordination", Json{{"kind", "task_update"}}},
                                                  {"event", Json{{"name", "deploy"}}}}));
    EXPECT_FALSE(EventCardData::fromMetadata(eventMetadata(Json{{"name", ""}})));
    EXPECT_FALSE(EventCardData::fromMetadata(eventMetadata(Json{{"name", 3}})));
    EXPECT_FALSE(EventCardData::fromMetadata(std::nullopt));

    ChatMessage message;
    message.metadata = eventMetadata(Json{{"name", "deploy"}});
    EXPECT_FALSE(EventCardData::fromMessage(message)) << "a person's message is not trusted";
    message.messageType = MessageType::system;
    EXPECT_TRUE(EventCardData::fromMessage(message));
}

TEST(EventCardData, FieldsKeepPayloadOrderUpToSix)
{
    const Json payload = Json::parse(R"({"a_b": "x", "n": 1, "f": 2.5, "w": 3.0, "t": true, "c-d": "y",
                                         "g": "h", "i": "j"})");
    const std::optional<EventCardData> card
        = EventCardData::fromMetadata(eventMetadata(Json{{"name", "x"}, {"payload", payload}}));
    ASSERT_TRUE(card);
    QStringList keys, labels, values;
    for (const EventCardField& field : card->fields) {
        keys.append(field.key);
        labels.append(field.label);
        values.append(field.value);
    }
    EXPECT_EQ(keys, (QStringList{"a_b", "n", "f", "w", "t", "c-d"}));
    EXPECT_EQ(labels, (QStringList{"a b", "n", "f", "w", "t", "c d"}));
    EXPECT_EQ(values, (QStringList{"x", "1", "2.5", "3", "true", "y"}));

    // Maps and nulls are skipped without counting.
    const Json skipping = Json::parse(R"({"m": {"x": 1}, "z": null, "l": [1], "1": 1, "2": 2, "3": 3, "4": 4,
                                          "5": 5, "6": 6, "7": 7})");
    const auto skipped = EventCardData::fromMetadata(eventMetadata(Json{{"name", "x"}, {"payload", skipping}}));
    ASSERT_EQ(skipped->fields.size(), 6);
    EXPECT_EQ(skipped->fields.front().key, QStringLiteral("1"));
    EXPECT_EQ(skipped->fields.back().key, QStringLiteral("6"));

    const auto truncated = EventCardData::fromMetadata(
        eventMetadata(Json{{"name", "x"}, {"payload", Json{{"truncated", true}, {"a", 1}}}}));
    EXPECT_TRUE(truncated->truncated);
    EXPECT_TRUE(truncated->fields.isEmpty());

    const auto notTruncated = EventCardData::fromMetadata(
        eventMetadata(Json{{"name", "x"}, {"payload", Json{{"truncated", false}, {"build_id", 7}}}}));
    EXPECT_FALSE(notTruncated->truncated);
    ASSERT_EQ(notTruncated->fields.size(), 2);
    EXPECT_EQ(notTruncated->fields[0], (EventCardField{"truncated", "truncated", "false"}));
    EXPECT_EQ(notTruncated->fields[1], (EventCardField{"build_id", "build id", "7"}));
}

TEST(EventCardData, TitleToneAndTime)
{
    const std::vector<std::tuple<const char*, const char*, EventCardTone>> names{
        {"deploy.succeeded", "Deploy succeeded", EventCardTone::success},
        {"deploy.SUCCESS", "Deploy SUCCESS", EventCardTone::success},
        {"deploy", "Deploy", EventCardTone::neutral},
        {"job.error", "Job error", EventCardTone::failure},
        {"ci__run-failed", "Ci run failed", EventCardTone::neutral},
        {"...", "...", EventCardTone::neutral},
        {"run.ok", "Run ok", EventCardTone::success},
    };
    for (const auto& [name, title, tone] : names) {
        const auto card = EventCardData::fromMetadata(eventMetadata(Json{{"name", name}}));
        ASSERT_TRUE(card) << name;
        EXPECT_EQ(card->title, QString::fromUtf8(title)) << name;
        EXPECT_EQ(card->tone, tone) << name;
    }

    auto card = EventCardData::fromMetadata(
        eventMetadata(Json{{"name", "x"}, {"at", ""}, {"refs", Json::array({"a", 1, ""})}}));
    EXPECT_FALSE(card->at);
    EXPECT_FALSE(card->atTime());
    EXPECT_EQ(card->refs, (QStringList{"a", ""}));
    card = EventCardData::fromMetadata(eventMetadata(Json{{"name", "x"}, {"at", "2026-03-01T10:00:00Z"}}));
    ASSERT_TRUE(card->atTime());
    EXPECT_EQ(instantFromDateTime(*card->atTime()), parseIsoStrict(u"2026-03-01T10:00:00Z"));
}

TEST(ReleaseReviewCardData, AcceptanceAndFields)
{
    const Json base{{"verdict", "failure"}, {"sha", "0123456789abc"}, {"evidence", Json::array({"a", 1, ""})},
                    {"gates", "blocked"}, {"task_id", "T9"}};
    auto review = ReleaseReviewCardData::fromMetadata(Json{{"release_review", base}});
    ASSERT_TRUE(review);
    EXPECT_EQ(review->title, QStringLiteral("Held — not going to production"));
    EXPECT_EQ(review->sha, QStringLiteral("0123456789ab"));
    EXPECT_EQ(review->evidence, (QStringList{"a", ""}));
    EXPECT_FALSE(review->gates);
    EXPECT_EQ(review->taskId, QStringLiteral("T9"));

    const std::vector<std::tuple<Json, Json, std::optional<QString>>> cases{
        {"production", "success", QStringLiteral("Production healthy")},
        {"production", "failure", QStringLiteral("Regression in production")},
        {nullptr, "success", QStringLiteral("Ready for production")},
        {"qa", "success", std::nullopt},
        {"staging", "passed", std::nullopt},
        {5, "success", std::nullopt},
    };
    for (const auto& [environment, verdict, title] : cases) {
        Json map = base;
        map["environment"] = environment;
        map["verdict"] = verdict;
        review = ReleaseReviewCardData::fromMetadata(Json{{"release_review", map}});
        EXPECT_EQ(review ? std::optional(review->title) : std::nullopt, title) << environment.dump();
    }

    Json noEvidence = base;
    noEvidence.erase("evidence");
    EXPECT_FALSE(ReleaseReviewCardData::fromMetadata(Json{{"release_review", noEvidence}}));
    Json shortSha = base;
    shortSha["sha"] = "0123456789ab";
    shortSha["gates"] = "waiting";
    review = ReleaseReviewCardData::fromMetadata(Json{{"release_review", shortSha}});
    EXPECT_EQ(review->sha, QStringLiteral("0123456789ab"));
    EXPECT_EQ(review->gates, QStringLiteral("waiting"));
}

TEST(ReleaseReviewCardData, EvidenceIsOnlyALinkWhenItIsAWebAddress)
{
    EXPECT_FALSE(looksLikeReleaseId(QStringLiteral("123456789012345")));
    EXPECT_TRUE(looksLikeReleaseId(QStringLiteral("1234567890123456")));
    EXPECT_FALSE(looksLikeReleaseId(QStringLiteral("a long text with spaces")));

    const std::vector<std::pair<const char*, ReviewEvidenceStyle>> cases{
        {"https://ci.example/run/42", ReviewEvidenceStyle::link},
        {"http://dash.example", ReviewEvidenceStyle::link},
        {"javascript:alert(document.cookie)", ReviewEvidenceStyle::id},
        {"file:///etc/passwd", ReviewEvidenceStyle::id},
        {"https:///no-host", ReviewEvidenceStyle::id},
        {"0123456789abcdef0123", ReviewEvidenceStyle::id},
        {"walked every flow", ReviewEvidenceStyle::text},
    };
    for (const auto& [value, style] : cases)
        EXPECT_EQ(reviewEvidenceStyle(QString::fromUtf8(value)), style) << value;
}

TEST(ReleaseFold, FirstCardOwnsItsShaAndDeployEventsFoldUnderIt)
{
    const QString sha = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    const QList<ReleaseFoldMessage> messages{
        foldMessage("card1", cardMetadata(sha, Json::array({"cand1"}))),
        foldMessage("card2", cardMetadata(sha)),
        foldMessage("deploy1", deployMetadata(sha)),
        foldMessage("deploy2", deployMetadata("cand1")),
        foldMessage("review1", Json{{"release_review", Json{{"sha", sha}}}}),
        foldMessage("deploy-unknown", deployMetadata("bbbb")),
        foldMessage("review-unknown", Json{{"release_review", Json{{"sha", "cccc"}}}}),
        foldMessage("ci-unknown", deployMetadata("dddd", "ci")),
        foldMessage("ci-known", deployMetadata(sha, "ci")),
        foldMessage("untrusted", deployMetadata(sha), false),
        foldMessage("deleted", deployMetadata(sha), true, true),
    };
    const ReleaseFold fold = foldReleaseCards(messages);
    EXPECT_EQ(fold.folded.keys(), QStringList{"card1"});
    EXPECT_EQ(fold.folded.value("card1"), (QStringList{"deploy1", "deploy2", "review1"}));
    EXPECT_EQ(fold.unmatched, (QStringList{"deploy-unknown", "review-unknown"}));
    const QSet<QString> ids = fold.foldedIds();
    EXPECT_EQ(ids, (QSet<QString>{"deploy1", "deploy2", "review1", "deploy-unknown", "review-unknown"}));
    EXPECT_FALSE(ids.contains("card2")) << "a duplicate card stays visible";

    // Deleted and untrusted cards never own a sha.
    const ReleaseFold noOwner = foldReleaseCards({foldMessage("gone", cardMetadata(sha), true, true),
                                                  foldMessage("person", cardMetadata(sha), false),
                                                  foldMessage("deploy", deployMetadata(sha))});
    EXPECT_TRUE(noOwner.folded.isEmpty());
    EXPECT_EQ(noOwner.unmatched, QStringList{"deploy"});

    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.actorKind = QStringLiteral("agent");
    message.isDeleted = true;
    message.metadata = cardMetadata(sha);
    const ReleaseFoldMessage input = releaseFoldMessageOf(message);
    EXPECT_TRUE(input.trusted);
    EXPECT_TRUE(input.deleted);
    EXPECT_EQ(input.id, QStringLiteral("m1"));
    EXPECT_EQ(input.metadata, message.metadata);
}

} // namespace tolvik
