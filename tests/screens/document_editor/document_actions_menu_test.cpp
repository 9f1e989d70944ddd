// The document actions over the stand-in.
#include "screens/documents/document_actions_menu.h"

#include "dev_backend.h"
#include "documents/document_records.h"
#include "models/documents/document_file_error.h"
#include "models/sharing/system_share.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/documents/open_documents.h"
#include "providers/state/state_container.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {
namespace {

const char* const kActedDocId = "8c3e0c2e-3b4d-4c5e-8f90-a1b2c3d4e5f6";

class RecordingShare final : public SystemShare
{
public:
    QCoro::Task<void> shareText(QString text, std::optional<QRect>) override
    {
        shared << text;
        co_return;
    }
    QStringList shared;
};

Document page(const QString& title, std::optional<QString> content)
{
    Document document;
    document.id = QString::fromLatin1(kActedDocId);
    document.title = title;
    document.content = std::move(content);
    return document;
}

TEST(DocumentActionsNamesTest, APageDownloadsAsMarkdownUnlessItsTitleSaysSoAlready)
{
    const struct
    {
        const char* title;
        DocumentType type;
        const char* fileUrl;
        const char* externalUrl;
        const char* name;
    } cases[] = {
        {"notes.md", DocumentType::markdown, nullptr, nullptr, "notes.md"},
        {"Plan", DocumentType::markdown, nullptr, nullptr, "Plan.md"},
        {"md", DocumentType::markdown, nullptr, nullptr, "md.md"},
        {"Site", DocumentType::linked, nullptr, "https://example.com", "Site.html"},
        {"Site", DocumentType::linked, nullptr, nullptr, "Site.md"},
        {"Scan", DocumentType::imported, "files/scan.pdf", nullptr, "scan.pdf"},
        {"Scan", DocumentType::imported, nullptr, nullptr, "Scan.md"},
    };
    for (const auto& c : cases) {
        Document document = page(QString::fromLatin1(c.title), QString());
        document.type = c.type;
        if (c.fileUrl) {
            document.fileUrl = QString::fromLatin1(c.fileUrl);
            document.fileName = QStringLiteral("scan.pdf");
        }
        if (c.externalUrl)
            document.externalUrl = QString::fromLatin1(c.externalUrl);
        EXPECT_EQ(documentDownloadName(document), QString::fromLatin1(c.name)) << c.title;
    }
    EXPECT_EQ(documentActionFailureText(QStringLiteral("Failed to share document"),
                                        std::make_exception_ptr(DocumentFileException(QStringLiteral("Gone"), false))),
              QStringLiteral("Failed to share document: Gone"));
    EXPECT_EQ(documentActionFailureText(QStringLiteral("Failed to download file"),
                                        std::make_exception_ptr(std::runtime_error("x"))),
              QStringLiteral("Failed to download file. Please try again."));
}

class DocumentActionsMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        const QString token = ada.account().accessToken;
        test::showProcessTokens([token]() -> std::optional<QString> { return token; });
        team = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        env.share = &share;
        env.saves = DownloadSaveServiceOptions{.downloadsFolder = downloads.path(), .documentsFolder = std::nullopt};
    }
    void TearDown() override
    {
        menu.reset();
        test::drainEvents();
        test::hideProcessTokens();
    }

    void storeDocument(const char* content)
    {
        devbackend::Store& store = process.backend()->store();
        devbackend::documentRoutesWrite(store, Json{{"id", kActedDocId},
                                                   {"title", "Plan"},
                                                   {"content", content},
                                                   {"team_id", team.toStdString()},
                                                   {"user_id", ada.account().userId.toStdString()},
                                                   {"created_by", ada.account().userId.toStdString()}});
        devbackend::documentRoutesIndex(store, team, QString::fromLatin1(kActedDocId));
    }
    QString snack() const { return snacks.snacks->currentText(); }
    // Bars follow each other after the host's gap, on the fake clock.
    bool shows(const QString& text)
    {
        for (int i = 0; i < 100 && snack() != text; ++i) {
            process.clock().advanceMs(100);
            test::drainEvents();
        }
        return snack() == text;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks;
    QTemporaryDir downloads;
    RecordingShare share;
    DocumentActionsEnv env;
    QString team;
    std::unique_ptr<DocumentActionsMenu> menu;
};

