#include "screens/library/library_recordings_view.h"

#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "models/library/library_tree_data.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_json_client.h"
#include "services/library/library_tree_service.h"
#include "support/pump_until.h"
#include "utils/time/clock.h"
#include "widgets/calls/call_list_tile.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

namespace tolvik {
namespace {

// The recordings level as the server pages it: held until released, or failing.
class RecordingsLibrary final : public LibraryTreeService
{
public:
    RecordingsLibrary() : LibraryTreeService(BackendJsonClient::signedOut(), Clock::instance()) {}
    QCoro::Task<LibraryPage> tree(LibraryLens, int, std::optional<QString>, TreeQuery query) override
    {
        asked << query.parentId.value_or(QString()) + QLatin1Char('|') + query.cursor.value_or(QString());
        while (hold) {
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(2);
            co_await wait;
        }
        if (fail)
            throw std::runtime_error("offline");
        LibraryPage page;
        page.items = query.cursor ? nextPage : firstPage;
        page.nextCursor = query.cursor ? std::nullopt : cursor;
        co_return page;
    }
    QList<LibraryNodeRef> firstPage;
    QList<LibraryNodeRef> nextPage;
    std::optional<QString> cursor;
    QStringList asked;
    bool hold = false;
    bool fail = false;
};

LibraryDocNode recordedPage(const char* id, const char* title, std::optional<QString> kind = std::nullopt,
                            std::optional<QString> updatedAt = std::nullopt)
{
    LibraryDocNode page;
    page.id = QString::fromLatin1(id);
    page.title = QString::fromLatin1(title);
    page.kind = std::move(kind);
    page.updatedAt = std::move(updatedAt);
    return page;
}

class LibraryRecordingsViewTest : public ::testing::Test
{
protected:
    StateContainer& window()
    {
        if (!state)
            state = std::make_unique<StateContainer>(
                root, std::vector<ProviderOverride>{libraryTreeProvider.overrideWith([this](StateContainer&) {
                    LibraryTreeDeps deps;
                    deps.userId = QStringLiteral("u1");
                    deps.teamId = QStringLiteral("t1");
                    deps.service = &library;
                    return std::make_unique<LibraryTreeNotifier>(std::move(deps));
                })});
        return *state;
    }

    static CallListTile* tileOf(LibraryRecordingsView& view, const char* id)
    {
        return dynamic_cast<CallListTile*>(view.list()->rowForKey(QString::fromLatin1(id)));
    }

