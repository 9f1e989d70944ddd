#include "services/chat/share/share_processor.h"

#include "../chat_media_backend_fixture.h"
#include "core/chat/mention_tokens.h"
#include "database/cache/app_databases_path.h"
#include "database/chat/chat_database_helper.h"
#include "services/chat/chat_service.h"
#include "services/http/http_transport.h"
#include "services/media/image_compressor.h"
#include "utils/async/spawn.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/json/json.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace tolvik {

class ShareProcessorTest : public test::ChatMediaBackendTest
{
protected:
    void SetUp() override
    {
        test::ChatMediaBackendTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        setAppDatabasesPathForTesting(dir.filePath(QStringLiteral("db")));
        const QString token = alice.accessToken;
        chat = std::make_unique<ChatService>(ChatService::Options{
            [token] { return std::optional<QString>(token); },
            [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
            [this] { return std::optional<QString>(alice.userId); }, &HttpTransport::instance(), 0, chatDatabase.get()});
        user = AuthUser{alice.userId, QStringLiteral("alice@example.com"), Json{{"display_name", "Alice A"}}, Json::object()};
        processor = std::make_unique<ShareProcessor>(
            ShareProcessorOptions{[this] { return user; }, chat.get(), &queue});
    }
    void TearDown() override
    {
        test::waitForTask(queue.detach());
        setAppDatabasesPathForTesting(QString());
        test::ChatMediaBackendTest::TearDown();
    }

    QString writeImage(const QString& name, int width, int height, const char* format)
    {
        QImage image(width, height, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = random.generate();
        }
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format, 100));
        return path;
    }

    QList<Json> sentBodies()
    {
        QList<Json> bodies;
        for (const auto& request : backend->requestsTo(QStringLiteral("/api/v1/chat/send"), "POST"))
            bodies.append(parseJson(QByteArrayView(request.body)).value_or(Json::object()));
        return bodies;
    }

    QList<devbackend::FormPart> uploadedFiles()
    {
        QList<devbackend::FormPart> files;
        for (const devbackend::HttpRequest& request : backend->requestLog()) {
            if (request.method != "PUT" || !request.path.startsWith(QLatin1String("/storage/v1/object/upload/sign/")))
                continue;
            if (const auto parts = request.formParts(); parts && parts->size() == 2)
                files.append((*parts)[1]);
        }
        return files;
    }

    QTemporaryDir dir;
    std::unique_ptr<ChatService> chat;
    std::optional<AuthUser> user;
    SharedMediaQueue queue{dir.filePath(QStringLiteral("staging"))};
    std::unique_ptr<ShareProcessor> processor;
};

TEST_F(ShareProcessorTest, PayloadExpandsRoomByRoomIntoOneBatch)
{
    // The sender answers "not mine" so that the rows stay as enqueued.
    test::waitForTask(queue.init([](ShareQueueItem) -> QCoro::Task<ShareSendResult> { co_return ShareSendResult::otherOwner; },
                                 std::nullopt));
    const Json multiple{{"type", "multiple"},
                        {"items", Json::array({Json{{"type", "text"}, {"content", "hi"}},
                                               Json{{"type", "image"}, {"filePath", "/x/a.png"}, {"fileSize", 12}},
                                               Json{{"type", "error"}}})}};
    const QString batch = test::waitForTask(processor->enqueueShare(QStringLiteral("cap"), {},
                                                                    {QStringLiteral("r1"), QStringLiteral("r2")}, multiple));
    QList<ShareQueueItem> items = test::waitForTask(queue.snapshot());
    ASSERT_EQ(items.size(), 4);
    const QStringList expected{QStringLiteral("r1/text"), QStringLiteral("r1/image"), QStringLiteral("r2/text"),
                               QStringLiteral("r2/image")};
    QSet<QString> messageIds;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i].chatId + QLatin1Char('/') + items[i].type, expected[i]);
        EXPECT_EQ(items[i].batchId, batch);
        EXPECT_EQ(items[i].caption, QStringLiteral("cap"));
        messageIds.insert(items[i].messageId.value_or(QString()));
    }
    EXPECT_EQ(items[1].fileSize, 12);
    EXPECT_EQ(messageIds.size(), 4);

    for (const Json& nothing : {Json{{"type", "error"}}, Json{{"content", "no type"}}}) {
        const QString id = test::waitForTask(processor->enqueueShare(std::nullopt, {}, {QStringLiteral("r1")}, nothing));
        EXPECT_FALSE(id.isEmpty());
    }
    EXPECT_EQ(test::waitForTask(queue.snapshot()).size(), 4);
}

