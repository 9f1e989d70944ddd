#include "providers/linked_work/question_card_drafts.h"

#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QuestionCardPreview questionDraftsCard(const char* questions)
{
    const auto card = QuestionCardPreview::tryParse(
        Json{{"type", "question"}, {"questions", Json::parse(questions)}});
    EXPECT_TRUE(card) << questions;
    return card.value_or(QuestionCardPreview{});
}

class QuestionCardDraftsTest : public ::testing::Test
{
protected:
    QString key() const { return QuestionCardDrafts::storageKey(QStringLiteral("u1")); }
    std::optional<Json> stored() const
    {
        const std::optional<QString> text = prefs.getString(key());
        return text ? parseJson(*text) : std::nullopt;
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    const QString id = QStringLiteral("appr-1");
    const QuestionCardPreview single =
        questionDraftsCard(R"([{"question":"Which?","options":[{"label":"A"},{"label":"B"}]}])");
    const QuestionCardPreview multi = questionDraftsCard(
        R"([{"question":"Which?","multi_select":true,"options":[{"label":"A"},{"label":"B"}]}])");
    const QuestionCardPreview three = questionDraftsCard(
        R"([{"kind":"text","question":"1"},{"kind":"text","question":"2"},{"kind":"number","question":"3"}])");
};

TEST_F(QuestionCardDraftsTest, ChoiceEditsFollowTheSelectionRules)
{
    QuestionCardDrafts drafts(QStringLiteral("u1"), prefs);
    drafts.choose(id, single, 0, QStringLiteral("A"));
    drafts.setOther(id, single, 0, QStringLiteral("   "));
    EXPECT_EQ(drafts.of(id, single).answers[0].selected, QStringList{"A"}) << "blank own text keeps the choice";
    drafts.setOther(id, single, 0, QStringLiteral("Mine"));
    EXPECT_TRUE(drafts.of(id, single).answers[0].selected.isEmpty()) << "an own answer drops the choice";
    EXPECT_EQ(drafts.of(id, single).answers[0].other, QStringLiteral("Mine"));
    drafts.choose(id, single, 0, QStringLiteral("B"));
    EXPECT_EQ(drafts.of(id, single).answers[0], (QuestionAnswerDraft{{QStringLiteral("B")}, {}, {}}));
    drafts.choose(id, single, 0, QStringLiteral("B"));
    EXPECT_EQ(drafts.of(id, single).answers[0].selected, QStringList{"B"}) << "choosing again keeps it chosen";

    const QString other = QStringLiteral("appr-2");
    drafts.setOther(other, multi, 0, QStringLiteral("x"));
    for (const char* label : {"A", "B", "A"})
        drafts.choose(other, multi, 0, QString::fromLatin1(label));
    EXPECT_EQ(drafts.of(other, multi).answers[0], (QuestionAnswerDraft{{QStringLiteral("B")}, QStringLiteral("x"), {}}));

    // Both drafts are stored, each with its answers.
    const std::optional<Json> json = stored();
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)[id.toStdString()], Json::parse(R"({"page":0,"answers":[{"selected":["B"],"other":""}]})"));
    EXPECT_EQ((*json)[other.toStdString()]["answers"][0]["selected"], Json::array({"B"}));
}

TEST_F(QuestionCardDraftsTest, StoredDraftsAreFittedToTheCardTheyAreReadAgainst)
{
    prefs.setString(key(), toJsonString(Json::parse(R"({
        "chose-c": {"page": 0, "answers": [{"selected": ["C"], "other": ""}]},
        "two": {"page": 1, "answers": [{"value": "a"}, {"value": "b"}]},
        "broken": {"page": 1, "answers": []},
        "odd": {"page": 2.5, "answers": [7, {"selected": "A", "value": 3}]}
    })")));
    QuestionCardDrafts drafts(QStringLiteral("u1"), prefs);
    EXPECT_EQ(drafts.state().size(), 3) << "the draft without answers is skipped";
    EXPECT_EQ(drafts.of(QStringLiteral("chose-c"), single).answers[0], QuestionAnswerDraft{});
    EXPECT_EQ(drafts.of(QStringLiteral("two"), three), QuestionCardDraft::empty(3));
    const QuestionCardPreview two = questionDraftsCard(R"([{"kind":"text","question":"1"},{"kind":"text","question":"2"}])");
    EXPECT_EQ(drafts.of(QStringLiteral("two"), two).page, 1);
    EXPECT_EQ(drafts.of(QStringLiteral("two"), two).answers[1].value, QStringLiteral("b"));
    EXPECT_EQ(drafts.of(QStringLiteral("odd"), two), QuestionCardDraft::empty(2)) << "a page that is no integer reads as 0";

    // An edit against the new card overwrites the draft that no longer fits.
    drafts.setValue(QStringLiteral("two"), three, 2, QStringLiteral("5"));
    EXPECT_EQ(drafts.of(QStringLiteral("two"), three).answers[2].value, QStringLiteral("5"));
    EXPECT_EQ(drafts.of(QStringLiteral("two"), three).page, 0);
}

TEST_F(QuestionCardDraftsTest, TurningPagesAndBlanksStoreOnlyWhatHasInput)
{
    QuestionCardDrafts drafts(QStringLiteral("u1"), prefs);
    QSignalSpy changes(&drafts, &StateNotifierBase::changed);
    const QuestionCards cards{{id, three}, {QStringLiteral("appr-2"), single}};
    drafts.turnTo(cards, 0);
    EXPECT_EQ(changes.count(), 0) << "every card already shows page 0";
    EXPECT_FALSE(prefs.contains(key()));

    drafts.turnTo(cards, 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(drafts.of(id, three).page, 1);
    EXPECT_FALSE(prefs.contains(key())) << "a turned page alone is no input";

    drafts.setValue(id, three, 0, QStringLiteral("x"));
    ASSERT_TRUE(stored());
    EXPECT_EQ((*stored())[id.toStdString()]["page"], 1);
    drafts.setValue(id, three, 0, QString());
    EXPECT_FALSE(prefs.contains(key())) << "no draft has input any more";
    drafts.setValue(id, three, 1, QStringLiteral("y"));
    drafts.discard(id);
    EXPECT_FALSE(prefs.contains(key()));
    const int before = int(changes.count());
    drafts.discard(id);
    EXPECT_EQ(changes.count(), before);
}

TEST_F(QuestionCardDraftsTest, AnotherUserSeesNoneOfTheFirstUsersDrafts)
{
    QuestionCardDrafts drafts(QStringLiteral("u1"), prefs);
    drafts.setValue(id, three, 0, QStringLiteral("mine"));
    drafts.follow(QStringLiteral("u2"));
    EXPECT_TRUE(drafts.state().isEmpty());
    EXPECT_EQ(drafts.of(id, three), QuestionCardDraft::empty(3));
    drafts.setValue(id, three, 1, QStringLiteral("theirs"));
    EXPECT_TRUE(prefs.contains(QuestionCardDrafts::storageKey(QStringLiteral("u2"))));
    EXPECT_EQ((*stored())[id.toStdString()]["answers"][0]["value"], "mine") << "the first user's drafts stay stored";

    // Signed out: edits live in memory only.
    drafts.follow(std::nullopt);
    drafts.setValue(id, three, 0, QStringLiteral("nobody's"));
    EXPECT_EQ(prefs.keys().size(), 2);

    QuestionCardDrafts again(QStringLiteral("u1"), prefs);
    EXPECT_EQ(again.of(id, three).answers[0].value, QStringLiteral("mine"));
}

} // namespace
} // namespace tolvik
