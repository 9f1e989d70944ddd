#include "screens/chat/room_message_actions.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/forwarding/forward_picker.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

// The actions over recorded stand-ins for the chat state, the account and the snack bars.
class RoomMessageActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = std::make_unique<QWidget>();
        MessageActionDeps d;
        d.signedInUserId = [this]() -> std::optional<QString> { return account; };
        d.accountCheck = [this]() -> std::function<bool()> {
            const std::optional<QString> taken = account;
            return [this, taken] { return account == taken; };
        };
        d.watchAccount = [this](QObject*, std::function<void()> onChange) { accountWatchers.append(onChange); };
        d.rooms = [this] { return rooms; };
        d.selectedRoom = [this]() -> std::optional<ChatRoom> { return rooms.isEmpty() ? std::nullopt : std::optional(rooms.first()); };
        d.pin = [this](QString id) -> QCoro::Task<bool> {
            pinned.append(id);
            co_return !refused.contains(id);
        };
        d.setStarred = [this](QString, QString id, bool starred) -> QCoro::Task<bool> {
            starCalls.append(id + (starred ? QStringLiteral("+") : QStringLiteral("-")));
            co_return !refused.contains(id);
        };
        d.saveAlbumItem = [this](ChatMessage m) -> QCoro::Task<bool> {
            saves.append(m.id);
            co_return !refused.contains(m.id);
        };
        d.deleteForEveryone = [this](QString id) -> QCoro::Task<void> {
            deleted.append(id);
            if (onDelete)
                onDelete(id);
            if (refused.contains(id))
                throw std::runtime_error("refused");
            co_return;
        };
        d.deleteForMe = [this](QList<ChatMessage> messages) -> QCoro::Task<void> {
            for (const ChatMessage& m : messages)
                hidden.append(m.id);
            if (hideRefused)
                throw std::runtime_error("refused");
            co_return;
        };
        d.restore = [this](QString id, QString userId) -> QCoro::Task<void> {
            restored.append(id + QLatin1Char('@') + userId);
            co_return;
        };
        d.refreshMessages = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        d.confirm = [this](QString title, QString text) -> QCoro::Task<bool> {
            questions.append(title + QStringLiteral(" | ") + text);
            co_return confirmAnswer;
        };
        d.chooseDelete = [this](QString title, bool offerEveryone) -> QCoro::Task<std::optional<DeleteChoice>> {
            sheetTitle = title;
            everyoneOffered = offerEveryone;
            co_return choice;
        };
        d.pickAndForward = [this](QList<ChatRoom>, QString, QList<ChatMessage>) -> QCoro::Task<std::optional<ForwardStart>> {
            ++pickerOpened;
            co_return std::nullopt;
        };
        d.copyText = [this](const QString& text) {
            copied = text;
            return clipboardWorks;
        };
        d.showSnack = [this](const SnackBarRequest& request) {
            snacks.append(request);
            return quint64(snacks.size());
        };
        d.dismissSnack = [this](quint64 id) { dismissed.append(id); };
        actions = std::make_shared<ChatMessageActions>(context.get(), std::move(d));
    }

    ChatMessage message(int n, const char* sender = "me")
    {
        ChatMessage m;
        m.id = QStringLiteral("m%1").arg(n);
        m.roomId = QStringLiteral("r1");
        m.senderId = QString::fromLatin1(sender);
        m.senderName = QStringLiteral("Ana");
        m.content = QStringLiteral("text %1").arg(n);
        m.createdAt = Instant::fromSeconds(1'700'000'000 + n * 60);
        return m;
    }
    QStringList snackTexts() const
    {
        QStringList texts;
        for (const SnackBarRequest& r : snacks)
            texts.append(r.text);
        return texts;
    }

    std::unique_ptr<QWidget> context;
    std::shared_ptr<ChatMessageActions> actions;
    std::optional<QString> account = QStringLiteral("me");
    QList<std::function<void()>> accountWatchers;
    QList<ChatRoom> rooms;
    QStringList refused;
    bool hideRefused = false;
    bool confirmAnswer = true;
    bool clipboardWorks = true;
    std::optional<DeleteChoice> choice;
    std::function<void(const QString&)> onDelete;
    QStringList pinned, deleted, hidden, restored, questions, starCalls, saves;
    QString sheetTitle, copied;
    bool everyoneOffered = false;
    int pickerOpened = 0;
    int refreshes = 0;
    QList<SnackBarRequest> snacks;
    QList<quint64> dismissed;
    int done = 0;
    ChatMessageActions::Done onDone = [this] { ++done; };
};

