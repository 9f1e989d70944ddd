#include "screens/media_viewer/snack_bar_download_notices.h"

#include "services/media/download_save_service.h"
#include "support/fakes/fake_clock.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace tolvik {
namespace {

TEST(SnackBarDownloadNotices, ShowsTheTextsOnTheViewsWindowAndOnlyWhileItLives)
{
    test::FakeClock clock;
    auto window = std::make_unique<QWidget>();
    window->resize(800, 600);
    auto* overlays = new OverlayHost(window.get());
    auto* snacks = new SnackBarHost(overlays);
    auto* view = new QWidget(window.get());
    window->show();
    SnackBarDownloadNotices notices(view);
    ASSERT_TRUE(notices.isMounted());

    notices.showProgress(QStringLiteral("Downloading image..."));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Downloading image..."));
    notices.showResult(QStringLiteral("Image downloaded successfully!"),
                       SavedFile{QStringLiteral("/d/photo.jpg"), QStringLiteral("Downloads"), QStringLiteral("photo.jpg")});
    clock.advanceMs(snacks->exitGapMs() + 1000);
    EXPECT_EQ(snacks->currentText(),
              QStringLiteral("Image downloaded successfully!\nLocation: Downloads\nFile: photo.jpg"));

    // A result without a file only takes the current bar away.
    notices.showResult(QStringLiteral("Image downloaded successfully!"), SavedFile{std::nullopt, QString(), QStringLiteral("x")});
    clock.advanceMs(snacks->exitGapMs() + 1000);
    EXPECT_FALSE(snacks->isShowing());

    notices.showError(QStringLiteral("Failed to download image: 404"));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Failed to download image: 404"));
    clock.advanceMs(SnackBarDownloadNotices::kErrorMs + snacks->exitGapMs() + 1000);
    notices.showAlreadySaved(QStringLiteral("Image"));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Image already saved to your device"));

    delete view;
    EXPECT_FALSE(notices.isMounted());
    notices.showProgress(QStringLiteral("gone"));
    EXPECT_NE(snacks->currentText(), QStringLiteral("gone"));
}

} // namespace
} // namespace tolvik
