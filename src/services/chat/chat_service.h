#pragma once

#include "core/chat/room_work.h"
#include "core/chat/seat_floors.h"
#include "models/chat/messages/chat_enums.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/message_moves.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/room_lookup.h"
#include "models/chat/composer/message_attachments.h"
#include "models/chat/messages/message_receipt_info.h"
#include "models/chat/composer/mention_seating_outcome.h"
#include "models/chat/media/unreadable_links.h"
#include "models/common/access_preview.h"
#include "services/chat/chat_service_errors.h"
#include "services/chat/send_permit.h"
#include "services/chat/sync/since_reason.h"
#include "utils/async/alive_token.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tolvik {

class ChatDatabaseHelper;
struct ChatRoom;
class GatewayClient;
class HttpTransport;

// Header name -> value: "Content-Type" always, "Authorization" with a token.
using ChatHeaders = QMap<QString, QString>;

// One answer of the chat client's HTTP wrappers.
struct ChatHttpResponse
{
    int status = 0;
    QByteArray body;

    bool isSuccess() const { return isBackendSuccess(status); }
};

// The optional parts of ChatService::sendMessage.
struct ChatSendMessageOptions
{
    std::optional<QString> senderAvatar;
    // A storage path or URL; a path on this device is never sent.
    std::optional<QString> fileUrl;
    std::optional<QString> fileName;
    std::optional<qint64> fileSize;
    std::optional<QString> replyToId;
    QList<MessageMention> mentions;
    std::optional<Json> aiContext;
    // The client id; a new random UUID when none.
    std::optional<QString> withId;
    // "private", "external" or none (internal).
    std::optional<QString> audience;
    std::optional<QStringList> privateTo;
    // The creation time to claim; none: now, and no time is sent.
    std::optional<Instant> createdAt;
    bool isForwarded = false;
    // The server takes the sender's name and avatar from the account.
    bool nameFromAccount = false;
    std::optional<SendPermit> permit;
    QList<UnreadableShareRequest> shareUnreadable;
    std::optional<Json> turnContext;
};

// The options that send a message row as it stands: its sender avatar, file,
// reply target, mentions, media context, own id, audience and recipients.
ChatSendMessageOptions sendOptionsOf(const ChatMessage& row);

// A room's shared files (each "file_url" a received-media address or null)
// and text items, as the server sends them otherwise.
struct RoomMedia
{
    std::vector<Json> files;
    std::vector<Json> texts;
};

// A refusal of restoreMessage that means the message is not deleted.
bool isAlreadyRestored(const RoomCommandException& refusal);

// One page of a room's recent changes.
struct RoomReconcile
{
    QList<Json> messages; // message objects as the server sent them
    bool hasMore = false;
    std::optional<QString> nextCursor;
    std::optional<QString> nextCursorId;
};

// What ChatService talks through: the account's tokens, its transport and its chat database.
// Nothing falls back to a process-wide object, so two accounts' services never share one.
struct ChatServiceOptions
{
    // The current session's access token, as it is (no refresh).
    std::function<std::optional<QString>()> currentToken;
    // A token that will not expire within a minute (refreshing when needed).
    std::function<QCoro::Task<std::optional<QString>>()> freshToken;
    // The signed-in user's id.
    std::function<std::optional<QString>()> signedInUserId;
    HttpTransport* transport = nullptr; // required
    // No request waits longer than this for an answer; 0: 30 s.
    qint64 requestTimeoutMs = 0;
    ChatDatabaseHelper* chatCache = nullptr; // required
    // The realtime connection read and delivery marks try first; none (or no connection): HTTP.
    std::function<GatewayClient*()> receiptGateway;
};

// The process's client of the backend's chat endpoints: who is signed in,
// request headers with the send-permit check, the HTTP wrappers and their
// error shapes, and the one mapping of the server's message row.
class ChatService : public QObject
{
    Q_OBJECT
public:
    // No request waits longer than this for an answer unless its operation
    // sets its own limit.
    static constexpr qint64 kDefaultRequestTimeoutMs = 30000;

    using Options = ChatServiceOptions;

