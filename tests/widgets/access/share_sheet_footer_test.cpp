#include "platform/host_channel_error.h"
#include "platform/system_share.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "widgets/access/share_sheet_footer.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

// A share sheet that records what it was given, or refuses like Linux does.
class FooterTestShare final : public SystemShare
{
public:
    QCoro::Task<void> shareText(QString text, std::optional<QRect>) override
    {
        shared.append(text);
        if (unavailable)
            throw HostChannelError(QStringLiteral("unavailable"), QStringLiteral("none"));
        co_return;
    }
    bool unavailable = false;
    QStringList shared;
};

class ShareSheetFooterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setClipboardWriter([this](const QString& text) {
            copied.append(text);
            return true;
        });
    }
    void TearDown() override { setClipboardWriter({}); }

    test::FakeClock clock;
    QStringList copied;
    FooterTestShare share;
};

TEST_F(ShareSheetFooterTest, WithoutAnAddressNeitherButtonWorks)
{
    ShareSheetFooter footer({std::nullopt, QStringLiteral("Plan"), &share});
    EXPECT_FALSE(footer.copyButton()->isInteractive());
    EXPECT_FALSE(footer.shareButton()->isInteractive());
    footer.copyButton()->activate();
    EXPECT_TRUE(copied.isEmpty());
    footer.setUrl(QStringLiteral("https://w.example/app/tasks/t1"));
    EXPECT_TRUE(footer.copyButton()->isInteractive());
    footer.copyButton()->activate();
    EXPECT_EQ(copied, QStringList{QStringLiteral("https://w.example/app/tasks/t1")});
}

TEST_F(ShareSheetFooterTest, CopiedLastsTwoSecondsFromTheLastCopy)
{
    const QString url = QStringLiteral("https://w.example/share/tok");
    ShareSheetFooter footer({url, QStringLiteral("Plan"), &share});
    test::waitForTask(footer.copy(url));
    EXPECT_EQ(footer.copyButton()->label(), QStringLiteral("Copied!"));
    clock.advanceMs(1000);
    test::waitForTask(footer.copy(url));
    clock.advanceMs(1500); // 2.5 s after the first copy
    EXPECT_TRUE(footer.isCopied());
    clock.advanceMs(500);
    EXPECT_FALSE(footer.isCopied());
    EXPECT_EQ(footer.copyButton()->label(), QStringLiteral("Copy link"));
    EXPECT_EQ(copied.size(), 2);
}

TEST_F(ShareSheetFooterTest, SharingSendsTitleAndAddressAndCopiesWhereThereIsNoShareSheet)
{
    const QString url = QStringLiteral("https://w.example/app/tasks/t1");
    ShareSheetFooter footer({url, QStringLiteral("Plan"), &share});
    test::waitForTask(footer.share(url));
    EXPECT_EQ(share.shared, QStringList{QStringLiteral("Plan\nhttps://w.example/app/tasks/t1")});
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_FALSE(footer.isSharing());

    share.unavailable = true;
    test::waitForTask(footer.share(url));
    EXPECT_EQ(copied, QStringList{url});
    EXPECT_TRUE(footer.isCopied());
    EXPECT_FALSE(footer.isSharing());

    // With no share sheet given the link is copied at once.
    ShareSheetFooter bare({url, QStringLiteral("Plan"), nullptr});
    test::waitForTask(bare.share(url));
    EXPECT_EQ(copied, (QStringList{url, url}));
    EXPECT_FALSE(bare.isSharing());

    // This desktop's own share sheet is the unavailable one.
    LinuxSystemShare desktop;
    EXPECT_THROW(test::waitForTask(desktop.shareText(QStringLiteral("x"), std::nullopt)), HostChannelError);
}

} // namespace

} // namespace tolvik
