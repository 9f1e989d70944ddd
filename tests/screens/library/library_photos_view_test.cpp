#include "screens/library/library_photos_view.h"

#include "providers/library/photo_library_notifier.h"
#include "providers/state/state_container.h"
#include "screens/library/photo_access_pieces.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/filter_pill_row.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>

namespace tolvik {
namespace {

// A photo library of albums of a given size, answering as told.
class FakePhotos final : public PhotoLibrary
{
public:
    FakePhotos() : PhotoLibrary(QStringLiteral("/nonexistent")) {}
    PhotoAccess status() const override { return access; }
    QCoro::Task<PhotoAccess> request() override
    {
        ++requests;
        // The system's prompt takes a moment.
        QTimer prompt;
        prompt.setSingleShot(true);
        prompt.start(5);
        co_await prompt;
        access = granted;
        co_return access;
    }
    QCoro::Task<QList<PhotoCategory>> categories() override
    {
        if (failCategories)
            throw std::runtime_error("cannot list");
        QList<PhotoCategory> out;
        for (const auto& [id, size] : albums)
            out.append(PhotoCategory{id, id + QStringLiteral(" album"), size, std::nullopt});
        co_return out;
    }
    QCoro::Task<QList<PhotoAsset>> page(std::optional<QString> album, int number) override
    {
        asked.append({album.value_or(QStringLiteral("*")), number});
        if (failPages)
            throw std::runtime_error("cannot page");
        int size = allPhotos;
        for (const auto& [id, count] : albums)
            if (album == id)
                size = count;
        QList<PhotoAsset> out;
        for (int i = number * kPageSize; i < std::min(size, (number + 1) * kPageSize); ++i)
            out.append(PhotoAsset{QStringLiteral("a%1").arg(i), AssetMediaType::image, 1000 - i});
        co_return out;
    }
    QCoro::Task<std::optional<QByteArray>> thumbnail(PhotoAsset, int) override { co_return std::nullopt; }

    PhotoAccess access = PhotoAccess::full;
    PhotoAccess granted = PhotoAccess::full;
    QList<std::pair<QString, int>> albums;
    int allPhotos = 0;
    QList<std::pair<QString, int>> asked;
    int requests = 0;
    bool failCategories = false;
    bool failPages = false;
};

class LibraryPhotosViewTest : public ::testing::Test
{
protected:
    StateContainer& window()
    {
        if (!state)
            state = std::make_unique<StateContainer>(
                root, std::vector<ProviderOverride>{photoLibraryStateProvider.overrideWith([this](StateContainer&) {
                    PhotoLibraryDeps deps;
                    deps.library = &photos;
                    deps.preferences = &prefs;
                    deps.ownerId = owner;
                    deps.followAppState = false;
                    return std::make_unique<PhotoLibraryNotifier>(std::move(deps));
                })});
        return *state;
    }
    PhotoLibraryNotifier& holder() { return window().read(photoLibraryStateProvider); }
    bool settled() { return test::pumpUntil([this] { return !holder().state().loading; }); }
    std::optional<QStringList> stored() const
    {
        return prefs.getStringList(QStringLiteral("library_photos_categories_v1_u1"));
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    FakePhotos photos;
    std::optional<QString> owner = QStringLiteral("u1");
    StateContainer root;
    std::unique_ptr<StateContainer> state;
};

TEST_F(LibraryPhotosViewTest, NeverChosenOpensTheChooserAndCancellingStoresNothingChosen)
{
    photos.albums = {{QStringLiteral("trips"), 3}, {QStringLiteral("family"), 2}};
    LibraryPhotosView view(window());
    ASSERT_TRUE(settled());
    ASSERT_EQ(view.bodyKind(), QStringLiteral("chooser"));
    EXPECT_TRUE(libraryPhotosHeaderActions(window()).isEmpty());

    view.chooser()->cancelButton()->activate();
    EXPECT_EQ(stored(), QStringList{});
    EXPECT_EQ(view.bodyKind(), QStringLiteral("none"));
    EXPECT_EQ(view.emptyState()->titleLabel()->text(), QStringLiteral("No albums chosen"));
    EXPECT_TRUE(libraryPhotosHeaderActions(window()).isEmpty());

    // "Choose albums" opens it again with nothing chosen; a second cancel changes nothing.
    dynamic_cast<AppButton*>(view.emptyState()->actionWidget())->activate();
    ASSERT_EQ(view.bodyKind(), QStringLiteral("chooser"));
    EXPECT_EQ(view.chooser()->countText(), QStringLiteral("0 of 2 selected"));
    view.chooser()->cancelButton()->activate();
    EXPECT_EQ(view.bodyKind(), QStringLiteral("none"));
    EXPECT_EQ(stored(), QStringList{});
}

TEST_F(LibraryPhotosViewTest, ChosenAlbumsShowAsPillsOverAGridThatStartsOverPerAlbum)
{
    photos.albums = {{QStringLiteral("trips"), 3}, {QStringLiteral("family"), 2}, {QStringLiteral("work"), 1}};
    // "gone" no longer exists: not shown, and dropped at the next choice.
    prefs.setStringList(QStringLiteral("library_photos_categories_v1_u1"),
                        {QStringLiteral("family"), QStringLiteral("gone"), QStringLiteral("trips")});
    LibraryPhotosView view(window());
    ASSERT_TRUE(settled());
    ASSERT_EQ(view.bodyKind(), QStringLiteral("albums"));
    ASSERT_EQ(holder().state().data->visible().size(), 2);
    EXPECT_EQ(view.albumPills()->value().toString(), QStringLiteral("trips")); // category order, not chosen order
    ASSERT_TRUE(test::pumpUntil([&] { return view.grid()->assets().size() == 3; }));
    EXPECT_EQ(view.grid()->albumId(), QStringLiteral("trips"));

    Q_EMIT view.albumPills()->valueChosen(QStringLiteral("family"));
    ASSERT_TRUE(test::pumpUntil([&] { return view.grid() && view.grid()->assets().size() == 2; }));
    EXPECT_EQ(photos.asked.last(), (std::pair<QString, int>{QStringLiteral("family"), 0}));

    QList<QWidget*> actions = libraryPhotosHeaderActions(window());
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.first()->objectName(), QStringLiteral("photos-manage-access"));
    dynamic_cast<AppInteraction*>(actions.first())->activate();
    qDeleteAll(actions);
    ASSERT_EQ(view.bodyKind(), QStringLiteral("chooser"));
    EXPECT_TRUE(libraryPhotosHeaderActions(window()).isEmpty());
    EXPECT_EQ(view.chooser()->chosen(), (QSet<QString>{QStringLiteral("family"), QStringLiteral("trips"),
                                                       QStringLiteral("gone")}));
    view.chooser()->continueButton()->activate();
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("family"), QStringLiteral("trips")}));
    EXPECT_EQ(view.bodyKind(), QStringLiteral("albums"));
}

