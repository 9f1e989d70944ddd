#include "screens/meetings/library_meetings_view.h"

#include "app_bootstrap/window/meeting_row_actions_install.h"
#include "screens/meetings/meeting_row_actions.h"
#include "models/library/library_nodes.h"
#include "providers/call_log/call_history_notifier.h"
#include "models/library/library_tree_data.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/meetings/meeting_capture_screen_port.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_json_client.h"
#include "services/library/library_tree_service.h"
#include "services/meetings/meeting_capture_outbox.h"
#include "services/meetings/meeting_capture_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/meeting_capture/meeting_rows.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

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

// Shows `view` and waits until it lists `rows` rows, laid out.
bool libraryMeetingsShown(LibraryMeetingsView& view, int rows, int height = 400)
{
    view.resize(600, height);
    view.show();
    if (!test::pumpUntil([&] { return view.rowKeys().size() == rows; }))
        return false;
    QCoreApplication::processEvents();
    return true;
}

// The row of meeting `id` in `view`, none while it has no such row.
LibraryMeetingRowView* libraryMeetingRow(LibraryMeetingsView& view, const char* id)
{
    return qobject_cast<LibraryMeetingRowView*>(view.list()->rowForKey(QStringLiteral("meeting:") + QLatin1String(id)));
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
                          callHistoryProvider.overrideWith([this](StateContainer&) {
                              CallHistoryPorts ports;
                              ports.removeForMe = [this](QString key) -> QCoro::Task<bool> {
                                  removed << key;
                                  throw std::runtime_error("offline");
                                  co_return false;
                              };
                              return std::make_unique<CallHistoryNotifier>(std::move(ports), Scheduler::instance());
                          }),
                          libraryTreeProvider.overrideWith([this](StateContainer&) {
                              LibraryTreeDeps deps;
                              deps.userId = QStringLiteral("u1");
                              deps.teamId = QStringLiteral("t1");
                              deps.service = &library;
                              return std::make_unique<LibraryTreeNotifier>(std::move(deps));
                          })});
        if (!state->read(meetingRowActionsProvider).state() && lendRowActions)
            installMeetingRowActions(*state);
        return *state;
    }

    MeetingsLibrary library;
    QStringList removed;
    bool captureAvailable = true;
    // The window's root lends the call log's row menu.
    bool lendRowActions = true;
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

TEST_F(LibraryMeetingsViewTest, RowsGetTheMeetingMenuAndItsErrorLineOnlyWithMeetingCapture)
{
    LibraryMeetingNode mine = meeting("s1", "Weekly sync", "tolvik");
    mine.canDeleteForEveryone = true;
    mine.roomId = QStringLiteral("room1");
    library.meetings = {mine, meeting("s2", "Walk", "in_person")};
    test::SnackWindow ui;
    auto* view = new LibraryMeetingsView(window(), &ui.window);
    ASSERT_TRUE(libraryMeetingsShown(*view, 2));
    auto* first = libraryMeetingRow(*view, "s1");
    auto* second = libraryMeetingRow(*view, "s2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    QStringList labels;
    for (const CallListMenuItem& item : first->menuItems())
        labels << item.label;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Remove from my list"), QStringLiteral("Delete for everyone")}));
    ASSERT_EQ(second->menuItems().size(), 1) << "no Delete for everyone without the backend's leave";
    EXPECT_NE(first->menu(), nullptr);
    EXPECT_EQ(first->errorText(), QString());

    // A failed removal puts the row back with the call history's error under it.
    Q_EMIT first->menuItemChosen(QStringLiteral("remove"));
    ASSERT_TRUE(test::pumpUntil([&] { return !window().read(callHistoryProvider).state().meetingErrors.isEmpty(); }));
    EXPECT_EQ(removed, QStringList{QStringLiteral("s1")});
    ASSERT_TRUE(test::pumpUntil([&] {
        auto* row = libraryMeetingRow(*view, "s1");
        return row && row->errorText().startsWith(QStringLiteral("Couldn't remove it: "));
    }));
    auto* failed = libraryMeetingRow(*view, "s1");
    EXPECT_EQ(failed->height(), LibraryMeetingRowView::kHeightWithError);
    EXPECT_TRUE(test::pumpUntil(
        [&] { return ui.snacks->currentText().startsWith(QStringLiteral("Couldn't remove it from your list: ")); }));

    // The error shows only beside a menu: without meeting capture there is neither.
    failed->setMenu({}, QStringLiteral("Couldn't remove it: offline"));
    EXPECT_EQ(failed->menu(), nullptr);
    EXPECT_EQ(failed->errorText(), QString());
    EXPECT_EQ(failed->height(), LibraryMeetingRowView::kHeight);
    delete view;
    captureAvailable = false;
    state.reset();
    LibraryMeetingsView plain(window());
    ASSERT_TRUE(libraryMeetingsShown(plain, 2));
    auto* bare = libraryMeetingRow(plain, "s1");
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->menuItems().isEmpty());
    EXPECT_EQ(bare->menu(), nullptr);
}

