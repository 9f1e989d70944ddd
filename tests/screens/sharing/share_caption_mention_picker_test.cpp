#include "screens/sharing/share_caption_mention_picker.h"

#include "models/chat/rooms/chat_participant.h"
#include "models/search/search_result.h"
#include "providers/sharing/share_caption_mentions.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "widgets/ui/controls/pressable.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <stdexcept>

namespace tolvik {

namespace {

ChatParticipant pickerTestMember(const QString& id, const QString& name, const QString& kind = QStringLiteral("human"))
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    p.actorKind = kind;
    return p;
}

SearchResult pickerTestHit(const QString& id, const QString& title)
{
    SearchResult hit;
    hit.entityId = id;
    hit.title = title;
    SearchResultActor actor;
    actor.id = id;
    actor.kind = QStringLiteral("human");
    actor.seatable = true;
    hit.actor = actor;
    return hit;
}

} // namespace

// The picker over rosters and searches the test answers, on a fake clock.
class ShareMentionPickerTest : public ::testing::Test
{
protected:
    void make(QStringList targets, bool allowsPeople = true, bool thread = false)
    {
        ShareMentionSources sources;
        sources.rosters = [this](QStringList ids) -> QCoro::Task<std::optional<ShareMentionRosters>> {
            rosterAsks.append(ids);
            if (rosterGate) {
                Completer<bool> gate = *rosterGate;
                co_await gate.task();
            }
            if (rostersFail)
                throw std::runtime_error("Room roster unavailable");
            co_return rosters;
        };
        sources.search = [this](QString query, std::optional<QString> workspace,
                                SearchOptions options) -> QCoro::Task<QList<SearchResult>> {
            searches.append({query, workspace.value_or(QString()), options});
            co_return hits.value(options.roomId.value_or(QString()));
        };
        sources.cancelSearch = [this] { ++cancels; };
        picker = std::make_unique<ShareCaptionMentionPicker>(
            ShareCaptionMentionPicker::Inputs{&mentions, targets, QStringLiteral("acme"), QStringLiteral("me"),
                                              allowsPeople, thread},
            std::move(sources));
        picker->resize(400, 180);
        picker->show();
        test::drainEvents();
    }

    void type(const QString& text)
    {
        mentions.setValue(text);
        test::drainEvents();
    }

    void settle(qint64 ms = ShareCaptionMentionPicker::kTypedDebounceMs)
    {
        clock.advanceMs(ms);
        test::drainEvents();
    }

    QStringList names() const
    {
        QStringList out;
        for (const ShareMentionCandidate& c : picker->candidates())
            out.append(c.name);
        return out;
    }

    struct Asked
    {
        QString query;
        QString workspace;
        SearchOptions options;
    };

    test::FakeClock clock;
    ShareCaptionMentions mentions;
    std::unique_ptr<ShareCaptionMentionPicker> picker;
    ShareMentionRosters rosters;
    QHash<QString, QList<SearchResult>> hits;
    bool rostersFail = false;
    std::optional<Completer<bool>> rosterGate;
    QList<QStringList> rosterAsks;
    QList<Asked> searches;
    int cancels = 0;
};

