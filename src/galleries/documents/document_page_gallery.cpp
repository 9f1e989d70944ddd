#include "galleries/documents/document_page_gallery.h"
#include "screens/document_editor/document_page_history.h"

#include "core/theme/theme_controller.h"
#include "models/documents/document.h"
#include "providers/state/state_container.h"
#include "models/linked_work/entity_draft.h"
#include "providers/linked_work/entity_drafts_provider.h"
#include "models/linked_work/history_entry.h"
#include "screens/document_editor/document_editor_pane.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const char* const kDocumentPageGalleryId = "5b0f6a9e-1c2d-4e3f-9a8b-7c6d5e4f3a2b";

// One pending draft of the gallery's page, as the drafts endpoint would list it.
std::unique_ptr<EntityDraftsNotifier> documentPageGalleryDrafts(const QString& entityId)
{
    EntityDraft draft;
    draft.id = QStringLiteral("draft-launch");
    draft.entityId = entityId;
    draft.kind = QStringLiteral("document");
    draft.sourceId = QString::fromLatin1(kDocumentPageGalleryId);
    draft.roomId = QStringLiteral("room-planning");
    draft.summary = QStringLiteral("Moves the launch a week and names who signs off");
    const char* const content =
        "The desktop editor reaches every workspace before the launch in the **third** week of May.\n\n"
        "## Milestones\n\n"
        "- [x] Editor page ships in the app bundle\n"
        "- [x] Drafts survive a restart\n"
        "- [ ] Comments open beside the page\n"
        "- [ ] Regions roll out one at a time\n\n"
        "## Sign-off\n\n"
        "Ada signs off the launch notes; Ben checks the regions list.";
    draft.changes = Json{{"content", content}};
    draft.snapshot = Json{{"content", content}};
    EntityDraftsDeps deps;
    deps.entityId = entityId;
    deps.userId = QStringLiteral("user-ada");
    EntityDraftCalls calls;
    calls.list = [draft](QString) -> QCoro::Task<QList<EntityDraft>> {
        QList<EntityDraft> listed{draft};
        co_return listed;
    };
    deps.calls = std::move(calls);
    auto drafts = std::make_unique<EntityDraftsNotifier>(std::move(deps));
    spawn(drafts->load(), "list the gallery page's drafts");
    return drafts;
}

std::vector<ProviderOverride> documentPageGalleryOverrides(DocumentPageGalleryLook look)
{
    std::vector<ProviderOverride> overrides;
    if (look == DocumentPageGalleryLook::draft)
        overrides.push_back(entityDraftsProvider.overrideWith(
            [](StateContainer&, const QString& entityId) { return documentPageGalleryDrafts(entityId); }));
    return overrides;
}

} // namespace

struct DocumentPageGallery::Fixture
{
    explicit Fixture(DocumentPageGalleryLook look)
        : scope(std::make_unique<StateContainer>(root, documentPageGalleryOverrides(look)))
    {
    }

    StateContainer root;
    std::unique_ptr<StateContainer> scope;
};

namespace {

Document documentPageGalleryDocument()
{
    Document document;
    document.id = QString::fromLatin1(kDocumentPageGalleryId);
    document.title = QStringLiteral("Launch plan");
    document.createdBy = QStringLiteral("user-ada");
    document.content = QStringLiteral(
        "The desktop editor reaches every workspace before the launch in the second week of May.\n\n"
        "## Milestones\n\n"
        "- [x] Editor page ships in the app bundle\n"
        "- [x] Drafts survive a restart\n"
        "- [ ] Comments open beside the page\n\n"
        "## Open questions\n\n"
        "1. Who signs off the launch notes?\n"
        "2. Which regions go first?\n\n"
        "> Keep the **read-only** rendering fast: it shows before the editor is ready.\n\n"
        "See the [release checklist](https://example.com/checklist) for the steps.");
    return document;
}

// Three saved versions of the page, the newest first, as the history endpoint would list them.
QList<HistoryEntry> documentPageGalleryVersions()
{
    static const char* const summaries[] = {"Named who signs off the launch notes", "Moved the launch a week",
                                            "First plan"};
    QList<HistoryEntry> entries;
    for (int i = 0; i < 3; ++i) {
        HistoryEntry entry;
        entry.id = QStringLiteral("version-%1").arg(3 - i);
        entry.versionNumber = 3 - i;
        entry.changeType = QStringLiteral("edit");
        entry.summary = QString::fromLatin1(summaries[i]);
        entry.timestamp = Instant::fromMillis(1'767'000'000'000 - qint64(i) * 86'400'000);
        entry.snapshot = Json{{"title", "Launch plan"},
                              {"content", i == 2 ? "The launch is in the first week of May.\n\n## Milestones\n\n"
                                                   "- [ ] Editor page ships in the app bundle"
                                                 : "The launch moves to the second week of May."}};
        entries.append(entry);
    }
    return entries;
}

EntityHistoryCalls documentPageGalleryHistory()
{
    EntityHistoryCalls calls;
    calls.history = [](QString) -> QCoro::Task<QList<HistoryEntry>> { co_return documentPageGalleryVersions(); };
    calls.restore = [](QString, qint64) -> QCoro::Task<bool> { co_return false; };
    calls.now = [] { return Instant::fromMillis(1'767'000'000'000 + 3'600'000); };
    return calls;
}

} // namespace

DocumentPageGallery::DocumentPageGallery(DocumentPageGalleryLook look, QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>(look))
{
    setObjectName(QStringLiteral("document-page-gallery"));
    const bool history = look == DocumentPageGalleryLook::previewed || look == DocumentPageGalleryLook::historyDocked
                         || look == DocumentPageGalleryLook::historyOver;
    // Wide enough for the history to stand beside the body, except where it takes the body's place.
    resize(look == DocumentPageGalleryLook::historyOver ? 700 : history ? 1280 : 900, 720);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 0);
    DocumentEditorPaneInputs inputs;
    inputs.document = documentPageGalleryDocument();
    inputs.embedded = look == DocumentPageGalleryLook::embedded;
    if (inputs.embedded)
        inputs.placeholder = QStringLiteral("Take notes for this meeting");
    inputs.historyCalls = documentPageGalleryHistory();
    auto* page = new DocumentEditorPane(*_fixture->scope, std::move(inputs), this);
    column->addWidget(page);
    if (history)
        page->versions().toggleHistory();
    if (look == DocumentPageGalleryLook::previewed)
        page->versions().setPreview(documentPageGalleryVersions().constLast());
}

DocumentPageGallery::~DocumentPageGallery()
{
    // The page reads the scope as it goes.
    qDeleteAll(findChildren<DocumentEditorPane*>(Qt::FindDirectChildrenOnly));
}

void DocumentPageGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