TEST_F(RoomMessageActionsTest, DeletingSeveralForEveryoneCountsRefusalsAndEndsTheSelection)
{
    refused = {QStringLiteral("m2")};
    test::waitForTask(actions->deleteForEveryoneMultiple({message(1), message(2), message(3)}, onDone));
    EXPECT_EQ(deleted, (QStringList{"m1", "m2", "m3"}));
    EXPECT_EQ(questions, QStringList{QStringLiteral("Delete for everyone? | These 3 messages are removed for "
                                                    "everyone in the chat. You can\u2019t undo this.")});
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("1 message couldn't be deleted")});
    EXPECT_EQ(snacks.first().tone, SnackBarTone::failure);
    EXPECT_EQ(done, 1);

    // Several deletions offer no undo, even when all went through.
    snacks.clear();
    refused.clear();
    test::waitForTask(actions->deleteForEveryoneMultiple({message(4), message(5)}, onDone));
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_EQ(done, 2);
}

TEST_F(RoomMessageActionsTest, AnotherAccountSigningInStopsAMultiDeleteSilently)
{
    onDelete = [this](const QString& id) {
        if (id == QLatin1String("m1"))
            account = QStringLiteral("other");
    };
    refused = {QStringLiteral("m1")};
    test::waitForTask(actions->deleteForEveryoneMultiple({message(1), message(2), message(3)}, onDone));
    EXPECT_EQ(deleted, QStringList{QStringLiteral("m1")});
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_EQ(done, 0);
}

TEST_F(RoomMessageActionsTest, DecliningAConfirmationChangesNothing)
{
    confirmAnswer = false;
    test::waitForTask(actions->deleteForEveryoneMultiple({message(1), message(2)}, onDone));
    test::waitForTask(actions->deleteForMeMultiple({message(1)}, onDone));
    test::waitForTask(actions->deleteForEveryone(message(3)));
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_TRUE(hidden.isEmpty());
    EXPECT_EQ(done, 0);
    EXPECT_EQ(questions.at(1), QStringLiteral("Delete messages from your view? | This message is removed from your view only."));
    EXPECT_EQ(questions.at(2), QStringLiteral("Delete for everyone? | This message is removed for everyone in the chat."));
}

TEST_F(RoomMessageActionsTest, DeleteSheetOffersEveryoneOnlyForOwnMessages)
{
    choice = DeleteChoice::forMe;
    test::waitForTask(actions->showDeleteSelectedSheet({message(1), message(2, "bob")}, QStringLiteral("me"), onDone));
    EXPECT_EQ(sheetTitle, QStringLiteral("Delete 2 messages?"));
    EXPECT_FALSE(everyoneOffered);
    EXPECT_EQ(hidden, (QStringList{"m1", "m2"}));
    EXPECT_EQ(questions.last(), QStringLiteral("Delete messages from your view? | These 2 messages are removed from your view only."));
    EXPECT_EQ(done, 1);

    // Even a forged "for everyone" answer deletes only for me when it was not offered.
    choice = DeleteChoice::forEveryone;
    test::waitForTask(actions->showDeleteSelectedSheet({message(3, "bob")}, QStringLiteral("me"), onDone));
    EXPECT_EQ(sheetTitle, QStringLiteral("Delete message?"));
    EXPECT_TRUE(deleted.isEmpty());

    test::waitForTask(actions->showDeleteSelectedSheet({message(4)}, QStringLiteral("me"), onDone));
    EXPECT_TRUE(everyoneOffered);
    EXPECT_EQ(deleted, QStringList{QStringLiteral("m4")});

    // A refused hide reports every message and still completes.
    hideRefused = true;
    snacks.clear();
    test::waitForTask(actions->deleteForMeMultiple({message(5), message(6)}, onDone));
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("2 messages couldn't be deleted")});
    EXPECT_EQ(done, 4);
}

