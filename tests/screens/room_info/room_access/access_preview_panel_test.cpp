#include "models/chat/rooms/chat_participant.h"
#include "models/user/user.h"
#include "providers/users/user_cache_notifier.h"
#include "screens/room_info/room_access/access_preview_panel.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {

namespace {

AccessPreview accessPanelPreview(QStringList gaining, qint64 visible = 0, QStringList losing = {},
                                 QStringList unpinned = {})
{
    AccessPreview preview;
    preview.actorsGainingAccess = std::move(gaining);
    preview.messagesBecomingVisible = visible;
    preview.actorsLosingAccess = std::move(losing);
    preview.unpinnedMessageIds = std::move(unpinned);
    return preview;
}

ChatParticipant accessPanelSeat(const QString& id, const QString& name, const char* kind = "user")
{
    ChatParticipant seat;
    seat.id = id;
    seat.name = name;
    seat.actorKind = QString::fromLatin1(kind);
    return seat;
}

QStringList accessPanelTexts(const AccessPreviewPanelInputs& inputs, const QHash<QString, QString>& names)
{
    QStringList texts;
    for (const AccessPreviewLine& line : accessPreviewLines(inputs, names))
        texts.append(accessPreviewLineText(line));
    return texts;
}

} // namespace

TEST(AccessPreviewPanelWording, SentencesByCase)
{
    const QHash<QString, QString> names = {{"a", "Ann"}, {"b", "Bob"}, {"c", "Cy"}, {"d", "Dee"}};
    struct Case
    {
        const char* what;
        AccessPreviewPanelInputs inputs;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"nobody gains, no audience", {accessPanelPreview({}), false, "these messages"},
         {"Everyone there can already see these messages."}},
        {"nobody gains, audience", {accessPanelPreview({}), false, "this thread", QString("Design")},
         {"Everyone in Design can already see this thread."}},
        {"one unnamed actor, one message", {accessPanelPreview({"x"}, 1), false, "these messages"},
         {"1 person will gain access to 1 message."}},
        {"one person, no message", {accessPanelPreview({"x"}, 0), false, "these messages"},
         {"1 person will gain access to 0 messages."}},
        {"two named, audience", {accessPanelPreview({"a", "b"}, 14), false, "these messages", QString("Design")},
         {"2 people in Design will gain access to 14 messages. Ann, Bob."}},
        {"direct grant never names the audience",
         {accessPanelPreview({"a"}, 2), false, "this conversation", QString("Design"), true},
         {"1 person will gain access to 2 messages. Ann."}},
        {"four named gainers", {accessPanelPreview({"a", "b", "c", "d"}, 3), false, "these messages"},
         {"4 people will gain access to 3 messages. Ann, Bob, Cy and 1 more."}},
        {"unnamed ids count in the rest", {accessPanelPreview({"x", "a", "y", "b", "z"}, 3), false, "these messages"},
         {"5 people will gain access to 3 messages. Ann, Bob and 3 more."}},
        {"loss after nobody gains", {accessPanelPreview({}, 0, {"c", "q"}), false, "this thread"},
         {"Everyone there can already see this thread.", "2 people will lose access to them. Cy and 1 more."}},
        {"unnamed loss", {accessPanelPreview({}, 0, {"q"}), false, "this thread"},
         {"Everyone there can already see this thread.", "1 person will lose access to them."}},
        {"one unpinned", {accessPanelPreview({}, 0, {}, {"m1"}), false, "these messages"},
         {"Everyone there can already see these messages.", "A pinned message will be unpinned."}},
        {"two unpinned", {accessPanelPreview({}, 0, {}, {"m1", "m2"}), false, "these messages"},
         {"Everyone there can already see these messages.", "2 pinned messages will be unpinned."}},
        {"note without a gain is hidden",
         {accessPanelPreview({}), false, "this conversation", std::nullopt, true, QString("Replies stay shared.")},
         {"Everyone there can already see this conversation."}},
        {"note after a gain",
         {accessPanelPreview({"a"}, 1), false, "this conversation", std::nullopt, true, QString("Replies stay shared.")},
         {"1 person will gain access to 1 message. Ann.", "Replies stay shared."}},
        {"no preview", {std::nullopt, false, "these messages"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accessPanelTexts(c.inputs, names), c.expected) << c.what;

    // Only the counts are emphasised.
    const QList<AccessPreviewLine> lines =
        accessPreviewLines({accessPanelPreview({"a"}, 2, {"b"}), false, "these messages"}, names);
    ASSERT_EQ(lines.size(), 2);
    ASSERT_EQ(lines[0].size(), 4);
    EXPECT_TRUE(lines[0][0].emphasised && lines[0][2].emphasised);
    EXPECT_FALSE(lines[0][1].emphasised || lines[0][3].emphasised);
    EXPECT_TRUE(lines[1][0].emphasised);
    EXPECT_FALSE(lines[1][1].emphasised);
}

TEST(AccessPreviewPanelWording, NamesComeFromTheFirstRosterAndTheCache)
{
    UserCacheState users;
    User cached;
    cached.id = QStringLiteral("u1");
    cached.displayName = QStringLiteral("  Ann Lee  ");
    User blank;
    blank.id = QStringLiteral("u2");
    blank.displayName = QStringLiteral("   ");
    User agentRecord;
    agentRecord.id = QStringLiteral("ag");
    agentRecord.displayName = QStringLiteral("Cached Agent");
    users.users = {cached, blank, agentRecord};

    QMap<QString, QList<ChatParticipant>> rosters;
    rosters.insert(QStringLiteral("room-a"), {accessPanelSeat("u2", "Bob in A"), accessPanelSeat("ag", "Helper", "agent"),
                                              accessPanelSeat("u3", "")});
    rosters.insert(QStringLiteral("room-b"), {accessPanelSeat("u2", "Bob in B"), accessPanelSeat("u1", "ann"),
                                              accessPanelSeat("u3", "Cy in B")});

    const QHash<QString, QString> names = accessPreviewNameLookup(rosters, users);
    EXPECT_EQ(names.value("u1"), "Ann Lee") << "the cached name, trimmed, wins over the roster's";
    EXPECT_EQ(names.value("u2"), "Bob in A") << "a blank cached name falls back to the first room's";
    EXPECT_EQ(names.value("ag"), "Helper") << "an agent is named by its seat, never the cache";
    EXPECT_EQ(names.value("u3"), "Cy in B") << "an empty name is skipped, a later room may name it";

    EXPECT_EQ(accessPreviewNamesOf({"zz"}, names), std::nullopt);
}

TEST(AccessPreviewPanelView, ErrorThenLoadingThenSentences)
{
    AccessPreviewPanel panel(nullptr);
    panel.resize(360, 120);
    EXPECT_EQ(panel.shown(), AccessPreviewPanel::Shown::nothing);
    EXPECT_TRUE(panel.findChildren<QLabel*>().isEmpty());

    AccessPreviewPanelInputs inputs{accessPanelPreview({"x"}, 1), true, "these messages"};
    inputs.errorText = QStringLiteral("Couldn't check <b>access</b>");
    panel.setInputs(inputs);
    EXPECT_EQ(panel.shown(), AccessPreviewPanel::Shown::error) << "an error wins over loading and a preview";
    ASSERT_EQ(panel.findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(panel.findChildren<QLabel*>().front()->text(), "Couldn't check <b>access</b>");
    EXPECT_EQ(panel.findChildren<QLabel*>().front()->textFormat(), Qt::PlainText);

    inputs.errorText.reset();
    panel.setInputs(inputs);
    EXPECT_EQ(panel.shown(), AccessPreviewPanel::Shown::loading) << "an earlier preview is hidden while loading";
    EXPECT_EQ(panel.shownTexts(), QStringList{QStringLiteral("Checking who would get access\u2026")});
    EXPECT_NE(panel.findChild<QWidget*>(QStringLiteral("accessPreviewLoading")), nullptr);

    inputs.loading = false;
    inputs.preview = accessPanelPreview({"x"}, 1, {}, {"m1", "m2"});
    panel.setInputs(inputs);
    EXPECT_EQ(panel.shown(), AccessPreviewPanel::Shown::sentences);
    EXPECT_EQ(panel.shownTexts(), (QStringList{"1 person will gain access to 1 message.",
                                               "2 pinned messages will be unpinned."}));
    EXPECT_EQ(panel.findChildren<QLabel*>().size(), 2);
    EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("accessPreviewLoading")), nullptr);
}

TEST(AccessPreviewPanelView, NamesInRichLinesAreEscaped)
{
    AccessPreviewPanel panel(nullptr);
    AccessPreviewPanelInputs inputs{accessPanelPreview({}), false, "<i>these</i> messages", QString("R&D")};
    panel.setInputs(inputs);
    const QList<QLabel*> labels = panel.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_TRUE(labels.front()->text().contains("R&amp;D"));
    EXPECT_TRUE(labels.front()->text().contains("&lt;i&gt;these&lt;/i&gt;"));
}

} // namespace tolvik
