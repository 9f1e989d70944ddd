// The document page's bars above its body (source, write-back, read-only, duplicates) and the
// pending draft that takes the body's place.
#include "screens/document_editor/document_editor_pane.h"
#include "screens/document_editor/document_page_bars.h"
#include "screens/document_editor/document_page_chrome.h"
#include "screens/document_editor/document_page_history.h"
#include "screens/document_editor/document_page_links.h"
#include "screens/document_editor/document_page_notices.h"
#include "screens/document_editor/document_page_overview.h"

#include "core/document_editor/web_editor_controller.h"
#include "core/links/internal_links.h"
#include "models/documents/document_page_text.h"
#include "models/documents/source_mirror.h"
#include "models/linked_work/entity_draft.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/linked_work/entity_drafts_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/automations/process_document_panel.h"
#include "screens/document_editor/document_page_header.h"
#include "screens/document_editor/duplicate_banner.h"
#include "screens/document_editor/entity_draft_document_body.h"
#include "screens/documents/open_library_document.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/document_editor_binding.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/source_label.h"
#include "widgets/document_editor/document_page_banners.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/routing/router_view.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(documentPageBarsLog, "tolvik.document_page")

std::optional<QString> pageMergedIntoOf(const Document& document)
{
    if (!document.metadata.is_object())
        return std::nullopt;
    const auto found = document.metadata.find("merged_into");
    if (found == document.metadata.end() || !found->is_string())
        return std::nullopt;
    const QString id = QString::fromStdString(found->get<std::string>()).trimmed();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

} // namespace

void DocumentPageNotices::tellSnack(const QString& text, SnackBarTone tone, qint64 durationMs)
{
    SnackBarRequest request;
    request.text = text;
    request.tone = tone;
    request.durationMs = durationMs;
    if (_showSnack) {
        _showSnack(std::move(request));
        return;
    }
    if (SnackBarHost* host = SnackBarHost::forWidget(&_page)) {
        host->dismissCurrent();
        host->show(std::move(request));
    }
}

void DocumentPageBars::buildSourceBars()
{
    if (!_pane._persisted || _pane._inputs.embedded)
        return;
    if (_pane._mirror) {
        _sourceBar = new DocumentSourceBar({}, _pane._pageColumn);
        connect(_sourceBar, &DocumentSourceBar::refreshRequested, this,
                [this] { spawn(refreshFromSource(), "refresh a mirrored page from its source"); });
        _sourceSlot->addWidget(_sourceBar);
        syncSourceBar();
        return;
    }
    if (const std::optional<VendorPage> page = editablePageOf(_pane._document)) {
        _vendorBar = new SourceLabel(page->vendor, QString(), page->url.value_or(QString()), SourceLabelVariant::bar,
                                     documentVendorPageText(), {}, false, _pane._pageColumn);
        _vendorBar->setObjectName(QStringLiteral("document-vendor-page-bar"));
        _vendorSlot->addWidget(_vendorBar);
    }
}

void DocumentPageBars::syncSourceBar()
{
    const std::optional<SourceMirror> mirror = sourceMirrorOf(_pane._document);
    if (!_sourceBar || !mirror)
        return;
    DocumentSourceBarInputs inputs;
    inputs.sourceKey = sourceMirrorKey(*mirror);
    inputs.externalUrl = _pane._document.externalUrl.value_or(QString());
    inputs.refreshLabel = sourceMirrorRefreshLabel(*mirror);
    inputs.gone = _sourceGone;
    inputs.canRefresh =
        canRefreshFromSource(_pane._document, _pane._editing->userId().isEmpty() ? std::nullopt
                                                                     : std::optional<QString>(_pane._editing->userId()));
    inputs.refreshing = _refreshing;
    _sourceBar->setInputs(inputs);
}

QCoro::Task<void> DocumentPageBars::refreshFromSource()
{
    const std::optional<SourceMirror> mirror = sourceMirrorOf(_pane._document);
    if (!mirror || _refreshing || _sourceGone)
        co_return;
    const AliveGuard alive = _pane._alive.guard();
    const QString name = sourceMirrorDisplayName(*mirror);
    _refreshing = true;
    syncSourceBar();
    std::optional<SourceRefresh> answer;
    std::optional<QString> failure;
    try {
        auto asking = _pane._state.read(documentActionsProvider).refreshFromSource(_pane._document.id);
        answer = co_await std::move(asking);
    } catch (...) {
        failure = DocumentActions::refreshFailureText(std::current_exception(), name, kRefreshFailed);
    }
    if (!alive)
        co_return;
    _refreshing = false;
    if (failure) {
        _pane._notices->notify(*failure, SnackBarTone::failure, 4000);
    } else if (answer->removed) {
        _pane._notices->notify(QStringLiteral("This file is no longer in ") + name + QStringLiteral(", so its copy went to the trash."),
               SnackBarTone::failure, 4000);
        _sourceGone = true;
    } else {
        // A mirror has no saving session: only what is shown and the cached lists change.
        const Document copy = _pane._document.copyWith(answer->title.value_or(_pane._document.title),
                                                 answer->content.value_or(QString()));
        const QString markdown = editorMarkdownOf(copy);
        _pane._editor->setContent(markdown);
        if (_pane._readOnly)
            _pane._readOnly->setMarkdown(markdown);
        _pane._title = copy.title;
        if (_pane._titleField)
            _pane._titleField->setText(_pane._title);
        _pane._document = copy.copyWith(std::nullopt, markdown);
        _pane._state.read(openDocumentsProvider).updateDocument(_pane._document);
        const Document shown = _pane._document;
        _pane._state.read(allDocumentsProvider).patchDocument(shown.id, [shown](const Document&) { return shown; });
        _pane._chrome->syncHeader();
    }
    syncSourceBar();
}

