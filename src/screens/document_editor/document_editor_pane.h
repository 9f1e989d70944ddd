#pragma once

#include "core/common/save_state.h"
#include "models/documents/document.h"
#include "models/linked_work/history_entry.h"
#include "providers/history/entity_history_calls.h"
#include "screens/documents/document_page_views.h"
#include "screens/work/linked_column_state.h"
#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/document_editor/export_menu.h"

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class DocHistoryPanel;
class DocumentEditorSession;
class DocumentPageBars;
class DocumentPageChrome;
class DocumentPageEditing;
class DocumentPageHistory;
class DocumentPageLinks;
class DocumentPageNotices;
class DocumentPageOverview;
class DocumentPageHeader;
class DocumentReadOnlyBanner;
class DocumentSourceBar;
class DuplicateBanner;
class EntityDraftDocumentBody;
class EditorMarkdownPlaceholder;
class EntityDraftBanner;
class EntityTitleField;
class LinkedColumnController;
class LinkedColumnPage;
class ProcessDocumentPanel;
class QaEvidenceGallery;
class SourceLabel;
class StateContainer;
class WebEditorController;
class WebEditorView;
struct AccessTarget;
struct DocCommentsState;
struct EntityDraft;
struct DocumentPageHeaderInputs;
struct LinkedColumnPageConfig;
struct PendingDocumentInsert;

// What the host of a document page gives it; a host showing another document makes a new page.
struct DocumentEditorPaneInputs
{
    Document document;
    // Whether the page may keep a running web editor; false shows the read-only rendering.
    bool live = true;
    // The host's back or close; none: no close.
    std::function<void()> onClose;
    // Bare: no editor toolbar (the meeting notepad).
    bool embedded = false;
    std::optional<QString> placeholder;
    // Where the page's messages go; none: the window's snack-bar host.
    std::function<void(SnackBarRequest request)> showSnack;
    // The host's extra controls, placed in the page's header before its menu.
    QList<QPointer<QWidget>> headerActions;
    // The host offers the linked-work column.
    bool showLinkedWork = true;
    // The column's list and access for this document (the host knows linked work); none: no column.
    std::function<LinkedColumnPageConfig(LinkedColumnController* controller)> linkedColumn;
    // Where exports go; empty members take the desktop's.
    ExportMenuDeps exportDeps;
    // Where the version history reads and restores; none: the window's account.
    std::optional<EntityHistoryCalls> historyCalls;
};

// The page's own linked column (the document's linked work) from the installed builder, for
// DocumentEditorPaneInputs::linkedColumn; none installed: none.
std::function<LinkedColumnPageConfig(LinkedColumnController* controller)> documentPageLinkedColumn(StateContainer& state,
                                                                                                  Document document);

// Lends the document viewers their page (documentPageMakerProvider): a DocumentEditorPane.
void installDocumentPageViews(StateContainer& state);

// The open document page: the document's editor bound to its shared saving session (one per user
// and document, shared with every other page of it), the edit right (owner, cached right, then
// the server), saving on Ctrl+S, on pause and when the host takes `live` away, the conflict
// notice, reloads from the server, inserts waiting from chat and the comment highlights. Without
// the web engine it shows the title field over the read-only rendering. Unless embedded it stands
// in its linked-work frame under its header, with the version history docked beside the body
// when there is room, else in the body's place; a previewed version replaces the body.
class DocumentEditorPane : public QWidget, public DocumentPage
{
    Q_OBJECT

public:

    DocumentEditorPane(StateContainer& state, DocumentEditorPaneInputs inputs, QWidget* parent = nullptr);
    ~DocumentEditorPane() override;

    // The host's newer copy of the same document: the session's title and text laid over it. A
    // later server text than the session's, while it holds no unsaved edit, becomes every page's
    // text (another person's save shows without a reload).
    void setDocument(const Document& document) override;
    // Turning it off flushes the editor's text into the session, then shows the read-only rendering.
    void setLive(bool live) override;

    // The editor's text into the session, then a save at once.
    [[nodiscard]] QCoro::Task<void> saveNow();
    // As saveNow, ending with the session's flush (draft written, pending save sent).
    [[nodiscard]] QCoro::Task<void> flushAll();
    // The server's copy replaces the local one in every page of the document.
    [[nodiscard]] QCoro::Task<void> reloadFromServer();

