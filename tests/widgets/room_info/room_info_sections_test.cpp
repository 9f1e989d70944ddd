#include "screens/room_info/groups_in_common_section.h"
#include "database/chat/chat_database_helper.h"
#include "services/http/http_transport.h"
#include "screens/room_info/room_media_section.h"

#include "screens/room_info/starred_messages_section.h"
#include "widgets/common/keyed_list.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/room_info_reads.h"
#include "providers/chat/rooms/starred_messages_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service_backend_fixture.h"
#include "support/fixtures/scratch_chat_database.h"
#include "support/pump_until.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/contacts/contact_media_tile.h"
#include "widgets/display/clamped_text.h"
#include "widgets/display/web_link.h"
#include "widgets/display/retry_line.h"

#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/controls/small_button.h"
#include "../../../devbackend/src/dev_backend.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QTest>
#include <QUrl>

namespace tolvik {
namespace {

QCoro::Task<RoomMediaRowLists> sectionsTestMedia(ChatService* service, QString roomId)
{
    RoomMedia media = co_await service->getRoomMedia(std::move(roomId));
    co_return RoomMediaRowLists{std::move(media.files), std::move(media.texts)};
}

QCoro::Task<std::vector<Json>> sectionsTestStarred(ChatService* service, QString roomId)
{
    co_return co_await service->getStarredMessages(std::move(roomId));
}

QCoro::Task<std::vector<Json>> sectionsTestGroups(ChatService* service, QString userId)
{
    const QList<Json> rooms = co_await service->getCommonGroups(std::move(userId));
    co_return std::vector<Json>(rooms.cbegin(), rooms.cend());
}

// Alice's window over the stand-in: a room of alice and bob, the section
// reads through alice's chat service, a snack bar host to read notices from.
class RoomInfoSectionsTest : public test::ChatServiceBackendTest
{
protected:
    void SetUp() override
    {
        ChatServiceBackendTest::SetUp();
        AppConstants::setStorageUrl(backend.baseUrl().toString());
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Both"), QString(), alice.userId,
                                     {alice.userId, bob.userId});
        window = std::make_unique<QWidget>();
        window->resize(420, 700);
        overlays = new OverlayHost(window.get());
        snacks = new SnackBarHost(overlays);
    }
    void TearDown() override
    {
        setWebLinkOpener({});
        test::settleRequests();
        window.reset();
        scope.reset();
        AppConstants::setStorageUrl(QString());
        ChatServiceBackendTest::TearDown();
    }

    void makeScope(QList<ChatMessage> loaded = {})
    {
        ChatService* chat = service.get();
        scope = std::make_unique<StateContainer>(
            root,
            std::vector<ProviderOverride>{
                ownUserIdProvider.overrideWithValue(std::optional<QString>(alice.userId)),
                roomMessagesProvider.overrideWith([loaded](StateContainer& c, const QString&) {
                    return ComputedNotifier<MessageList>::create(c, [loaded](Watch&) { return MessageList{loaded}; });
                }),
                starredMessagesProvider.overrideWith([chat](StateContainer& c, const QString& id) {
                    return std::make_unique<StarredMessagesNotifier>(id, StarredMessagesNotifier::siblingsIn(c, id), chat);
                }),
                roomMediaReaderProvider.overrideWithValue(std::make_shared<const RoomMediaReader>(
                    [chat](QString room) { return sectionsTestMedia(chat, std::move(room)); })),
                starredRowsReaderProvider.overrideWithValue(std::make_shared<const StarredRowsReader>(
                    [chat](QString room) { return sectionsTestStarred(chat, std::move(room)); })),
                commonGroupsReaderProvider.overrideWithValue(std::make_shared<const CommonGroupsReader>(
                    [chat](QString user) { return sectionsTestGroups(chat, std::move(user)); })),
            });
    }