void DocumentPageBars::syncReadOnlyBanner()
{
    const bool show = _pane._persisted && !_pane._inputs.embedded && _pane._canEdit.has_value() && !*_pane._canEdit;
    if (!show) {
        delete _readOnlyBanner;
        _readOnlyBanner = nullptr;
        return;
    }
    if (!_readOnlyBanner) {
        _readOnlyBanner = new DocumentReadOnlyBanner(_pane._pageColumn);
        connect(_readOnlyBanner, &DocumentReadOnlyBanner::actionRequested, this,
                [this] { spawn(saveToLibrary(), "save a shared page to the library"); });
        _readOnlySlot->addWidget(_readOnlyBanner);
        findSavedCopy();
    }
    _readOnlyBanner->setState(_savedCopy.has_value(), _savingCopy);
}

void DocumentPageBars::findSavedCopy()
{
    if (_savedCopyWatched || _pane._editing->userId().isEmpty())
        return;
    _savedCopyWatched = true;
    // The banner follows the list: a copy saved here or elsewhere turns it to "Open your copy".
    listen(_pane._state.read(allDocumentsProvider), this, [this](const DocumentsListState& list) {
        std::optional<Document> found;
        for (const Document& document : list.allDocuments) {
            const QString owner =
                document.userId && !document.userId->isEmpty() ? *document.userId : document.createdBy;
            if (document.sourceDocumentId == _pane._document.id && owner == _pane._editing->userId()) {
                found = document;
                break;
            }
        }
        if (found.has_value() == _savedCopy.has_value() && (!found || found->id == _savedCopy->id))
            return;
        _savedCopy = std::move(found);
        if (_readOnlyBanner)
            _readOnlyBanner->setState(_savedCopy.has_value(), _savingCopy);
    }, true);
}

QCoro::Task<void> DocumentPageBars::saveToLibrary()
{
    if (_savedCopy) {
        const QString route = documentRoute(_savedCopy->id);
        if (RouterView* router = routerViewAbove(&_pane)) {
            router->go(route);
        } else {
            // Outside the router (a panel laid over it): the copy opens in this page's pane.
            auto opening = openLibraryDocument(&_pane, _pane._state, _savedCopy->id, documentPaneOf(_pane._state, _pane._document.id));
            co_await std::move(opening);
        }
        co_return;
    }
    if (_savingCopy)
        co_return;
    const AliveGuard alive = _pane._alive.guard();
    // The outcome is told even when the page has gone meanwhile.
    QPointer<SnackBarHost> host = SnackBarHost::forWidget(&_pane);
    std::function<void(SnackBarRequest)> showSnack = _pane._inputs.showSnack;
    QPointer<StateContainer> state(&_pane._state);
    auto tell = [host, showSnack](const QString& text, SnackBarTone tone, qint64 durationMs) {
        SnackBarRequest request;
        request.text = text;
        request.tone = tone;
        request.durationMs = durationMs;
        if (showSnack) {
            showSnack(std::move(request));
        } else if (host) {
            host->dismissCurrent();
            host->show(std::move(request));
        }
    };
    _savingCopy = true;
    syncReadOnlyBanner();
    const QString teamId = _pane._state.read(activeWorkspaceTeamIdProvider).state().value_or(QString());
    std::optional<SavedDocumentCopy> saved;
    try {
        auto saving = _pane._state.read(documentActionsProvider).saveSharedCopy(_pane._document.id, teamId);
        saved = co_await std::move(saving);
    } catch (...) {
        logCaughtFailure(documentPageBarsLog(), "saving a shared page to the library");
    }
    if (saved && state)
        state->read(allDocumentsProvider).addDocumentOptimistic(saved->doc);
    if (!saved)
        tell(kSaveCopyFailed, SnackBarTone::failure, 4000);
    else
        tell(saved->alreadySaved ? kAlreadySaved : kSavedCopy, SnackBarTone::success, 4000);
    if (!alive)
        co_return;
    _savingCopy = false;
    syncReadOnlyBanner();
}