    // Throws std::invalid_argument without a transport or a chat database. Missing token or
    // user functions read as nobody signed in.
    explicit ChatService(Options options, QObject* parent = nullptr);

    // Identity. Any failure while reading counts as nobody signed in.
    std::optional<QString> signedInUserId() const;
    // True for the signed-in user, and for anyone while nobody is signed in.
    bool isSignedInAs(const QString& userId) const;
    // Throws AccountChangedException unless isSignedInAs.
    void requireSignedInAs(const QString& userId) const;

    // This installation's device id; none when it cannot be read.
    [[nodiscard]] QCoro::Task<std::optional<QString>> senderDeviceId() const;

    // Mention seating: publishes non-empty outcomes on mentionSeatingOutcome.
    void reportMentionSeating(const MentionSeatingOutcome& outcome);

    // Headers. Fresh: a refreshed token, else the current one. Current: the
    // session's token unchanged; with a permit, the permit is checked against
    // it first (SendWithheldException, NotSignedInException).
    [[nodiscard]] QCoro::Task<ChatHeaders> freshAuthHeaders() const;
    ChatHeaders authHeaders() const;
    ChatHeaders headersFor(const std::optional<SendPermit>& permit) const;
    // The permit check against the token the headers carry.
    static void allow(const std::optional<SendPermit>& permit, const ChatHeaders& headers);

    // The backend's address plus an absolute path ("/api/v1/..."); variable
    // segments of `path` go through BackendJsonClient::pathPart first.
    static QUrl backendUrl(const QString& path);

    // One request each, no retry; transport failures propagate.
    [[nodiscard]] QCoro::Task<ChatHttpResponse> httpGet(QUrl url) const;
    [[nodiscard]] QCoro::Task<ChatHttpResponse> httpPost(QUrl url, ChatHeaders headers,
                                                         std::optional<QByteArray> body = std::nullopt) const;
    [[nodiscard]] QCoro::Task<ChatHttpResponse> httpPatch(QUrl url, QByteArray body, ChatHeaders headers) const;
    [[nodiscard]] QCoro::Task<ChatHttpResponse> httpPut(QUrl url, QByteArray body, ChatHeaders headers) const;
    [[nodiscard]] QCoro::Task<ChatHttpResponse> httpDelete(QUrl url, ChatHeaders headers,
                                                           std::optional<QByteArray> body = std::nullopt) const;
    // The decoded object of a 2xx answer; ChatHttpException "GET|POST <path>
    // failed: <status>" otherwise, JsonFormatError for a body that is no object.
    [[nodiscard]] QCoro::Task<Json> getBackendJson(QUrl url) const;
    [[nodiscard]] QCoro::Task<Json> postBackendJson(QUrl url, Json body) const;

    // Message rows. A row becomes a message only for a viewer in its audience (messageReachesViewer):
    // every route from the wire goes through here, so a private message for others is never held.
    static std::optional<ChatMessage> mapServerRow(const Json& row, const std::optional<QString>& viewerId);
    // The mapping without the server sequence.
    static std::optional<ChatMessage> mapToChatMessage(const Json& row);
    // Absent stays absent; objects and lists as they are; text decoded as JSON.
    static std::optional<Json> parseJsonField(const Json& value);
    // Object rows that map for the viewer, in order; everything else is dropped.
    static QList<ChatMessage> mapMessageRows(const Json& rows, const std::optional<QString>& viewerId);
    // The "messages" of a history answer (decoded off the UI thread when large).
    [[nodiscard]] QCoro::Task<QList<ChatMessage>> messageRowsFrom(ChatHttpResponse response, QUrl url) const;

    // Message marks: one request each; a refusal fails with a plain error
    // naming the method, the path, the status and the body.
    [[nodiscard]] QCoro::Task<void> starMessage(QString messageId) const;
    [[nodiscard]] QCoro::Task<void> unstarMessage(QString messageId) const;
    [[nodiscard]] QCoro::Task<void> pinMessage(QString messageId) const;
    [[nodiscard]] QCoro::Task<void> unpinMessage(QString messageId) const;

