#pragma once

#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <optional>

namespace tolvik {

class ComposerSteps;
class MessageInputState;

// The composer's drafts per room (message_input_drafts.cpp): debounced
// previews and stored rows, and the load on a room switch.
class ComposerDrafts final
{
public:
    // After the last change: the room list's preview at 1 s, the stored row at 2 s.
    static constexpr qint64 kDraftPreviewMs = 1000;
    static constexpr qint64 kDraftSaveMs = 2000;
    // A draft the disk refused is written again this often until it is kept.
    static constexpr qint64 kDraftRetryMs = 5000;

    ComposerDrafts(MessageInputState& state, ComposerSteps& steps);
    // A retry still waiting goes with the drafts.
    ~ComposerDrafts() { _draftRetryTimer.cancel(); }
    ComposerDrafts(const ComposerDrafts&) = delete;
    ComposerDrafts& operator=(const ComposerDrafts&) = delete;

    // To be called after every change of the pending attachments: the stored
    // row follows after 2 s, the room list's attachment preview at once.
    void onAttachmentsChanged();
    // Draft loads still waiting for the database.
    int loadsRunning() const { return _loadsRunning; }
    // Rooms whose latest draft the disk refused: held here and written again until it takes them.
    QStringList unkeptRooms() const;

    // The steps the state and its other parts take.
    // Whether the signed-in account is the one the drafts are written for.
    bool isDraftAuthors() const;
    void cancelDraftTimers();
    // To be called after every change of the text: the preview and the row follow.
    void onDraftTextChanged();
    // Writes the room's row from what the composer holds now.
    void saveDraftForChat(const QString& chatId);
    // The current room's draft: its remembered text at once, the stored row after.
    void loadDraftForCurrentChat();
    // The ending composer writes the room's final row itself: no retry of it is to follow.
    void forgetUnkept(const QString& chatId) { _unkept.erase(chatId); }
    // The ending composer's last try at what the disk refused.
    void flushUnkept();

private:

    // What one write of a room's row holds.
    struct DraftRow
    {
        QString text;
        std::optional<QString> attachments;
        std::optional<QString> mentions;
        QList<Json> preview;
        std::optional<QString> ownerId;
    };

    // The drafts' timers, on the window's scheduler.
    static TimerHandle later(qint64 delayMs, std::function<void()> run);
    QList<Json> attachmentsPreview() const;
    [[nodiscard]] QCoro::Task<void> writeDraft(QString chatId, DraftRow row);
    void draftUnkept(const QString& chatId, DraftRow row, const std::exception_ptr& failure);
    void retryUnkept();
    [[nodiscard]] QCoro::Task<void> loadDraft(QString chatId, std::optional<QString> ownerId, bool hadText);

    MessageInputState& _s;
    ComposerSteps& _steps;
    TimerHandle _draftSaveTimer;
    TimerHandle _draftPreviewTimer;
    TimerHandle _draftRetryTimer;
    int _loadsRunning = 0;
    // The latest write of each room: an older one's outcome no longer decides.
    std::map<QString, quint64> _latestWrite;
    quint64 _writes = 0;
    std::map<QString, DraftRow> _unkept;
    bool _toldUnkept = false; // said once until the disk takes drafts again
};

} // namespace tolvik