    // A message stored as `account` sent it.
    void send(const test::DevBackendAccount& account, const QString& id, const QString& content, Json extra = Json::object())
    {
        Json body{{"id", id}, {"room_id", roomId}, {"content", content}};
        body.update(extra);
        const QString token = account.accessToken;
        const QString userId = account.userId;
        test::ScratchChatDatabase senderCache;
        ChatService sender(ChatService::Options{[token] { return std::optional<QString>(token); },
                                                [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                                                [userId] { return std::optional<QString>(userId); }, &HttpTransport::instance(), 0, senderCache.get()});
        test::waitForTask(sender.postBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/send")), body));
    }

    template <typename W>
    W* place(W* section)
    {
        section->setParent(window.get());
        section->setGeometry(0, 0, 420, 600);
        section->show();
        window->show();
        return section;
    }

    QString path(const char* list) const
    {
        return QStringLiteral("/api/v1/chat/rooms/") + roomId + QLatin1Char('/') + QString::fromLatin1(list);
    }

    // Top to bottom as drawn: rows of a virtual list are recycled, so their order among the children is not the list's.
    static QStringList texts(QWidget* root, const QString& name)
    {
        QList<ClampedText*> shown = root->findChildren<ClampedText*>(name);
        std::stable_sort(shown.begin(), shown.end(), [root](const QWidget* a, const QWidget* b) {
            return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y();
        });
        QStringList found;
        for (ClampedText* text : shown)
            found << text->text();
        return found;
    }
    static QString chip(QWidget* section, const char* name)
    {
        auto* button = section->findChild<SmallButton*>(QString::fromLatin1(name));
        return button ? button->accessibleName() : QString();
    }
    static RetryLine* retryLine(QWidget* root)
    {
        for (QWidget* child : root->findChildren<QWidget*>(QStringLiteral("retryLine")))
            if (auto* line = dynamic_cast<RetryLine*>(child))
                return line;
        return nullptr;
    }

    test::DevBackendAccount bob;
    QString roomId;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<QWidget> window;
    OverlayHost* overlays = nullptr;
    SnackBarHost* snacks = nullptr;
};

ChatMessage sectionsTestLoaded(const QString& id, const QString& room, qint64 second)
{
    ChatMessage message;
    message.id = id;
    message.roomId = room;
    message.senderId = QStringLiteral("someone");
    message.createdAt = Instant::fromSeconds(second);
    return message;
}

TEST_F(RoomInfoSectionsTest, MediaShowsTheLoadedMessagesAtOnceThenTheBackendListsAndOpensWhatItLists)
{
    // A stored file of the stand-in: the tile's fetch stays on loopback.
    const QString photoUrl = backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/chat/photo.JPG");
    send(bob, QStringLiteral("f-photo"), QStringLiteral("📷 Image"),
         Json{{"message_type", "file"}, {"file_name", "photo.JPG"}, {"file_url", photoUrl}});
    send(bob, QStringLiteral("f-pdf"), QString(),
         Json{{"message_type", "file"}, {"file_name", "report.pdf"}, {"file_size", 1048576},
              {"file_url", "https://127.0.0.1:1/report.pdf"}});
    send(alice, QStringLiteral("t-links"), QStringLiteral("read https://a.test/x, then http://b.test/y."));
    send(alice, QStringLiteral("t-plain"), QStringLiteral("no links"));

    ChatMessage doc = sectionsTestLoaded(QStringLiteral("seed-doc"), roomId, 10);
    doc.messageType = MessageType::file;
    doc.fileUrl = QStringLiteral("/home/bob/notes.txt");
    doc.fileName = QStringLiteral("notes.txt");
    ChatMessage other = sectionsTestLoaded(QStringLiteral("seed-other"), QStringLiteral("elsewhere"), 20);
    other.fileUrl = QStringLiteral("https://127.0.0.1:1/x.png");
    makeScope({doc, other});
    backend->clearRequestLog();
    auto* section = place(new RoomMediaSection(*scope, roomId));

    // The seed: counts at once, no spinner.
    EXPECT_FALSE(section->isLoading());
    EXPECT_EQ(section->lists().docs.size(), 1u);
    EXPECT_EQ(chip(section, "roomMediaTabDocs"), QStringLiteral("Docs (1)"));
    EXPECT_EQ(chip(section, "roomMediaTabMedia"), QStringLiteral("Media (0)"));

    ASSERT_TRUE(test::pumpUntil([&] { return section->lists().links.size() == 2; })) << "the backend's lists replace the seed";
    EXPECT_EQ(backend->requestsTo(path("media"), "GET").at(0).query, QStringLiteral("file_limit=100&text_limit=200"));
    EXPECT_EQ(chip(section, "roomMediaTabMedia"), QStringLiteral("Media (1)"));
    EXPECT_EQ(chip(section, "roomMediaTabLinks"), QStringLiteral("Links (2)"));
    EXPECT_EQ(chip(section, "roomMediaTabDocs"), QStringLiteral("Docs (1)"));
    EXPECT_FALSE(retryLine(section));

    // The grid opens the viewer at the tapped tile, without a caption for the placeholder text.
    std::optional<ChatMediaIndex> opened;
    section->onOpenViewer = [&](const ChatMediaIndex& index) { opened = index; };
    auto* tile = section->findChild<ContactMediaTile*>(QStringLiteral("roomMediaTile_0"));
    ASSERT_TRUE(tile);
    QTest::mouseClick(tile, Qt::LeftButton);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->items.size(), 1);
    EXPECT_EQ(opened->items[0].messageId, QStringLiteral("f-photo"));
    EXPECT_EQ(opened->items[0].url, photoUrl);
    EXPECT_EQ(opened->items[0].roomId, roomId);
    EXPECT_EQ(opened->items[0].caption, std::nullopt);
    EXPECT_FALSE(opened->items[0].isMine);

    // Links open in the browser; the address runs to the next white space.
    QStringList browsed;
    setWebLinkOpener([&](const QUrl& url) {
        browsed << url.toString();
        return true;
    });
    section->setSubTab(RoomMediaSection::SubTab::links);
    EXPECT_EQ(texts(section, QStringLiteral("roomMediaLinkAddress")),
              (QStringList{"https://a.test/x,", "http://b.test/y."}));
    auto links = section->findChildren<Pressable*>(QStringLiteral("roomMediaLink"));
    ASSERT_EQ(links.size(), 2);
    std::stable_sort(links.begin(), links.end(), [section](const QWidget* a, const QWidget* b) {
        return a->mapTo(section, QPoint()).y() < b->mapTo(section, QPoint()).y();
    });
    Q_EMIT links[1]->tapped();
    EXPECT_EQ(browsed, QStringList{"http://b.test/y."});

    section->setSubTab(RoomMediaSection::SubTab::docs);
    EXPECT_EQ(texts(section, QStringLiteral("roomMediaDocName")), QStringList{"report.pdf"});
    EXPECT_TRUE(texts(section, QStringLiteral("roomMediaSubtitle")).at(0).startsWith(QStringLiteral("1.0 MB - Bob - ")));
}

TEST_F(RoomInfoSectionsTest, AThousandDocumentsBuildAScreenfulAndTheGridBuildsOnlyItsLinesOnScreen)
{
    makeScope();
    RoomMediaRowLists answer;
    for (int i = 0; i < 7; ++i)
        answer.files.push_back(Json{{"id", "p" + std::to_string(i)}, {"message_type", "image"},
                                    {"file_url", "https://127.0.0.1:1/p" + std::to_string(i) + ".png"}});
    for (int i = 0; i < 1000; ++i)
        answer.files.push_back(Json{{"id", "d" + std::to_string(i)}, {"message_type", "file"},
                                    {"file_name", "doc" + std::to_string(i) + ".pdf"},
                                    {"file_url", "https://127.0.0.1:1/d" + std::to_string(i) + ".pdf"}});
    StateContainer many(*scope, {roomMediaReaderProvider.overrideWithValue(std::make_shared<const RoomMediaReader>(
                                    [answer](QString) -> QCoro::Task<RoomMediaRowLists> {
                                        RoomMediaRowLists copy = answer;
                                        co_return copy;
                                    }))});
    auto* section = place(new RoomMediaSection(many, roomId));
    ASSERT_TRUE(test::pumpUntil([&] { return !section->isLoading() && section->lists().docs.size() == 1000; }));
    test::drainEvents();
    KeyedList* list = section->list();
    // Seven pictures make three lines of the grid, the last one tile wide.
    EXPECT_EQ(list->count(), 3);
    ASSERT_TRUE(section->findChild<ContactMediaTile*>(QStringLiteral("roomMediaTile_6")));
    EXPECT_EQ(section->findChild<ContactMediaTile*>(QStringLiteral("roomMediaTile_6"))->width(),
              section->findChild<ContactMediaTile*>(QStringLiteral("roomMediaTile_3"))->width());

    section->setSubTab(RoomMediaSection::SubTab::docs);
    test::drainEvents();
    EXPECT_EQ(list->count(), 1000);
    EXPECT_LE(list->height(), 600) << "the rows scroll inside a list of bounded height";
    EXPECT_LE(list->liveRowCount(), (list->viewport()->height() + 2 * list->overscan()) / 40 + 2);
    EXPECT_LT(list->createdRowCount(), 40);
    EXPECT_LT(texts(section, QStringLiteral("roomMediaDocName")).size(), 40);

    // A far document comes on a recycled row; only rows near it are built, not the thousand passed over.
    const int binds = section->bindCount();
    list->scrollToKey(QStringLiteral("doc:900"));
    EXPECT_TRUE(texts(section, QStringLiteral("roomMediaDocName")).contains(QStringLiteral("doc900.pdf")));
    EXPECT_LE(section->bindCount() - binds, 2 * list->liveRowCount());
    EXPECT_LT(list->createdRowCount(), 60);
}

TEST_F(RoomInfoSectionsTest, AFailedMediaReadKeepsWhatIsShownAndOffersARetry)
{
    ChatMessage photo = sectionsTestLoaded(QStringLiteral("seed-photo"), roomId, 10);
    photo.messageType = MessageType::image;
    photo.fileUrl = QStringLiteral("/home/bob/Pictures/cat.png"); // bob's device: listed, never read or opened
    makeScope({photo});
    backend->overrideRoute("GET", path("media"), devbackend::ScriptedAnswer::json(503, Json::object()));
    auto* section = place(new RoomMediaSection(*scope, roomId));
    ASSERT_TRUE(test::pumpUntil([&] { return section->loadFailed(); }));
    EXPECT_FALSE(section->isLoading());
    EXPECT_EQ(chip(section, "roomMediaTabMedia"), QStringLiteral("Media (1)")) << "a failure is not an empty list";
    auto* tile = section->findChild<ContactMediaTile*>(QStringLiteral("roomMediaTile_0"));
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->loadsAnything());
    bool opened = false;
    section->onOpenViewer = [&](const ChatMediaIndex&) { opened = true; };
    EXPECT_FALSE(section->openFullscreen(0));
    EXPECT_FALSE(opened);

