#include "screens/chat/views/picking/forward_to_screen.h"

#include "core/config/app_constants.h"
#include "models/chat/threads/thread_derivations.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/features/feature_gate_providers.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/backend_api_exception.h"
#include "services/chat/chat_service_errors.h"
#include "services/http/transport_error.h"
#include "support/fixtures/chat_holder_fixture.h"
#include "support/ui/snack_window.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "screens/forwarding/share_sent_moment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

namespace tolvik {

namespace {

ChatMessage forwardTestMessage(const QString& id, MessageType type = MessageType::text,
                               std::optional<QString> fileUrl = std::nullopt, const QString& sender = QString())
{
    ChatMessage m;
    m.id = id;
    m.messageType = type;
    m.fileUrl = std::move(fileUrl);
    m.senderId = sender;
    m.content = QStringLiteral("hello");
    return m;
}

ChatRoom forwardTestRoom(const QString& id, const QString& name, std::optional<QString> parent = std::nullopt,
                         std::optional<QString> level = std::nullopt)
{
    ChatRoom room = chatHolderRoom(id, ChatRoomType::group);
    room.name = name;
    room.parentRoomId = std::move(parent);
    room.viewerAccessLevel = std::move(level);
    return room;
}

QStringList forwardTestIds(const QList<ChatRoom>& rooms)
{
    QStringList ids;
    for (const ChatRoom& room : rooms)
        ids.append(room.id);
    return ids;
}

QCoro::Task<void> forwardTestCollect(QCoro::Task<QStringList> work, std::optional<QStringList>* ids,
                                     std::exception_ptr* failure)
{
    try {
        *ids = co_await std::move(work);
    } catch (...) {
        *failure = std::current_exception();
    }
}

} // namespace

TEST(Forwardable, OnlySettledPlainMessagesTravel)
{
    const auto with = [](const std::function<void(ChatMessage&)>& change) {
        ChatMessage m = forwardTestMessage(QStringLiteral("m"));
        change(m);
        return isForwardable(m);
    };
    EXPECT_TRUE(with([](ChatMessage&) {}));
    EXPECT_TRUE(with([](ChatMessage& m) { m.messageType = MessageType::image; }));
    EXPECT_FALSE(with([](ChatMessage& m) { m.isDeleted = true; }));
    EXPECT_FALSE(with([](ChatMessage& m) { m.isOptimistic = true; }));
    EXPECT_FALSE(with([](ChatMessage& m) { m.status = MessageStatus::pending; }));
    EXPECT_FALSE(with([](ChatMessage& m) { m.status = MessageStatus::failed; }));
    EXPECT_FALSE(with([](ChatMessage& m) { m.callType = CallType::voice; }));
    for (MessageType type : {MessageType::system, MessageType::call, MessageType::poll})
        EXPECT_FALSE(with([type](ChatMessage& m) { m.messageType = type; }));
}

TEST(ForwardFailureMessage, WordsTheCauseAndWhatLandedBeforeIt)
{
    const auto refusal = std::make_exception_ptr(RoomCommandException(403, QStringLiteral("You can't post here.")));
    const auto offline = std::make_exception_ptr(
        TransportError(TransportErrorKind::ConnectionRefused, true, QStringLiteral("Connection refused")));
    const auto other = std::make_exception_ptr(std::runtime_error("boom"));
    const QStringList three{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const struct
    {
        std::exception_ptr error;
        QString expected;
    } cases[] = {
        {refusal, QStringLiteral("You can't post here.")},
        {offline, QStringLiteral("Couldn't forward. Check your connection and try again.")},
        {other, QStringLiteral("Couldn't forward. Please try again.")},
        {std::make_exception_ptr(ForwardIncomplete(three, refusal)),
         QStringLiteral("Forwarded 3 copies before it stopped: You can't post here.")},
        {std::make_exception_ptr(ForwardIncomplete({QStringLiteral("a")}, offline)),
         QStringLiteral("Forwarded 1 copy before it stopped: Couldn't forward. Check your connection and try again.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forwardFailureMessage(c.error), c.expected);
    EXPECT_STREQ(ForwardIncomplete(three, other).what(), "ForwardIncomplete(3 posted): boom");
}

TEST(ForwardThumbnail, ReadsOnlyWebAddressesAndTheViewersOwnPendingUpload)
{
    QTemporaryDir uploads;
    QTemporaryDir elsewhere;
    const QString inside = uploads.filePath(QStringLiteral("m1__photo.png"));
    const QString outside = elsewhere.filePath(QStringLiteral("secret.png"));
    QImage pixel(4, 4, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    ASSERT_TRUE(pixel.save(inside));
    ASSERT_TRUE(pixel.save(outside));
    const QString me = QStringLiteral("me");
    using Kind = ForwardThumbnailSource::Kind;
    const struct
    {
        QString url;
        QString sender;
        Kind kind;
    } cases[] = {
        {QStringLiteral("https://cdn.test/p.png"), QStringLiteral("bob"), Kind::network},
        {QStringLiteral("HTTP://cdn.test/p.png"), me, Kind::network},
        // Someone else's message never makes this app read a file here.
        {outside, QStringLiteral("bob"), Kind::none},
        {QStringLiteral("file://") + outside, QStringLiteral("bob"), Kind::none},
        {inside, QStringLiteral("bob"), Kind::none},
        // The viewer's own file only from the upload folder.
        {outside, me, Kind::none},
        {QStringLiteral("file://") + outside, me, Kind::none},
        {uploads.filePath(QStringLiteral("../")) + QFileInfo(elsewhere.path()).fileName() + QStringLiteral("/secret.png"),
         me, Kind::none},
        {QStringLiteral("etc/passwd"), me, Kind::none},
        {QStringLiteral("ftp://host/p.png"), me, Kind::none},
        {inside, me, Kind::localFile},
        {QStringLiteral("file://") + inside, me, Kind::localFile},
    };
    for (const auto& c : cases) {
        const ForwardThumbnailSource source = forwardThumbnailSource(
            forwardTestMessage(QStringLiteral("m1"), MessageType::image, c.url, c.sender), me, uploads.path());
        EXPECT_EQ(source.kind, c.kind) << c.url.toStdString() << " from " << c.sender.toStdString();
    }

    // A bare path of the chat storage is fetched from the storage service, never read here.
    const ChatMessage stored =
        forwardTestMessage(QStringLiteral("m3"), MessageType::image, QStringLiteral("chat_uploads/r1/p.png"), me);
    EXPECT_EQ(forwardThumbnailSource(stored, me, uploads.path()).kind, Kind::none) << "no storage service known";
    AppConstants::setStorageUrl(QStringLiteral("http://127.0.0.1:1"));
    const ForwardThumbnailSource fetched = forwardThumbnailSource(stored, me, uploads.path());
    AppConstants::setStorageUrl(QString());
    EXPECT_EQ(fetched.kind, Kind::network);
    EXPECT_TRUE(fetched.url.startsWith(QStringLiteral("http://127.0.0.1:1/"))) << fetched.url.toStdString();

    // Shown: the own upload is read, another sender's local path stays a placeholder.
    ForwardThumbnail own(forwardThumbnailSource(forwardTestMessage(QStringLiteral("m1"), MessageType::image, inside, me),
                                                me, uploads.path()),
                         ChatMediaServices{});
    EXPECT_TRUE(own.hasImage());
    ForwardThumbnail theirs(forwardThumbnailSource(
        forwardTestMessage(QStringLiteral("m2"), MessageType::image, outside, QStringLiteral("bob")), me,
        uploads.path()), ChatMediaServices{});
    EXPECT_FALSE(theirs.hasImage());

    // The first picture or video with an address gives the thumbnail.
    const QList<ChatMessage> messages{forwardTestMessage(QStringLiteral("t"), MessageType::text),
                                      forwardTestMessage(QStringLiteral("f"), MessageType::file, inside),
                                      forwardTestMessage(QStringLiteral("v0"), MessageType::video, QString()),
                                      forwardTestMessage(QStringLiteral("v1"), MessageType::video, inside),
                                      forwardTestMessage(QStringLiteral("i"), MessageType::image, inside)};
    ASSERT_TRUE(forwardThumbnailMessage(messages));
    EXPECT_EQ(forwardThumbnailMessage(messages)->id, QStringLiteral("v1"));
    EXPECT_FALSE(forwardThumbnailMessage({messages[0], messages[1]}));
}

// Ada signed in over the stand-in with a few more group rooms.
class ForwardToRoomsTest : public ChatHolderFixture
{
protected:
    ForwardToRoomsTest() : ChatHolderFixture(Setup{true, false, false}) {}

    void TearDown() override
    {
        test::drainEvents();
        quiesce();
        widgets.reset();
    }

    QList<ChatRoom> groups(int count)
    {
        QList<ChatRoom> made;
        for (int i = 0; i < count; ++i) {
            const QString id = backend->createRoom(QStringLiteral("group"), QStringLiteral("G%1").arg(i), QString(),
                                                   ada.userId, {ada.userId, bob.userId});
            made.append(forwardTestRoom(id, QStringLiteral("G%1").arg(i)));
        }
        return made;
    }

    QStringList run(QList<ChatMessage> messages, std::optional<QString> note, QList<ChatRoom> targets,
                    std::exception_ptr* failure = nullptr)
    {
        std::optional<QStringList> ids;
        std::exception_ptr error;
        test::waitForTask(forwardTestCollect(
            forwardToRooms(*chat, std::move(messages), std::move(note), ada.userId, std::move(targets),
                           *chatService),
            &ids, &error));
        quiesce();
        if (failure)
            *failure = error;
        else if (error)
            ADD_FAILURE() << exceptionText(error).toStdString();
        return ids.value_or(QStringList());
    }

    QStringList roomContents(const QString& room)
    {
        QStringList contents;
        for (const Json& row : backend->roomMessages(room))
            contents.append(QString::fromStdString(row.value("content", std::string())));
        return contents;
    }

    std::unique_ptr<StateContainer> widgets;
};

TEST_F(ForwardToRoomsTest, TwoMessagesToThreeRoomsPostSixCopiesThenThreeNotes)
{
    signedInHolder();
    const ChatMessage first = sentMessage(*chat, QStringLiteral("first"));
    const ChatMessage second = sentMessage(*chat, QStringLiteral("second"));
    const QList<ChatRoom> targets = groups(3);
    backend->clearRequestLog();

    const QStringList ids = run({first, second}, QStringLiteral("  see these  "), targets);
    ASSERT_EQ(ids.size(), 9);
    const auto forwards = backend->requestsTo(QStringLiteral("/api/v1/chat/messages/") + first.id + "/forward", "POST");
    const auto laterForwards =
        backend->requestsTo(QStringLiteral("/api/v1/chat/messages/") + second.id + "/forward", "POST");
    ASSERT_EQ(forwards.size(), 1);
    ASSERT_EQ(laterForwards.size(), 1);
    const Json body = (*parseJson(QByteArrayView(forwards[0].body)));
    EXPECT_EQ(body["room_ids"].size(), 3u);
    EXPECT_NE(body["request_id"], (*parseJson(QByteArrayView(laterForwards[0].body)))["request_id"]);
    for (int i = 0; i < 3; ++i) {
        const QString room = targets[i].id;
        // Copies first, in message order, then the trimmed note as a plain message.
        EXPECT_EQ(roomContents(room), (QStringList{QStringLiteral("first"), QStringLiteral("second"),
                                                   QStringLiteral("see these")}));
        const QList<Json> rows = backend->roomMessages(room);
        EXPECT_TRUE(rows[0].value("is_forwarded", false));
        EXPECT_FALSE(rows[2].value("is_forwarded", false));
        // The notes come last in the answer, one per room in target order.
        EXPECT_EQ(ids[6 + i], QString::fromStdString(rows[2].value("id", std::string())));
    }
}

TEST_F(ForwardToRoomsTest, ANoteOfSpacesSendsNoNoteAndNothingForwardableSendsNothing)
{
    signedInHolder();
    const ChatMessage first = sentMessage(*chat, QStringLiteral("first"));
    const QList<ChatRoom> targets = groups(2);
    backend->clearRequestLog();
    EXPECT_EQ(run({first}, QStringLiteral("   "), targets).size(), 2);
    EXPECT_EQ(sendRequests(), 0);

    ChatMessage pending = first;
    pending.status = MessageStatus::pending;
    ChatMessage poll = first;
    poll.messageType = MessageType::poll;
    backend->clearRequestLog();
    std::exception_ptr failure;
    run({pending, poll}, QStringLiteral("note"), targets, &failure);
    ASSERT_TRUE(failure);
    EXPECT_EQ(forwardFailureMessage(failure), QStringLiteral("These messages can't be forwarded yet."));
    const auto* refusal = failureAs<RoomCommandException>(failure);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->statusCode(), 409);
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(ForwardToRoomsTest, TwentyFiveTargetsGoInThreeRequestsUnderOneRequestIdAndAllLand)
{
    signedInHolder();
    const ChatMessage first = sentMessage(*chat, QStringLiteral("wide"));
    const QList<ChatRoom> targets = groups(25);
    backend->clearRequestLog();

    const QStringList ids = run({first}, std::nullopt, targets);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 25);
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/chat/messages/") + first.id + "/forward", "POST");
    ASSERT_EQ(sent.size(), 3);
    const std::vector<size_t> sizes{10, 10, 5};
    const Json firstBody = (*parseJson(QByteArrayView(sent[0].body)));
    for (int i = 0; i < 3; ++i) {
        const Json body = (*parseJson(QByteArrayView(sent[i].body)));
        EXPECT_EQ(body["room_ids"].size(), sizes[i]);
        EXPECT_EQ(body["request_id"], firstBody["request_id"]);
    }
    for (const ChatRoom& room : targets)
        EXPECT_EQ(roomContents(room.id), QStringList{QStringLiteral("wide")}) << room.id.toStdString();
}

TEST_F(ForwardToRoomsTest, ARefusalAfterTheFirstMessageReportsTheCopiesMade)
{
    signedInHolder();
    const ChatMessage first = sentMessage(*chat, QStringLiteral("first"));
    const ChatMessage second = sentMessage(*chat, QStringLiteral("second"));
    const QList<ChatRoom> targets = groups(3);
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/") + second.id + "/forward",
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "You can't post in that room."}}));
    backend->clearRequestLog();

    std::exception_ptr failure;
    run({first, second}, QStringLiteral("note"), targets, &failure);
    ASSERT_TRUE(failure);
    EXPECT_EQ(forwardFailureMessage(failure),
              QStringLiteral("Forwarded 3 copies before it stopped: You can't post in that room."));
    const auto* stopped = failureAs<ForwardIncomplete>(failure);
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(stopped->posted().size(), 3);
    // The copies stay; no note follows a failure.
    for (const ChatRoom& room : targets)
        EXPECT_EQ(roomContents(room.id), QStringList{QStringLiteral("first")});
    EXPECT_EQ(sendRequests(), 0);
}

TEST_F(ForwardToRoomsTest, AnotherAccountBeforeTheStartSendsNothing)
{
    signedInHolder();
    const ChatMessage first = sentMessage(*chat, QStringLiteral("first"));
    const QList<ChatRoom> targets = groups(1);
    backend->clearRequestLog();
    std::optional<QStringList> ids;
    std::exception_ptr failure;
    test::waitForTask(forwardTestCollect(
        forwardToRooms(*chat, {first}, std::nullopt, bob.userId, targets, *chatService), &ids, &failure));
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), AccountChangedException);
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