    // Sending messages: one POST "/api/v1/chat/send" through the message
    // source's HTTP send; the sent message (status pending, the server
    // sequence when answered). Without a permit another signed-in account
    // fails with AccountChangedException before any request.
    [[nodiscard]] QCoro::Task<ChatMessage> sendMessage(QString content, MessageType messageType, QString roomId,
                                                       QString senderId, QString senderName,
                                                       ChatSendMessageOptions options = {});
    // The links of `content` some members of the room cannot open, from a dry
    // run that sends nothing; "dry-run send failed: <status>" otherwise.
    [[nodiscard]] QCoro::Task<QList<UnreadableLink>> checkUnreadableLinks(QString roomId, QString content) const;
    // Message commands: one request each, the batches in sequential slices;
    // nothing is retried. A batch refused part-way fails with
    // BatchCommandRefused carrying what the earlier slices did.
    static constexpr int kDeleteForMeSlice = 500;
    static constexpr int kForwardSlice = 10;
    [[nodiscard]] QCoro::Task<ChatMessage> updateMessage(QString messageId, QString content) const;
    [[nodiscard]] QCoro::Task<std::optional<ChatMessage>> deleteMessage(
        QString messageId, std::optional<SendPermit> permit = std::nullopt) const;
    // Message id -> room id of the messages hidden for this user.
    [[nodiscard]] QCoro::Task<QMap<QString, QString>> deleteMessagesForMe(QStringList messageIds) const;
    [[nodiscard]] QCoro::Task<void> dismissMessage(QString messageId) const;
    // A 409 "message is not deleted" answers the server's copy when it is indeed not deleted.
    [[nodiscard]] QCoro::Task<ChatMessage> restoreMessage(QString messageId,
                                                          std::optional<SendPermit> permit = std::nullopt) const;
    // The new messages' ids, in answer order; one request id for every slice.
    [[nodiscard]] QCoro::Task<QStringList> forwardMessage(QString messageId, QString requestId,
                                                          QStringList roomIds) const;
    // The message's reactions afterwards.
    [[nodiscard]] QCoro::Task<MessageReactions> addReaction(QString messageId, QString emoji) const;
    [[nodiscard]] QCoro::Task<MessageReactions> removeReaction(QString messageId, QString emoji) const;

    // Lists of a room. A refusal fails the read (ChatHttpException), so a
    // panel keeps what it showed instead of showing an empty list.
    [[nodiscard]] QCoro::Task<QList<ChatMessage>> searchMessagesInChat(QString roomId, QString query,
                                                                       int limit = 50) const;
    [[nodiscard]] QCoro::Task<QStringList> getStarredMessageIds(QString roomId) const;
    [[nodiscard]] QCoro::Task<std::vector<Json>> getStarredMessages(QString roomId) const;
    [[nodiscard]] QCoro::Task<QList<ChatMessage>> getPinnedMessages(QString roomId) const;
    [[nodiscard]] QCoro::Task<RoomMedia> getRoomMedia(QString roomId, int fileLimit = 100, int textLimit = 200) const;

    // Message moves and placements (chat_service_moves.cpp): the caller makes
    // the request id; every refusal is a RoomCommandException.
    [[nodiscard]] QCoro::Task<AccessPreview> previewMessageMove(QStringList messageIds, MoveTarget target) const;
    // A given permit is checked against the token of the request's headers first.
    [[nodiscard]] QCoro::Task<MoveResult> moveMessages(bool confirmDisclosure, QStringList messageIds, MoveMode mode,
                                                       std::optional<SendPermit> permit, QString requestId,
                                                       MoveTarget target) const;
    [[nodiscard]] QCoro::Task<AccessPreview> previewThreadMove(QString threadId, QString targetRoomId) const;
    [[nodiscard]] QCoro::Task<void> moveThread(bool confirmDisclosure, QString requestId, QString targetRoomId,
                                               QString threadId) const;
    [[nodiscard]] QCoro::Task<void> unplaceMessage(QString roomId, QString messageId) const;