TEST_F(LibraryPhotosViewTest, AFailedFirstReadOffersTryAgainAndLaterFailuresKeepTheValue)
{
    photos.failCategories = true;
    LibraryPhotosView view(window());
    ASSERT_TRUE(settled());
    ASSERT_EQ(view.bodyKind(), QStringLiteral("failed"));
    EXPECT_EQ(view.emptyState()->titleLabel()->text(), QStringLiteral("Couldn't read your photos"));

    photos.failCategories = false;
    photos.albums = {{QStringLiteral("trips"), 1}};
    dynamic_cast<AppButton*>(view.emptyState()->actionWidget())->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return view.bodyKind() == QStringLiteral("chooser"); }));

    photos.failCategories = true;
    PhotoLibraryNotifier& notifier = holder();
    const PhotoLibraryValue before = notifier.state();
    test::waitForTask(notifier.refreshPhotos());
    EXPECT_EQ(notifier.state(), before);
}

TEST_F(LibraryPhotosViewTest, EachAccessShowsItsScreen)
{
    const std::vector<std::pair<PhotoAccess, const char*>> cases{
        {PhotoAccess::denied, "Photo access is off"},
        {PhotoAccess::restricted, "Photo access is restricted"},
    };
    for (const auto& [access, title] : cases) {
        photos.access = access;
        state.reset();
        LibraryPhotosView view(window());
        ASSERT_TRUE(settled());
        EXPECT_EQ(view.emptyState()->titleLabel()->text(), QString::fromLatin1(title));
        // No system settings page to open here.
        EXPECT_EQ(view.emptyState()->actionWidget(), nullptr);
    }

    photos.access = PhotoAccess::limited;
    photos.allPhotos = 5;
    state.reset();
    LibraryPhotosView limited(window());
    ASSERT_TRUE(settled());
    ASSERT_NE(limited.banner(), nullptr);
    EXPECT_TRUE(limited.banner()->manageButton()->isHidden());
    ASSERT_TRUE(test::pumpUntil([&] { return limited.grid()->assets().size() == 5; }));
    EXPECT_EQ(limited.grid()->albumId(), std::nullopt);
}