// The forward screen over a scope whose rooms and threads the test sets.
class ForwardScreenTest : public ::testing::Test
{
protected:
    void open(QList<ChatRoom> rooms, ThreadsByParent threads, std::optional<QString> current,
              QList<ChatMessage> messages = {})
    {
        screen.reset();
        result.reset();
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                      threadsByParentRoomProvider.overrideWithValue(threads)});
        screen = std::make_unique<ForwardToScreen>(*state, std::move(rooms), std::move(current), std::move(messages));
        screen->resize(600, 700);
        screen->QWidget::show();
        QObject::connect(screen.get(), &ForwardToScreen::finished, screen.get(),
                         [this](std::optional<ForwardResult> r) { result = r; });
        test::drainEvents();
    }

    StateContainer root;
    std::unique_ptr<StateContainer> state;
    std::unique_ptr<ForwardToScreen> screen;
    std::optional<std::optional<ForwardResult>> result;
    const ChatRoom deals = forwardTestRoom(QStringLiteral("deals"), QStringLiteral("Deals"));
    const ChatRoom ops = forwardTestRoom(QStringLiteral("ops"), QStringLiteral("Ops"));
    const ChatRoom readOnly =
        forwardTestRoom(QStringLiteral("news"), QStringLiteral("News"), std::nullopt, QStringLiteral("view"));
    const ChatRoom budget = forwardTestRoom(QStringLiteral("budget"), QStringLiteral("Budget"), QStringLiteral("deals"));
    const ChatRoom press = forwardTestRoom(QStringLiteral("press"), QStringLiteral("Press kit"), QStringLiteral("deals"));
    const ChatRoom secret = forwardTestRoom(QStringLiteral("secret"), QStringLiteral("Board"), QStringLiteral("deals"),
                                            QStringLiteral("view"));
    const ChatRoom rota = forwardTestRoom(QStringLiteral("rota"), QStringLiteral("Rota"), QStringLiteral("ops"));
    ThreadsByParent threads{{QStringLiteral("ops"), {rota}}, {QStringLiteral("deals"), {budget, press, secret}}};
};

