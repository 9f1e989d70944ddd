#include "widgets/chat/threads/pull_request_thread_row.h"

#include "widgets/chat/threads/thread_row_parts.h"
#include "widgets/display/web_link.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace tolvik {

namespace {

PullRequest pullRequestRowTestRecord(PullRequestStatus state, std::optional<QString> url)
{
    PullRequest pr;
    pr.repo = QStringLiteral("tolvik/desktop");
    pr.number = 482;
    pr.state = state;
    pr.title = QStringLiteral("Retry sync");
    pr.url = std::move(url);
    pr.ci = PullRequestCi::failed;
    pr.review = PullRequestReview::changesRequested;
    return pr;
}

} // namespace

TEST(PullRequestThreadRow, MergedOutranksCiAndAFailingCiOutranksChangesRequested)
{
    const ThreadRowInputs merged =
        pullRequestThreadRowInputs(pullRequestRowTestRecord(PullRequestStatus::merged, std::nullopt));
    EXPECT_EQ(merged.chip, (ThreadRowChip{QStringLiteral("Merged"), QStringLiteral("success")}));
    EXPECT_EQ(merged.kind, ThreadRowKind::pr);
    EXPECT_EQ(merged.ring, ThreadRowRing(ThreadRowState{QStringLiteral("idle")}));

    const ThreadRowInputs open =
        pullRequestThreadRowInputs(pullRequestRowTestRecord(PullRequestStatus::open, std::nullopt), true);
    EXPECT_EQ(open.chip, (ThreadRowChip{QStringLiteral("CI failed"), QStringLiteral("failure")}));
    EXPECT_EQ(open.meta, (QStringList{QStringLiteral("tolvik/desktop#482"), QStringLiteral("Changes requested")}));
    EXPECT_TRUE(open.runHead);

    PullRequest untitled = pullRequestRowTestRecord(PullRequestStatus::open, std::nullopt);
    untitled.title.clear();
    EXPECT_EQ(pullRequestThreadRowInputs(untitled).title, QStringLiteral("tolvik/desktop#482"));
}

TEST(PullRequestThreadRow, OnlyAWebAddressGivesALinkAndTheWholeRowRunsIt)
{
    QList<QUrl> opened;
    setWebLinkOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    ThreadRow row(pullRequestThreadRowInputs(
        pullRequestRowTestRecord(PullRequestStatus::open, QStringLiteral("https://git.example.com/pr/482"))));
    EXPECT_EQ(row.inputs().linkLabel, QStringLiteral("Open PR"));
    EXPECT_FALSE(row.inputs().opens);
    row.tap();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://git.example.com/pr/482"))});
    // Nothing to open the thread with, so no separate link is drawn.
    EXPECT_TRUE(row.findChildren<ThreadRowLink*>().isEmpty());

    for (const char* address : {"javascript:alert(1)", "ftp://git.example.com/pr/1", "git.example.com/pr/1", ""}) {
        const ThreadRowInputs inputs =
            pullRequestThreadRowInputs(pullRequestRowTestRecord(PullRequestStatus::open, QString::fromUtf8(address)));
        EXPECT_FALSE(inputs.linkAction) << address;
        ThreadRow inert(inputs);
        inert.tap();
    }
    EXPECT_EQ(opened.size(), 1);
    setWebLinkOpener({});
}

} // namespace tolvik