    // History reads (chat_service_history.cpp). Reads answer none on failure
    // unless said otherwise; the fetch forms pass failures on.
    static constexpr int kBatchPageSize = 50;
    static constexpr int kBatchRoomsPerRequest = 100;
    static constexpr int kSinceBatchLimit = 100;
    // Rooms in the order they are sent, each with its cleared-at time or none.
    using RoomClearedAtList = QList<std::pair<QString, std::optional<QString>>>;
    // Rooms in the order they are sent, each with the last server sequence held.
    using RoomSeqList = QList<std::pair<QString, qint64>>;
    using RoomMessages = QMap<QString, QList<ChatMessage>>;
    [[nodiscard]] QCoro::Task<std::optional<QList<ChatMessage>>> getMessages(
        QString roomId, int limit, std::optional<qint64> afterSeq = std::nullopt,
        std::optional<SinceReason> reason = std::nullopt) const;
    [[nodiscard]] QCoro::Task<QList<ChatMessage>> fetchMessagesFromNetwork(
        QString roomId, int limit, std::optional<qint64> afterSeq = std::nullopt,
        std::optional<SinceReason> reason = std::nullopt) const;
    [[nodiscard]] QCoro::Task<std::optional<QList<ChatMessage>>> getNewestMessages(QString roomId, int limit) const;
    // The page before a message, `before` being its position time. None on
    // failure, so a failed read is never taken for the start of the history.
    [[nodiscard]] QCoro::Task<std::optional<QList<ChatMessage>>> getMessagesBefore(
        QString roomId, Instant before, QString messageId, int limit = kBatchPageSize) const;
    [[nodiscard]] QCoro::Task<QList<ChatMessage>> fetchMessagesBefore(QString roomId, Instant before, QString messageId,
                                                                      int limit = kBatchPageSize) const;
    // Newest pages, 100 rooms per request, requests one after the other.
    [[nodiscard]] QCoro::Task<std::optional<RoomMessages>> getNewestMessagesBatch(RoomClearedAtList rooms) const;
    // Every room's rows after its sequence, in one request.
    [[nodiscard]] QCoro::Task<std::optional<RoomMessages>> getMessagesSinceBatch(
        RoomSeqList cursors, std::optional<SinceReason> reason = std::nullopt) const;
    // Stores in the chat cache what arrived for the rooms: catch-up for rooms
    // with stored rows, newest pages for the others. Never fails for a read.
    [[nodiscard]] QCoro::Task<void> prefetchMessagesForRooms(QList<ChatRoom> rooms) const;
    // None when the server does not know the message; other failures throw.
    [[nodiscard]] QCoro::Task<std::optional<ChatMessage>> getMessageById(QString messageId) const;
    [[nodiscard]] QCoro::Task<std::optional<QString>> getMessageSenderId(QString messageId) const;
    // The quoted message: the cache first, then the backend; one lookup per id
    // shared by its callers; a failed lookup is forgotten, a missing one kept.
    [[nodiscard]] QCoro::Task<std::optional<ChatMessage>> getReplyParent(QString messageId);
    void clearReplyParents();
    // File uploads: an upload link per room, the signed upload, one more try
    // unless the file is too large; answers the storage path. The limit is
    // the backend's, remembered once it gave a positive whole number.
    [[nodiscard]] QCoro::Task<QString> uploadChatFile(QString roomId, QString filePath, QString fileName,
                                                      QString contentType,
                                                      std::function<void(double)> onProgress = {}) const;
    [[nodiscard]] QCoro::Task<std::optional<qint64>> maxUploadBytes();

