#include "screens/meetings/library_meetings_view.h"

#include "models/library/library_nodes.h"
#include "models/library/library_tree_data.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_json_client.h"
#include "services/library/library_tree_service.h"
#include "support/pump_until.h"
#include "utils/time/clock.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

// The meetings level as the server pages it, per source, or a failure.
class MeetingsLibrary final : public LibraryTreeService
{
public:
    MeetingsLibrary() : LibraryTreeService(BackendJsonClient::signedOut(), Clock::instance()) {}
    QCoro::Task<LibraryPage> tree(LibraryLens, int, std::optional<QString>, TreeQuery query) override
    {
        asked << query.parentId.value_or(QString()) + QLatin1Char('|') + query.meetingSource.value_or(QString());
        if (fail)
            throw std::runtime_error("offline");
        LibraryPage page;
        for (const LibraryMeetingNode& node : meetings)
            if (!query.meetingSource || node.source == *query.meetingSource
                || (*query.meetingSource == u"calls" && node.source != u"in_person" && node.source != u"upload"))
                page.items << LibraryNodeRef(node);
        co_return page;
    }
    QList<LibraryMeetingNode> meetings;
    QStringList asked;
    bool fail = false;
};

LibraryMeetingNode meeting(const char* key, const char* title, const char* source)
{
    LibraryMeetingNode node;
    node.id = LibraryMeetingNode::nodeIdOf(QString::fromLatin1(key));
    node.title = QString::fromLatin1(title);
    node.source = QString::fromLatin1(source);
    return node;
}

PendingCapture onDevice(const char* id, const char* kind, CaptureStage stage)
{
    PendingCapture capture;
    capture.recordingId = QString::fromLatin1(id);
    capture.kind = QString::fromLatin1(kind);
    capture.appName = QString::fromLatin1(id);
    capture.stage = stage;
    return capture;
}

class LibraryMeetingsViewTest : public ::testing::Test
{
protected:
    StateContainer& window()
    {
        if (!state)
            state = std::make_unique<StateContainer>(
                root, std::vector<ProviderOverride>{
                          isMeetingCaptureAvailableProvider.overrideWithValue(captureAvailable),
                          libraryTreeProvider.overrideWith([this](StateContainer&) {
                              LibraryTreeDeps deps;
                              deps.userId = QStringLiteral("u1");
                              deps.teamId = QStringLiteral("t1");
                              deps.service = &library;
                              return std::make_unique<LibraryTreeNotifier>(std::move(deps));
                          })});
        return *state;
    }

    MeetingsLibrary library;
    bool captureAvailable = true;
    StateContainer root;
    std::unique_ptr<StateContainer> state;
};

TEST_F(LibraryMeetingsViewTest, OnDeviceRowsComeFirstAndFollowTheFilter)
{
    library.meetings = {meeting("s1", "Weekly sync", "tolvik"), meeting("s2", "Walk", "in_person")};
    LibraryMeetingsView view(window());
    view.setOnDevice({onDevice("zoom", "call", CaptureStage::held), onDevice("desk", "in_person", CaptureStage::pending),
                      onDevice("file", "upload", CaptureStage::uploading)});
    // The level has not answered yet: the recordings on this device show without a spinner.
    EXPECT_EQ(view.rowTitles(), (QStringList{QStringLiteral("zoom"), QStringLiteral("desk"), QStringLiteral("file")}));
    EXPECT_EQ(view.noticeText(), QString());

    ASSERT_TRUE(test::pumpUntil([&] { return view.rowTitles().size() == 5; }));
    EXPECT_EQ(library.asked, QStringList{QStringLiteral("section:meetings|")});
    EXPECT_EQ(view.rowKeys().mid(3), (QStringList{QStringLiteral("meeting:s1"), QStringLiteral("meeting:s2")}));

    view.pickFilter(QStringLiteral("calls"));
    EXPECT_EQ(view.levelKey(), QStringLiteral("p:section:meetings?source=calls"));
    ASSERT_TRUE(test::pumpUntil([&] { return view.rowTitles().size() == 2; }));
    EXPECT_EQ(view.rowTitles(), (QStringList{QStringLiteral("zoom"), QStringLiteral("Weekly sync")}));
    EXPECT_EQ(library.asked.last(), QStringLiteral("section:meetings|calls"));

    view.pickFilter(QStringLiteral("in_person"));
    ASSERT_TRUE(test::pumpUntil([&] { return view.rowTitles().size() == 2; }));
    EXPECT_EQ(view.rowTitles(), (QStringList{QStringLiteral("desk"), QStringLiteral("Walk")}));
}

TEST_F(LibraryMeetingsViewTest, AFailedLoadAndAnEmptyOneSaySo)
{
    library.fail = true;
    {
        LibraryMeetingsView view(window());
        EXPECT_EQ(view.noticeText(), QStringLiteral("Loading…"));
        ASSERT_TRUE(test::pumpUntil([&] { return view.noticeText() == QStringLiteral("Couldn't load meetings"); }));
        // A failed level still shows the recordings on this device.
        view.setOnDevice({onDevice("zoom", "call", CaptureStage::held)});
        EXPECT_EQ(view.noticeText(), QString());
    }
    library.fail = false;
    LibraryMeetingsView view(window());
    view.pickFilter(QStringLiteral("upload"));
    ASSERT_TRUE(test::pumpUntil([&] { return view.noticeText() == QStringLiteral("Recorded meetings show up here"); }));
    EXPECT_EQ(view.showMoreButton(), nullptr);
}

TEST_F(LibraryMeetingsViewTest, TheUploadActionNarrowsToAnIconButton)
{
    const QList<QWidget*> wide = libraryMeetingsHeaderActions(window(), true);
    ASSERT_EQ(wide.size(), 1);
    EXPECT_EQ(wide.first()->objectName(), QStringLiteral("meetings-upload"));
    ASSERT_NE(qobject_cast<AppButton*>(wide.first()), nullptr);
    EXPECT_EQ(qobject_cast<AppButton*>(wide.first())->label(), QStringLiteral("Upload a recording"));
    const QList<QWidget*> narrow = libraryMeetingsHeaderActions(window(), false);
    ASSERT_EQ(narrow.size(), 1);
    ASSERT_NE(qobject_cast<AppIconButton*>(narrow.first()), nullptr);
    EXPECT_EQ(narrow.first()->objectName(), QStringLiteral("meetings-upload"));
    qDeleteAll(wide);
    qDeleteAll(narrow);

    captureAvailable = false;
    state.reset();
    EXPECT_TRUE(libraryMeetingsHeaderActions(window(), true).isEmpty());
}

TEST(LibraryMeetingsUploadTest, TheFilePickerTakesTheRecordingExtensions)
{
    const QString filter = recordingUploadFilter();
    for (const char* extension : {"m4a", "mp3", "wav", "aac", "ogg", "opus", "flac", "webm", "mp4", "mov", "m4v", "mkv"})
        EXPECT_TRUE(filter.contains(QStringLiteral("*.") + QString::fromLatin1(extension) + QLatin1Char(' '))
                    || filter.contains(QStringLiteral("*.") + QString::fromLatin1(extension) + QLatin1Char(')')))
            << extension;
}

} // namespace
} // namespace tolvik