TEST_F(ForwardScreenTest, FromAThreadItsParentAndSiblingsAreOfferedButNotItselfNorViewOnlyOnes)
{
    open({deals, ops, readOnly}, threads, budget.id);
    EXPECT_EQ(screen->entryIds(), (QStringList{deals.id, ops.id}));
    screen->toggleThreads(deals.id);
    EXPECT_EQ(screen->entryIds(), (QStringList{deals.id, press.id, ops.id}));

    // From the main room: neither the room nor its threads.
    open({deals, ops, readOnly}, threads, deals.id);
    EXPECT_EQ(screen->entryIds(), QStringList{ops.id});
}

TEST_F(ForwardScreenTest, PicksReturnRoomsFirstThenThreadsWithTheTrimmedNote)
{
    open({deals, ops}, threads, std::nullopt);
    EXPECT_EQ(screen->title(), QStringLiteral("Forward to…"));
    EXPECT_FALSE(screen->composer()->isVisibleTo(screen.get()));
    screen->toggleThreads(deals.id);
    screen->toggleThreads(ops.id);
    screen->toggleSelected(rota.id);
    screen->toggleSelected(press.id);
    screen->toggleSelected(ops.id);
    screen->toggleSelected(deals.id);
    EXPECT_EQ(screen->title(), QStringLiteral("Forward to (4)"));
    EXPECT_TRUE(screen->composer()->isVisibleTo(screen.get()));
    // Searching keeps the picks.
    screen->setSearchText(QStringLiteral("zzz"));
    EXPECT_EQ(screen->emptyText(), QStringLiteral("No chats match “zzz”"));
    EXPECT_TRUE(screen->entryIds().isEmpty());
    screen->setSearching(false);
    EXPECT_EQ(screen->searchField()->text(), QString());
    EXPECT_EQ(screen->selectedIds().size(), 4);

    screen->setNote(QStringLiteral("   "));
    screen->submit();
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(forwardTestIds((*result)->rooms), (QStringList{deals.id, ops.id, press.id, rota.id}));
    EXPECT_FALSE((*result)->note);

    open({deals, ops}, threads, std::nullopt);
    screen->submit();
    EXPECT_FALSE(result) << "nothing picked: the screen stays";
    screen->toggleSelected(ops.id);
    screen->setNote(QStringLiteral("  for you \n"));
    screen->submit();
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->note, QStringLiteral("for you"));

    open({}, threads, std::nullopt);
    EXPECT_EQ(screen->emptyText(), QStringLiteral("No chats to forward to"));
    screen->goBack();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