TEST_F(DocumentActionsMenuTest, VersionHistoryNeedsACallbackAndDeleteComesLast)
{
    for (const bool history : {false, true}) {
        int shown = 0;
        menu = std::make_unique<DocumentActionsMenu>(window.state(), page(QStringLiteral("Plan"), QStringLiteral("x")),
                                                     history ? std::function<void()>([&shown] { ++shown; }) : nullptr, env,
                                                     &snacks.window);
        QStringList labels;
        for (const DocumentActionsMenu::Entry& entry : menu->entries())
            labels << entry.label;
        QStringList expected{QStringLiteral("Share"), QStringLiteral("Share via..."), QStringLiteral("Share to Chat"),
                             QStringLiteral("Make a copy"), QStringLiteral("Download")};
        if (history)
            expected << QStringLiteral("Version history");
        expected << QStringLiteral("Delete");
        EXPECT_EQ(labels, expected) << history;
        EXPECT_TRUE(menu->entries().last().destructive);
        if (history) {
            menu->run(QStringLiteral("history"));
            EXPECT_EQ(shown, 1);
        }
    }
}

TEST_F(DocumentActionsMenuTest, EmptyContentSharesNothingButDownloadsAnEmptyFile)
{
    QPointer<QWidget> context(&snacks.window);
    test::waitForTask(shareDocument(context, window.state(), page(QStringLiteral("Plan"), QString()), env));
    EXPECT_TRUE(share.shared.isEmpty());
    EXPECT_EQ(snack(), QStringLiteral("No content to share"));

    test::waitForTask(shareDocument(context, window.state(), page(QStringLiteral("Plan"), QStringLiteral("# Plan")), env));
    EXPECT_EQ(share.shared, QStringList{QStringLiteral("# Plan")});

    test::waitForTask(downloadDocument(context, window.state(), page(QStringLiteral("Plan"), std::nullopt), env));
    QFile saved(QDir(downloads.path()).filePath(QStringLiteral("Plan.md")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().isEmpty());
    EXPECT_TRUE(shows(QStringLiteral("File downloaded successfully!\nLocation: Downloads\nFile: Plan.md")))
        << snack().toStdString();
}

TEST_F(DocumentActionsMenuTest, ACopyOpensAsTheUsersOwnAndDeletingClosesThePane)
{
    storeDocument("Body");
    QPointer<QWidget> context(&snacks.window);
    Document original = page(QStringLiteral("Plan"), QStringLiteral("Body"));
    original.teamId = team;
    test::waitForTask(duplicateDocument(context, window.state(), original));
    EXPECT_TRUE(shows(QStringLiteral("Copied \u2014 this is your own private draft."))) << snack().toStdString();
    const auto& open = window.state().read(openDocumentsProvider).state();
    ASSERT_TRUE(open.primary.has_value());
    EXPECT_NE(open.primary->document.id, original.id) << "the copy opens";

    window.state().read(openDocumentsProvider).open(original);
    test::waitForTask(deleteDocument(context, window.state(), original));
    const auto& after = window.state().read(openDocumentsProvider).state();
    EXPECT_FALSE(after.primary && after.primary->document.id == original.id);
    EXPECT_TRUE(shows(QStringLiteral("Document moved to trash"))) << snack().toStdString();
}

TEST_F(DocumentActionsMenuTest, WithoutRoomsThePickerNeverOpens)
{
    window.state().read(roomsNotifierProvider).setRooms({});
    test::waitForTask(pickChatAndShareDocument(&snacks.window, window.state(), page(QStringLiteral("Plan"), QStringLiteral("x"))));
    EXPECT_EQ(snack(), QStringLiteral("No chats available. Create a chat first."));
    EXPECT_TRUE(snacks.window.findChildren<QWidget*>(QStringLiteral("chat-picker-dialog")).isEmpty());
}

} // namespace
} // namespace tolvik