    // Room list (chat_service_room_list.cpp): assembled from the summaries
    // delta and the chat cache, seats applied, saved, scoped and sorted.
    static constexpr int kCountIdsPerRequest = 100;
    using RoomCounts = QMap<QString, qint64>;
    // Reader and cache failures pass on; counts, rosters and reply counts fall
    // back to what the cache holds.
    [[nodiscard]] QCoro::Task<QList<ChatRoom>> getChatRooms(QString userId, std::optional<QString> activeTeamId = std::nullopt,
                                                            std::optional<QString> personalTeamId = std::nullopt);
    [[nodiscard]] QCoro::Task<bool> refreshRoomsForTeam(std::optional<QString> activeTeamId,
                                                        std::optional<QString> personalTeamId);
    // 100 ids per request, one after the other; none when any request fails.
    [[nodiscard]] QCoro::Task<std::optional<RoomCounts>> getBatchUnreadCounts(QStringList roomIds) const;
    [[nodiscard]] QCoro::Task<std::optional<RoomCounts>> getBatchUnreadMentionCounts(QStringList roomIds) const;
    // Empty on any failure; missing ids stay missing.
    [[nodiscard]] QCoro::Task<RoomCounts> getBatchReadWatermarks(QStringList roomIds) const;
    [[nodiscard]] QCoro::Task<std::optional<QList<ChatRoom>>> getDepartedRooms() const;
    [[nodiscard]] QCoro::Task<QSet<QString>> getPinnedChatIdsForUser(QString userId);
    // False on any error.
    [[nodiscard]] QCoro::Task<bool> isChatMutedForUser(QString roomId, QString userId);
    // Seat commands: RoomCommandException on a refusal.
    [[nodiscard]] QCoro::Task<void> updateMuteStatus(QString roomId, bool muted);
    [[nodiscard]] QCoro::Task<void> updateArchiveStatus(QString roomId, bool archived);
    [[nodiscard]] QCoro::Task<void> updateListSection(QString roomId, ChatListSection section);
    [[nodiscard]] QCoro::Task<void> updatePinStatus(QString roomId, bool pinned);
    [[nodiscard]] QCoro::Task<bool> markChatAsUnread(QString roomId);
    [[nodiscard]] QCoro::Task<void> clearMarkedUnread(QString roomId);

    // Room lookups and conversations (chat_service_lookups.cpp).
    // The room with its members, unread count and muted flag; none on any error.
    [[nodiscard]] QCoro::Task<std::optional<ChatRoom>> getChatRoom(
        QString roomId, std::optional<QCoro::Task<QList<ChatParticipant>>> roster = std::nullopt);
    [[nodiscard]] QCoro::Task<std::optional<QString>> getLastReadMessageId(QString roomId) const;
    // Whether the server has the room for the signed-in user.
    using RoomLookup = tolvik::RoomLookup;
    [[nodiscard]] QCoro::Task<RoomLookup> lookUpRoom(QString roomId) const;
    // The existing conversation with these people, without creating one;
    // RoomCommandException on a refusal.
    [[nodiscard]] QCoro::Task<std::optional<QString>> findConversation(QStringList otherActorIds,
                                                                       QStringList guestAddresses = {},
                                                                       std::optional<QString> teamId = std::nullopt) const;
    [[nodiscard]] QCoro::Task<ChatRoom> openConversation(QString userId, QStringList guestAddresses,
                                                         QStringList otherActorIds, std::optional<QString> subject,
                                                         std::optional<QString> teamId) const;
    // {"other_actor_ids", "guest_addresses", "team_id" (null when none), "chat_name" (only a non-empty subject)}.
    static QString conversationBody(const QStringList& otherActorIds, const QStringList& guestAddresses,
                                    const std::optional<QString>& teamId, const std::optional<QString>& subject);
    [[nodiscard]] QCoro::Task<void> resurrectDirectChat(QString roomId) const;
    [[nodiscard]] QCoro::Task<void> openThreadToParent(QString threadId) const;
    [[nodiscard]] QCoro::Task<QList<Json>> getCommonGroups(QString userId) const;
    // "GET /api/v1/chats/<id>/work failed: <status>" unless 200.
    [[nodiscard]] QCoro::Task<RoomWork> getRoomWork(QString roomId) const;
    // 50 messages a page; "chat reconcile failed: <status>" unless 200.
    [[nodiscard]] QCoro::Task<RoomReconcile> fetchRoomReconcile(QString roomId, std::optional<QString> after = std::nullopt,
                                                                std::optional<QString> afterId = std::nullopt) const;
    // What the call listener keeps of a room ("id", "type", "name", "team_id"): one read from the
    // backend, or every cached room.
    [[nodiscard]] QCoro::Task<std::optional<Json>> listenerRoomRow(QString roomId);
    [[nodiscard]] QCoro::Task<std::vector<Json>> listenerCachedRooms();
    // Rosters, receipts and room commands (chat_service_rosters.cpp,
    // chat_service_receipts.cpp, chat_service_rooms.cpp).
    static constexpr int kRosterRoomsPerRequest = 1000;
    using RosterMap = QMap<QString, QList<ChatParticipant>>;
    // The cache overlaid by the backend's rosters (stored again), with the
    // viewer's held floors applied. Never fails for a backend refusal.
    [[nodiscard]] QCoro::Task<RosterMap> getRostersForRooms(QStringList roomIds);
    [[nodiscard]] QCoro::Task<QList<ChatParticipant>> getParticipants(QString roomId);
    // The backend's rosters only, 1000 rooms per request one after the other;
    // none when any request or row fails.
    [[nodiscard]] QCoro::Task<std::optional<RosterMap>> fetchRostersFromNetwork(QStringList roomIds) const;
    [[nodiscard]] QCoro::Task<std::optional<RosterMap>> getFreshRostersForMentions(QStringList roomIds) const;
    // The rosters the last room-list assembly gathered; empties them.
    RosterMap takeRostersFromRoomList();
    // The viewer's floors per room, learned from the viewer's seats.
    void holdViewerFloors(QString userId, QHash<QString, SeatFloors> floors);
    void forgetViewerFloors();
    // The viewer's member of each roster gets the floors held for its room
    // (with the member's own class when the floors carry none).
    RosterMap withViewerFloors(RosterMap rosters) const;
    // Sign-out and account switch: receipts, held floors and list rosters go.
    void forgetAccountState();