    RetryLine* retry = retryLine(section);
    ASSERT_TRUE(retry);
    send(alice, QStringLiteral("t-1"), QStringLiteral("https://c.test"));
    Q_EMIT retry->retryButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return section->lists().links.size() == 1; }));
    EXPECT_EQ(chip(section, "roomMediaTabMedia"), QStringLiteral("Media (0)"));
    EXPECT_EQ(chip(section, "roomMediaTabLinks"), QStringLiteral("Links (1)"));
    EXPECT_FALSE(retryLine(section));
}

TEST_F(RoomInfoSectionsTest, StarredRowsFollowTheStarredIdsAndJump)
{
    send(bob, QStringLiteral("m1"), QStringLiteral("first"));
    send(bob, QStringLiteral("m2"), QStringLiteral("second"));
    send(bob, QStringLiteral("m3"), QString(), Json{{"message_type", "image"}, {"file_url", "https://127.0.0.1:1/p.png"}});
    for (const char* id : {"m1", "m2"})
        test::waitForTask(service->starMessage(QString::fromLatin1(id)));
    makeScope();
    StarredMessagesNotifier& stars = scope->read(starredMessagesProvider(roomId));
    ASSERT_TRUE(test::pumpUntil([&] { return stars.state().size() == 2; }));
    QStringList jumps;
    auto* section = place(new StarredMessages(*scope, roomId, [&](const QString& id) { jumps << id; }));
    ASSERT_TRUE(test::pumpUntil([&] { return section->rows() && !section->isLoading(); }));
    EXPECT_EQ(texts(section, QStringLiteral("starredContent")), (QStringList{"first", "second"}));
    EXPECT_EQ(texts(section, QStringLiteral("starredSender")), (QStringList{"Bob", "Bob"}));
    auto* row = section->findChild<Pressable*>(QStringLiteral("starred_m2"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(jumps, QStringList{"m2"});

    // Losing an id drops its row without asking the backend.
    test::waitForTask(service->unstarMessage(QStringLiteral("m1")));
    const qsizetype asked = backend->requestsTo(path("starred"), "GET").size();
    stars.applyLocal(QStringLiteral("m1"), false);
    EXPECT_EQ(texts(section, QStringLiteral("starredContent")), QStringList{"second"});
    test::drainEvents();
    EXPECT_EQ(backend->requestsTo(path("starred"), "GET").size(), asked);

    // Gaining an id the list lacks reloads it.
    test::waitForTask(service->starMessage(QStringLiteral("m3")));
    stars.applyLocal(QStringLiteral("m3"), true);
    ASSERT_TRUE(test::pumpUntil([&] { return section->rows() && section->rows()->size() == 2 && !section->isLoading(); }));
    EXPECT_EQ(backend->requestsTo(path("starred"), "GET").size(), asked + 1);
    EXPECT_EQ(texts(section, QStringLiteral("starredContent")), (QStringList{"second", "[image]"}));
}

TEST_F(RoomInfoSectionsTest, AThousandStarredMessagesBuildAScreenfulAndAChangedOneRebuildsOnlyItsRow)
{
    makeScope();
    auto rows = std::make_shared<std::vector<Json>>();
    for (int i = 0; i < 1000; ++i)
        rows->push_back(Json{{"message_id", "s" + std::to_string(i)},
                             {"chat_messages", Json{{"content", "note " + std::to_string(i)}, {"sender_name", "Bob"}}}});
    StateContainer many(*scope, {starredRowsReaderProvider.overrideWithValue(std::make_shared<const StarredRowsReader>(
                                    [rows](QString) -> QCoro::Task<std::vector<Json>> {
                                        std::vector<Json> copy = *rows;
                                        co_return copy;
                                    }))});
    auto* section = place(new StarredMessages(many, roomId, {}));
    ASSERT_TRUE(test::pumpUntil([&] { return section->rows() && !section->isLoading(); }));
    test::drainEvents();
    KeyedList* list = section->list();
    EXPECT_EQ(list->count(), 1000);
    EXPECT_LE(list->height(), 600) << "the rows scroll inside a list of bounded height";
    EXPECT_LE(list->liveRowCount(), (list->viewport()->height() + 2 * list->overscan()) / 40 + 2);
    EXPECT_LT(list->createdRowCount(), 40);
    EXPECT_EQ(section->findChild<Pressable*>(QStringLiteral("starred_s999")), nullptr);

    // One starred message's text changes: only its row is built again.
    const int binds = section->bindCount();
    QWidget* other = section->findChild<Pressable*>(QStringLiteral("starred_s0"));
    ASSERT_NE(other, nullptr);
    (*rows)[1]["chat_messages"]["content"] = "edited";
    section->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return !section->isLoading(); }));
    EXPECT_EQ(section->bindCount(), binds + 1);
    EXPECT_EQ(section->findChild<Pressable*>(QStringLiteral("starred_s0")), other);
    EXPECT_EQ(texts(section, QStringLiteral("starredContent")).value(1), QStringLiteral("edited"));

    // A message far down shows on a recycled row.
    list->scrollToKey(QStringLiteral("s900"));
    ASSERT_NE(section->findChild<Pressable*>(QStringLiteral("starred_s900")), nullptr);
    EXPECT_LT(list->createdRowCount(), 60);
    test::drainEvents();
}

