#include "models/chat/messages/transcript_rows.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QTimeZone>

namespace tolvik {
namespace {

const QTimeZone& rowsTestZone()
{
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

// A local wall-clock time in the test's fixed zone.
Instant rowsTestAt(int year, int month, int day, int hour = 12)
{
    return *instantFromDateTime(QDateTime(QDate(year, month, day), QTime(hour, 0), rowsTestZone()));
}

ChatMessage rowsTestMessage(const char* id, Instant at, const char* sender = "ann", MessageType type = MessageType::text)
{
    ChatMessage message;
    message.id = QString::fromLatin1(id);
    message.roomId = QStringLiteral("room");
    message.senderId = QString::fromLatin1(sender);
    message.senderName = QStringLiteral("Ann");
    message.messageType = type;
    message.createdAt = at;
    return message;
}

ChatMessage rowsTestNotice(const char* id, Instant at, const char* event)
{
    ChatMessage message = rowsTestMessage(id, at, "system", MessageType::system);
    message.metadata = Json{{"system_event", event}};
    return message;
}

QStringList rowsTestDrawn(const TranscriptPlan& plan)
{
    QStringList ids;
    for (const TranscriptRow& row : plan.rows) {
        if (!row.empty)
            ids.append(row.message().id);
    }
    return ids;
}

TEST(TranscriptRows, DaySeparatorsCompareLocalCalendarDates)
{
    struct Case
    {
        QDateTime now;
        Instant message;
        const char* expected;
    };
    const QDateTime noon(QDate(2024, 6, 12), QTime(12, 0), rowsTestZone());
    // 1 April 2024 is the first whole day after the change to summer time (31 March, 23 hours long).
    const QDateTime afterChange(QDate(2024, 4, 1), QTime(12, 0), rowsTestZone());
    const QDateTime afterWinter(QDate(2024, 10, 28), QTime(0, 30), rowsTestZone());
    const Case cases[] = {
        {noon, rowsTestAt(2024, 6, 12, 0), "Today"},
        {noon, rowsTestAt(2024, 6, 11, 23), "Yesterday"},
        {noon, rowsTestAt(2024, 6, 11, 0), "Yesterday"},
        {noon, rowsTestAt(2024, 6, 10, 23), "10/6/2024"},
        {noon, rowsTestAt(2024, 3, 5), "5/3/2024"},
        {afterChange, rowsTestAt(2024, 3, 31, 0), "Yesterday"},
        {afterChange, rowsTestAt(2024, 3, 31, 23), "Yesterday"},
        {afterChange, rowsTestAt(2024, 3, 30, 23), "30/3/2024"},
        // 27 October 2024 is 25 hours long.
        {afterWinter, rowsTestAt(2024, 10, 27, 0), "Yesterday"},
        {afterWinter, rowsTestAt(2024, 10, 26, 23), "26/10/2024"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(daySeparatorText(c.message, c.now), QString::fromLatin1(c.expected))
            << toDateTime(c.message, rowsTestZone()).toString(Qt::ISODate).toStdString();
    }
}

TEST(TranscriptRows, SeparatorsStandAtEachNewLocalDayAndAboveTheOldestRow)
{
    TranscriptPlanInputs in;
    in.now = QDateTime(QDate(2024, 6, 12), QTime(12, 0), rowsTestZone());
    in.messages = {rowsTestMessage("a", rowsTestAt(2024, 6, 11, 23)), rowsTestMessage("b", rowsTestAt(2024, 6, 12, 0)),
                   rowsTestMessage("c", rowsTestAt(2024, 6, 12, 9))};
    TranscriptPlan plan = planTranscript(in);
    EXPECT_EQ(plan.rows[0].daySeparator, QStringLiteral("Yesterday"));
    EXPECT_EQ(plan.rows[1].daySeparator, QStringLiteral("Today"));
    EXPECT_FALSE(plan.rows[2].daySeparator);

    // A held anchor of the same local day takes the oldest row's separator; one of an earlier day does not.
    in.heldAnchorTime = rowsTestAt(2024, 6, 11, 1);
    EXPECT_FALSE(planTranscript(in).rows[0].daySeparator);
    in.heldAnchorTime = rowsTestAt(2024, 6, 10, 23);
    EXPECT_EQ(planTranscript(in).rows[0].daySeparator, QStringLiteral("Yesterday"));
}

// Days are looked up once and reused for later times; across a zone's clock changes
// (Sao Paulo's came at midnight, so a day began at 01:00 or 23:00 came twice) every
// separator must still stand exactly where the local date changes.
TEST(TranscriptRows, SeparatorsFollowTheLocalDateAcrossClockChanges)
{
    struct Case
    {
        const char* zone;
        QDate firstDay;
    };
    const Case cases[] = {
        {"Europe/Berlin", QDate(2024, 3, 30)},
        {"Europe/Berlin", QDate(2024, 10, 26)},
        {"America/Sao_Paulo", QDate(2018, 11, 3)},
        {"America/Sao_Paulo", QDate(2019, 2, 15)},
    };
    for (const Case& c : cases) {
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid()) << c.zone;
        TranscriptPlanInputs in;
        in.now = QDateTime(c.firstDay.addDays(10), QTime(12, 0), zone);
        const Instant start = *instantFromDateTime(QDateTime(c.firstDay, QTime(12, 0), zone));
        // Every 20 minutes for three days.
        for (int i = 0; i < 3 * 72; ++i) {
            const QByteArray id = QByteArray::number(i);
            in.messages.append(rowsTestMessage(id.constData(), start.plusMillis(qint64(i) * 20 * 60 * 1000)));
        }
        const TranscriptPlan plan = planTranscript(in);
        ASSERT_EQ(plan.rows.size(), in.messages.size());
        for (qsizetype i = 1; i < in.messages.size(); ++i) {
            const QDate before = toDateTime(in.messages[i - 1].createdAt, zone).date();
            const QDate here = toDateTime(in.messages[i].createdAt, zone).date();
            EXPECT_EQ(plan.rows[i].daySeparator.has_value(), before != here) << c.zone << " row " << i;
        }
    }
}

TEST(TranscriptRows, HiddenAndFoldedRowsKeepTheirKeysButDrawNothing)
{
    TranscriptPlanInputs in;
    in.now = QDateTime(QDate(2024, 6, 12), QTime(12, 0), rowsTestZone());
    const Instant t = rowsTestAt(2024, 6, 12, 9);
    ChatMessage p1 = rowsTestMessage("p1", t, "ann", MessageType::image);
    p1.aiContext = Json{{"media_group_id", "album"}};
    ChatMessage p2 = p1;
    p2.id = QStringLiteral("p2");
    ChatMessage p3 = p1;
    p3.id = QStringLiteral("p3");
    ChatMessage call1 = rowsTestMessage("call1", t, "ann", MessageType::call);
    call1.aiContext = Json{{"call_session_id", "s1"}};
    ChatMessage call2 = call1;
    call2.id = QStringLiteral("call2");
    ChatMessage technical = rowsTestMessage("tech", t, "system", MessageType::system);
    technical.metadata = Json{{"coordination", {{"v", 1}, {"kind", "handoff"}, {"task_id", "t1"}, {"priority", "low"}, {"depth", 0}}}};
    ChatMessage optimistic = rowsTestMessage("server-id", t);
    optimistic.clientKey = QStringLiteral("local_1");
    in.messages = {rowsTestNotice("meet", t, "meeting_scheduled"), p1, p2, p3, call1, call2, technical, optimistic};

    TranscriptPlan plan = planTranscript(in);
    EXPECT_EQ(rowsTestDrawn(plan), (QStringList{"p1", "call1", "server-id"}));
    ASSERT_TRUE(plan.rows[1].albumMembers);
    EXPECT_EQ(plan.rows[1].albumMembers->size(), 3) << "an album of three is one row";
    EXPECT_TRUE(plan.drawnIds.contains("p2")) << "album members count as drawn";
    EXPECT_FALSE(plan.drawnIds.contains("call2"));
    EXPECT_EQ(plan.rows[7].key, QStringLiteral("local_1")) << "a sent row keeps its optimistic key";
    EXPECT_TRUE(plan.anyCoordination);

    // With details shown the technical row draws; a meeting notice never does.
    in.detailsShown = true;
    plan = planTranscript(in);
    EXPECT_EQ(rowsTestDrawn(plan), (QStringList{"p1", "call1", "tech", "server-id"}));

    // The call row that leads to a thread is the one kept.
    in.callHasThread = [](const QString& id) { return id == QLatin1String("call2"); };
    EXPECT_EQ(duplicateCallRowIds(in.messages, in.callHasThread), QSet<QString>{"call1"});
}

TEST(TranscriptRows, UnreadDividerFollowsAHiddenAnchorToTheNextRowThatCounts)
{
    const Instant t = rowsTestAt(2024, 6, 12, 9);
    const QList<ChatMessage> all = {rowsTestMessage("read", t), rowsTestNotice("meet", t, "meeting_reminder"),
                                    rowsTestMessage("mine", t, "me"), rowsTestMessage("theirs", t)};
    const QSet<QString> drawn = {"read", "mine", "theirs"};
    const std::optional<QString> me = QStringLiteral("me");
    EXPECT_EQ(renderedUnreadAnchorId(all, QStringLiteral("read"), me, drawn), QStringLiteral("read"));
    EXPECT_EQ(renderedUnreadAnchorId(all, QStringLiteral("meet"), me, drawn), QStringLiteral("theirs"));
    EXPECT_EQ(renderedUnreadAnchorId(all, QStringLiteral("meet"), std::nullopt, drawn), QStringLiteral("mine"));
    EXPECT_FALSE(renderedUnreadAnchorId(all, QStringLiteral("missing"), me, drawn));
    EXPECT_FALSE(renderedUnreadAnchorId(all.mid(0, 3), QStringLiteral("meet"), me, drawn)) << "nothing after it counts";
    EXPECT_FALSE(renderedUnreadAnchorId(all, std::nullopt, me, drawn));
    EXPECT_EQ(unreadDividerText(1), QStringLiteral("1 Unread Messages"));

    TranscriptPlanInputs in;
    in.now = QDateTime(QDate(2024, 6, 12), QTime(12, 0), rowsTestZone());
    in.messages = all;
    in.allMessages = all;
    in.userId = me;
    in.unreadAnchorId = QStringLiteral("meet");
    const TranscriptPlan plan = planTranscript(in);
    EXPECT_EQ(plan.dividerRowId, QStringLiteral("theirs"));
    EXPECT_TRUE(plan.rows[3].unreadDivider);
    EXPECT_FALSE(plan.rows[0].unreadDivider);
}

// The divider stands on every drawn row of its message, and on nothing else.
TEST(TranscriptRows, UnreadDividerMarksTheRowsOfItsMessageOnly)
{
    const Instant t = rowsTestAt(2024, 6, 12, 9);
    struct Case
    {
        const char* name;
        QList<ChatMessage> messages;
        const char* anchor;
        QList<int> marked;
    };
    const QList<Case> cases{
        {"a drawn anchor", {rowsTestMessage("a", t), rowsTestMessage("b", t), rowsTestMessage("c", t)}, "b", {1}},
        {"the oldest row", {rowsTestMessage("a", t), rowsTestMessage("b", t)}, "a", {0}},
        {"an id twice", {rowsTestMessage("a", t), rowsTestMessage("b", t), rowsTestMessage("b", t)}, "b", {1, 2}},
        {"a hidden anchor",
         {rowsTestMessage("a", t), rowsTestNotice("meet", t, "meeting_reminder"), rowsTestMessage("c", t)},
         "meet",
         {2}},
        {"an unknown anchor", {rowsTestMessage("a", t), rowsTestMessage("b", t)}, "zz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptPlanInputs in;
        in.now = QDateTime(QDate(2024, 6, 12), QTime(12, 0), rowsTestZone());
        in.messages = c.messages;
        in.allMessages = c.messages;
        in.userId = QStringLiteral("me");
        in.unreadAnchorId = QString::fromLatin1(c.anchor);
        const TranscriptPlan plan = planTranscript(in);
        QList<int> marked;
        for (int i = 0; i < plan.rows.size(); ++i)
            if (plan.rows[i].unreadDivider)
                marked.append(i);
        EXPECT_EQ(marked, c.marked);
    }
}

TEST(TranscriptRows, RoomEventsDrawAsNoticesAndMarkTheRowBelow)
{
    const Instant t = rowsTestAt(2024, 6, 12, 9);
    TranscriptPlanInputs in;
    in.now = QDateTime(QDate(2024, 6, 12), QTime(12, 0), rowsTestZone());
    in.messages = {rowsTestMessage("a", t), rowsTestNotice("renamed", t, "room_renamed"), rowsTestMessage("b", t),
                   rowsTestMessage("c", t)};
    const TranscriptPlan plan = planTranscript(in);
    EXPECT_TRUE(plan.rows[1].roomEvent);
    EXPECT_TRUE(plan.rows[2].underNotice);
    EXPECT_FALSE(plan.rows[3].underNotice);
    EXPECT_TRUE(plan.rows[0].headsRun);
    EXPECT_TRUE(plan.rows[2].headsRun) << "a notice ends the run above it";
    EXPECT_FALSE(plan.rows[3].headsRun);
    EXPECT_TRUE(plan.rows[3].newest);
}

// The drawn ids answer as a set of the drawn messages' ids would, whatever
// keys the rows have: client keys, an id twice (drawn once), a key twice.
TEST(TranscriptRows, DrawnIdsAnswerAsASetOfDrawnMessages)
{
    const Instant at = rowsTestAt(2024, 4, 30, 9);
    auto message = [&](const char* id, const char* clientKey = nullptr, bool hidden = false) {
        ChatMessage m = hidden ? rowsTestNotice(id, at, "meeting_reminder") : rowsTestMessage(id, at);
        if (clientKey)
            m.clientKey = QString::fromLatin1(clientKey);
        return m;
    };
    struct Case
    {
        const char* name;
        QList<ChatMessage> messages;
        QStringList drawn;
    };
    const QList<Case> cases{
        {"by id", {message("a"), message("b", nullptr, true), message("c")}, {"a", "c"}},
        {"client keys", {message("a", "local-a"), message("b", "b"), message("c", "local-c", true)}, {"a", "b"}},
        {"an id twice, drawn once", {message("a", "local-a", true), message("a")}, {"a"}},
        {"an id twice, drawn apart", {message("a", nullptr, true), message("a", "local-a")}, {"a"}},
        {"a key twice", {message("a"), message("b", "a"), message("c", nullptr, true)}, {"a", "b"}},
        {"a client key that is another's id", {message("a", "b"), message("b", nullptr, true)}, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptPlanInputs in;
        in.now = QDateTime(QDate(2024, 4, 30), QTime(12, 0), rowsTestZone());
        in.messages = c.messages;
        in.allMessages = c.messages;
        const TranscriptPlan plan = planTranscript(in);
        EXPECT_EQ(plan.drawnIds.size(), qsizetype(std::count_if(plan.rows.cbegin(), plan.rows.cend(),
                                                                  [](const TranscriptRow& row) { return row.drawn; })));
        for (const char* id : {"a", "b", "c", "local-a", "local-c", "x"})
            EXPECT_EQ(plan.drawnIds.contains(QString::fromLatin1(id)), c.drawn.contains(QString::fromLatin1(id))) << id;
    }
}

// A long plan walked in chunks on the pool gives the rows a one-thread walk
// gives: the first 3,999 rows (planned on one thread) against the same rows
// of a 9,000-row plan, with notices, albums, calls, hidden rows, client keys
// and the divider falling on chunk seams.
TEST(TranscriptRows, ALongPlanGivesTheRowsOfAOneThreadPlan)
{
    const Instant start = rowsTestAt(2024, 3, 28, 8);
    TranscriptPlanInputs in;
    in.now = QDateTime(QDate(2024, 4, 30), QTime(12, 0), rowsTestZone());
    in.userId = QStringLiteral("ann");
    for (int i = 0; i < 9000; ++i) {
        const QByteArray id = "m" + QByteArray::number(i);
        const Instant at = start.plusMillis(qint64(i) * 3 * 60 * 1000);
        ChatMessage message = i % 97 == 0 ? rowsTestNotice(id.constData(), at, "room_renamed")
            : i % 211 == 0             ? rowsTestNotice(id.constData(), at, "meeting_reminder")
                                       : rowsTestMessage(id.constData(), at, (i / 4) % 3 ? "bob" : "ann");
        if (i % 500 >= 499 || i % 500 == 0) {
            // An album across each seam of 500 rows.
            message.messageType = MessageType::image;
            message.senderId = QStringLiteral("ann");
            message.aiContext = Json{{"media_group_id", "album" + std::to_string(i / 500 + (i % 500 ? 1 : 0))}};
        }
        if (i % 333 == 0)
            message.clientKey = QStringLiteral("local-") + message.id;
        in.messages.append(message);
    }
    in.allMessages = in.messages;
    in.unreadAnchorId = QStringLiteral("m1601");

    TranscriptPlanInputs shorter = in;
    shorter.messages = in.messages.mid(0, 3999);
    shorter.allMessages = shorter.messages;
    const TranscriptPlan whole = planTranscript(in);
    const TranscriptPlan alone = planTranscript(shorter);
    ASSERT_EQ(whole.rows.size(), 9000);
    EXPECT_EQ(whole.dividerRowId, alone.dividerRowId);
    EXPECT_EQ(whole.dividerRowId, QStringLiteral("m1601"));
    EXPECT_TRUE(whole.rows[1601].unreadDivider);
    for (qsizetype i = 0; i + 1 < alone.rows.size(); ++i) {
        const TranscriptRow& a = whole.rows[i];
        const TranscriptRow& b = alone.rows[i];
        SCOPED_TRACE(i);
        ASSERT_EQ(a.message().id, b.message().id);
        EXPECT_EQ(a.key, b.key);
        EXPECT_EQ(a.empty, b.empty);
        EXPECT_EQ(a.drawn, b.drawn);
        EXPECT_EQ(a.unreadDivider, b.unreadDivider);
        EXPECT_EQ(a.daySeparator, b.daySeparator);
        EXPECT_EQ(a.separatorOpensRun, b.separatorOpensRun);
        EXPECT_EQ(a.headsRun, b.headsRun);
        EXPECT_EQ(a.roomEvent, b.roomEvent);
        EXPECT_EQ(a.underNotice, b.underNotice);
        EXPECT_EQ(a.foldedLine, b.foldedLine);
        EXPECT_EQ(a.albumMembers.has_value(), b.albumMembers.has_value());
        if (a.albumMembers && b.albumMembers) {
            EXPECT_EQ(a.albumMembers->size(), b.albumMembers->size());
        }
        EXPECT_EQ(whole.rowIndexByKey.value(a.key, -1), int(i));
        EXPECT_EQ(whole.drawnIds.contains(a.message().id), alone.drawnIds.contains(b.message().id));
    }
    qsizetype drawn = 0;
    for (const TranscriptRow& row : whole.rows)
        drawn += row.drawn ? 1 : 0;
    EXPECT_EQ(whole.drawnIds.size(), drawn);
    EXPECT_EQ(whole.rowIndexByKey.size(), 9000);
    EXPECT_TRUE(whole.uniqueKeys);
    EXPECT_TRUE(whole.rows[2000].empty) << "an album member across a seam is drawn by the album's first row";
}

// A long transcript is planned in parts: rows at the seams read as in one walk
// (separators, run heads, notices, albums and the divider across part borders).
TEST(TranscriptRows, ALongTranscriptReadsTheSameAcrossItsParts)
{
    constexpr int count = 6000;
    const Instant start = rowsTestAt(2024, 3, 28, 8);
    TranscriptPlanInputs in;
    in.now = QDateTime(QDate(2024, 4, 30), QTime(12, 0), rowsTestZone());
    for (int i = 0; i < count; ++i) {
        const QByteArray id = "m" + QByteArray::number(i);
        // Senders take turns every three rows; a row every 7 minutes crosses a clock change.
        const Instant at = start.plusMillis(qint64(i) * 7 * 60 * 1000);
        ChatMessage message = (i == 1999 || i == 3333) ? rowsTestNotice(id.constData(), at, "room_renamed")
                                                       : rowsTestMessage(id.constData(), at, (i / 3) % 2 ? "bob" : "ann");
        if (i >= 3999 && i <= 4001) {
            message.messageType = MessageType::image;
            message.senderId = QStringLiteral("ann");
            message.aiContext = Json{{"media_group_id", "seam"}};
        }
        in.messages.append(message);
    }
    in.allMessages = in.messages;
    in.unreadAnchorId = QStringLiteral("m5000");
    const TranscriptPlan plan = planTranscript(in);
    ASSERT_EQ(plan.rows.size(), count);

    int separators = 0;
    for (int i = 0; i < count; ++i) {
        const TranscriptRow& row = plan.rows[i];
        const ChatMessage& message = in.messages[i];
        SCOPED_TRACE(i);
        ASSERT_EQ(row.position, i);
        EXPECT_EQ(row.message().id, message.id);
        EXPECT_EQ(plan.rowIndexByKey.value(row.key, -1), i);
        const bool newDay = i == 0
            || toDateTime(in.messages[i - 1].createdAt, rowsTestZone()).date()
                != toDateTime(message.createdAt, rowsTestZone()).date();
        separators += newDay ? 1 : 0;
        if (row.empty)
            continue;
        EXPECT_EQ(row.daySeparator.has_value(), newDay);
        if (message.messageType == MessageType::system)
            continue;
        const ChatMessage* previous = i == 0 ? nullptr : &in.messages[i - 1];
        const bool heads = !previous || newDay || previous->messageType == MessageType::system
            || previous->senderId != message.senderId;
        EXPECT_EQ(row.headsRun, heads);
        EXPECT_EQ(row.underNotice, newDay || (previous && previous->messageType == MessageType::system));
        EXPECT_EQ(row.unreadDivider, i == 5000);
    }
    EXPECT_GT(separators, 10);
    EXPECT_TRUE(plan.rows[1999].roomEvent);
    EXPECT_TRUE(plan.rows[2000].underNotice) << "a notice at a part's end marks the next part's first row";
    ASSERT_TRUE(plan.rows[3999].albumMembers);
    EXPECT_EQ(plan.rows[3999].albumMembers->size(), 3) << "an album across a part border is one row";
    EXPECT_TRUE(plan.rows[4000].empty);
    EXPECT_TRUE(plan.rows[4001].empty);
    EXPECT_EQ(plan.drawnIds.size(), count);
    EXPECT_TRUE(plan.uniqueKeys);
    EXPECT_EQ(plan.dividerRowId, QStringLiteral("m5000"));
    EXPECT_TRUE(plan.rows.last().newest);
    EXPECT_FALSE(plan.rows[count - 2].newest);

    // A key used twice points to its later row and says so.
    in.messages[10].clientKey = QStringLiteral("m20");
    const TranscriptPlan repeated = planTranscript(in);
    EXPECT_FALSE(repeated.uniqueKeys);
    EXPECT_EQ(repeated.rowIndexByKey.value(QStringLiteral("m20")), 20);
}

TEST(TranscriptRows, InitialScrollPicksTheLaterOfOwnAndLastReadUnlessNewerRowsFollow)
{
    QList<ChatMessage> messages;
    for (int i = 0; i < 50; ++i)
        messages.append(rowsTestMessage(QByteArray("m" + QByteArray::number(i)).constData(),
                                        Instant::fromSeconds(1'700'000'000 + i * 60), i == 10 ? "me" : "bob"));
    using Kind = InitialScroll::Kind;
    const std::optional<QString> me = QStringLiteral("me");
    // Neither an own message nor a read position: the first of the three unread rows.
    EXPECT_EQ(initialScrollOf(messages, std::nullopt, std::nullopt, 3), (InitialScroll{Kind::firstUnread, 47}));
    EXPECT_EQ(initialScrollOf(messages, std::nullopt, std::nullopt, 80), (InitialScroll{Kind::firstUnread, 0}));
    EXPECT_EQ(initialScrollOf(messages, std::nullopt, std::nullopt, 0), InitialScroll{});
    // A target with newer rows after it opens at the newest end.
    EXPECT_EQ(initialScrollOf(messages, me, QStringLiteral("m20"), 3), InitialScroll{});
    EXPECT_EQ(initialScrollOf(messages, me, QStringLiteral("m49"), 3), (InitialScroll{Kind::centre, 49}));
    messages.last().senderId = QStringLiteral("me");
    EXPECT_EQ(initialScrollOf(messages, me, QStringLiteral("m20"), 3), (InitialScroll{Kind::centre, 49}))
        << "the own newest message is later than the read position";
    EXPECT_EQ(initialScrollOf({}, me, std::nullopt, 3), InitialScroll{});
}

} // namespace
} // namespace tolvik
