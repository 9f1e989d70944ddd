#include "widgets/meeting_capture/meeting_app_tile.h"
#include "widgets/meeting_capture/meeting_rows.h"

#include "core/colors/domain_colors.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/library/library_nodes.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

TEST(MeetingAppTileTest, InitialsAndHuesFollowTheAppName)
{
    const AppTokens& tokens = currentTokens();
    struct Case
    {
        const char* name;
        const char* initial;
        std::optional<QRgb> hue;
    };
    const Case cases[] = {
        {"Google Meet", "M", 0xFF00897B},
        {"WhatsApp", "W", 0xFF25D366},
        {"Zoom", "Z", 0xFF0B5CFF},
        {"Microsoft Teams", "T", 0xFF5059C9},
        {"  outlook ", "O", 0xFF0078D4},
        {"", "?", std::nullopt},
        {"slack", "S", std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const QString name = QString::fromUtf8(item.name);
        EXPECT_EQ(meetingAppInitial(name), QString::fromUtf8(item.initial));
        const QColor expected =
            item.hue ? QColor::fromRgba(*item.hue) : colorForParticipant(name.toLower(), tokens.brightness);
        EXPECT_EQ(meetingAppHue(tokens, name).rgba(), expected.rgba());
    }
    EXPECT_EQ(meetingAppHue(tokens, QStringLiteral("Tolvik")), tokens.colors.mePrimary);
    MeetingAppTile tile(QStringLiteral("Zoom"), MeetingAppTileSize::heading);
    EXPECT_EQ(tile.toolTip(), QStringLiteral("Zoom"));
    EXPECT_GT(tile.width(), meetingAppTileEdge(MeetingAppTileSize::inline_));
}

TEST(MeetingAppTileTest, TheRecordPillIsHalfOpaqueAndInertWhileRecording)
{
    RecordPill pill;
    QSignalSpy taps(&pill, &AppInteraction::tapped);
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("Record a meeting"));
    EXPECT_DOUBLE_EQ(pill.paintedOpacity(), 1.0);
    pill.activate();
    EXPECT_EQ(taps.count(), 1);
    pill.setRecordable(false);
    EXPECT_DOUBLE_EQ(pill.paintedOpacity(), 0.5);
    pill.activate();
    EXPECT_EQ(taps.count(), 1);
}

