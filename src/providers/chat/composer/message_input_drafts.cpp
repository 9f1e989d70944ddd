// The composer's drafts per room: debounced previews and stored rows, the load
// on a room switch, and the seat mentions that follow the text.
#include "providers/chat/composer/composer_drafts.h"

#include "providers/chat/composer/message_input_state.h"

#include "database/chat/chat_draft_store.h"
#include "database/sqlite_error.h"
#include "models/chat/composer/draft_seat_mentions.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

namespace tolvik {

ComposerDrafts::ComposerDrafts(MessageInputState& state)
    : _s(state)
{
}

TimerHandle ComposerDrafts::later(qint64 delayMs, std::function<void()> run)
{
    return Scheduler::instance().singleShot(delayMs, std::move(run));
}

bool ComposerDrafts::isDraftAuthors() const
{
    if (!_s._deps.signedInUserId)
        return true;
    return _s._deps.signedInUserId() == _s._draftOwnerId;
}

void ComposerDrafts::cancelDraftTimers()
{
    _draftSaveTimer.cancel();
    _draftPreviewTimer.cancel();
}

QList<Json> ComposerDrafts::attachmentsPreview() const
{
    QList<Json> out;
    for (const PendingAttachment& a : _s._pendingAttachments) {
        Json item = Json::object();
        item["message_type"] = messageTypeName(a.type).toStdString();
        item["file_name"] = a.fileName.toStdString();
        out.append(std::move(item));
    }
    return out;
}

void ComposerDrafts::onDraftTextChanged()
{
    if (_s._suppressDraftSync || _s._ended)
        return;
    if (_s._text.trimmed().isEmpty()) {
        cancelDraftTimers();
        if (_s._currentChatId)
            saveDraftForChat(*_s._currentChatId);
        return;
    }
    cancelDraftTimers();
    const AliveGuard alive = _s._alive.guard();
    _draftPreviewTimer = later(kDraftPreviewMs, [this, alive] {
        if (!alive.isAlive() || _s._ended || !_s._currentChatId || !isDraftAuthors())
            return;
        if (_s._deps.draftPreview)
            _s._deps.draftPreview(*_s._currentChatId, _s._text.trimmed());
    });
    // Saves whatever room is current when it fires.
    _draftSaveTimer = later(kDraftSaveMs, [this, alive] {
        if (alive.isAlive() && !_s._ended && _s._currentChatId)
            saveDraftForChat(*_s._currentChatId);
    });
}

void ComposerDrafts::onAttachmentsChanged()
{
    if (_s._ended || !_s._currentChatId)
        return;
    _draftSaveTimer.cancel();
    const AliveGuard alive = _s._alive.guard();
    _draftSaveTimer = later(kDraftSaveMs, [this, alive] {
        if (alive.isAlive() && !_s._ended && _s._currentChatId)
            saveDraftForChat(*_s._currentChatId);
    });
    if (_s._deps.draftAttachmentsPreview)
        _s._deps.draftAttachmentsPreview(*_s._currentChatId, attachmentsPreview());
}

void ComposerDrafts::saveDraftForChat(const QString& chatId)
{
    if (_s._ended || _s._suppressDraftSync || !isDraftAuthors())
        return;
    // Read now: a room switch right after must not change what the old room keeps.
    const QString trimmed = _s._text.trimmed();
    const std::optional<QString> attachments = encodeDraftAttachments(_s._pendingAttachments);
    const std::optional<QString> mentions =
        encodeDraftSeatMentions(retainedSeatMentions(_s._mentions._seatMentions, trimmed));
    spawn(writeDraft(chatId, {trimmed, attachments, mentions, attachmentsPreview(), _s._draftOwnerId}),
          "composer room draft");
}

QCoro::Task<void> ComposerDrafts::writeDraft(QString chatId, DraftRow row)
{
    const AliveGuard alive = _s._alive.guard();
    ChatDraftStore* kept = _s.draftStore();
    if (!kept)
        co_return;
    ChatDraftStore& store = *kept;
    const quint64 mine = ++_writes;
    _latestWrite[chatId] = mine;
    const bool removing = row.text.isEmpty() && !row.attachments;
    std::exception_ptr failure;
    try {
        if (removing)
            co_await store.deleteDraftOrFail(chatId);
        else
            co_await store.saveDraftOrFail(chatId, row.text, std::nullopt, row.attachments, row.mentions);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.isAlive())
        co_return;
    if (_latestWrite[chatId] != mine)
        co_return; // a later write of the room decides what it keeps
    if (failure) {
        qCWarning(logCategory("chat.draft")).noquote() << "a draft was not kept:" << durableWriteFailureText(failure);
        draftUnkept(chatId, std::move(row), failure);
        co_return;
    }
    _unkept.erase(chatId);
    if (_unkept.empty()) {
        _draftRetryTimer.cancel();
        _toldUnkept = false;
    }
    if (_s._ended || !_s.accountStill(row.ownerId))
        co_return;
    if (removing) {
        if (_s._deps.draftPreview)
            _s._deps.draftPreview(chatId, QString());
        if (_s._deps.draftAttachmentsPreview)
            _s._deps.draftAttachmentsPreview(chatId, {});
        co_return;
    }
    // A text is previewed by the 1 s timer; a text emptied beside files
    // leaves no old words on the room's row.
    if (row.text.isEmpty() && _s._deps.draftPreview)
        _s._deps.draftPreview(chatId, QString());
    if (_s._deps.draftAttachmentsPreview)
        _s._deps.draftAttachmentsPreview(chatId, row.preview);
}

void ComposerDrafts::draftUnkept(const QString& chatId, DraftRow row, const std::exception_ptr& failure)
{
    _unkept[chatId] = std::move(row);
    if (_s._ended)
        return;
    if (!_toldUnkept) {
        // Said at once and left up: the text is only in this window until the disk takes it.
        _toldUnkept = true;
        _s.showSnack({durableWriteFailureText(failure)
                          + QStringLiteral(" Your draft stays here and is saved once there is room."),
                      ComposerSnackTone::warning, 0, {}, {}});
    }
    if (_draftRetryTimer.isActive())
        return;
    _draftRetryTimer = later(kDraftRetryMs, [this] {
        if (!_s._ended)
            retryUnkept();
    });
}

void ComposerDrafts::retryUnkept()
{
    // Another account's drafts are not written into this one's store.
    std::erase_if(_unkept, [this](const auto& item) { return !_s.accountStill(item.second.ownerId); });
    const std::map<QString, DraftRow> waiting = _unkept;
    for (const auto& [chatId, row] : waiting)
        spawn(writeDraft(chatId, row), "composer draft written again");
}

void ComposerDrafts::flushUnkept()
{
    _draftRetryTimer.cancel();
    retryUnkept();
}

QStringList ComposerDrafts::unkeptRooms() const
{
    QStringList rooms;
    for (const auto& [chatId, row] : _unkept)
        rooms.append(chatId);
    return rooms;
}

void ComposerDrafts::loadDraftForCurrentChat()
{
    if (_s._deps.signedInUserId)
        _s._draftOwnerId = _s._deps.signedInUserId();
    if (!_s._currentChatId) {
        // No room: the text and the files stay for whichever room comes next.
        _s._mentions._seatMentions.clear();
        _s._mentions.onTagsMaybeChanged();
        return;
    }
    QString remembered = _s._deps.inMemoryDraft ? _s._deps.inMemoryDraft(*_s._currentChatId) : QString();
    // A draft the disk refused is the room's newest: it comes back as it was left.
    if (const auto unkept = _unkept.find(*_s._currentChatId); unkept != _unkept.end())
        remembered = unkept->second.text;
    cancelDraftTimers();
    _s._pendingAttachments.clear();
    _s._mentions._seatMentions.clear();
    _s._previewCaptions.reset();
    _s._suppressDraftSync = true;
    _s.replaceText(remembered);
    _s._suppressDraftSync = false;
    _s._mentions._seatMentionIds.clear();
    _s._hasContent = !remembered.isEmpty();
    Q_EMIT _s.changed();
    spawn(loadDraft(*_s._currentChatId, _s._draftOwnerId, !remembered.isEmpty()), "composer draft load");
}

QCoro::Task<void> ComposerDrafts::loadDraft(QString chatId, std::optional<QString> ownerId, bool hadText)
{
    ++_loadsRunning;
    const AliveGuard alive = _s._alive.guard();
    ChatDraftStore* store = _s.draftStore();
    std::optional<ChatDraftStore::Draft> draft;
    if (store)
        draft = co_await store->getDraft(chatId);
    if (!alive.isAlive())
        co_return;
    --_loadsRunning;
    if (_s._ended || _s._currentChatId != chatId || !_s.accountStill(ownerId))
        co_return;
    if (const auto unkept = _unkept.find(chatId); unkept != _unkept.end() && _s.accountStill(unkept->second.ownerId))
        draft = ChatDraftStore::Draft{unkept->second.text, std::nullopt, unkept->second.attachments,
                                      unkept->second.mentions};
    if (draft) {
        const QString storedText = draft->draftText.value_or(QString());
        if (!hadText && !storedText.isEmpty()) {
            _s._suppressDraftSync = true;
            _s.replaceText(storedText);
            _s._suppressDraftSync = false;
        }
        const QList<PendingAttachment> restored = decodeDraftAttachments(draft->draftAttachments);
        _s._pendingAttachments.append(restored);
        _s._mentions._seatMentions.append(decodeDraftSeatMentions(draft->draftMentions));
        _s._mentions.onTagsMaybeChanged();
        if (!_s._text.isEmpty() || !restored.isEmpty())
            _s._hasContent = true;
        Q_EMIT _s.changed();
    }
    // A share staged for this room comes after the stored draft, so its text wins.
    co_await _s._shared.stageShareForCurrentRoom();
}

} // namespace tolvik
