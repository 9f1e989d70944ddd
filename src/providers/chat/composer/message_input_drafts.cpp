// The composer's drafts per room: debounced previews and stored rows, the load
// on a room switch, and the seat mentions that follow the text.
#include "providers/chat/composer/message_input_state.h"

#include "database/chat/chat_draft_store.h"
#include "models/chat/composer/draft_seat_mentions.h"
#include "utils/async/spawn.h"

namespace tolvik {

bool MessageInputState::isDraftAuthors() const
{
    if (!_deps.signedInUserId)
        return true;
    return _deps.signedInUserId() == _draftOwnerId;
}

void MessageInputState::cancelDraftTimers()
{
    _draftSaveTimer.cancel();
    _draftPreviewTimer.cancel();
}

QList<Json> MessageInputState::attachmentsPreview() const
{
    QList<Json> out;
    for (const PendingAttachment& a : _pendingAttachments) {
        Json item = Json::object();
        item["message_type"] = messageTypeName(a.type).toStdString();
        item["file_name"] = a.fileName.toStdString();
        out.append(std::move(item));
    }
    return out;
}

void MessageInputState::onDraftTextChanged()
{
    if (_suppressDraftSync || _ended)
        return;
    if (_text.trimmed().isEmpty()) {
        cancelDraftTimers();
        if (_currentChatId)
            saveDraftForChat(*_currentChatId);
        return;
    }
    cancelDraftTimers();
    std::weak_ptr<bool> alive = _alive;
    _draftPreviewTimer = Scheduler::instance().singleShot(kDraftPreviewMs, [this, alive] {
        if (!alive.lock() || _ended || !_currentChatId || !isDraftAuthors())
            return;
        if (_deps.draftPreview)
            _deps.draftPreview(*_currentChatId, _text.trimmed());
    });
    // Saves whatever room is current when it fires.
    _draftSaveTimer = Scheduler::instance().singleShot(kDraftSaveMs, [this, alive] {
        if (alive.lock() && !_ended && _currentChatId)
            saveDraftForChat(*_currentChatId);
    });
}

void MessageInputState::onAttachmentsChanged()
{
    if (_ended || !_currentChatId)
        return;
    _draftSaveTimer.cancel();
    std::weak_ptr<bool> alive = _alive;
    _draftSaveTimer = Scheduler::instance().singleShot(kDraftSaveMs, [this, alive] {
        if (alive.lock() && !_ended && _currentChatId)
            saveDraftForChat(*_currentChatId);
    });
    if (_deps.draftAttachmentsPreview)
        _deps.draftAttachmentsPreview(*_currentChatId, attachmentsPreview());
}

void MessageInputState::onTagsMaybeChanged()
{
    QSet<QString> ids;
    for (const ChatParticipant& person : retainedSeatMentions(_seatMentions, _text))
        ids.insert(person.id);
    if (ids == _seatMentionIds)
        return;
    const bool lostAll = !_seatMentionIds.isEmpty() && ids.isEmpty();
    _seatMentionIds = std::move(ids);
    if (lostAll && _currentChatId && _deps.clearAudiencePick)
        _deps.clearAudiencePick(*_currentChatId);
    Q_EMIT changed();
}

void MessageInputState::saveDraftForChat(const QString& chatId)
{
    if (_ended || _suppressDraftSync || !isDraftAuthors())
        return;
    // Read now: a room switch right after must not change what the old room keeps.
    const QString trimmed = _text.trimmed();
    const std::optional<QString> attachments = encodeDraftAttachments(_pendingAttachments);
    const std::optional<QString> mentions = encodeDraftSeatMentions(retainedSeatMentions(_seatMentions, trimmed));
    spawn(writeDraft(chatId, trimmed, attachments, mentions, attachmentsPreview(), _draftOwnerId),
          "composer room draft");
}

QCoro::Task<void> MessageInputState::writeDraft(QString chatId, QString text, std::optional<QString> attachments,
                                                std::optional<QString> mentions, QList<Json> preview,
                                                std::optional<QString> ownerId)
{
    std::weak_ptr<bool> alive = _alive;
    ChatDraftStore* kept = draftStore();
    if (!kept)
        co_return;
    ChatDraftStore& store = *kept;
    if (text.isEmpty() && !attachments) {
        co_await store.deleteDraft(chatId);
        if (!alive.lock() || _ended || !accountStill(ownerId))
            co_return;
        if (_deps.draftPreview)
            _deps.draftPreview(chatId, QString());
        if (_deps.draftAttachmentsPreview)
            _deps.draftAttachmentsPreview(chatId, {});
        co_return;
    }
    co_await store.saveDraft(chatId, text, std::nullopt, attachments, mentions);
    if (!alive.lock() || _ended || !accountStill(ownerId))
        co_return;
    // The text preview is the 1 s timer's.
    if (_deps.draftAttachmentsPreview)
        _deps.draftAttachmentsPreview(chatId, preview);
}

void MessageInputState::loadDraftForCurrentChat()
{
    if (_deps.signedInUserId)
        _draftOwnerId = _deps.signedInUserId();
    if (!_currentChatId) {
        // No room: the text and the files stay for whichever room comes next.
        _seatMentions.clear();
        onTagsMaybeChanged();
        return;
    }
    const QString remembered = _deps.inMemoryDraft ? _deps.inMemoryDraft(*_currentChatId) : QString();
    cancelDraftTimers();
    _pendingAttachments.clear();
    _seatMentions.clear();
    _previewCaptions.reset();
    _suppressDraftSync = true;
    replaceText(remembered);
    _suppressDraftSync = false;
    _seatMentionIds.clear();
    _hasContent = !remembered.isEmpty();
    Q_EMIT changed();
    spawn(loadDraft(*_currentChatId, _draftOwnerId, !remembered.isEmpty()), "composer draft load");
}

QCoro::Task<void> MessageInputState::loadDraft(QString chatId, std::optional<QString> ownerId, bool hadText)
{
    ++_loadsRunning;
    std::weak_ptr<bool> alive = _alive;
    ChatDraftStore* store = draftStore();
    std::optional<ChatDraftStore::Draft> draft;
    if (store)
        draft = co_await store->getDraft(chatId);
    if (!alive.lock())
        co_return;
    --_loadsRunning;
    if (_ended || _currentChatId != chatId || !accountStill(ownerId))
        co_return;
    if (draft) {
        const QString storedText = draft->draftText.value_or(QString());
        if (!hadText && !storedText.isEmpty()) {
            _suppressDraftSync = true;
            replaceText(storedText);
            _suppressDraftSync = false;
        }
        const QList<PendingAttachment> restored = decodeDraftAttachments(draft->draftAttachments);
        _pendingAttachments.append(restored);
        _seatMentions.append(decodeDraftSeatMentions(draft->draftMentions));
        onTagsMaybeChanged();
        if (!_text.isEmpty() || !restored.isEmpty())
            _hasContent = true;
        Q_EMIT changed();
    }
    // A share staged for this room comes after the stored draft, so its text wins.
    co_await stageShareForCurrentRoom();
}

} // namespace tolvik