    static constexpr qint64 kReceiptCacheMs = 10000;
    static constexpr int kReceiptIdsPerRoom = 100;
    static constexpr int kReceiptRoomsPerRequest = 100;
    // A room's receipt entries by message id, as the server sent them.
    struct RoomReceipts
    {
        QMap<QString, Json> read;
        QMap<QString, Json> delivered;
    };
    using ReceiptUserIds = QMap<QString, QSet<QString>>;
    using RoomsReceiptUserIds = QMap<QString, std::pair<ReceiptUserIds, ReceiptUserIds>>;
    // "<room>|<ids not blank, sorted, joined by ','>".
    static QString receiptCacheKey(const QString& roomId, const QStringList& messageIds);
    // Per-room reads: one request shared by identical asks in flight, answers
    // kept 10 s; a failed read answers empty and is never kept.
    [[nodiscard]] QCoro::Task<ReceiptUserIds> getAllReadReceiptsForMessages(QString roomId, QStringList messageIds);
    [[nodiscard]] QCoro::Task<ReceiptUserIds> getAllDeliveryReceiptsForMessages(QString roomId, QStringList messageIds);
    // Both sets from the same shared read; none when the read failed, so a
    // caller can tell failure from "nobody yet".
    struct ReceiptUserSets
    {
        ReceiptUserIds read;
        ReceiptUserIds delivered;
    };
    [[nodiscard]] QCoro::Task<std::optional<ReceiptUserSets>> getReceiptUserSetsForMessages(QString roomId,
                                                                                            QStringList messageIds);
    [[nodiscard]] QCoro::Task<QMap<QString, bool>> getReadStatusForMessages(QString roomId, QString userId,
                                                                            QStringList messageIds);
    [[nodiscard]] QCoro::Task<QList<MessageReadReceipt>> getReadStatusForMessage(QString roomId, QString messageId);
    // One message's reads and deliveries in one request; none when the read
    // failed, which callers must not show as "nobody".
    [[nodiscard]] QCoro::Task<std::optional<MessageReceiptInfo>> getMessageReceiptInfo(QString roomId,
                                                                                       QString messageId);
    [[nodiscard]] QCoro::Task<QMap<QString, QMap<QString, Instant>>> getDeliveryReceiptTimesForMessages(
        QString roomId, QStringList messageIds);
    // Many rooms at once, uncached; none when the read failed.
    [[nodiscard]] QCoro::Task<std::optional<RoomsReceiptUserIds>> getRoomsReceiptUserIds(QMap<QString, QStringList> rooms);
    void dropRoomReceiptCache(const QString& roomId);
    // Also makes answers still in flight unfit for the cache.
    void clearReceiptCache();
    // Answers held for reuse; one older than kReceiptCacheMs goes when the next is kept.
    qsizetype heldReceiptAnswers() const { return _receiptCache.size(); }
    // Marks go over the gateway first (2 s for its acknowledgement), then HTTP.
    // markRoomAsRead fails only with SendWithheldException.
    [[nodiscard]] QCoro::Task<bool> markRoomAsRead(QString roomId, std::optional<SendPermit> permit = std::nullopt);
    [[nodiscard]] QCoro::Task<void> markRoomDelivered(QString roomId, QString userId, QString reason);
    // Replays of queued room actions; true on a 2xx answer, false on any other
    // answer; a TransportError (no answer at all) passes on.
    [[nodiscard]] QCoro::Task<bool> applyReadAt(QString roomId, QString readAt);
    [[nodiscard]] QCoro::Task<bool> applyBlockAt(QString roomId, QString blockedUserId);
    [[nodiscard]] QCoro::Task<bool> applyDeleteAt(QString roomId);
    [[nodiscard]] QCoro::Task<bool> applyClearAt(QString roomId, QString clearedAt);
    // Replaces Options::receiptGateway.
    void setReceiptGateway(std::function<GatewayClient*()> source) { _options.receiptGateway = std::move(source); }

