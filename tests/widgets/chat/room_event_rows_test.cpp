#include "core/links/internal_links.h"
#include "models/chat/rooms/room_list_preview.h"
#include "widgets/chat/transcript/aside_marker.h"
#include "widgets/chat/transcript/detail_message_line.h"
#include "widgets/chat/transcript/room_event.h"
#include "widgets/chat/transcript/room_notice_pill.h"

#include <gtest/gtest.h>

#include <QTest>

#include <optional>

namespace tolvik {
namespace {

ChatMessage roomEventMessage(const QString& content, std::optional<Json> metadata = std::nullopt)
{
    ChatMessage message;
    message.id = QStringLiteral("s1");
    message.roomId = QStringLiteral("r1");
    message.messageType = MessageType::system;
    message.content = content;
    message.metadata = std::move(metadata);
    return message;
}

Json roomEventActivation()
{
    return Json{{"coordination", {{"kind", "external_event"}}}};
}

Json roomEventMoved(std::optional<std::string> toRoom, std::optional<std::string> title, bool withCall)
{
    Json moved = {{"thread_id", "t1"}};
    if (toRoom)
        moved["to_room_id"] = *toRoom;
    if (title)
        moved["to_title"] = *title;
    if (withCall)
        moved["call_session_pk"] = "c9";
    return Json{{"system_event", "thread_moved"}, {"thread_moved", moved}};
}

TEST(RoomEvent, ChoosesTheCallLineTheFormattedCardOrThePill)
{
    using K = RoomEvent::Kind;
    struct Case
    {
        const char* name;
        ChatMessage message;
        K kind;
    };
    const Case cases[] = {
        {"bold", roomEventMessage(QStringLiteral("**Ann** joined")), K::formattedNotice},
        {"bold activation", roomEventMessage(QStringLiteral("**Ann** joined"), roomEventActivation()), K::notice},
        {"document link", roomEventMessage(QStringLiteral("See [Plan](document:d1)")), K::formattedNotice},
        {"task link", roomEventMessage(QStringLiteral("See [Fix](task:t1)")), K::formattedNotice},
        {"plain", roomEventMessage(QStringLiteral("Ann joined")), K::notice},
        {"call moved", roomEventMessage(QStringLiteral("moved"), roomEventMoved("r2", std::nullopt, true)), K::callMoved},
        {"thread moved without a call",
         roomEventMessage(QStringLiteral("moved"), roomEventMoved("r2", std::nullopt, false)), K::notice},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoomEvent::kindOf(c.message), c.kind) << c.name;
}

TEST(RoomEvent, CallMovedLineNamesTheTargetAndHighlightsItWhenThereIsOne)
{
    const auto stored = [](const QString& id) -> std::optional<QString> {
        if (id == QLatin1String("dm"))
            return QStringLiteral("Bo Berg");
        if (id == QLatin1String("untitled"))
            return QString();
        return std::nullopt;
    };
    struct Case
    {
        std::optional<std::string> room;
        std::optional<std::string> title;
        QString text;
        bool highlighted;
    };
    const Case cases[] = {
        {"dm", "Design sync", QStringLiteral("Call moved to Design sync"), true},
        {"dm", std::nullopt, QStringLiteral("Call moved to Bo Berg"), true},
        {"gone", std::nullopt, QStringLiteral("Call moved to a group with everyone on it"), true},
        {"untitled", std::nullopt, QStringLiteral("Call moved to a group with everyone on it"), true},
        {std::nullopt, "Design sync", QStringLiteral("Call moved to Design sync"), false},
    };
    for (const Case& c : cases) {
        RoomEvent::Inputs inputs;
        inputs.message = roomEventMessage(QStringLiteral("moved"), roomEventMoved(c.room, c.title, true));
        inputs.hooks.storedRoomName = stored;
        inputs.windowWidth = 1280;
        RoomEvent row(inputs);
        EXPECT_EQ(row.kind(), RoomEvent::Kind::callMoved);
        EXPECT_EQ(row.text(), c.text);
        EXPECT_EQ(row.highlightsName(), c.highlighted) << c.text.toStdString();
    }
}

TEST(RoomEvent, TappingTheCallLineOpensTheRoomBesideTheChatFirstWhenStored)
{
    struct Case
    {
        std::optional<std::string> room;
        bool besideOpens;
        QStringList calls;
    };
    const Case cases[] = {
        {"dm", true, {QStringLiteral("beside:dm")}},
        {"dm", false, {QStringLiteral("beside:dm"), QStringLiteral("open:dm")}},
        {"gone", true, {QStringLiteral("open:gone")}},
        {std::nullopt, true, {}},
    };
    for (const Case& c : cases) {
        QStringList calls;
        RoomEvent::Inputs inputs;
        inputs.message = roomEventMessage(QStringLiteral("moved"), roomEventMoved(c.room, "Sync", true));
        inputs.windowWidth = 1280;
        inputs.hooks.storedRoomName = [](const QString& id) -> std::optional<QString> {
            return id == QLatin1String("dm") ? std::optional<QString>(QStringLiteral("Bo")) : std::nullopt;
        };
        inputs.hooks.openBesideChat = [&calls, &c](const QString& id) {
            calls << QStringLiteral("beside:") + id;
            return c.besideOpens;
        };
        inputs.hooks.openChatRoom = [&calls](const QString& id) { calls << QStringLiteral("open:") + id; };
        RoomEvent row(inputs);
        row.resize(800, row.heightForWidth(800));
        QTest::mouseClick(&row, Qt::LeftButton, {}, row.boxRect().center());
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(RoomEvent, NoticeLinksOpenTheirFeatureOrTheWeb)
{
    EXPECT_EQ(noticeLinkOf(QStringLiteral(" document:d1 ")),
              (NoticeLink{NoticeLink::Kind::item, QStringLiteral("documents"), documentRoute(QStringLiteral("d1"))}));
    EXPECT_EQ(noticeLinkOf(QStringLiteral("task:t1")),
              (NoticeLink{NoticeLink::Kind::item, QStringLiteral("tasks"), taskRoute(QStringLiteral("t1"))}));
    EXPECT_EQ(noticeLinkOf(QStringLiteral("https://example.com/a ")),
              (NoticeLink{NoticeLink::Kind::web, {}, QStringLiteral("https://example.com/a")}));
}

TEST(RoomEvent, FormattedNoticeRunsItsLinksAndSaysWhenTheWebLinkDidNotOpen)
{
    QStringList items;
    QStringList said;
    RoomEvent::Inputs inputs;
    inputs.message = roomEventMessage(QStringLiteral("**Plan** ready: [Roadmap](document:d1)"));
    inputs.windowWidth = 1280;
    inputs.hooks.openItem = [&items](const QString& feature, const QString& route) { items << feature + route; };
    inputs.hooks.openWeb = [](const QString&) { return false; };
    inputs.hooks.showSnackBar = [&said](const QString& text) { said << text; };
    RoomEvent row(inputs);
    row.resize(900, row.heightForWidth(900));
    EXPECT_EQ(row.kind(), RoomEvent::Kind::formattedNotice);
    EXPECT_FALSE(row.text().contains(QStringLiteral("**")));

    std::optional<QPoint> onLink;
    for (int y = row.boxRect().top(); y < row.boxRect().bottom() && !onLink; y += 2)
        for (int x = row.boxRect().left(); x < row.boxRect().right() && !onLink; x += 2)
            if (!row.linkAt({x, y}).isEmpty())
                onLink = QPoint(x, y);
    ASSERT_TRUE(onLink);
    QTest::mouseClick(&row, Qt::LeftButton, {}, *onLink);
    EXPECT_EQ(items, QStringList{QStringLiteral("documents") + documentRoute(QStringLiteral("d1"))});

    row.openLink(QStringLiteral("https://example.com"));
    EXPECT_EQ(said, QStringList{QStringLiteral("Could not open the link.")});
}

TEST(RoomNoticePill, MarginsSplitTheGapAndTheGroupGapOfARun)
{
    struct Case
    {
        bool usesSheet;
        bool opensRun;
        double gap;
        int each;
    };
    const Case cases[] = {
        {false, true, RoomNoticePill::kNoticeGap, 12},
        {true, true, RoomNoticePill::kNoticeGap, 16},
        {false, true, RoomNoticePill::kDaySeparatorGap, 24},
        {false, false, RoomNoticePill::kNoticeGap, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoomNoticePill::marginOf(c.usesSheet, c.opensRun, c.gap), QMargins(0, c.each, 0, c.each))
            << c.usesSheet << c.opensRun << c.gap;
}

TEST(RoomNoticePill, ThePillSitsInItsMarginsAndStaysWithinTheWindowShare)
{
    RoomEvent::Inputs inputs;
    inputs.message = roomEventMessage(QStringList(30, QStringLiteral("Ann changed the room's topic")).join(' '));
    inputs.opensRun = true;
    inputs.windowWidth = 1000;
    RoomEvent row(inputs);
    const int height = row.heightForWidth(1000);
    row.resize(1000, height);
    EXPECT_EQ(row.boxRect().top(), 12);
    EXPECT_EQ(height, 12 + row.boxRect().height() + 12);
    EXPECT_LE(row.boxRect().width(), 850);
    EXPECT_GT(row.boxRect().height(), 40); // long text wraps instead of running out of the box
    EXPECT_NEAR(row.boxRect().left() + row.boxRect().width() / 2.0, 500, 1);
}

TEST(DetailMessageLine, PreviewIsTheFirstNonBlankLineAndHiddenWhileExpanded)
{
    const std::pair<const char*, const char*> cases[] = {
        {"\n  \n  First line  \nsecond", "First line"},
        {"\r\n\tOnly\r\n", "Only"},
        {"", ""},
        {" \n \t\n", ""},
    };
    for (const auto& [content, preview] : cases)
        EXPECT_EQ(DetailMessageLine::previewOf(QString::fromUtf8(content)), QString::fromUtf8(preview)) << content;

    int toggles = 0;
    DetailMessageLine line(QStringLiteral("\nResult: 3 rows"), false);
    QObject::connect(&line, &DetailMessageLine::toggled, [&toggles] { ++toggles; });
    line.resize(400, line.sizeHint().height());
    EXPECT_EQ(line.shownPreview(), QStringLiteral("Result: 3 rows"));
    EXPECT_EQ(line.accessibleName(), QStringLiteral("Show details"));
    QTest::mouseClick(&line, Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(toggles, 1);
    line.setExpanded(true);
    EXPECT_TRUE(line.shownPreview().isEmpty());
    EXPECT_EQ(line.accessibleName(), QStringLiteral("Hide details"));
}

TEST(AsideMarker, OnlyThePillIsATapTarget)
{
    int taps = 0;
    AsideMarker marker;
    QObject::connect(&marker, &AsideMarker::tapped, [&taps] { ++taps; });
    marker.resize(600, marker.heightForWidth(600));
    const QRect pill = marker.pillRect(600);
    EXPECT_EQ(pill.left(), 40);
    EXPECT_EQ(pill.top(), 8);
    QTest::mouseClick(&marker, Qt::LeftButton, {}, QPoint(10, pill.center().y()));
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(&marker, Qt::LeftButton, {}, pill.center());
    EXPECT_EQ(taps, 1);
    // A narrow row wraps the text rather than cutting it.
    EXPECT_GT(marker.heightForWidth(160), marker.heightForWidth(600));
}

TEST(PinnedMessagePreview, MediaByKindOrNameTheRestByItsText)
{
    const auto message = [](MessageType type, const QString& content, std::optional<QString> fileName) {
        ChatMessage m;
        m.messageType = type;
        m.content = content;
        m.fileName = std::move(fileName);
        return m;
    };
    struct Case
    {
        ChatMessage message;
        QString preview;
    };
    const Case cases[] = {
        {message(MessageType::image, {}, QStringLiteral("a.png")), QStringLiteral("Photo")},
        {message(MessageType::image, QStringLiteral("Our **view**"), std::nullopt), QStringLiteral("Our view")},
        {message(MessageType::file, QStringLiteral("caption"), QStringLiteral("q3.pdf")), QStringLiteral("q3.pdf")},
        {message(MessageType::file, QStringLiteral("caption"), std::nullopt), QStringLiteral("caption")},
        {message(MessageType::audio, QStringLiteral("x"), QStringLiteral("v.m4a")), QStringLiteral("Voice message")},
        {message(MessageType::video, {}, std::nullopt), QStringLiteral("Video")},
        {message(MessageType::video, {}, QStringLiteral("demo.mp4")), QStringLiteral("demo.mp4")},
        {message(MessageType::text, QStringLiteral("hi\n\nthere"), std::nullopt), QStringLiteral("hi there")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pinnedMessagePreview(c.message), c.preview) << c.preview.toStdString();
}

} // namespace
} // namespace tolvik