void DocumentPageBars::buildDuplicateBanner()
{
    if (!_pane._persisted || _pane._inputs.embedded || !_pane._editing->hasAccount())
        return;
    DuplicateBannerDeps deps = DuplicateBannerDeps::forWindow(_pane._state, &_pane);
    if (_pane._inputs.showSnack)
        deps.tell = _pane._inputs.showSnack;
    _duplicate = new DuplicateBanner(std::move(deps), {}, _pane._pageColumn);
    _duplicateSlot->addWidget(_duplicate);
    syncDuplicateBanner();
}

void DocumentPageBars::syncDuplicateBanner()
{
    if (!_duplicate)
        return;
    DuplicateBannerInputs inputs;
    inputs.documentId = _pane._document.id;
    inputs.title = _pane._editing->hasSession() ? _pane._editing->title() : _pane._document.title;
    inputs.content = _pane._editing->hasSession() ? std::optional<QString>(_pane._editing->content()) : _pane._document.content;
    inputs.saved = _pane._saveState.status == SaveStatus::saved;
    inputs.createdAt = _pane._document.createdAt;
    inputs.canEdit = _pane._canEdit.value_or(false);
    inputs.mergedInto = pageMergedIntoOf(_pane._document);
    // Opening replaces this page more often than not: the opener keeps only the window.
    QPointer<StateContainer> state(&_pane._state);
    QPointer<QWidget> context(&_pane);
    const DocumentPane pane = documentPaneOf(_pane._state, _pane._document.id);
    inputs.open = [state, context, pane](const QString& id) {
        if (state)
            spawn(openLibraryDocument(context, *state, id, pane), "open a page from the duplicate banner");
    };
    _duplicate->setInputs(std::move(inputs));
}

void DocumentPageBars::watchDrafts()
{
    // Signed out the holder holds nothing, unless a scope puts drafts in.
    if (!_pane._persisted || _pane._inputs.embedded)
        return;
    _draftsWatched = true;
    EntityDraftsNotifier& drafts = _pane._state.read(entityDraftsProvider(documentDraftEntityId(_pane._document.id)));
    listen(drafts, this, [this](const EntityDraftsState&) {
        const std::optional<EntityDraft> draft = pendingDraft();
        const QString wanted = draft ? EntityDraftDocumentBody::identityKey(draft->id) : QString();
        const QString shown = _draftBody ? _draftBody->objectName() : QString();
        if (wanted != shown) {
            syncDraftBody();
            _pane.versions().syncPreview();
        }
    });
    // A holder made again (the account or the feature changed) is watched anew after this turn.
    connect(&drafts, &StateNotifierBase::disposing, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                watchDrafts();
                syncDraftBody();
                _pane.versions().syncPreview();
            },
            Qt::QueuedConnection);
    });
}

std::optional<EntityDraft> DocumentPageBars::pendingDraft() const
{
    if (!_draftsWatched)
        return std::nullopt;
    return _pane._state.read(entityDraftsProvider(documentDraftEntityId(_pane._document.id))).state().active();
}

void DocumentPageBars::syncDraftBody()
{
    const std::optional<EntityDraft> draft = pendingDraft();
    if (!draft) {
        delete _draftBody;
        _draftBody = nullptr;
        return;
    }
    const bool editable = _pane._canEdit.value_or(false) && !_pane._mirror;
    const QString key = EntityDraftDocumentBody::identityKey(draft->id);
    if (_draftBody && _draftBody->objectName() == key && _draftBody->config().editable == editable)
        return;
    delete _draftBody;
    EntityDraftDocumentBodyConfig config;
    config.draft = *draft;
    config.editable = editable;
    config.teamId = _pane._document.teamId;
    config.toolbar = !_pane._document.isCollection();
    _draftBody = new EntityDraftDocumentBody(_pane._state, std::move(config), _pane._pageColumn);
    _pane.addBody(_draftBody);
}

void DocumentPageBars::syncProcessPanel()
{
    if (!_pane._persisted || _pane._inputs.embedded || _pane._document.kind != QLatin1String("process") || !_pane._canEdit)
        return;
    // Its edit right is fixed when it is made.
    delete _processPanel;
    // The overview holds it under its header; other pages under their bars.
    QVBoxLayout* slot = _pane.overviewArea().processSlot() ? _pane.overviewArea().processSlot() : _processSlot;
    _processPanel = new ProcessDocumentPanel(_pane._state, _pane._document, *_pane._canEdit, {}, slot->parentWidget());
    _processPanel->setObjectName(QStringLiteral("document-page-process"));
    slot->addWidget(_processPanel);
}

} // namespace tolvik