    // Noon on the day of the first recording.
    class Noon final : public Clock
    {
    public:
        Instant now() const override { return Instant::fromSeconds(1798632000); }
        qint64 monotonicMicros() const override { return 0; }
    } clock;
    RecordingsLibrary library;
    StateContainer root;
    std::unique_ptr<StateContainer> state;
};

TEST_F(LibraryRecordingsViewTest, SpinsUntilTheFirstAnswerThenListsOnlyPages)
{
    LibrarySectionNode folder;
    folder.id = QStringLiteral("section:old");
    folder.title = QStringLiteral("Old recordings");
    library.firstPage = {recordedPage("r1", "Standup demo", QStringLiteral("recording"), QStringLiteral("2026-12-30T08:00:00Z")),
                         folder, recordedPage("r2", "", QStringLiteral("transcript"), QStringLiteral("not a time")),
                         recordedPage("r3", "Note to self")};
    library.hold = true;
    LibraryRecordingsView view(window(), &clock);
    view.resize(480, 600);
    view.show();
    EXPECT_TRUE(view.showsSpinner());
    ASSERT_TRUE(test::pumpUntil([&] { return !library.asked.isEmpty(); }));
    // Asked and still waiting: the spinner, never the empty text.
    EXPECT_TRUE(view.showsSpinner());
    EXPECT_EQ(view.shownEmptyText(), QString());

    library.hold = false;
    ASSERT_TRUE(test::pumpUntil([&] { return !view.rowIds().isEmpty(); }));
    EXPECT_EQ(library.asked.first(), QStringLiteral("section:recordings|"));
    EXPECT_EQ(view.rowIds(), (QStringList{QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")}));
    EXPECT_FALSE(view.showsSpinner());
    EXPECT_TRUE(view.showMoreButton()->isHidden());

    ASSERT_TRUE(test::pumpUntil([&] { return tileOf(view, "r3") != nullptr; }));
    CallListTile* screen = tileOf(view, "r1");
    CallListTile* transcript = tileOf(view, "r2");
    CallListTile* plain = tileOf(view, "r3");
    ASSERT_TRUE(screen && transcript && plain);
    EXPECT_EQ(screen->title(), QStringLiteral("Standup demo"));
    EXPECT_EQ(screen->subtitle(), QStringLiteral("Recording"));
    EXPECT_EQ(screen->inputs().meta.size(), 1);
    EXPECT_EQ(transcript->title(), QStringLiteral("Untitled"));
    EXPECT_EQ(transcript->subtitle(), QStringLiteral("Voice note"));
    EXPECT_TRUE(transcript->inputs().meta.isEmpty()); // an update time that does not parse
    EXPECT_EQ(plain->subtitle(), QStringLiteral("Voice note"));
    EXPECT_NE(screen->leading().icon, plain->leading().icon);
}

TEST_F(LibraryRecordingsViewTest, EmptyAndFailedLevelsSayWhich)
{
    {
        LibraryRecordingsView view(window());
        ASSERT_TRUE(test::pumpUntil([&] { return !view.shownEmptyText().isEmpty(); }));
        EXPECT_EQ(view.shownEmptyText(), QStringLiteral("Voice notes and screen recordings you send show up here"));
    }
    library.fail = true;
    state.reset();
    LibraryRecordingsView view(window());
    ASSERT_TRUE(test::pumpUntil([&] { return !view.shownEmptyText().isEmpty(); }));
    EXPECT_EQ(view.shownEmptyText(), QStringLiteral("Couldn't load recordings"));
}

TEST_F(LibraryRecordingsViewTest, ShowMoreLoadsTheNextPageAndAFailedPageKeepsTheRows)
{
    library.firstPage = {recordedPage("r1", "First")};
    library.nextPage = {recordedPage("r2", "Second")};
    library.cursor = QStringLiteral("c2");
    LibraryRecordingsView view(window());
    ASSERT_TRUE(test::pumpUntil([&] { return view.rowIds().size() == 1; }));
    ASSERT_FALSE(view.showMoreButton()->isHidden());
    view.showMoreButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return view.rowIds().size() == 2; }));
    EXPECT_EQ(library.asked.last(), QStringLiteral("section:recordings|c2"));
    EXPECT_TRUE(view.showMoreButton()->isHidden());

    // Shown again: the first page is asked for again, and its failure leaves the rows listed.
    library.fail = true;
    LibraryRecordingsView again(window());
    EXPECT_EQ(again.rowIds().size(), 2);
    ASSERT_TRUE(test::pumpUntil([&] {
        const TreeLevel* level = window().read(libraryTreeProvider).state().levels.find(library_keys::recordingsLevelKey());
        return level && level->failed;
    }));
    EXPECT_FALSE(again.rowIds().isEmpty());
    EXPECT_EQ(again.shownEmptyText(), QString());
}

TEST(RecordingKindTest, OnlyTheRecordingKindIsAScreenRecording)
{
    const std::vector<std::pair<std::optional<QString>, RecordingKind>> cases{
        {QStringLiteral("recording"), RecordingKind::recording},
        {QStringLiteral("transcript"), RecordingKind::voiceNote},
        {QStringLiteral("voice_note"), RecordingKind::voiceNote},
        {std::nullopt, RecordingKind::voiceNote},
    };
    for (const auto& [kind, expected] : cases) {
        LibraryDocNode page;
        page.kind = kind;
        EXPECT_EQ(recordingKindOf(page), expected) << kind.value_or(QStringLiteral("(none)")).toStdString();
    }
    EXPECT_EQ(recordingKindName(RecordingKind::voiceNote), QStringLiteral("RecordingKind.voiceNote"));
    EXPECT_EQ(recordingKindLabel(RecordingKind::recording), QStringLiteral("Recording"));
}

} // namespace
} // namespace tolvik