// The picker's surroundings: who is signed in, the window's snack bars and the sent confirmation.
class PickAndForwardTest : public ForwardToRoomsTest
{
protected:
    void openScope(std::optional<ForwardResult> answer, bool realScreen = false)
    {
        std::vector<ProviderOverride> overrides = widgetScopeOverrides();
        overrides.push_back(chatViewerIdProvider.inScope());
        overrides.push_back(featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
            return ComputedNotifier<FeaturePolicyDecision>::create(
                c, [](Watch&) { return FeaturePolicyDecision{false, false, std::nullopt}; });
        }));
        auto opener = std::make_shared<ForwardScreenOpener>();
        opener->open = [answer](QWidget*, StateContainer*, QList<ChatRoom>, std::optional<QString>,
                                QList<ChatMessage>) -> QCoro::Task<std::optional<ForwardResult>> { co_return answer; };
        if (!realScreen) {
            overrides.push_back(forwardScreenProvider.overrideWith([opener](StateContainer&) {
                return std::make_unique<ValueNotifier<std::shared_ptr<const ForwardScreenOpener>>>(opener);
            }));
        } else {
            overrides.push_back(forwardScreenProvider.inScope());
        }
        widgets = std::make_unique<StateContainer>(root, std::move(overrides));
        if (realScreen)
            installForwardToScreen(*widgets);
        test::drainEvents();
    }

    test::SnackWindow window;
};

