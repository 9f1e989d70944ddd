#include "screens/meetings/library_meetings_view.h"

#include "models/library/library_doc_node.h"
#include "models/library/library_tree_data.h"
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

// The meetings level as the server pages it, or a failure.
class MeetingsLibrary final : public LibraryTreeService
{
public:
    MeetingsLibrary() : LibraryTreeService(BackendJsonClient::signedOut(), Clock::instance()) {}
    QCoro::Task<LibraryPage> tree(LibraryLens, int, std::optional<QString>, TreeQuery query) override
    {
        asked << query.parentId.value_or(QString());
        if (fail)
            throw std::runtime_error("offline");
        LibraryPage page;
        page.items = meetings;
        co_return page;
    }
    QList<LibraryNodeRef> meetings;
    QStringList asked;
    bool fail = false;
};

LibraryDocNode meetingPage(const char* id, const char* title)
{
    LibraryDocNode page;
    page.id = QString::fromLatin1(id);
    page.title = QString::fromLatin1(title);
    return page;
}

class LibraryMeetingsViewTest : public ::testing::Test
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

    MeetingsLibrary library;
    StateContainer root;
    std::unique_ptr<StateContainer> state;
};

TEST_F(LibraryMeetingsViewTest, LoadsTheMeetingsLevelAndListsItsRows)
{
    library.meetings = {meetingPage("m1", "Weekly sync"), meetingPage("m2", "")};
    LibraryMeetingsView view(window());
    ASSERT_TRUE(test::pumpUntil([&] { return view.rowTitles().size() == 2; }));
    EXPECT_EQ(library.asked, QStringList{QStringLiteral("section:meetings")});
    EXPECT_EQ(view.rowTitles(), (QStringList{QStringLiteral("Weekly sync"), QStringLiteral("Untitled")}));
    EXPECT_EQ(view.noticeText(), QString());
    EXPECT_TRUE(libraryMeetingsHeaderActions(window(), true).isEmpty());
}

TEST_F(LibraryMeetingsViewTest, AFailedLoadOffersRetryAndAnEmptyOneSaysSo)
{
    library.fail = true;
    LibraryMeetingsView view(window());
    ASSERT_TRUE(test::pumpUntil([&] { return view.noticeText() == QStringLiteral("Couldn't load the meetings."); }));
    EXPECT_FALSE(view.retryButton()->isHidden());
    library.fail = false;
    view.retryButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return view.noticeText() == QStringLiteral("No meetings yet"); }));
    EXPECT_TRUE(view.retryButton()->isHidden());
}

} // namespace
} // namespace tolvik