TEST_F(RoomMessageActionsTest, OneDeleteForEveryoneOffersUndoForTheAccountThatDeleted)
{
    test::waitForTask(actions->deleteForEveryone(message(1)));
    ASSERT_EQ(snacks.size(), 1);
    const SnackBarRequest offer = snacks.first();
    EXPECT_EQ(offer.text, QStringLiteral("Message deleted"));
    EXPECT_EQ(offer.actionLabel, QStringLiteral("Undo"));
    EXPECT_LE(offer.durationMs, 0); // stays until used, dismissed or replaced
    EXPECT_TRUE(offer.yieldsToNext);
    EXPECT_FALSE(offer.group.isEmpty());
    // On the primary colour, where its action takes the colour drawn on the accent.
    EXPECT_EQ(offer.tone, SnackBarTone::primary);

    offer.onAction();
    test::pumpUntil([this] { return !restored.isEmpty(); }, 2000);
    EXPECT_EQ(restored, QStringList{QStringLiteral("m1@me")});

    // After another account signs in the offer leaves, and a stale Undo restores nothing.
    ASSERT_EQ(accountWatchers.size(), 1);
    account = QStringLiteral("other");
    accountWatchers.first()();
    EXPECT_EQ(dismissed, QList<quint64>{1});
    restored.clear();
    offer.onAction();
    QCoreApplication::processEvents();
    EXPECT_TRUE(restored.isEmpty());
}

TEST_F(RoomMessageActionsTest, RefusedSingleDeleteReportsWithoutUndo)
{
    refused = {QStringLiteral("m1")};
    test::waitForTask(actions->deleteForEveryone(message(1)));
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("Failed to delete: refused")});
    EXPECT_TRUE(accountWatchers.isEmpty());

    snacks.clear();
    test::waitForTask(actions->deleteForMe(message(2)));
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("Message removed from your view")});
    EXPECT_EQ(snacks.first().tone, SnackBarTone::primary);
}

TEST_F(RoomMessageActionsTest, PinningASelectionSkipsPinnedMessagesAndCountsAcceptedPins)
{
    ChatMessage a = message(1);
    ChatMessage b = message(2);
    a.isPinned = b.isPinned = true;
    test::waitForTask(actions->pinMessages({a, b}, onDone));
    EXPECT_TRUE(pinned.isEmpty());
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("No messages pinned (may already be pinned)")});
    EXPECT_EQ(done, 1);

    snacks.clear();
    refused = {QStringLiteral("m4")};
    test::waitForTask(actions->pinMessages({a, message(3), message(4), message(5)}, onDone));
    EXPECT_EQ(pinned, (QStringList{"m3", "m4", "m5"}));
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("2 messages pinned")});
    EXPECT_EQ(snacks.first().durationMs, 2000);
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(done, 2);
}

TEST_F(RoomMessageActionsTest, ForwardWithoutRoomsNeverOpensThePicker)
{
    test::waitForTask(actions->forwardMessages({message(1)}, onDone));
    EXPECT_EQ(pickerOpened, 0);
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("No chats available. Create a chat first.")});
    test::waitForTask(actions->forwardMessages({}, onDone));
    EXPECT_EQ(snackTexts().last(), QStringLiteral("No messages selected to forward"));

    ChatRoom room;
    room.id = QStringLiteral("r2");
    rooms = {room};
    test::waitForTask(actions->forwardMessages({message(1)}, onDone));
    EXPECT_EQ(pickerOpened, 1);
    EXPECT_EQ(done, 0); // cancelled in the picker
}