    // Creates a room: a direct room with a distinct other actor over
    // "/api/v1/chat/direct", everything else over "/api/v1/chat/rooms".
    [[nodiscard]] QCoro::Task<ChatRoom> createChatRoom(QString creatorUserId, std::optional<QString> name,
                                                       QStringList actorIds, ChatRoomType type,
                                                       std::optional<QString> teamId, QStringList guestAddresses = {},
                                                       std::optional<RoomVisibility> visibility = std::nullopt) const;
    // The peer refuses messages from the viewer (a refused direct creation).
    static bool isBlockedByPeerRefusal(const std::exception& error);
    [[nodiscard]] QCoro::Task<ChatRoom> createTaskThreadRoom(QString taskId, std::optional<QString> name = std::nullopt,
                                                             bool isPrivate = false, QStringList seatActorIds = {}) const;
    [[nodiscard]] QCoro::Task<QString> createTaskThread(QString taskId, QString name) const;
    [[nodiscard]] QCoro::Task<QString> materializePendingTaskChat(QString taskId) const;
    struct RoomUpdate
    {
        std::optional<QString> name;
        std::optional<RoomVisibility> visibility;
        bool openEarlierWork = false;
        std::optional<ChatListSection> defaultListSection;
    };
    // Nothing to change sends nothing.
    [[nodiscard]] QCoro::Task<void> updateChatRoom(QString roomId, RoomUpdate update) const;
    [[nodiscard]] QCoro::Task<void> deleteRoom(QString roomId) const;
    [[nodiscard]] QCoro::Task<void> exitGroup(QString roomId, QString userId) const;
    [[nodiscard]] QCoro::Task<void> removeParticipant(QString roomId, QString actorId) const;
    // Any status below 400 counts as done.
    [[nodiscard]] QCoro::Task<void> removeGroupChatFromAccount(QString roomId, QString userId) const;
    [[nodiscard]] QCoro::Task<void> deleteDirectChat(QString roomId) const;
    // The room the member belongs to now (another one when the server moved it).
    [[nodiscard]] QCoro::Task<QString> addParticipant(QString roomId, QString actorId, bool shareHistory = false) const;
    // The room's admin ids after the change.
    [[nodiscard]] QCoro::Task<QStringList> setRoomMemberLevel(QString roomId, QString actorId, QString level) const;
    [[nodiscard]] QCoro::Task<void> updateNotificationLevel(QString roomId, QString level,
                                                            std::optional<SendPermit> permit = std::nullopt) const;
    // The new avatar address.
    [[nodiscard]] QCoro::Task<QString> uploadRoomAvatar(QString roomId, QString filePath) const;
    [[nodiscard]] QCoro::Task<Json> renameActor(QString actorId, QString displayName) const;
    [[nodiscard]] QCoro::Task<Json> updateActorWake(QString actorId, QString notWhen, QString when) const;

Q_SIGNALS:
    // Outcomes published while nobody listens are lost.
    void mentionSeatingOutcome(const tolvik::MentionSeatingOutcome& outcome);

private:
    [[nodiscard]] QCoro::Task<ChatHttpResponse> send(QByteArray method, QUrl url, ChatHeaders headers,
                                                     std::optional<QByteArray> body) const;
    [[nodiscard]] QCoro::Task<void> messageMark(QByteArray method, QString messageId, QString mark) const;
    std::optional<QString> currentToken() const;

