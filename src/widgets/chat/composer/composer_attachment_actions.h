#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/chat/composer/composer_attachment_actions.h"
#include "models/work/entity.h"
#include "utils/async/alive_token.h"
#include "widgets/chat/composer/desktop_attachment_menu.h"
#include "widgets/chat/actions/entity_picker_dialog.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class MessageComposer;

// The composer's attachment actions, offered two ways: the desktop menu under
// the Attach key and the host panel's tiles. Mentions of tasks and documents
// go into the text as tokens, emoji at the caret; files, photos and the
// camera are asked for by signals; event, poll, voice and screen recording
// are asked for by signals too, each row offered only once whoever binds the
// composer says it takes it.
class ComposerAttachmentActions final : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // Read as the menu opens; unset: offered whenever screen recording is taken.
        std::function<bool()> screenRecordingOffered;
        std::function<std::optional<QStringList>()> privateRecipients;
        // The tasks and documents the mention search offers now (the picker's first list).
        std::function<QList<Entity>()> offeredEntities;
        // Loads the room's mentionable tasks and documents for the picker.
        EntityPickerDialog::Loader loadEntities;
        // The picker; unset: EntityPickerDialog over the composer's window, loading through loadEntities.
        std::function<QCoro::Task<std::optional<Entity>>(QString roomId, QList<EntityType> kinds,
                                                          QList<Entity> initialItems)>
            pickEntity;
        // The emoji chooser; unset: the composer's emoji sheet.
        std::function<QCoro::Task<std::optional<QString>>()> pickEmoji;
    };

    explicit ComposerAttachmentActions(MessageComposer& input);
    ~ComposerAttachmentActions() override;

    void setHooks(Hooks hooks) { _hooks = std::move(hooks); }
    Hooks& hooks() { return _hooks; }
    void setRoom(std::optional<ChatRoom> room);
    // Whether the event, poll, voice-message and screen-recording rows are taken by a binder.
    void setEventOffered(bool offered) { _eventOffered = offered; }
    void setPollOffered(bool offered) { _pollOffered = offered; }
    void setVoiceOffered(bool offered) { _voiceOffered = offered; }
    void setScreenRecordingOffered(bool offered) { _screenRecordingOffered = offered; }
    bool voiceOffered() const { return _voiceOffered; }
    bool screenRecordingTaken() const { return _screenRecordingOffered; }
    const std::optional<ChatRoom>& room() const { return _room; }
    bool attachmentsOffered() const { return composerAttachmentsOffered(_room); }
    bool offersPolls() const { return composerOffersPolls(_room); }

    // The menu's actions now: no poll in an embed room, no screen recording unless offered.
    DesktopAttachmentMenuActions menuActions();
    // The Attach key's action; nothing while the key is not shown.
    DesktopAttachmentMenu* showMenu();
    // A tile of the host's attachment panel: the panel is asked to hide
    // (hostPanelHideRequested), then the tile's action runs (unknown ids run nothing).
    void handleNativeAttachmentTile(const QString& tileId);
    [[nodiscard]] QCoro::Task<void> pickEntityForTile(QList<EntityType> kinds);
    [[nodiscard]] QCoro::Task<void> showEmojiPicker();
    void insertEmoji(const QString& emoji);

    // The caret (raw offsets) once the field ever had one.
    std::optional<std::pair<qsizetype, qsizetype>> selection() const;

Q_SIGNALS:
    void createEventRequested();
    void createPollRequested(const QString& roomId, const std::optional<QStringList>& privateRecipients);
    void voiceRecordingRequested();
    void screenRecordingRequested();
    void documentPickRequested();
    void photosPickRequested();
    void cameraPickRequested();
    void hostPanelHideRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run(ComposerAttachmentAction action);
    void putText(const ComposerInsertion& insertion);

    QPointer<MessageComposer> _input;
    Hooks _hooks;
    std::optional<ChatRoom> _room;
    bool _eventOffered = false;
    bool _pollOffered = false;
    bool _voiceOffered = false;
    bool _screenRecordingOffered = false;
    bool _hadCaret = false;
    AliveToken _alive;
};

} // namespace tolvik