TEST_F(RoomMessageActionsTest, CopyReportsTheCountOrKeepsTheSelectionWhenTheClipboardRefuses)
{
    actions->copyMessages({message(2), message(1)}, onDone);
    EXPECT_TRUE(copied.startsWith(QStringLiteral("[")));
    EXPECT_TRUE(copied.indexOf(QStringLiteral("text 1")) < copied.indexOf(QStringLiteral("text 2")));
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("Copied 2 messages")});
    EXPECT_EQ(done, 1);

    clipboardWorks = false;
    actions->copyMessages({message(1)}, onDone);
    EXPECT_EQ(snackTexts().last(), QStringLiteral("Couldn't copy the messages"));
    EXPECT_EQ(done, 1);
}

TEST_F(RoomMessageActionsTest, StarResultsShowOnlyWhileTheScreenIsThere)
{
    test::waitForTask(actions->setStarred(message(1), true));
    refused = {QStringLiteral("m2")};
    test::waitForTask(actions->setStarred(message(2), false));
    EXPECT_EQ(snackTexts(), (QStringList{"Added to favourites", "Couldn't update favourites. Please try again."}));
    EXPECT_EQ(snacks.last().tone, SnackBarTone::failure);

    context.reset();
    test::waitForTask(actions->setStarred(message(1), false));
    EXPECT_EQ(snacks.size(), 2);
}

