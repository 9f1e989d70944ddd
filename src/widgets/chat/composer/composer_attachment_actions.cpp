#include "widgets/chat/composer/composer_attachment_actions.h"

#include "core/chat/entity_mention.h"
#include "utils/async/spawn.h"
#include "widgets/chat/actions/entity_picker_dialog.h"
#include "widgets/chat/composer/message_composer.h"
#include "widgets/chat/actions/native_emoji_sheet.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <QEvent>
#include <QTextCursor>

namespace tolvik {

ComposerAttachmentActions::ComposerAttachmentActions(MessageComposer& input) : QObject(&input), _input(&input)
{
    setObjectName(QStringLiteral("composerAttachmentActions"));
    input.field()->installEventFilter(this);
}

ComposerAttachmentActions::~ComposerAttachmentActions()
{
    _alive.invalidate();
}

void ComposerAttachmentActions::setRoom(std::optional<ChatRoom> room)
{
    _room = std::move(room);
}

bool ComposerAttachmentActions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        _hadCaret = true;
    return QObject::eventFilter(watched, event);
}

std::optional<std::pair<qsizetype, qsizetype>> ComposerAttachmentActions::selection() const
{
    if (!_hadCaret || !_input)
        return std::nullopt;
    auto* field = static_cast<AtomTextEdit*>(_input->field());
    const QTextCursor cursor = field->textCursor();
    return std::make_pair(field->rawOffsetOf(cursor.selectionStart()), field->rawOffsetOf(cursor.selectionEnd()));
}

void ComposerAttachmentActions::putText(const ComposerInsertion& insertion)
{
    if (!_input)
        return;
    auto* field = static_cast<AtomTextEdit*>(_input->field());
    // setRawText tells the composer's state through the field's change signal.
    field->setRawText(insertion.text);
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(field->documentPositionOf(insertion.caret));
    field->setTextCursor(cursor);
    _hadCaret = true;
    if (field->isVisible())
        field->setFocus(Qt::OtherFocusReason);
}

DesktopAttachmentMenuActions ComposerAttachmentActions::menuActions()
{
    DesktopAttachmentMenuActions actions;
    QPointer<ComposerAttachmentActions> self(this);
    auto bind = [self](ComposerAttachmentAction action) {
        return [self, action] {
            if (self)
                self->run(action);
        };
    };
    actions.taskMention = bind(ComposerAttachmentAction::task);
    actions.documentMention = bind(ComposerAttachmentAction::doc);
    if (_eventOffered)
        actions.event = bind(ComposerAttachmentAction::event);
    if (_pollOffered && offersPolls())
        actions.poll = bind(ComposerAttachmentAction::poll);
    actions.file = bind(ComposerAttachmentAction::file);
    actions.photos = bind(ComposerAttachmentAction::photos);
    actions.camera = bind(ComposerAttachmentAction::camera);
    if (_voiceOffered)
        actions.voice = bind(ComposerAttachmentAction::voice);
    const bool screenOffered = _hooks.screenRecordingOffered ? _hooks.screenRecordingOffered() : true;
    if (_screenRecordingOffered && screenOffered)
        actions.screenRecording = bind(ComposerAttachmentAction::screenRecording);
    return actions;
}

DesktopAttachmentMenu* ComposerAttachmentActions::showMenu()
{
    if (!_input || !_input->attachKey() || !_input->attachKey()->isVisible())
        return nullptr;
    return showDesktopAttachmentMenu(_input->attachKey(), menuActions());
}

void ComposerAttachmentActions::handleNativeAttachmentTile(const QString& tileId)
{
    Q_EMIT hostPanelHideRequested();
    if (const std::optional<ComposerAttachmentAction> action = composerAttachmentActionForTile(tileId))
        run(*action);
}

void ComposerAttachmentActions::run(ComposerAttachmentAction action)
{
    if (!_input)
        return;
    switch (action) {
    case ComposerAttachmentAction::task:
        spawn(pickEntityForTile({EntityType::task}), "pick a task to mention");
        return;
    case ComposerAttachmentAction::doc:
        spawn(pickEntityForTile({EntityType::document}), "pick a document to mention");
        return;
    case ComposerAttachmentAction::event:
        if (_eventOffered)
            Q_EMIT createEventRequested();
        return;
    case ComposerAttachmentAction::poll:
        // The host's poll tile is not checked against the room kind.
        if (_pollOffered && _room)
            Q_EMIT createPollRequested(_room->id, _hooks.privateRecipients ? _hooks.privateRecipients() : std::nullopt);
        return;
    case ComposerAttachmentAction::file:
        Q_EMIT documentPickRequested();
        return;
    case ComposerAttachmentAction::photos:
        Q_EMIT photosPickRequested();
        return;
    case ComposerAttachmentAction::camera:
        Q_EMIT cameraPickRequested();
        return;
    case ComposerAttachmentAction::voice:
        if (_voiceOffered)
            Q_EMIT voiceRecordingRequested();
        return;
    case ComposerAttachmentAction::screenRecording:
        if (_screenRecordingOffered)
            Q_EMIT screenRecordingRequested();
        return;
    }
}

QCoro::Task<void> ComposerAttachmentActions::pickEntityForTile(QList<EntityType> kinds)
{
    if (!_room || !_input)
        co_return;
    const std::function<bool()> sameAccount = _input->accountCheck();
    const AliveGuard alive = _alive.guard();
    const QString roomId = _room->id;
    const QList<Entity> offered = _hooks.offeredEntities ? _hooks.offeredEntities() : QList<Entity>();
    std::optional<Entity> picked;
    if (_hooks.pickEntity) {
        const auto pick = _hooks.pickEntity;
        picked = co_await pick(roomId, kinds, offered);
    } else {
        picked = co_await EntityPickerDialog::show(_input, roomId, kinds, offered, _hooks.loadEntities);
    }
    if (!alive || !picked || (sameAccount && !sameAccount()) || !_input)
        co_return;
    const QString token = EntityMentionParser::buildMentionString(picked->type, picked->id, picked->title);
    const auto caret = selection();
    putText(insertEntityToken(static_cast<AtomTextEdit*>(_input->field())->rawText(),
                              caret ? std::optional<qsizetype>(caret->first) : std::nullopt, token));
}

QCoro::Task<void> ComposerAttachmentActions::showEmojiPicker()
{
    if (!_input)
        co_return;
    const AliveGuard alive = _alive.guard();
    std::optional<QString> emoji;
    if (_hooks.pickEmoji) {
        const auto pick = _hooks.pickEmoji;
        emoji = co_await pick();
    } else {
        emoji = co_await NativeEmojiSheet::show(_input);
    }
    if (alive && emoji)
        insertEmoji(*emoji);
}

void ComposerAttachmentActions::insertEmoji(const QString& emoji)
{
    if (!_input)
        return;
    putText(insertEmojiAt(static_cast<AtomTextEdit*>(_input->field())->rawText(), selection(), emoji));
}

} // namespace tolvik
