#include "widgets/release/release_review_card.h"

#include "utils/json/json.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {

namespace {

ReleaseReviewCardData reviewOf(const Json& extra)
{
    Json review{{"verdict", "failure"}, {"sha", "0123456789abcdef0123456789abcdef01234567"}, {"evidence", Json::array()}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        review[it.key()] = it.value();
    return *ReleaseReviewCardData::fromMetadata(Json{{"release_review", review}});
}

QStringList reviewTexts(const QWidget& root, const QString& key)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>(key))
        texts.append(label->text());
    return texts;
}

} // namespace

TEST(ReleaseReviewCard, HeaderShowsTitleAndShortShaAndGatesReadAsWords)
{
    ReleaseReviewCard staging(reviewOf(Json{{"repo", "tolvik/api"}, {"gates", "ungated"}}), nullptr, nullptr);
    EXPECT_EQ(reviewTexts(staging, QStringLiteral("release-review-title")),
              QStringList{QStringLiteral("Held — not going to production")});
    EXPECT_EQ(reviewTexts(staging, QStringLiteral("release-review-subtitle")),
              QStringList{QStringLiteral("Release review · 0123456789ab · tolvik/api")});
    EXPECT_EQ(reviewTexts(staging, QStringLiteral("release-field-label")), QStringList{QStringLiteral("Gates")});
    EXPECT_TRUE(reviewTexts(staging, QStringLiteral("release-plain-or-link")).contains(QStringLiteral("No gates")));
    // No evidence, no summary, no task: none of their parts.
    EXPECT_TRUE(staging.findChildren<QLabel*>(QStringLiteral("release-section-label")).isEmpty());
    EXPECT_FALSE(staging.findChild<QWidget*>(QStringLiteral("release-review-summary")));
    EXPECT_FALSE(staging.findChild<AppButton*>(QStringLiteral("release-review-open-task")));

    ReleaseReviewCard unknownGates(reviewOf(Json{{"gates", "maybe"}, {"sha", "abc"}}), nullptr, nullptr);
    EXPECT_FALSE(unknownGates.findChild<QWidget*>(QStringLiteral("release-field-row")));
    EXPECT_EQ(reviewTexts(unknownGates, QStringLiteral("release-review-subtitle")),
              QStringList{QStringLiteral("Release review · abc")});

    const QList<std::pair<QString, QString>> gates{{QStringLiteral("clear"), QStringLiteral("Clear")},
                                                   {QStringLiteral("held"), QStringLiteral("Held")},
                                                   {QStringLiteral("waiting"), QStringLiteral("Waiting")},
                                                   {QStringLiteral("ungated"), QStringLiteral("No gates")},
                                                   {QStringLiteral("open"), QString()}};
    for (const auto& [wire, label] : gates)
        EXPECT_EQ(releaseGatesLabel(wire), label) << wire.toStdString();
}

TEST(ReleaseReviewCard, EvidenceIsALinkOnlyForAWebAddressAndIdsAreMonospace)
{
    QStringList opened;
    const Json evidence = Json::array({"  https://qa.example.com/walks/1  ", "0123456789abcdef0123456789abcdef01234567",
                                       "Invite walk failed on step 3", "twenty chars w space", "javascript:alert(1)"});
    int openTask = 0;
    ReleaseReviewCard card(reviewOf(Json{{"evidence", evidence}, {"summary", "Held on staging"}}),
                           [&openTask] { ++openTask; },
                           [&opened](const QString& target) { opened.append(target); });
    EXPECT_EQ(reviewTexts(card, QStringLiteral("release-section-label")), QStringList{QStringLiteral("EVIDENCE")});
    QList<ReleasePlainOrLink*> entries;
    for (QLabel* label : card.findChildren<QLabel*>(QStringLiteral("release-plain-or-link")))
        entries.append(dynamic_cast<ReleasePlainOrLink*>(label));
    ASSERT_EQ(entries.size(), 5);
    const QList<std::pair<bool, bool>> styles{{true, false}, {false, true}, {false, false}, {false, false},
                                              {false, true}};
    for (qsizetype i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i]->isLink(), styles[i].first) << i;
        EXPECT_EQ(entries[i]->isMonospace(), styles[i].second) << i;
        entries[i]->activate();
    }
    EXPECT_TRUE(entries[0]->font().underline());
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://qa.example.com/walks/1")});

    auto* open = card.findChild<AppButton*>(QStringLiteral("release-review-open-task"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->label(), QStringLiteral("Open task"));
    open->activate();
    EXPECT_EQ(openTask, 1);
}

} // namespace tolvik
