#include "screens/chat/chat_file_documents_wiring.h"

#include "providers/documents/chat_file_documents.h"
#include "providers/documents/documents_state.h"
#include "providers/teams/workspace_notifier.h"
#include "support/fakes/fake_clock.h"
#include "support/requests_settled.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "support/ui/snack_window.h"
#include "widgets/chat/media/file_message_content.h"
#include "widgets/chat_media/file_card.h"
#include "widgets/chat_media/file_save_control.h"
#include "widgets/common/snack_bar.h"
#include "screens/shell/window_router.h"
#include "widgets/routing/router_view.h"

#include "core/theme/theme_controller.h"

#include "utils/async/spawn.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QTemporaryDir>
#include <QUrl>

namespace tolvik {
namespace {

struct ChatFileShownSnack
{
    QString text;
    bool busy = false;
    SnackBarTone tone = SnackBarTone::plain;
};

// Alice with her personal team, and a shown window with snack bars whose
// timers run on a fake clock.
class ChatFileDocumentsWiringTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        personal = backend->createTeam(QStringLiteral("Personal"), QStringLiteral("personal"), alice.userId);
        signInAlice();
        ASSERT_TRUE(test::teamsWiringSpinUntil(
            [&] { return state->read(activeWorkspaceTeamIdProvider).state() == std::optional<QString>(personal); }));
        ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return state->read(allDocumentsProvider).holdsActiveList(); }));
        QObject::connect(window.snacks.get(), &SnackBarHost::snackBarShown, window.snacks.get(), [this](quint64) {
            auto* bar = qobject_cast<SnackBar*>(window.snacks->currentBar());
            shown.append({window.snacks->currentText(), bar && bar->isBusy(), bar ? bar->tone() : SnackBarTone::plain});
        });
    }
    void TearDown() override
    {
        window.snacks->clear();
        test::settleRequests();
        TeamsWiringTest::TearDown();
    }

    ChatMessage fileMessage(const QString& name, const QString& url)
    {
        ChatMessage message;
        message.id = QStringLiteral("m-") + name;
        message.roomId = QStringLiteral("room-1");
        message.messageType = MessageType::file;
        message.fileName = name;
        message.fileUrl = url;
        message.fileSize = 2048;
        return message;
    }
    QString remoteUrl(const QString& name)
    {
        return url + QStringLiteral("/storage/v1/object/public/documents/chat_uploads/room-1/") + name;
    }
    // Lets the current bar run out and the next one appear.
    void nextBar(qint64 ms) { clock.advanceMs(ms + window.snacks->exitGapMs() + 1); }
    // Waits on real time until `count` notices were shown. The fake clock moves only while a notice
    // waits behind the current bar: moved on every turn, it let a slow machine's save run past its
    // requests' deadlines ("Couldn't reach the server").
    bool shownReaches(qsizetype count)
    {
        return test::teamsWiringSpinUntil(
            [&] {
                if (shown.size() < count && window.snacks->queuedCount() > 0)
                    nextBar(0);
                return shown.size() >= count;
            },
            10000);
    }

    test::FakeClock clock;
    test::SnackWindow window;
    QList<ChatFileShownSnack> shown;
    QString personal;
};

TEST_F(ChatFileDocumentsWiringTest, SavingTellsSavingThenSavedAndASecondTapTellsOpening)
{
    const ChatMessage message = fileMessage(QStringLiteral("Q3 report.pdf"), remoteUrl(QStringLiteral("Q3 report.pdf")));
    test::waitForTask(openChatFileInDocuments(*state, &window.window, message, false, false));
    nextBar(0);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, QStringLiteral("Saving \"Q3 report.pdf\" to Documents…"));
    EXPECT_TRUE(shown[0].busy);
    EXPECT_EQ(shown[1].text, QStringLiteral("Saved \"Q3 report.pdf\" to Documents"));
    EXPECT_FALSE(shown[1].busy);

    ASSERT_TRUE(test::teamsWiringSpinUntil(
        [&] { return state->read(chatFileDocumentsProvider).matchingDocument(QStringLiteral("Q3 report.pdf")).has_value(); }));
    test::waitForTask(openChatFileInDocuments(*state, &window.window, message, false, false));
    nextBar(2000);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[2].text, QStringLiteral("Opening \"Q3 report.pdf\" in Documents"));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/documents/"), "POST").size(), 1);
}

TEST_F(ChatFileDocumentsWiringTest, TheReceiversSaveControlSaysTheFileWentToDocumentsThenTheCardOpensIt)
{
    const QString name = QStringLiteral("Brand guidelines.pdf");
    MessageContentInput input(fileMessage(name, remoteUrl(name)), currentTokens());
    input.isOwn = false;
    StateContainer* container = state.get();
    QPointer<QWidget> view(&window.window);
    input.actions.openFileInDocuments = [container, view](const ChatMessage& message, bool isOwn, bool download) {
        spawn(openChatFileInDocuments(*container, view, message, isOwn, download), "test file tap");
    };
    input.actions.fileSaveControl = [container, view](const ChatMessage& message, const QColor& ink) {
        return chatFileSaveControl(*container, view, message, ink);
    };
    std::unique_ptr<MessageContentView> content = buildFileMessageContent(input, false);
    std::unique_ptr<QWidget> widget(content->childWidget());
    widget->setParent(&window.window);
    widget->show();
    QPointer<FileSaveControl> control = widget->findChild<FileSaveControl*>();
    auto* card = widget->findChild<FileCard*>();
    ASSERT_TRUE(control && card);
    ASSERT_TRUE(control->isVisible());

    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    ASSERT_TRUE(shownReaches(2));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, QStringLiteral("Saving \"Brand guidelines.pdf\" to Documents…"));
    EXPECT_EQ(shown[1].text, QStringLiteral("Saved \"Brand guidelines.pdf\" to Documents"));
    // The file is in Documents now: the control goes, and the card opens that document.
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !control->isVisible(); }));
    test::settleRequests();
    nextBar(2000);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(shownReaches(3));
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[2].text, QStringLiteral("Opening \"Brand guidelines.pdf\" in Documents"));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/documents/"), "POST").size(), 1);
    // The download to the device is silent: no other notice came.
    nextBar(2000);
    EXPECT_EQ(shown.size(), 3);
}