TEST_F(PickAndForwardTest, WithNobodySignedInItSaysSoAndSendsNothing)
{
    const QList<ChatRoom> targets{forwardTestRoom(otherRoomId, QStringLiteral("Other"))};
    openScope(ForwardResult{targets, QStringLiteral("note")});
    backend->clearRequestLog();
    const std::optional<ForwardStart> started = test::waitForTask(
        pickAndForward(&window.window, *widgets, targets, roomId, {forwardTestMessage(QStringLiteral("m1"))},
                       forwardSendOf(*widgets, chatService)));
    EXPECT_FALSE(started);
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("You must be logged in to forward messages"));
    quiesce();
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/messages/m1/forward"), "POST").isEmpty());
    EXPECT_EQ(sendRequests(), 0);
}

TEST_F(PickAndForwardTest, AForwardSlowerThanTheConfirmationEndsItUncheckedThenSaysWhereItWent)
{
    test::waitForTask(client->signInWithPassword(ada.email, ada.password));
    test::waitForTask(db->bindOwner(ada.userId));
    openScope(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return widgets->read(authProvider).state().isAuthenticated; }));
    QList<ChatRoom> targets{forwardTestRoom(QStringLiteral("a"), QStringLiteral("Ann")),
                            forwardTestRoom(QStringLiteral("b"), QStringLiteral("Ben")),
                            forwardTestRoom(QStringLiteral("c"), QStringLiteral("Cy"))};
    Completer<QStringList> forwarding;
    QCoro::Task<void> shown = showForwardSentMoment(
        &window.window, *widgets, [forwarding] { return forwarding.task(); }, targets);
    test::drainEvents();
    ShareSentMoment* moment = window.window.findChild<ShareSentMoment*>();
    ASSERT_TRUE(moment);
    EXPECT_EQ(moment->title(), QStringLiteral("Sending to Ann + 2 more…"));

    clock.advanceMs(ShareSentMoment::kNoIdsCloseMs);
    test::drainEvents();
    EXPECT_FALSE(window.snacks->isShowing());
    forwarding.complete(QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    test::waitForTask(std::move(shown));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Forwarded to Ann + 2 more"));
    EXPECT_EQ(forwardedToText(QStringLiteral("Ann"), 1), QStringLiteral("Forwarded to Ann"));
}