TEST_F(LibraryPhotosViewTest, TheIntroAsksAndMovesOnToWhatWasGranted)
{
    photos.access = PhotoAccess::notDetermined;
    photos.albums = {{QStringLiteral("trips"), 1}};
    LibraryPhotosView view(window());
    ASSERT_TRUE(settled());
    ASSERT_EQ(view.bodyKind(), QStringLiteral("intro"));
    view.intro()->continueButton()->activate();
    EXPECT_TRUE(view.intro()->isBusy());
    ASSERT_TRUE(test::pumpUntil([&] { return view.bodyKind() == QStringLiteral("chooser"); }));
    EXPECT_EQ(photos.requests, 1);
}

TEST_F(LibraryPhotosViewTest, ChoosingNeedsAnOwner)
{
    owner.reset();
    photos.albums = {{QStringLiteral("trips"), 1}};
    ASSERT_TRUE(settled());
    holder().choose({QStringLiteral("trips")});
    EXPECT_EQ(holder().state().data->chosen, std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(LibraryPhotosViewTest, TheGridAsksForAnotherPageOnlyAfterAFullOne)
{
    // Album size -> pages asked for while the whole album fits in view.
    const std::vector<std::pair<int, int>> cases{{0, 1}, {59, 1}, {60, 2}, {61, 2}, {120, 3}};
    for (const auto& [size, pages] : cases) {
        photos.albums = {{QStringLiteral("x"), size}};
        photos.asked.clear();
        PhotoAssetGrid grid(photos, QStringLiteral("x"), QStringLiteral("This album is empty"));
        grid.resize(2000, 4000);
        grid.show();
        ASSERT_TRUE(test::pumpUntil([&] { return grid.reachedEnd() && !grid.isLoading(); }));
        test::drainEvents();
        EXPECT_EQ(photos.asked.size(), pages) << size;
        EXPECT_EQ(grid.assets().size(), size);
        EXPECT_EQ(grid.shownEmptyText(), size == 0 ? QStringLiteral("This album is empty") : QString()) << size;
    }

    // A failed page ends paging; a grid with nothing shows its empty text.
    photos.failPages = true;
    photos.asked.clear();
    PhotoAssetGrid failing(photos, QStringLiteral("x"), QStringLiteral("This album is empty"));
    ASSERT_TRUE(test::pumpUntil([&] { return failing.reachedEnd(); }));
    failing.loadMore();
    EXPECT_EQ(photos.asked.size(), 1);
    EXPECT_EQ(failing.shownEmptyText(), QStringLiteral("This album is empty"));
}

TEST_F(LibraryPhotosViewTest, TheGridInASmallViewWaitsForTheScroll)
{
    photos.albums = {{QStringLiteral("x"), 300}};
    PhotoAssetGrid grid(photos, QStringLiteral("x"), QString());
    grid.resize(300, 200);
    grid.show();
    ASSERT_TRUE(test::pumpUntil([&] { return grid.assets().size() == 60 && !grid.isLoading(); }));
    test::drainEvents();
    // 60 cells in rows of 3 run far past 600 points below a 200-point view.
    EXPECT_EQ(photos.asked.size(), 1);
    QScrollBar* bar = grid.scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(test::pumpUntil([&] { return grid.assets().size() == 120; }));
    EXPECT_EQ(photos.asked.last(), (std::pair<QString, int>{QStringLiteral("x"), 1}));
}

TEST(PhotoCategoryChooserTest, SelectAllClearAllAndAnEmptyLibrary)
{
    PhotoCategoryChooser none({}, {});
    EXPECT_EQ(none.emptyText(), QStringLiteral("No photos or videos on this device"));
    EXPECT_FALSE(none.selectAllButton()->interactionEnabled());
    EXPECT_FALSE(none.clearAllButton()->interactionEnabled());

    PhotoCategoryChooser chooser({PhotoCategory{QStringLiteral("a"), QStringLiteral("A"), 4, std::nullopt},
                                  PhotoCategory{QStringLiteral("b"), QStringLiteral("B"), 1, std::nullopt}},
                                 {});
    EXPECT_FALSE(chooser.clearAllButton()->interactionEnabled());
    EXPECT_EQ(chooser.cards().first()->accessibleText(), QStringLiteral("A, 4 items"));
    std::optional<QSet<QString>> passed;
    QObject::connect(&chooser, &PhotoCategoryChooser::continued, [&](const QSet<QString>& ids) { passed = ids; });
    chooser.selectAllButton()->activate();
    EXPECT_EQ(chooser.countText(), QStringLiteral("2 of 2 selected"));
    EXPECT_TRUE(chooser.clearAllButton()->interactionEnabled());
    Q_EMIT chooser.cards().first()->tapped();
    EXPECT_EQ(chooser.chosen(), QSet<QString>{QStringLiteral("b")});
    chooser.selectAllButton()->activate();
    chooser.continueButton()->activate();
    EXPECT_EQ(passed, (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
}

} // namespace
} // namespace tolvik
