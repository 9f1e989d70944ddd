#include "models/documents/qa_evidence_screenshot.h"

#include "utils/json/json.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(QaEvidenceScreenshot, BlankTextsCountAsAbsentAndABlankAddressDropsTheShot)
{
    EXPECT_FALSE(QaEvidenceScreenshot::tryParse(Json{{"url", "  "}}));
    EXPECT_FALSE(QaEvidenceScreenshot::tryParse(Json{{"url", 5}}));
    EXPECT_FALSE(QaEvidenceScreenshot::tryParse(Json{{"test_name", "A"}}));
    EXPECT_FALSE(QaEvidenceScreenshot::tryParse(Json::array()));

    const auto shot = QaEvidenceScreenshot::tryParse(
        Json{{"url", " https://x/a.png"}, {"test_name", "  "}, {"step_description", 7}, {"observed_outcome", ""}});
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->url, QStringLiteral(" https://x/a.png")) << "kept as received";
    EXPECT_FALSE(shot->testName);
    EXPECT_FALSE(shot->stepDescription);
    EXPECT_FALSE(shot->observedOutcome);
    EXPECT_EQ(shot->caption(), QStringLiteral("Browser step"));
}

TEST(QaEvidenceScreenshot, CaptionsAndOutcomes)
{
    const struct
    {
        Json json;
        std::optional<QString> outcome;
        QString caption;
        QString stepCaption;
    } cases[] = {
        {Json{{"url", "u"}, {"step_description", "Open login"}, {"observed_outcome", "failed: timeout"}},
         QStringLiteral("failed"), QStringLiteral("Open login · failed: timeout"),
         QStringLiteral("Open login · failed: timeout")},
        {Json{{"url", "u"}, {"test_name", "Checkout"}, {"observed_outcome", "passed"}}, QStringLiteral("passed"),
         QStringLiteral("Checkout · passed"), QStringLiteral("Checkout")},
        {Json{{"url", "u"}, {"step_description", "Pay"}, {"observed_outcome", "passed: in 2s"}}, QStringLiteral("passed"),
         QStringLiteral("Pay · passed: in 2s"), QStringLiteral("Pay")},
        {Json{{"url", "u"}, {"step_description", "Pay"}}, std::nullopt, QStringLiteral("Pay"), QStringLiteral("Pay")},
    };
    for (const auto& item : cases) {
        const auto shot = QaEvidenceScreenshot::tryParse(item.json);
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->outcome(), item.outcome) << item.json.dump();
        EXPECT_EQ(shot->caption(), item.caption) << item.json.dump();
        EXPECT_EQ(shot->stepCaption(), item.stepCaption) << item.json.dump();
    }
}

QaEvidenceScreenshot qaEvidenceShot(const char* test, const char* outcome = nullptr)
{
    QaEvidenceScreenshot shot;
    shot.url = QStringLiteral("https://x/") + QString::number(qHash(QString::fromLatin1(test)));
    if (test)
        shot.testName = QString::fromLatin1(test);
    if (outcome)
        shot.observedOutcome = QString::fromLatin1(outcome);
    return shot;
}

TEST(QaEvidenceGroups, RunsOfTheSameTestRememberWhereTheyStart)
{
    const QList<QaEvidenceGroup> groups =
        groupQaEvidenceByTest({qaEvidenceShot("A"), qaEvidenceShot("A"), qaEvidenceShot("B"), qaEvidenceShot("A")});
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].testName, QStringLiteral("A"));
    EXPECT_EQ(groups[1].testName, QStringLiteral("B"));
    EXPECT_EQ(groups[2].testName, QStringLiteral("A"));
    EXPECT_EQ(groups[1].start, 2);
    EXPECT_EQ(groups[2].start, 3);
    EXPECT_EQ(groups[0].screenshots.size(), 2);

    QaEvidenceScreenshot unnamed;
    unnamed.url = QStringLiteral("u");
    EXPECT_EQ(groupQaEvidenceByTest({unnamed, unnamed}).size(), 1) << "missing names equal each other";
    EXPECT_EQ(groupQaEvidenceByTest({unnamed, qaEvidenceShot("A")}).size(), 2);
}

TEST(QaEvidenceGroups, AGroupShowsItsFirstVerdictOtherThanPassed)
{
    QaEvidenceScreenshot silent = qaEvidenceShot("A");
    const auto outcomeOf = [](QList<QaEvidenceScreenshot> shots) { return groupQaEvidenceByTest(shots).first().outcome(); };
    EXPECT_EQ(outcomeOf({qaEvidenceShot("A", "passed"), silent, qaEvidenceShot("A", "failed: 500")}),
              QStringLiteral("failed"));
    EXPECT_EQ(outcomeOf({qaEvidenceShot("A", "passed"), qaEvidenceShot("A", "passed")}), QStringLiteral("passed"));
    EXPECT_EQ(outcomeOf({silent, qaEvidenceShot("A", "passed")}), std::nullopt) << "the first screenshot has none";
    EXPECT_EQ(outcomeOf({silent, silent}), std::nullopt);
}

} // namespace
} // namespace tolvik