TEST_F(PickAndForwardTest, PickedRoomsGetTheCopiesAndTheNoteWhileTheConfirmationShows)
{
    signedInHolder();
    const ChatMessage photo = sentMessage(*chat, QStringLiteral("photo"));
    const QList<ChatRoom> targets = groups(2);
    openScope(std::nullopt, true);
    backend->clearRequestLog();

    QCoro::Task<std::optional<ForwardStart>> picking =
        pickAndForward(&window.window, *widgets, targets, roomId, {photo}, forwardSendOf(*widgets, chatService));
    test::drainEvents();
    QPointer<ForwardToScreen> screen = window.window.findChild<ForwardToScreen*>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->entryIds(), forwardTestIds(targets));
    screen->toggleSelected(targets[1].id);
    screen->toggleSelected(targets[0].id);
    screen->setNote(QStringLiteral(" fyi "));
    screen->submit();
    std::optional<ForwardStart> started = test::waitForTask(std::move(picking));
    ASSERT_TRUE(started);

    const QStringList ids = test::waitForTask(std::move(started->forwarding));
    EXPECT_EQ(ids.size(), 4);
    EXPECT_TRUE(started->isSame());
    for (const ChatRoom& room : targets)
        EXPECT_EQ(roomContents(room.id), (QStringList{QStringLiteral("photo"), QStringLiteral("fyi")}));
    QPointer<ShareSentMoment> moment = window.window.findChild<ShareSentMoment*>();
    ASSERT_TRUE(moment);
    test::drainEvents();
    EXPECT_EQ(moment->title(), QStringLiteral("Sent to G0 + 1 more"));
    // Without rewards it closes shortly after the copies landed; no fallback snack bar follows.
    clock.advanceMs(ShareSentMoment::kRewardsOffCloseMs + ShareSentMoment::kShownLongEnoughMs);
    EXPECT_TRUE(test::pumpUntil([&] { return !moment || !moment->isVisible(); }));
    EXPECT_TRUE(!screen || !screen->isVisible()) << "the screen left with the picks";
    EXPECT_FALSE(window.snacks->isShowing());
}

} // namespace tolvik