TEST(ShareProcessorTextTest, MessageTextAndShiftedMentions)
{
    const QString token = buildMentionToken(QStringLiteral("user"), QStringLiteral("u7"), QStringLiteral("Ann"));
    const QString caption = QStringLiteral("hey ") + token;
    const qint64 s = 4;
    const qint64 e = 4 + token.size();
    struct Case
    {
        QString type;
        std::optional<QString> content;
        std::optional<QString> caption;
        QString wantText;
        qint64 wantShift; // -1: the mention is dropped
    };
    const QList<Case> cases{
        {QStringLiteral("text"), QStringLiteral("ab"), caption, QStringLiteral("ab\n\n") + caption, 4},
        {QStringLiteral("url"), QString(), caption, caption, 0},
        {QStringLiteral("text"), QStringLiteral("ab"), std::nullopt, QStringLiteral("ab"), -1},
        {QStringLiteral("image"), QStringLiteral("a.png"), caption, caption, 0},
        {QStringLiteral("audio"), QStringLiteral("memo.m4a"), std::nullopt, QStringLiteral("Shared audio: memo.m4a"), -1},
        {QStringLiteral("file"), std::nullopt, std::nullopt, QStringLiteral("Shared file: r.pdf"), -1},
        {QStringLiteral("video"), QStringLiteral("v.mp4"), std::nullopt, QString(), -1},
    };
    for (const Case& c : cases) {
        ShareQueueItem item;
        item.type = c.type;
        item.content = c.content;
        item.caption = c.caption;
        item.filePath = QStringLiteral("/tmp/r.pdf");
        item.captionMentions = {MessageMention(QStringLiteral("u7"), QStringLiteral("Ann"), s, e),
                                // Its text is not its token.
                                MessageMention(QStringLiteral("u8"), QStringLiteral("Bo"), 0, 3),
                                MessageMention(QStringLiteral("u9"), QStringLiteral("Cy"), e, e + 5)};
        EXPECT_EQ(ShareProcessor::messageTextFor(item), c.wantText) << c.type.toStdString();
        const QList<MessageMention> mentions = ShareProcessor::mentionsForShareItem(item);
        if (c.wantShift < 0) {
            EXPECT_TRUE(mentions.isEmpty()) << c.type.toStdString();
            continue;
        }
        ASSERT_EQ(mentions.size(), 1) << c.type.toStdString();
        EXPECT_EQ(mentions[0].userId(), QStringLiteral("u7"));
        EXPECT_EQ(mentions[0].start(), s + c.wantShift);
        EXPECT_EQ(mentions[0].end(), e + c.wantShift);
        EXPECT_EQ(ShareProcessor::messageTextFor(item).mid(mentions[0].start(), token.size()), token);
    }
}

TEST_F(ShareProcessorTest, SharesReachTheRoomWithUploadsAndBatchSettles)
{
    test::waitForTask(processor->attachToQueue());
    test::waitForTask(processor->adoptUserForQueue(alice.userId));
    const QString bigPhoto = writeImage(QStringLiteral("big.png"), 2400, 1800, "png");
    const QString smallPng = writeImage(QStringLiteral("small.png"), 250, 250, "png");
    ASSERT_GT(QFileInfo(bigPhoto).size(), ImageCompressor::kShareMinBytes);
    ASSERT_LT(QFileInfo(smallPng).size(), ImageCompressor::kShareMinBytes);

    const QString token = buildMentionToken(QStringLiteral("user"), alice.userId, QStringLiteral("alice"));
    const Json payload{{"type", "multiple"},
                       {"items", Json::array({Json{{"type", "text"}, {"content", "ab"}},
                                              Json{{"type", "image"}, {"filePath", bigPhoto}},
                                              Json{{"type", "image"}, {"filePath", smallPng}, {"mimeType", "image/png"}}})}};
    const QString batch = test::waitForTask(processor->enqueueShare(
        token, {MessageMention(alice.userId, QStringLiteral("alice"), 0, token.size())}, {roomId}, payload));
    const std::optional<QStringList> sent = test::waitForTask(processor->sentMessageIds(batch), 30000);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->size(), 3);

    const QList<Json> bodies = sentBodies();
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_EQ(bodies[0].value("content", Json("")).get<QString>(), QStringLiteral("ab\n\n") + token);
    EXPECT_EQ(bodies[0].value("id", Json("")).get<QString>(), sent->at(0));
    ASSERT_TRUE(bodies[0].contains("mentions")) << bodies[0].dump();
    EXPECT_EQ(bodies[0]["mentions"][0]["start"].get<qint64>(), 4);
    EXPECT_EQ(bodies[1].value("message_type", Json("")).get<QString>(), QStringLiteral("image"));
    EXPECT_FALSE(bodies[1].value("file_url", Json("")).get<QString>().isEmpty());

    const QList<devbackend::FormPart> files = uploadedFiles();
    ASSERT_EQ(files.size(), 2);
    QImage uploaded;
    ASSERT_TRUE(uploaded.loadFromData(files[0].data, "jpeg"));
    EXPECT_EQ(uploaded.size(), QSize(1920, 1440));
    EXPECT_EQ(files[0].contentType, "image/jpeg");
    // A small PNG goes as it is, under its own type.
    EXPECT_EQ(files[1].contentType, "image/png");
    QFile small(smallPng);
    ASSERT_TRUE(small.open(QIODevice::ReadOnly));
    EXPECT_EQ(files[1].data, small.readAll());
    // The shared originals are the user's: they stay.
    EXPECT_TRUE(QFileInfo::exists(bigPhoto));
}

