#include "screens/knowledge/content_share_sheet.h"

#include "models/sharing/system_share.h"
#include "screens/chat/views/picking/chat_picker_dialog.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_button.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

KnowledgeItem shareItem(std::optional<QString> url, std::optional<QString> author = std::nullopt)
{
    KnowledgeItem item;
    item.id = QStringLiteral("article_7");
    item.type = KnowledgeContentType::articles;
    item.title = QStringLiteral("Deep Work");
    item.url = std::move(url);
    item.author = std::move(author);
    return item;
}

class HeldShare final : public SystemShare
{
public:
    QCoro::Task<void> shareText(QString text, std::optional<QRect>) override
    {
        shared.append(text);
        co_return;
    }
    QStringList shared;
};

TEST(ContentShareTextTest, SystemAndChatTextsFollowTheLinkAndAuthor)
{
    const QString link = QStringLiteral("https://x.org/a");
    EXPECT_EQ(knowledgeShareSystemText(shareItem(link)), QStringLiteral("Deep Work\nhttps://x.org/a"));
    EXPECT_EQ(knowledgeShareSystemText(shareItem(std::nullopt)), QStringLiteral("Deep Work\nDeep Work"));
    EXPECT_EQ(knowledgeShareSystemText(shareItem(QString())), QStringLiteral("Deep Work\n"));

    EXPECT_EQ(knowledgeShareChatText(shareItem(link, QStringLiteral("Cal Newport"))),
              QStringLiteral("Deep Work\nby Cal Newport\nhttps://x.org/a"));
    EXPECT_EQ(knowledgeShareChatText(shareItem(link)), QStringLiteral("Deep Work\nhttps://x.org/a"));
    EXPECT_EQ(knowledgeShareChatText(shareItem(QString())), QStringLiteral("Deep Work"));

    EXPECT_EQ(knowledgeSharedToText(QStringLiteral("Design")), QStringLiteral("Shared to Design"));
    EXPECT_EQ(knowledgeSharedToText(std::nullopt), QStringLiteral("Shared to chat"));
    EXPECT_EQ(knowledgeSharedToText(QStringLiteral("  ")), QStringLiteral("Shared to chat"));
}

TEST(ContentShareSheetTest, CopyLinkIsOfferedOnlyWithANonEmptyLink)
{
    const QStringList all{QStringLiteral("Send to Chat"), QStringLiteral("Copy Link"), QStringLiteral("More Options")};
    const QStringList noCopy{QStringLiteral("Send to Chat"), QStringLiteral("More Options")};
    EXPECT_EQ(ContentShareSheet(shareItem(QStringLiteral("https://x.org/a")), {}, nullptr).optionTitles(), all);
    EXPECT_EQ(ContentShareSheet(shareItem(std::nullopt), {}, nullptr).optionTitles(), noCopy);
    EXPECT_EQ(ContentShareSheet(shareItem(QString()), {}, nullptr).optionTitles(), noCopy);
    EXPECT_EQ(ContentShareSheet(shareItem(std::nullopt), {}, nullptr).subtitleLine(), QString());
    EXPECT_EQ(ContentShareSheet(shareItem(std::nullopt, QStringLiteral("Cal")), {}, nullptr).subtitleLine(),
              QStringLiteral("Cal"));
}

TEST(ContentShareSheetTest, EachActionClosesTheSheetAndCopyAndMoreOptionsRecordTheShare)
{
    HeldShare system;
    QStringList recorded;
    QList<QString> chatShares;
    ContentShareDeps deps;
    deps.record = [&](const QString& id, const QString& type) { recorded.append(id + QLatin1Char(' ') + type); };
    deps.systemShare = &system;
    deps.shareToChat = [&](const KnowledgeItem& item) { chatShares.append(item.id); };

    ContentShareSheet withoutLink(shareItem(std::nullopt), deps, nullptr);
    QSignalSpy closes(&withoutLink, &ContentShareSheet::closeRequested);
    withoutLink.moreOptions();
    test::pumpUntil([&] { return !system.shared.isEmpty(); });
    EXPECT_EQ(system.shared, QStringList{QStringLiteral("Deep Work\nDeep Work")});
    EXPECT_EQ(recorded, QStringList{QStringLiteral("article_7 articles")});
    EXPECT_EQ(closes.count(), 1);

    // Send to Chat hands over to the chat flow, which records only after a post.
    withoutLink.sendToChat();
    EXPECT_EQ(chatShares, QList<QString>{QStringLiteral("article_7")});
    EXPECT_EQ(recorded.size(), 1);
    EXPECT_EQ(closes.count(), 2);

    ContentShareSheet linked(shareItem(QStringLiteral("https://x.org/a")), deps, nullptr);
    QSignalSpy linkedCloses(&linked, &ContentShareSheet::closeRequested);
    linked.copyLink();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://x.org/a"));
    EXPECT_EQ(recorded.size(), 2);
    EXPECT_EQ(linkedCloses.count(), 1);
}

TEST(ShareKnowledgeItemToChatTest, ClosingThePickerWithoutAChoicePostsAndRecordsNothing)
{
    test::TestProcessContext process;
    test::TestWindow window{process};
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    window.signIn(ada);
    test::SnackWindow shown;
    auto* caller = new QWidget(&shown.window);
    caller->show();
    QStringList recorded;
    bool done = false;
    const auto run = [&]() -> QCoro::Task<void> {
        QCoro::Task<void> sharing = shareKnowledgeItemToChat(
            caller, window.state(), shareItem(QStringLiteral("https://x.org/a")),
            [&](const QString& id, const QString&) { recorded.append(id); });
        co_await std::move(sharing);
        done = true;
    };
    spawn(run(), "sharing in a test");
    const auto picker = [&]() -> ChatPickerDialog* {
        for (ChatPickerDialog* dialog : shown.window.findChildren<ChatPickerDialog*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    };
    ASSERT_TRUE(test::pumpUntil([&] { return picker() != nullptr; }));
    EXPECT_EQ(picker()->title(), QStringLiteral("Share to"));
    picker()->cancelButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return done; }));
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_FALSE(shown.snacks->isShowing());
}

} // namespace
} // namespace tolvik
