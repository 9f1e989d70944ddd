#include "widgets/chat/media/media_analysis_status.h"

#include "support/pump_until.h"
#include "utils/async/completer.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {

namespace {

const MediaAnalysisLabels kMediaAnalysisTestLabels{QStringLiteral("Transcribing audio..."),
                                                  QStringLiteral("Couldn't transcribe")};

MediaAnalysisResultCard* mediaAnalysisTestCard(std::optional<QString> details, std::optional<QString> label = {})
{
    MediaAnalysisResultCard::Inputs inputs;
    inputs.icon = 0xE412;
    inputs.title = QStringLiteral("Notes");
    inputs.summary = QStringLiteral("Two people talk");
    inputs.detailsLabel = std::move(label);
    inputs.details = std::move(details);
    return new MediaAnalysisResultCard(inputs);
}

} // namespace

TEST(MediaAnalysisStatus, ShowsFailureFirstThenProgressThenTheResult)
{
    const MediaAnalysisStatus::Retry retry = []() -> QCoro::Task<void> { co_return; };
    const struct
    {
        bool inProgress;
        bool failed;
        bool withResult;
        MediaAnalysisStatus::Shown shown;
    } cases[] = {
        {true, true, true, MediaAnalysisStatus::Shown::retry},
        {true, false, true, MediaAnalysisStatus::Shown::inProgress},
        {false, false, true, MediaAnalysisStatus::Shown::result},
        {false, false, false, MediaAnalysisStatus::Shown::nothing},
    };
    for (const auto& c : cases) {
        QWidget parent;
        auto* status = new MediaAnalysisStatus(c.inProgress, c.failed, kMediaAnalysisTestLabels, retry,
                                               c.withResult ? mediaAnalysisTestCard(std::nullopt) : nullptr, &parent);
        EXPECT_EQ(status->shown(), c.shown);
        EXPECT_EQ(status->isHidden(), c.shown == MediaAnalysisStatus::Shown::nothing);
    }
}

TEST(MediaAnalysisStatus, RetryShowsProgressUntilItEndsAndIsInertWithoutOne)
{
    QWidget parent;
    MediaAnalysisStatus inert(false, true, kMediaAnalysisTestLabels, {}, nullptr, &parent);
    EXPECT_EQ(inert.failedText(), QStringLiteral("Couldn't transcribe"));
    inert.retry();
    EXPECT_EQ(inert.shown(), MediaAnalysisStatus::Shown::retry);

    Completer<void> gate;
    int runs = 0;
    MediaAnalysisStatus status(false, true, kMediaAnalysisTestLabels, [&]() -> QCoro::Task<void> {
        ++runs;
        co_await gate.task();
        throw std::runtime_error("still failing");
    }, nullptr, &parent);
    EXPECT_EQ(status.failedText(), QStringLiteral("Couldn't transcribe · Retry"));
    status.retry();
    EXPECT_EQ(status.shown(), MediaAnalysisStatus::Shown::retrying);
    status.retry();
    EXPECT_EQ(runs, 1);
    gate.complete();
    // A failing retry only ends the retrying state.
    ASSERT_TRUE(test::pumpUntil([&] { return status.shown() == MediaAnalysisStatus::Shown::retry; }));
}

TEST(MediaAnalysisResultCard, TogglesDetailsOnlyWhenThereAreAny)
{
    std::unique_ptr<MediaAnalysisResultCard> bare(mediaAnalysisTestCard(QString()));
    EXPECT_EQ(bare->detailsToggle(), nullptr);

    std::unique_ptr<MediaAnalysisResultCard> card(mediaAnalysisTestCard(QStringLiteral("- one\n- two")));
    ASSERT_TRUE(card->detailsToggle());
    EXPECT_EQ(card->detailsToggle()->objectName(), QStringLiteral("media-analysis-details-toggle"));
    EXPECT_EQ(card->detailsToggle()->accessibleName(), QStringLiteral("Details"));
    EXPECT_TRUE(card->detailsView()->isHidden());
    card->toggleDetails();
    EXPECT_TRUE(card->isExpanded());
    EXPECT_FALSE(card->detailsView()->isHidden());
    EXPECT_TRUE(static_cast<MediaAnalysisDetailsText*>(card->detailsView())->plainText().contains(QStringLiteral("two")));

    std::unique_ptr<MediaAnalysisResultCard> named(mediaAnalysisTestCard(QStringLiteral("x"), QStringLiteral("Notes")));
    EXPECT_EQ(named->detailsToggle()->accessibleName(), QStringLiteral("Notes"));
}

} // namespace tolvik