TEST_F(RoomInfoSectionsTest, UnstarringLeavesAtOnceAndARefusalBringsTheRowBackWithANotice)
{
    send(bob, QStringLiteral("m1"), QStringLiteral("keep"));
    send(bob, QStringLiteral("m2"), QStringLiteral("drop"));
    for (const char* id : {"m1", "m2"})
        test::waitForTask(service->starMessage(QString::fromLatin1(id)));
    makeScope();
    StarredMessagesNotifier& stars = scope->read(starredMessagesProvider(roomId));
    ASSERT_TRUE(test::pumpUntil([&] { return stars.state().size() == 2; }));
    auto* section = place(new StarredMessages(*scope, roomId, {}));
    ASSERT_TRUE(test::pumpUntil([&] { return section->rows() && !section->isLoading(); }));

    section->unstarMessage(QStringLiteral("m2"));
    EXPECT_EQ(texts(section, QStringLiteral("starredContent")), QStringList{"keep"}) << "optimistic";
    ASSERT_TRUE(test::pumpUntil([&] {
        return !backend->requestsTo(QStringLiteral("/api/v1/chat/messages/m2/star"), "DELETE").isEmpty();
    }));
    EXPECT_EQ(test::waitForTask(service->getStarredMessageIds(roomId)), QStringList{"m1"});

    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/chat/messages/m1/star"),
                           devbackend::ScriptedAnswer::json(500, Json::object()));
    auto* button = section->findChild<GhostIconButton*>(QStringLiteral("starredUnstar"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Unstar"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return snacks->isShowing(); }));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Failed to unstar message"));
    ASSERT_TRUE(test::pumpUntil([&] { return section->rows() && section->rows()->size() == 1 && !section->isLoading(); }));
    EXPECT_EQ(texts(section, QStringLiteral("starredContent")), QStringList{"keep"});
}