TEST_F(ShareMentionPickerTest, OneGroupOffersSearchedPeopleAndMarksThoseTheSendWillAdd)
{
    rosters.insert(QStringLiteral("general"), {pickerTestMember(QStringLiteral("me"), QStringLiteral("Me")),
                                               pickerTestMember(QStringLiteral("ann"), QStringLiteral("Ann"))});
    hits.insert(QStringLiteral("general"), {pickerTestHit(QStringLiteral("ann"), QStringLiteral("Ann")),
                                            pickerTestHit(QStringLiteral("andy"), QStringLiteral("Andy")),
                                            pickerTestHit(QStringLiteral("me"), QStringLiteral("Me"))});
    make({QStringLiteral("general")});
    EXPECT_FALSE(picker->isVisible()); // nothing typed: nothing shown
    type(QStringLiteral("Say hi @an"));
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(picker->loading());
    EXPECT_TRUE(rosterAsks.isEmpty()); // waits for typing to pause
    settle();
    ASSERT_TRUE(test::pumpUntil([&] { return !picker->loading(); }));
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches.first().query, QStringLiteral("an"));
    EXPECT_EQ(searches.first().workspace, QStringLiteral("acme"));
    EXPECT_EQ(searches.first().options.roomId, QStringLiteral("general"));
    EXPECT_EQ(searches.first().options.surface, QStringLiteral("mention"));
    EXPECT_EQ(searches.first().options.types, QStringList{QStringLiteral("human")});
    EXPECT_EQ(searches.first().options.limit, 50);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Andy")}));
    // The second row says Andy is added by the send.
    QWidget* andy = picker->rowAt(1);
    ASSERT_NE(andy, nullptr);
    const QLabel* note = andy->findChild<QLabel*>(QStringLiteral("share-mention-added"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Not in this chat — added when you send"));
    EXPECT_EQ(picker->rowAt(0)->findChild<QLabel*>(QStringLiteral("share-mention-added")), nullptr);

    // A tap inserts the person and the picker goes away.
    Q_EMIT static_cast<Pressable*>(picker->rowAt(0))->tapped();
    EXPECT_EQ(mentions.text(), QStringLiteral("Say hi @Ann "));
    EXPECT_EQ(mentions.selectionStart(), 12);
    ASSERT_EQ(mentions.picks().size(), 1);
    EXPECT_EQ(mentions.picks().first(), (ShareCaptionPick{QStringLiteral("ann"), QStringLiteral("Ann"), 7, 11}));
    EXPECT_FALSE(picker->isVisible());
}

TEST_F(ShareMentionPickerTest, AFailedRosterSaysSoAndTheNextQueryTriesAgain)
{
    rostersFail = true;
    make({QStringLiteral("general")});
    type(QStringLiteral("@a"));
    settle();
    ASSERT_TRUE(test::pumpUntil([&] { return picker->failed(); }));
    EXPECT_EQ(picker->notice(), QStringLiteral("People unavailable. Try again."));
    EXPECT_EQ(mentions.text(), QStringLiteral("@a")); // the caption is untouched

    rostersFail = false;
    rosters.insert(QStringLiteral("general"), {pickerTestMember(QStringLiteral("ann"), QStringLiteral("Ann"))});
    hits.insert(QStringLiteral("general"), {pickerTestHit(QStringLiteral("ann"), QStringLiteral("Ann"))});
    type(QStringLiteral("@an"));
    EXPECT_FALSE(picker->failed());
    settle();
    ASSERT_TRUE(test::pumpUntil([&] { return !picker->loading(); }));
    EXPECT_EQ(rosterAsks.size(), 2);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Ann")});
}

TEST_F(ShareMentionPickerTest, SeveralChatsOfferOnlyPeopleInAllOfThem)
{
    rosters.insert(QStringLiteral("a"), {pickerTestMember(QStringLiteral("ann"), QStringLiteral("Ann")),
                                         pickerTestMember(QStringLiteral("bo"), QStringLiteral("Bo"))});
    rosters.insert(QStringLiteral("b"), {pickerTestMember(QStringLiteral("ann"), QStringLiteral("Ann"))});
    hits.insert(QStringLiteral("a"), {pickerTestHit(QStringLiteral("bo"), QStringLiteral("Bo"))});
    hits.insert(QStringLiteral("b"), {pickerTestHit(QStringLiteral("bo"), QStringLiteral("Bo"))});
    make({QStringLiteral("b"), QStringLiteral("a")});
    type(QStringLiteral("@bo"));
    settle();
    ASSERT_TRUE(test::pumpUntil([&] { return !picker->loading(); }));
    // Searched one chat after the other, in sorted order.
    ASSERT_EQ(searches.size(), 2);
    EXPECT_EQ(searches.at(0).options.roomId, QStringLiteral("a"));
    EXPECT_EQ(searches.at(1).options.roomId, QStringLiteral("b"));
    EXPECT_TRUE(picker->candidates().isEmpty());
    EXPECT_EQ(picker->notice(), QStringLiteral("Mention people already in all selected chats"));
}

TEST_F(ShareMentionPickerTest, ALoneAtSignListsCommonMembersAtOnceWithoutASearch)
{
    rosters.insert(QStringLiteral("a"), {pickerTestMember(QStringLiteral("me"), QStringLiteral("Me")),
                                         pickerTestMember(QStringLiteral("scout"), QStringLiteral("Scout"),
                                                          QStringLiteral("agent")),
                                         pickerTestMember(QStringLiteral("ann"), QStringLiteral("Ann"))});
    make({QStringLiteral("a")}, true, true);
    type(QStringLiteral("hi @"));
    settle(0);
    ASSERT_TRUE(test::pumpUntil([&] { return !picker->loading(); }));
    EXPECT_TRUE(searches.isEmpty());
    EXPECT_EQ(names(), QStringList{QStringLiteral("Ann")});
}

TEST_F(ShareMentionPickerTest, NoticesWhenPeopleAreNotAllowedOrNobodyIsFound)
{
    make({QStringLiteral("dm")}, false);
    type(QStringLiteral("@a"));
    settle();
    EXPECT_EQ(picker->notice(), QStringLiteral("People mentions are available in group chats"));
    EXPECT_TRUE(rosterAsks.isEmpty());

    rosters.insert(QStringLiteral("t"), {});
    make({QStringLiteral("t")}, true, true);
    type(QStringLiteral("@zz"));
    settle();
    ASSERT_TRUE(test::pumpUntil([&] { return !picker->loading(); }));
    EXPECT_EQ(picker->notice(), QStringLiteral("Mention people already in this chat"));
}

TEST_F(ShareMentionPickerTest, AnOvertakenLoadShowsNeitherItsPeopleNorItsFailure)
{
    rosters.insert(QStringLiteral("a"), {pickerTestMember(QStringLiteral("ann"), QStringLiteral("Ann"))});
    hits.insert(QStringLiteral("a"), {pickerTestHit(QStringLiteral("ann"), QStringLiteral("Ann"))});
    Completer<bool> gate;
    rosterGate = gate;
    make({QStringLiteral("a")});
    type(QStringLiteral("@an"));
    settle();
    ASSERT_EQ(rosterAsks.size(), 1);
    rostersFail = true;
    type(QStringLiteral("@ann"));
    EXPECT_GE(cancels, 2); // each new evaluation cancels the search in flight
    gate.complete(true); // the first load answers late, and fails
    test::drainEvents();
    EXPECT_FALSE(picker->failed());
    EXPECT_TRUE(picker->loading());
}

TEST_F(ShareMentionPickerTest, TheFieldAndTheMentionsFollowEachOther)
{
    QPlainTextEdit field;
    bindShareCaptionField(&field, &mentions);
    field.setPlainText(QStringLiteral("Say hi @an"));
    QTextCursor cursor = field.textCursor();
    cursor.movePosition(QTextCursor::End);
    field.setTextCursor(cursor);
    EXPECT_EQ(mentions.query(), QStringLiteral("an"));
    mentions.insert(QStringLiteral("ann"), QStringLiteral("Ann"));
    EXPECT_EQ(field.toPlainText(), QStringLiteral("Say hi @Ann "));
    EXPECT_EQ(field.textCursor().position(), 12);
    // Typing right after the name drops the pick.
    cursor = field.textCursor();
    cursor.setPosition(11);
    field.setTextCursor(cursor);
    field.insertPlainText(QStringLiteral("a"));
    EXPECT_EQ(mentions.text(), QStringLiteral("Say hi @Anna "));
    EXPECT_TRUE(mentions.picks().isEmpty());
}

} // namespace tolvik