ChatMessage albumItem(int n, MessageType type, const char* url)
{
    ChatMessage m;
    m.id = QStringLiteral("a%1").arg(n);
    m.roomId = QStringLiteral("r1");
    m.senderId = QStringLiteral("me");
    m.messageType = type;
    if (url)
        m.fileUrl = QString::fromLatin1(url);
    m.createdAt = Instant::fromSeconds(1'700'000'000 + n);
    return m;
}

TEST_F(RoomMessageActionsTest, AlbumSavesCountWhatReachedTheDeviceAndNameWhatWasSaved)
{
    struct Case
    {
        const char* name;
        QList<ChatMessage> album;
        QStringList refusedIds;
        QStringList expectedSaves;
        QString expectedSnack; // empty: no summary at all
    };
    const QList<Case> cases = {
        {"three images, one fails",
         {albumItem(1, MessageType::image, "https://h/1.jpg"), albumItem(2, MessageType::image, "https://h/2.jpg"),
          albumItem(3, MessageType::image, "https://h/3.jpg")},
         {QStringLiteral("a2")},
         {"a1", "a2", "a3"},
         QStringLiteral("Saved 2 of 3")},
        {"a photo and a PDF, both saved",
         {albumItem(4, MessageType::image, "https://h/4.jpg"), albumItem(5, MessageType::file, "https://h/5.pdf")},
         {},
         {"a4", "a5"},
         QStringLiteral("Saved 2 items")},
        {"items still uploading are left out of the count",
         {albumItem(6, MessageType::image, "https://h/6.jpg"), albumItem(7, MessageType::image, nullptr),
          albumItem(8, MessageType::image, "")},
         {},
         {"a6"},
         QStringLiteral("Saved 1 images")},
        {"nothing with a file: nothing happens", {albumItem(9, MessageType::image, nullptr)}, {}, {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snacks.clear();
        saves.clear();
        refused = c.refusedIds;
        test::waitForTask(actions->downloadAlbum(c.album));
        EXPECT_EQ(saves, c.expectedSaves);
        if (c.expectedSnack.isEmpty()) {
            EXPECT_TRUE(snacks.isEmpty());
        } else {
            ASSERT_EQ(snacks.size(), 1);
            EXPECT_EQ(snacks.first().text, c.expectedSnack);
            EXPECT_EQ(snacks.first().durationMs, 2000);
        }
    }
}

TEST_F(RoomMessageActionsTest, StarringAnAlbumSkipsRefusalsAndItemsWithoutARoom)
{
    refused = {QStringLiteral("a2")};
    ChatMessage roomless = albumItem(3, MessageType::image, "https://h/3.jpg");
    roomless.roomId.reset();
    test::waitForTask(actions->starAlbum({albumItem(1, MessageType::image, "https://h/1.jpg"),
                                          albumItem(2, MessageType::image, "https://h/2.jpg"), roomless},
                                         true));
    // One at a time, in order; the roomless one is never sent.
    EXPECT_EQ(starCalls, (QStringList{"a1+", "a2+"}));
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("Starred 1 of 3")});

    snacks.clear();
    refused.clear();
    test::waitForTask(actions->starAlbum({albumItem(4, MessageType::image, "https://h/4.jpg"),
                                          albumItem(5, MessageType::image, "https://h/5.jpg")},
                                         false));
    EXPECT_EQ(starCalls.mid(2), (QStringList{"a4-", "a5-"}));
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("Unstarred 2 images")});

    // The screen gone: the work is done, nothing is reported.
    snacks.clear();
    context.reset();
    test::waitForTask(actions->starAlbum({albumItem(6, MessageType::image, "https://h/6.jpg")}, true));
    EXPECT_EQ(starCalls.last(), QStringLiteral("a6+"));
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(RoomMessageActionsTest, AlbumDeletesReportOneSummaryOnThePrimaryColour)
{
    const QList<ChatMessage> four = {albumItem(1, MessageType::image, "https://h/1.jpg"),
                                     albumItem(2, MessageType::image, "https://h/2.jpg"),
                                     albumItem(3, MessageType::image, "https://h/3.jpg"),
                                     albumItem(4, MessageType::image, "https://h/4.jpg")};
    // For me: all at once, no question; a refusal removes none.
    hideRefused = true;
    test::waitForTask(actions->deleteAlbumForMe(four));
    EXPECT_EQ(hidden, (QStringList{"a1", "a2", "a3", "a4"}));
    EXPECT_TRUE(questions.isEmpty());
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.first().text, QStringLiteral("Removed 0 of 4"));
    EXPECT_EQ(snacks.first().tone, SnackBarTone::primary);
    snacks.clear();
    hideRefused = false;
    test::waitForTask(actions->deleteAlbumForMe(four.mid(0, 2)));
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("Removed 2 from your view")});

    // For everyone: one question for the album, then one at a time, refusals counted, no undo.
    snacks.clear();
    refused = {QStringLiteral("a3")};
    test::waitForTask(actions->deleteAlbumForEveryone(four));
    EXPECT_EQ(questions, QStringList{QStringLiteral("Delete for everyone? | These 4 messages are removed for "
                                                    "everyone in the chat. You can\u2019t undo this.")});
    EXPECT_EQ(deleted, (QStringList{"a1", "a2", "a3", "a4"}));
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.first().text, QStringLiteral("Deleted 3 of 4"));
    EXPECT_EQ(snacks.first().tone, SnackBarTone::primary);
    EXPECT_TRUE(snacks.first().actionLabel.isEmpty());

    // Declined: nothing is deleted.
    snacks.clear();
    deleted.clear();
    confirmAnswer = false;
    test::waitForTask(actions->deleteAlbumForEveryone(four));
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(RoomMessageActionsTest, AnotherAccountSigningInStopsAnAlbumDeleteSilently)
{
    onDelete = [this](const QString& id) {
        if (id == QLatin1String("a2"))
            account = QStringLiteral("other");
    };
    test::waitForTask(actions->deleteAlbumForEveryone({albumItem(1, MessageType::image, "https://h/1.jpg"),
                                                       albumItem(2, MessageType::image, "https://h/2.jpg"),
                                                       albumItem(3, MessageType::image, "https://h/3.jpg")}));
    EXPECT_EQ(deleted, (QStringList{"a1", "a2"}));
    EXPECT_TRUE(snacks.isEmpty());
}

} // namespace
} // namespace tolvik