TEST_F(RoomInfoSectionsTest, AFailedStarredLoadKeepsTheEarlierRowsAndRetries)
{
    makeScope();
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(500, Json::object());
    refused.times = 0; // the starred ids and the rows share the path
    backend->overrideRoute("GET", path("starred"), refused);
    auto* first = place(new StarredMessages(*scope, roomId, {}));
    ASSERT_TRUE(test::pumpUntil([&] { return first->loadFailed(); }));
    EXPECT_TRUE(retryLine(first));
    EXPECT_TRUE(first->findChild<QWidget*>(QStringLiteral("starredEmpty"))) << "nothing loaded yet";
    delete first;
    backend->clearOverrides();

    send(bob, QStringLiteral("m1"), QStringLiteral("kept through a failure"));
    test::waitForTask(service->starMessage(QStringLiteral("m1")));
    auto* section = place(new StarredMessages(*scope, roomId, {}));
    ASSERT_TRUE(test::pumpUntil([&] { return section->rows() && section->rows()->size() == 1; }));
    ASSERT_FALSE(retryLine(section));

    backend->overrideRoute("GET", path("starred"), devbackend::ScriptedAnswer::json(500, Json::object()));
    section->reload();
    ASSERT_TRUE(test::pumpUntil([&] { return section->loadFailed(); }));
    EXPECT_EQ(texts(section, QStringLiteral("starredContent")), QStringList{"kept through a failure"});
    RetryLine* retry = retryLine(section);
    ASSERT_TRUE(retry);
    Q_EMIT retry->retryButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return !section->isLoading() && !section->loadFailed(); }));
    EXPECT_FALSE(retryLine(section));
    EXPECT_EQ(texts(section, QStringLiteral("starredContent")), QStringList{"kept through a failure"});
}