TEST(MeetingRowsTest, MinutesRoundToWholeMinutesOfAtLeastOne)
{
    const std::pair<std::optional<qint64>, const char*> cases[] = {
        {std::nullopt, ""}, {0, "1 min"}, {20, "1 min"}, {29, "1 min"}, {89, "1 min"},
        {90, "2 min"}, {3600, "60 min"}, {qint64(1) << 40, "1048576 min"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(meetingMinutesLabel(seconds), QString::fromUtf8(text)) << seconds.value_or(-1);
}

TEST(MeetingRowsTest, SubtitleJoinsThePresentParts)
{
    LibraryMeetingNode node;
    node.id = QStringLiteral("meeting:s1");
    node.source = QStringLiteral("zoom");
    EXPECT_EQ(meetingRowSubtitle(node), QStringLiteral("Call"));
    node.captureApp = QStringLiteral("Zoom");
    node.workspaceName = QStringLiteral("Acme");
    node.durationSeconds = 20;
    node.analysisStatus = QStringLiteral("no_speech");
    EXPECT_EQ(meetingRowSubtitle(node), QStringLiteral("Zoom · Acme · 1 min · Not enough speech for notes"));
    node.source = QStringLiteral("tolvik");
    node.workspaceName = QString();
    node.durationSeconds.reset();
    node.analysisStatus = QStringLiteral("ready");
    EXPECT_EQ(meetingRowSubtitle(node), QStringLiteral("Tolvik call"));
    EXPECT_EQ(meetingSourceLabel(QStringLiteral("in_person"), std::nullopt), QStringLiteral("In person"));
    EXPECT_EQ(meetingSourceLabel(QStringLiteral("upload"), std::nullopt), QStringLiteral("Uploaded"));

    // An outside meeting without an app name takes the hue and initial of "Call".
    MeetingSourceTile outside(QStringLiteral("zoom"), QStringLiteral("  "));
    EXPECT_EQ(outside.initial(), QStringLiteral("C"));
    EXPECT_EQ(outside.fill(currentTokens()), meetingAppHue(currentTokens(), QStringLiteral("Call")));
    EXPECT_EQ(MeetingSourceTile(QStringLiteral("in_person"), QString()).fill(currentTokens()).rgba(), 0xFF8E3F00u);
    EXPECT_EQ(MeetingSourceTile(QStringLiteral("upload"), QString()).fill(currentTokens()).rgba(), 0xFF636366u);
    EXPECT_EQ(MeetingSourceTile(QStringLiteral("tolvik"), QString()).initial(), QStringLiteral("T"));
}

TEST(MeetingRowsTest, FiltersMatchRecordingsByKind)
{
    struct Case
    {
        const char* kind;
        bool all, calls, inPerson, upload;
    };
    const Case cases[] = {
        {"call", true, true, false, false},
        {"in_person", true, false, true, false},
        {"upload", true, false, false, true},
    };
    for (const Case& item : cases) {
        const QString kind = QString::fromUtf8(item.kind);
        EXPECT_EQ(onDeviceMatchesFilter(kind, QStringLiteral("all")), item.all) << item.kind;
        EXPECT_EQ(onDeviceMatchesFilter(kind, QStringLiteral("calls")), item.calls) << item.kind;
        EXPECT_EQ(onDeviceMatchesFilter(kind, QStringLiteral("in_person")), item.inPerson) << item.kind;
        EXPECT_EQ(onDeviceMatchesFilter(kind, QStringLiteral("upload")), item.upload) << item.kind;
    }
}

TEST(MeetingRowsTest, OnDeviceRowsOfferPickAndDeleteOnlyWhenHeld)
{
    PendingCapture capture;
    capture.recordingId = QStringLiteral("r1");
    capture.appName = QStringLiteral("Zoom");
    struct Case
    {
        CaptureStage stage;
        int attempts;
        const char* subtitle;
        bool held;
        bool spinner;
    };
    const Case cases[] = {
        {CaptureStage::recording, 0, "Recording on this computer", false, false},
        {CaptureStage::held, 0, "On this computer · pick a workspace to make notes", true, false},
        {CaptureStage::pending, 0, "On this computer · uploading", false, true},
        {CaptureStage::uploading, 2, "On this computer · couldn't send yet, trying again", false, true},
    };
    OnDeviceRowView row;
    QSignalSpy picks(&row, &OnDeviceRowView::pickRequested);
    QSignalSpy deletes(&row, &OnDeviceRowView::deleteRequested);
    for (const Case& item : cases) {
        SCOPED_TRACE(item.subtitle);
        capture.stage = item.stage;
        capture.attempts = item.attempts;
        row.bind(capture);
        EXPECT_EQ(row.title(), QStringLiteral("Zoom"));
        EXPECT_EQ(row.subtitle(), QString::fromUtf8(item.subtitle));
        EXPECT_EQ(row.pickButton() != nullptr, item.held);
        EXPECT_EQ(row.deleteButton() != nullptr, item.held);
        EXPECT_EQ(row.waiting(), item.held);
        EXPECT_EQ(row.showsSpinner(), item.spinner);
        if (item.held) {
            row.pickButton()->activate();
            row.deleteButton()->activate();
        }
    }
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(picks.at(0).at(0).toString(), QStringLiteral("r1"));
    ASSERT_EQ(deletes.count(), 1);
    capture.title = QStringLiteral("Standup");
    row.bind(capture);
    EXPECT_EQ(row.title(), QStringLiteral("Standup"));
}

TEST(MeetingRowsTest, MeetingRowsOpenOnlyWithARoom)
{
    LibraryMeetingRowView row;
    QSignalSpy opens(&row, &LibraryMeetingRowView::open);
    row.bind(QStringLiteral("Sync"), QStringLiteral("Zoom"), QStringLiteral("zoom"), QStringLiteral("Zoom"), QString(), false);
    EXPECT_FALSE(row.openable());
    row.bind(QStringLiteral("Sync"), QStringLiteral("Zoom"), QStringLiteral("zoom"), QStringLiteral("Zoom"),
             QStringLiteral("14:05"), true);
    EXPECT_TRUE(row.openable());
    EXPECT_EQ(row.title(), QStringLiteral("Sync"));
}

// A row the list recycles for another meeting keeps its tile and menu: the tile takes the new
// source, and a menu open on the earlier meeting's choices closes.
TEST(MeetingRowsTest, ARecycledRowTakesTheNextMeetingInPlace)
{
    QWidget window;
    window.resize(600, 400);
    auto* row = new LibraryMeetingRowView(&window);
    row->setGeometry(0, 0, 600, 56);
    new OverlayHost(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    row->bind(QStringLiteral("Sync"), QString(), QStringLiteral("zoom"), QStringLiteral("Zoom"), QString(), true);
    auto* tile = row->findChild<MeetingSourceTile*>();
    ASSERT_NE(tile, nullptr);
    EXPECT_FALSE(tile->toolTip().isEmpty());
    row->bind(QStringLiteral("Walk"), QString(), QStringLiteral("in_person"), QString(), QString(), true);
    EXPECT_EQ(row->findChildren<MeetingSourceTile*>(), QList<MeetingSourceTile*>{tile});
    EXPECT_EQ(tile->source(), QStringLiteral("in_person"));
    EXPECT_TRUE(tile->toolTip().isEmpty()) << "an in-person tile names no app";
    EXPECT_EQ(tile->fill(currentTokens()).rgba(), 0xFF8E3F00u);

    row->setMenu({MenuChoice{QStringLiteral("remove"), QStringLiteral("Remove from my list")},
                  MenuChoice{QStringLiteral("delete"), QStringLiteral("Delete for everyone"), true}},
                 QString());
    AnchoredMenu* menu = row->menu();
    ASSERT_NE(menu, nullptr);
    menu->open();
    ASSERT_TRUE(menu->isOpen());
    row->setMenu({MenuChoice{QStringLiteral("remove"), QStringLiteral("Remove from my list")}}, QString());
    EXPECT_EQ(row->menu(), menu);
    EXPECT_FALSE(menu->isOpen()) << "a menu showing the earlier choices stayed open";
    EXPECT_EQ(row->menuItems().size(), 1);
    row->setMenu({}, QString());
    EXPECT_EQ(row->menu(), nullptr);
}

} // namespace
} // namespace tolvik
