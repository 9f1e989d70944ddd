#include "screens/document_editor/entity_draft_document_body.h"

#include "core/document_editor/web_editor_controller.h"
#include "core/tasks/entity_autosave.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/linked_work/entity_drafts_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/web_editor/web_editor_view.h"
#include "utils/async/spawn.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {
namespace {

Json draftBodyContentChanges(const AutosaveDraft& draft)
{
    return Json{{"content", draft.content.value_or(QString()).toStdString()}};
}

} // namespace

EntityDraftDocumentBody::EntityDraftDocumentBody(StateContainer& state, EntityDraftDocumentBodyConfig config,
                                                 QWidget* parent)
    : QWidget(parent), _state(&state), _config(std::move(config)),
      _initial(_config.draft.text(QStringLiteral("content")).value_or(QString()))
{
    setObjectName(identityKey(_config.draft.id));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The commit outlives the body: its last run comes when the autosave is disposed after the
    // body has gone, and then goes straight to the account's drafts.
    QPointer<StateContainer> container(&state);
    const QString entityId = _config.draft.entityId;
    EntityAutosaveController::Commit commit = [shown = _alive.guard(), container, entityId](
                                                  AutosaveDraft draft, AutosaveChanges) -> QCoro::Task<AutosaveResult> {
        const Json changes = draftBodyContentChanges(draft);
        bool ok = false;
        if (shown && container) {
            EntityDraftsNotifier& drafts = container->read(entityDraftsProvider(entityId));
            QCoro::Task<bool> editing = drafts.edit(draft.id, changes);
            ok = co_await std::move(editing);
        } else {
            QCoro::Task<bool> storing = updateEntityDraftIn(container, draft.id, changes);
            ok = co_await std::move(storing);
        }
        co_return ok ? AutosaveResult::success() : AutosaveResult::failure();
    };
    if (Scheduler* scheduler = windowProcessScheduler(state)) {
        _autosave = new EntityAutosaveController(std::move(commit), *scheduler, this);
        connect(_autosave, &EntityAutosaveController::stateChanged, this, &EntityDraftDocumentBody::showState);
        // The baseline: opening the draft saves nothing.
        _autosave->update(_config.draft.id, _initial, std::nullopt, true);
    } else {
        _config.editable = false;
    }

    _notice = new QWidget(this);
    _notice->setObjectName(QStringLiteral("draft-body-notice"));
    auto* line = new QHBoxLayout(_notice);
    line->setContentsMargins(24, 8, 24, 0);
    line->setSpacing(8);
    const TextStyle caption = AppleTypography::captionStyle();
    auto* text = new ThemedLabel(QString::fromLatin1(kSaveFailed), [caption] { return caption.toFont(); },
                                 [] { return currentTokens().colors.destructive; }, _notice);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    line->addWidget(text, 1);
    _retry = new AppButton(QStringLiteral("Retry"), _notice);
    _retry->setObjectName(QStringLiteral("draft-body-retry"));
    _retry->setVariant(AppButtonVariant::ghost);
    _retry->setSize(AppButtonSize::xs);
    connect(_retry, &AppInteraction::tapped, this, [this] {
        if (_autosave)
            spawn(_autosave->retry(), "retry a draft's save");
    });
    line->addWidget(_retry, 0, Qt::AlignVCenter);
    _notice->hide();
    column->addWidget(_notice);

    _controller = new WebEditorController(this);
    WebEditorConfig editor;
    editor.controller = _controller;
    editor.mode = EditorMode::document;
    editor.entityId = QStringLiteral("draft-") + _config.draft.id;
    editor.initialMarkdown = _initial;
    editor.editable = _config.editable;
    editor.features.mentions = _config.editable;
    editor.teamId = _config.teamId;
    editor.toolbar = _config.toolbar;
    editor.autoHeight = false;
    editor.minHeight = 96;
    editor.padding = QMargins(24, 16, 24, 24);
    const QString draftId = _config.draft.id;
    editor.onChanged = [this, draftId](const QString& markdown) {
        if (_autosave)
            _autosave->update(draftId, markdown, std::nullopt, true);
    };
    editor.onSaveNow = [this] {
        if (_autosave)
            spawn(_autosave->saveNow(), "save a draft now");
    };
    _editor = new WebEditorView(std::move(editor), WebEditorServices::forWindow(state), this);
    _editor->setObjectName(QStringLiteral("draft-") + _config.draft.id);
    column->addWidget(_editor, 1);
}

EntityDraftDocumentBody::~EntityDraftDocumentBody()
{
    _alive.invalidate();
    if (!_autosave)
        return;
    disconnect(_autosave, nullptr, this, nullptr);
    // The autosave outlives the body until its pending change is sent.
    EntityAutosaveController* autosave = _autosave;
    autosave->setParent(nullptr);
    auto finish = [](EntityAutosaveController* a) -> QCoro::Task<void> {
        co_await a->dispose();
        a->deleteLater();
    };
    spawn(finish(autosave), "send a draft body's last edit");
}

bool EntityDraftDocumentBody::noticeShown() const
{
    return _saveState.status == SaveStatus::error;
}

void EntityDraftDocumentBody::showState(const SaveState& state)
{
    _saveState = state;
    // Only a failure changes what the body shows; its message stays unsaid.
    _notice->setVisible(state.status == SaveStatus::error);
}

} // namespace tolvik