TEST_F(RoomInfoSectionsTest, GroupsInCommonNameCountAndOpenOtherRooms)
{
    const QString untitled = backend->createRoom(QStringLiteral("group"), QStringLiteral("Untitled Chat"), QString(),
                                                 alice.userId, {alice.userId, bob.userId});
    const test::DevBackendAccount cy = backend.createAccount(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
    const QString trio = backend->createRoom(QStringLiteral("group"), QStringLiteral("Trio"), QString(), alice.userId,
                                             {alice.userId, bob.userId, cy.userId});
    backend->createRoom(QStringLiteral("direct"), QString(), QString(), alice.userId, {alice.userId, bob.userId});
    makeScope();
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/users/") + bob.userId + QStringLiteral("/common-groups"),
                           devbackend::ScriptedAnswer::json(502, Json::object()));
    QStringList opened;
    auto* section = place(new GroupsInCommon(*scope, bob.userId, roomId, [&](const QString& id) { opened << id; }));
    ASSERT_TRUE(test::pumpUntil([&] { return section->loadFailed(); }));
    EXPECT_TRUE(section->findChild<QWidget*>(QStringLiteral("groupsInCommonEmpty")));
    RetryLine* retry = retryLine(section);
    ASSERT_TRUE(retry);
    Q_EMIT retry->retryButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return !section->isLoading() && !section->loadFailed(); }));
    ASSERT_EQ(section->rows().size(), 3u) << "group rooms only";

    QStringList names;
    for (ClampedText* text : section->findChildren<ClampedText*>(QStringLiteral("commonGroupName")))
        names << text->text() + QStringLiteral(": ")
                     + text->parentWidget()->findChild<ClampedText*>(QStringLiteral("commonGroupMembers"))->text();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Both: 2 members", "Trio: 3 members", "Untitled Group: 2 members"}));

    auto* here = section->findChild<Pressable*>(QStringLiteral("commonGroup_") + roomId);
    ASSERT_TRUE(here);
    EXPECT_FALSE(here->isEnabled()) << "the room of this panel";
    Q_EMIT here->tapped();
    auto* other = section->findChild<Pressable*>(QStringLiteral("commonGroup_") + trio);
    ASSERT_TRUE(other);
    Q_EMIT other->tapped();
    EXPECT_EQ(opened, QStringList{trio});
    EXPECT_TRUE(section->findChild<Pressable*>(QStringLiteral("commonGroup_") + untitled));
}

} // namespace
} // namespace tolvik