TEST_F(ChatFileDocumentsWiringTest, ASaveThatEndsWhileItsNoticeWaitsNeverShowsSaving)
{
    // A quick second tap: the last notice still shows when this save starts.
    window.snacks->show({QStringLiteral("Opening \"Q3 plan.pdf\" in Documents"), {}, {}, 2000});
    const QString name = QStringLiteral("Launch notes.pdf");
    test::waitForTask(openChatFileInDocuments(*state, &window.window, fileMessage(name, remoteUrl(name)), false, false));
    nextBar(2000);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].text, QStringLiteral("Saved \"Launch notes.pdf\" to Documents"));
    nextBar(8000);
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(ChatFileDocumentsWiringTest, ASaveWhoseTranscriptWasBuiltAnewStillOpensDocuments)
{
    RouterSources sources;
    sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
    auto* router = makeWindowRouter(std::move(sources), state.get(), &window.window);
    router->go(QStringLiteral("/chats"));
    auto* transcript = new QWidget(router);
    const QString name = QStringLiteral("Q3 plan.pdf");
    spawn(openChatFileInDocuments(*state, transcript, fileMessage(name, remoteUrl(name)), false, false), "test file tap");
    // The chat page is built again while the save runs.
    delete transcript;
    ASSERT_TRUE(shownReaches(2));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].text, QStringLiteral("Saved \"Q3 plan.pdf\" to Documents"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/documents"));
}

TEST_F(ChatFileDocumentsWiringTest, AMissingOwnFileFailsAfterTheSavingNotice)
{
    QTemporaryDir dir;
    const QString gone = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.pdf"))).toString();
    test::waitForTask(openChatFileInDocuments(*state, &window.window, fileMessage(QStringLiteral("gone.pdf"), gone),
                                              true, false));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("Saving \"gone.pdf\" to Documents…"));
    // The saving notice is not withdrawn: the failure follows once it ends.
    nextBar(8000);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].text, QStringLiteral("Failed to open: Local file does not exist: ") + gone);
    EXPECT_EQ(shown[1].tone, SnackBarTone::failure);
}

TEST_F(ChatFileDocumentsWiringTest, OnlyOthersReachableFilesCarryTheSaveControlUntilTheFileIsInDocuments)
{
    struct Case
    {
        const char* url;
        bool own;
        bool control;
    };
    const Case cases[] = {
        {"remote", false, true},
        {"remote", true, false},
        {"file:///tmp/a.pdf", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + (c.own ? " own" : " others"));
        const QString address = QString::fromUtf8(c.url) == QLatin1String("remote") ? remoteUrl(QStringLiteral("a.pdf"))
                                                                                     : QString::fromUtf8(c.url);
        MessageContentInput input(fileMessage(QStringLiteral("a.pdf"), address), currentTokens());
        input.isOwn = c.own;
        int taps = 0;
        input.actions.openFileInDocuments = [&](const ChatMessage&, bool, bool) { ++taps; };
        input.actions.fileSaveControl = [&](const ChatMessage& message, const QColor& ink) {
            return chatFileSaveControl(*state, &window.window, message, ink);
        };
        std::unique_ptr<MessageContentView> view = buildFileMessageContent(input, false);
        std::unique_ptr<QWidget> widget(view->childWidget());
        auto* card = widget->findChild<FileCard*>();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->tappable(), !address.isEmpty());
        EXPECT_EQ(widget->findChild<FileSaveControl*>() != nullptr, c.control);
    }

    MessageContentInput input(fileMessage(QStringLiteral("a.pdf"), remoteUrl(QStringLiteral("a.pdf"))), currentTokens());
    input.actions.fileSaveControl = [&](const ChatMessage& message, const QColor& ink) {
        return chatFileSaveControl(*state, &window.window, message, ink);
    };
    std::unique_ptr<MessageContentView> view = buildFileMessageContent(input, false);
    std::unique_ptr<QWidget> widget(view->childWidget());
    widget->show();
    auto* control = widget->findChild<FileSaveControl*>();
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->isVisible());
    // Someone saves "a.pdf" as a document titled "A": the control goes.
    test::waitForTask(state->read(chatFileDocumentsProvider)
                          .openInDocuments(ChatFileForDocuments{QStringLiteral("other"), std::nullopt,
                                                                remoteUrl(QStringLiteral("a.pdf")), QStringLiteral("A"),
                                                                std::nullopt, false}));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !control->isVisible(); }));
}

} // namespace
} // namespace tolvik
