#pragma once

#include "models/documents/document.h"
#include "models/linked_work/history_entry.h"
#include "screens/work/linked_column_state.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <optional>

class QVBoxLayout;
class QWidget;

namespace tolvik {

class DocumentEditorPane;
class DocumentReadOnlyBanner;
class DocumentSourceBar;
class DuplicateBanner;
class EntityDraftBanner;
class EntityDraftDocumentBody;
class ProcessDocumentPanel;
class SourceLabel;
struct EntityDraft;

// The bars over a document page's body: where a mirror comes from, a vendor's page, the draft,
// read-only and duplicate notices and a process page's band, the saved copy of a shared page and a
// pending draft in the body's place. It lives as long as its page.
class DocumentPageBars : public QObject
{
public:
    explicit DocumentPageBars(DocumentEditorPane& pane);

    static inline const QString kAlreadySaved = QStringLiteral("Already in your Library");
    static inline const QString kSavedCopy =
        QStringLiteral("Saved to your Library \u2014 this is your own copy, edits won't affect the original.");
    static inline const QString kSaveCopyFailed = QStringLiteral("Could not save to your Library. Please try again.");
    static inline const QString kRefreshFailed = QStringLiteral("Couldn't refresh the document.");
    // The current draft of the document, for a stored document while someone is signed in.
    EntityDraftBanner* draftBanner() const { return _draftBanner; }
    // The bars above the body, each none while it does not apply.
    DocumentSourceBar* sourceBar() const { return _sourceBar; }
    SourceLabel* vendorPageBar() const { return _vendorBar; }
    DocumentReadOnlyBanner* readOnlyBanner() const { return _readOnlyBanner; }
    DuplicateBanner* duplicateBanner() const { return _duplicate; }
    // A stored process page's band under the title, once the edit right is known.
    ProcessDocumentPanel* processPanel() const { return _processPanel; }
    // The pending draft shown in the body's place, unless the drafts show the live page.
    EntityDraftDocumentBody* draftBody() const { return _draftBody; }
    // The holders of the bars over the body, in their order.
    const QList<QWidget*>& barHolders() const { return _barHolders; }
    // The user's own saved copy of this shared page, when the page is read-only to them.
    const std::optional<Document>& savedCopy() const { return _savedCopy; }
    bool savingCopy() const { return _savingCopy; }
    bool refreshing() const { return _refreshing; }
    bool sourceGone() const { return _sourceGone; }
    // The read-only banner's action: the saved copy's page, else a new copy saved.
    [[nodiscard]] QCoro::Task<void> saveToLibrary();
    // A mirror's text and title read again from its source.
    [[nodiscard]] QCoro::Task<void> refreshFromSource();

private:
    friend class DocumentEditorPane;

    void rebuildDraftBanner();
    void buildSourceBars();
    void syncSourceBar();
    void syncReadOnlyBanner();
    void findSavedCopy();
    void buildDuplicateBanner();
    void syncDuplicateBanner();
    void watchDrafts();
    std::optional<EntityDraft> pendingDraft() const;
    void syncDraftBody();
    void syncProcessPanel();
    QVBoxLayout* _sourceSlot = nullptr;
    QVBoxLayout* _vendorSlot = nullptr;
    QVBoxLayout* _draftSlot = nullptr;
    QVBoxLayout* _readOnlySlot = nullptr;
    QVBoxLayout* _duplicateSlot = nullptr;
    QVBoxLayout* _processSlot = nullptr;
    EntityDraftBanner* _draftBanner = nullptr;
    DocumentSourceBar* _sourceBar = nullptr;
    SourceLabel* _vendorBar = nullptr;
    DocumentReadOnlyBanner* _readOnlyBanner = nullptr;
    DuplicateBanner* _duplicate = nullptr;
    ProcessDocumentPanel* _processPanel = nullptr;
    EntityDraftDocumentBody* _draftBody = nullptr;
    std::optional<Document> _savedCopy;
    bool _savedCopyWatched = false;
    bool _savingCopy = false;
    bool _refreshing = false;
    bool _sourceGone = false;
    bool _draftsWatched = false;

    // The bars' holders, which an old version hides whatever each bar shows of itself.
    QList<QWidget*> _barHolders;
    DocumentEditorPane& _pane;
};

} // namespace tolvik