    // History reads.
    struct ReplyParentLookup
    {
        quint64 serial = 0;
        Completer<std::optional<ChatMessage>> result;
    };
    ChatDatabaseHelper& chatCache() const;
    [[nodiscard]] QCoro::Task<std::optional<QString>> roomClearedAt(QString roomId) const;
    // prefetchMessagesForRooms for one group of at most kBatchRoomsPerRequest rooms.
    [[nodiscard]] QCoro::Task<void> prefetchMessagesForRoomGroup(QList<ChatRoom> rooms) const;
    [[nodiscard]] QCoro::Task<void> lookUpReplyParent(QString messageId, ReplyParentLookup lookup);
    QHash<QString, ReplyParentLookup> _replyParents;
    quint64 _replyParentSerial = 0;
    // File uploads.
    [[nodiscard]] QCoro::Task<QString> uploadChatFileOnce(QString roomId, QString filePath, QString fileName,
                                                          QString contentType,
                                                          std::function<void(double)> onProgress) const;
    std::optional<qint64> _maxUploadBytes;

    // Room list.
    struct HeldSeats
    {
        QString userId;
        QMap<QString, Json> seats;
    };
    void reportUnreadableRoomRow(const Json& row, const std::exception& error);
    [[nodiscard]] QCoro::Task<std::optional<RoomCounts>> batchCounts(QString path, QStringList roomIds,
                                                                     bool fillMissing = true) const;
    [[nodiscard]] QCoro::Task<QMap<QString, Json>> seatsFor(QString userId);
    [[nodiscard]] QCoro::Task<ChatHttpResponse> patchSeat(QString roomId, Json settings) const;
    [[nodiscard]] QCoro::Task<void> updateSeatSettings(QString roomId, Json settings);
    std::optional<HeldSeats> _heldSeats;

    // Room lookups.
    [[nodiscard]] QCoro::Task<std::optional<qint64>> unreadCountOf(QString roomId) const;

    Options _options;

    // Rosters, receipts and room commands.
    struct ReceiptFlight
    {
        quint64 generation = 0;
        Completer<std::optional<RoomReceipts>> result;
    };
    // None when the read failed.
    [[nodiscard]] QCoro::Task<std::optional<RoomReceipts>> fetchRoomReceipts(QString roomId, QStringList messageIds);
    [[nodiscard]] QCoro::Task<void> runReceiptFlight(QString key, QString roomId, QStringList ids, ReceiptFlight flight);
    [[nodiscard]] QCoro::Task<std::optional<QMap<QString, RoomReceipts>>> fetchReceiptsForRooms(
        QMap<QString, QStringList> rooms) const;
    GatewayClient* receiptGateway() const;
    void dropExpiredReceiptAnswers(qint64 nowMicros);
    RosterMap _roomListRosters;
    QHash<QString, SeatFloors> _viewerFloors;
    std::optional<QString> _viewerFloorsUserId;
    QHash<QString, qint64> _receiptFetchedAt; // monotonic microseconds
    QHash<QString, RoomReceipts> _receiptCache;
    QHash<QString, ReceiptFlight> _receiptInFlight;
    quint64 _receiptGeneration = 0;

    // Last, so it dies first: work resumed after the session checks it before reading a member.
    AliveToken _alive;
};

} // namespace tolvik