    const Document& document() const { return _document; }
    const QString& title() const { return _title; }
    bool isPersisted() const { return _persisted; }
    // None while the right is not known yet.
    std::optional<bool> canEdit() const { return _canEdit; }
    bool isEditable() const;
    bool isReady() const { return _ready; }
    bool isLive() const { return _live; }
    const SaveState& saveState() const { return _saveState; }
    DocumentEditorSession* session() const;
    WebEditorController* editor() const { return _editor; }
    // The running editor, or none while the read-only rendering shows.
    WebEditorView* webEditor() const { return _webView; }
    EditorMarkdownPlaceholder* readOnlyBody() const { return _readOnly; }
    // Only where the web engine is not (the editor shows the title otherwise).
    EntityTitleField* titleField() const { return _titleField; }

    // The page's column of bars and body (inside the frame unless embedded).
    QWidget* pageColumn() const { return _pageColumn; }

    // The bars over the body, the saved copy and a pending draft (document_page_bars.h).
    DocumentPageBars& bars() const { return *_bars; }
    // The version history and a previewed version (document_page_history.h).
    DocumentPageHistory& versions() const { return *_versions; }
    // The header, its toolbar and sharing, and the linked-work frame (document_page_chrome.h).
    DocumentPageChrome& chrome() const { return *_chrome; }
    // A report's screenshots and a collection's overview (document_page_overview.h).
    DocumentPageOverview& overviewArea() const { return *_overviewArea; }
    // Comment threads, links and inserts from chat (document_page_links.h).
    DocumentPageLinks& links() const { return *_links; }

Q_SIGNALS:
    void editRightChanged();
    void readyChanged();

private:
    friend class DocumentPageBars;

    void openSession();
    [[nodiscard]] QCoro::Task<void> restoreDraft();
    [[nodiscard]] QCoro::Task<void> resolveAccess();
    [[nodiscard]] QCoro::Task<void> flushInto(bool writeDraft);
    [[nodiscard]] QCoro::Task<void> evict();
    // The editor's latest keys into the session; false when the page or its session went meanwhile.
    [[nodiscard]] QCoro::Task<bool> handEditorText();
    [[nodiscard]] QCoro::Task<void> takeServerCopy(Document document);
    void setCanEdit(bool canEdit);
    void onSaveState(const SaveState& state);
    void onSaved(const Document& saved);
    void onSessionChanged(const void* origin);
    void onTitleChanged(const QString& title);
    // A page just made from the Library: its title takes the caret once, when it can be typed in.
    void claimTitleFocus();
    void rebuildBody();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // A body goes in above the evidence, filling the rest of the column.
    void addBody(QWidget* body);
    void buildWebEditor();
    QString startingMarkdown() const;
    bool isOwner() const;

    StateContainer& _state;
    DocumentEditorPaneInputs _inputs;
    Document _document;
    QString _title;
    bool _persisted = false;
    bool _mirror = false;
    bool _live = true;
    bool _evicting = false;
    bool _ready = false;
    bool _webSupported = false;
    std::optional<bool> _canEdit;
    SaveState _saveState;
    // The page said its text is not kept on this computer, and has not taken that back.
    bool _unkeptTold = false;
    // The page's hold on its account: the registry entry, the saving session and the right.
    std::unique_ptr<DocumentPageEditing> _editing;
    std::unique_ptr<DocumentPageBars> _bars;
    std::unique_ptr<DocumentPageHistory> _versions;
    std::unique_ptr<DocumentPageChrome> _chrome;
    std::unique_ptr<DocumentPageOverview> _overviewArea;
    std::unique_ptr<DocumentPageNotices> _notices;
    std::unique_ptr<DocumentPageLinks> _links;
    WebEditorController* _editor = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _titleHolder = nullptr;
    QVBoxLayout* _titleSlot = nullptr;
    EntityTitleField* _titleField = nullptr;
    WebEditorView* _webView = nullptr; // children of the page
    EditorMarkdownPlaceholder* _readOnly = nullptr;
    QWidget* _agentHolder = nullptr;
    QWidget* _area = nullptr;       // the column and the docked history
    QWidget* _pageColumn = nullptr; // bars over the body
    QList<QMetaObject::Connection> _lifecycle;
    AliveToken _alive;
};

} // namespace tolvik