// Without the call log's actions lent, a meeting row has no menu even with meeting capture.
TEST_F(LibraryMeetingsViewTest, RowsHaveNoMenuUntilTheCallLogLendsIt)
{
    lendRowActions = false;
    library.meetings = {meeting("s1", "Weekly sync", "tolvik")};
    LibraryMeetingsView view(window());
    ASSERT_TRUE(libraryMeetingsShown(view, 1));
    auto* row = libraryMeetingRow(view, "s1");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->menuItems().isEmpty());
    EXPECT_EQ(row->menu(), nullptr);
}

TEST_F(LibraryMeetingsViewTest, ANewNodeIsBoundAsOneRowAndTheOthersStay)
{
    for (int i = 0; i < 5; ++i)
        library.meetings << meeting(QStringLiteral("s%1").arg(i).toLatin1().constData(), "Sync", "tolvik");
    LibraryMeetingsView view(window());
    ASSERT_TRUE(libraryMeetingsShown(view, 5, 800));
    const int made = view.list()->createdRowCount();
    const int bound = view.rowsBound();
    QWidget* kept = view.list()->rowForKey(QStringLiteral("meeting:s0"));
    ASSERT_NE(kept, nullptr);
    library.meetings << meeting("s5", "New one", "tolvik");
    spawn(window().read(libraryTreeProvider).loadLevel(view.levelKey(), false), "load the meetings again");
    ASSERT_TRUE(test::pumpUntil([&] { return view.rowKeys().size() == 6; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.list()->createdRowCount(), made + 1);
    EXPECT_EQ(view.rowsBound(), bound + 1);
    EXPECT_EQ(view.list()->rowForKey(QStringLiteral("meeting:s0")), kept);
}

// The upload of a picked file: a file that cannot be copied queues nothing, leaves no folder behind
// and says so.
TEST(LibraryMeetingsUploadTest, AFileThatCannotBeCopiedIsToldAndLeavesNoFolder)
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    test::FakeClock clock;
    const QString root = dir.filePath(QStringLiteral("MeetingRecordings"));
    MeetingCaptureOutbox outbox{prefs, root, clock};
    MeetingCaptureQueueParts parts;
    parts.outbox = &outbox;
    parts.userId = QStringLiteral("u1");
    parts.clock = &clock;
    parts.scheduler = &clock;
    MeetingCaptureService service(std::move(parts));
    MeetingCaptureScreenPort port(&service);
    test::SnackWindow ui;

    test::waitForTask(uploadPickedRecording(&ui.window, port, dir.filePath(QStringLiteral("gone.m4a"))));
    ASSERT_TRUE(ui.snacks->isShowing());
    EXPECT_EQ(ui.snacks->currentText(), QStringLiteral("Couldn't add that recording. Try again."));
    EXPECT_TRUE(outbox.load().isEmpty());
    EXPECT_TRUE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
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
