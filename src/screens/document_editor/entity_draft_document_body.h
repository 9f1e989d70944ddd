#pragma once

#include "core/common/save_state.h"
#include "models/linked_work/entity_draft.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class AppButton;
class EntityAutosaveController;
class StateContainer;
class WebEditorController;
class WebEditorView;

struct EntityDraftDocumentBodyConfig
{
    EntityDraft draft;
    bool editable = true; // also turns mentions on
    std::optional<QString> teamId;
    bool toolbar = true; // false for collections
};

// The body of a document page that shows a draft: the web editor on the draft's "content",
// saved into the draft 2 s after the last edit and when the body goes; a failed save says so with
// "Retry" and keeps the text. The document itself is never written. Hosts key it by
// identityKey(draft id), so another draft gets a fresh body. A window without its process (a
// gallery's) shows the draft read-only: there is no clock to save on.
class EntityDraftDocumentBody : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kSaveFailed = "Couldn't save the draft. Your text is kept here.";

    EntityDraftDocumentBody(StateContainer& state, EntityDraftDocumentBodyConfig config, QWidget* parent = nullptr);
    ~EntityDraftDocumentBody() override;

    static QString identityKey(const QString& draftId) { return QStringLiteral("draft-body-") + draftId; }

    const EntityDraftDocumentBodyConfig& config() const { return _config; }
    WebEditorView* editor() const { return _editor; }
    // None when the draft is only shown.
    EntityAutosaveController* autosave() const { return _autosave; }
    const SaveState& saveState() const { return _saveState; }
    bool noticeShown() const;
    AppButton* retryButton() const { return _retry; }

private:
    void showState(const SaveState& state);

    QPointer<StateContainer> _state;
    EntityDraftDocumentBodyConfig _config;
    QString _initial;
    EntityAutosaveController* _autosave = nullptr;
    WebEditorController* _controller = nullptr;
    WebEditorView* _editor = nullptr;
    QWidget* _notice = nullptr;
    AppButton* _retry = nullptr;
    SaveState _saveState;
    AliveToken _alive;
};

} // namespace tolvik