TEST_F(ShareProcessorTest, PermanentFailuresAndOtherOwnersItems)
{
    test::waitForTask(processor->attachToQueue());
    test::waitForTask(processor->adoptUserForQueue(alice.userId));
    const Json payloads[] = {
        Json{{"type", "file"}, {"filePath", dir.filePath(QStringLiteral("gone.pdf"))}},
        Json{{"type", "sticker"}, {"content", "x"}},
        Json{{"type", "video"}},
    };
    for (const Json& payload : payloads) {
        const QString batch = test::waitForTask(processor->enqueueShare(std::nullopt, {}, {roomId}, payload));
        const std::optional<QStringList> sent = test::waitForTask(processor->sentMessageIds(batch));
        ASSERT_TRUE(sent) << payload.dump();
        EXPECT_TRUE(sent->isEmpty()) << payload.dump();
    }
    for (const ShareQueueItem& item : test::waitForTask(queue.snapshot())) {
        EXPECT_EQ(item.status, ShareItemStatus::failed);
        EXPECT_EQ(item.lastError, QStringLiteral("permanent error"));
    }

    ShareQueueItem foreign;
    foreign.type = QStringLiteral("text");
    foreign.content = QStringLiteral("not yours");
    foreign.chatId = roomId;
    foreign.ownerUserId = QStringLiteral("someone-else");
    EXPECT_EQ(test::waitForTask(processor->sendOne(foreign)), ShareSendResult::otherOwner);

    user.reset();
    try {
        test::waitForTask(processor->sendOne(foreign));
        ADD_FAILURE() << "sent without a session";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Not authenticated — cannot send shared content");
    }
    EXPECT_TRUE(sentBodies().isEmpty());
}

// The account signs out (its processor goes) while a shared picture shrinks or a file goes up:
// nothing more is uploaded or sent for it, and the item is worth another try for its owner.
TEST_F(ShareProcessorTest, AShareWhoseProcessorWentMidwaySendsNothingMore)
{
    const QString document = dir.filePath(QStringLiteral("notes.pdf"));
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 notes");
    }
    struct Case
    {
        const char* name;
        QString type;
        QString path;
        bool holdUpload; // else the processor goes while the picture shrinks
    };
    const QList<Case> cases{
        {"picture", QStringLiteral("image"), writeImage(QStringLiteral("wide.png"), 2400, 1800, "png"), false},
        {"file", QStringLiteral("file"), document, true},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        auto owned = std::make_unique<ShareProcessor>(ShareProcessorOptions{[this] { return user; }, chat.get(), &queue});
        backend->clearRequestLog();
        ShareQueueItem item;
        item.type = one.type;
        item.filePath = one.path;
        item.chatId = roomId;
        item.messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (one.holdUpload)
            backend->holdAnswers("PUT", QStringLiteral("/storage/v1/object/upload/sign/"));
        QCoro::Task<ShareSendResult> sending = owned->sendOne(item);
        if (one.holdUpload)
            ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }, 30000));
        owned.reset();
        backend->stopHolding();
        EXPECT_EQ(test::waitForTask(std::move(sending), 30000), ShareSendResult::transientFailure);
        ASSERT_TRUE(test::pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, 30000));
        EXPECT_TRUE(sentBodies().isEmpty());
        if (!one.holdUpload)
            EXPECT_TRUE(uploadedFiles().isEmpty());
    }
}

TEST_F(ShareProcessorTest, RefusedConnectionIsWorthAnotherTry)
{
    // A port nobody listens on any more.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    AppConstants::setBackendUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    ShareQueueItem text;
    text.type = QStringLiteral("text");
    text.content = QStringLiteral("offline");
    text.chatId = roomId;
    text.messageId = QStringLiteral("5d7e7f4e-8a43-4b7e-9a55-0c8f1f0c2a11");
    EXPECT_EQ(test::waitForTask(processor->sendOne(text)), ShareSendResult::transientFailure);
}

TEST_F(ShareProcessorTest, UnsettledBatchAnswersNothingAfterFiveSeconds)
{
    test::FakeClock clock;
    test::waitForTask(queue.init([](ShareQueueItem) -> QCoro::Task<ShareSendResult> { co_return ShareSendResult::otherOwner; },
                                 std::nullopt));
    const QString batch = test::waitForTask(
        processor->enqueueShare(std::nullopt, {}, {roomId}, Json{{"type", "text"}, {"content", "hi"}}));
    bool answered = false;
    std::optional<QStringList> answer{QStringList{QStringLiteral("placeholder")}};
    spawn([](ShareProcessor* p, QString id, bool* done, std::optional<QStringList>* out) -> QCoro::Task<void> {
        *out = co_await p->sentMessageIds(id);
        *done = true;
    }(processor.get(), batch, &answered, &answer), "test wait");
    test::drainEvents();
    EXPECT_FALSE(answered);
    clock.advanceMs(ShareProcessor::kSettleWaitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return answered; }));
    EXPECT_EQ(answer, std::nullopt);
}

} // namespace tolvik
