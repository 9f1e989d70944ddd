#include "screens/library/collection_overview.h"

#include "core/theme/theme_controller.h"
#include "screens/document_editor/document_linked_work_picker.h"
#include "screens/document_editor/document_overview_views.h"

#include "core/features/app_feature.h"
#include "core/links/internal_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_overview.h"
#include "models/library/library_overview_text.h"
#include "models/library/library_tree_data.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/library/library_actions.h"
#include "providers/library/library_filters_provider.h"
#include "providers/library/library_overview_notifier.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/state/window_owners.h"
#include "screens/assistant/ask_wendo_library.h"
#include "screens/documents/document_discussion.h"
#include "screens/documents/open_library_document.h"
#include "screens/library/library_panels.h"
#include "utils/async/spawn.h"
#include "widgets/library/collection_overview_blocks.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_mark.h"
#include "widgets/menus/menu_row.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcCollectionOverview, "tolvik.library.overview")

constexpr const char* kNewPagePrompt = "Help me write this page.";

char32_t overviewMenuGlyph(const QString& icon)
{
    static const QHash<QString, char32_t> glyphs{
        {QStringLiteral("restore"), 0xE145},  {QStringLiteral("trash"), 0xE18D},      {QStringLiteral("unarchive"), 0xE041},
        {QStringLiteral("page_add"), 0xE0CC}, {QStringLiteral("folder_add"), 0xE0D7}, {QStringLiteral("pin"), 0xE259},
        {QStringLiteral("move"), 0xE334},     {QStringLiteral("link"), 0xE102},       {QStringLiteral("remove"), 0xE1B2},
        {QStringLiteral("lock"), 0xE10B},     {QStringLiteral("label"), 0xE0CC},      {QStringLiteral("archive"), 0xE041},
    };
    return glyphs.value(icon, 0);
}

// The tree's row of the page, else one made from what the overview knows.
LibraryDocNode menuNode(StateContainer& state, const OverviewMenuTarget& target)
{
    if (std::optional<LibraryDocNode> known = state.read(libraryTreeProvider).state().findDocument(target.id))
        return *known;
    LibraryDocNode node;
    node.id = target.id;
    node.title = target.title;
    node.kind = target.kind;
    node.lifecycle = Lifecycle::evergreen;
    node.status = target.status ? documentStatusFromString(*target.status) : DocumentStatus::draft;
    node.visibility = DocumentVisibility::team;
    return node;
}

// The library page menu of a row, made for `view` when the menu opens.
OverviewMenuRows pageMenuRows(QWidget* view, StateContainer& state)
{
    QPointer<QWidget> shown(view);
    QPointer<StateContainer> container(&state);
    return [shown, container](const OverviewMenuTarget& target, AnchoredMenuController& controller) {
        QList<QWidget*> rows;
        if (!shown || !container)
            return rows;
        LibraryActions actions(*container, libraryActionsHost(shown, *container));
        const LibraryDocNode node = menuNode(*container, target);
        for (const LibraryMenuRow& entry : actions.menuRows(true, LibraryLens::wiki, node, target.parentId)) {
            auto* row = new MenuRow(entry.label);
            row->setObjectName(QStringLiteral("overviewMenuEntry"));
            if (const char32_t glyph = overviewMenuGlyph(entry.icon))
                row->setLeading(MenuMark::ofGlyph(glyph));
            row->setDestructive(entry.danger);
            const std::function<void()> run = entry.run;
            QObject::connect(row, &AppInteraction::tapped, row, [&controller, run] {
                const std::function<void()> keep = run;
                controller.close();
                if (keep)
                    keep();
            });
            rows.append(row);
        }
        return rows;
    };
}

OverviewMenuTarget pageTarget(const Document& document)
{
    OverviewMenuTarget target;
    target.label = QStringLiteral("More actions");
    target.id = document.id;
    target.title = document.title;
    target.kind = document.kind;
    target.status = documentStatusWire(document.status);
    return target;
}

bool featureOn(StateContainer& state, AppFeature feature)
{
    return state.read(featurePolicyDecisionProvider(feature)).state().available;
}

QFont bodyFont()
{
    return AppleTypography::bodyStyle().toFont();
}

QFont captionFont()
{
    return AppleTypography::captionStyle().toFont();
}

// A faint line over the overview.
class TopRule final : public QWidget
{
public:
    explicit TopRule(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().ink(5));
    }
};

void goTo(QWidget* from, const QString& location)
{
    RouterView* router = routerViewAbove(from);
    if (!router)
        return;
    try {
        router->go(location);
    } catch (const std::exception& error) {
        qCDebug(lcCollectionOverview) << "navigation failed:" << error.what();
    }
}

} // namespace

// What the sections were made from; a read starting or failing changes none of it.
struct CollectionOverview::Drawn
{
    std::optional<LibraryOverview> overview;
    bool unavailable = false;
    bool goals = false;
    bool linkedWorkColumn = false;
    bool desktop = true;
    bool operator==(const Drawn&) const = default;
};

bool hasDocumentOverview(StateContainer& state, const Document& document)
{
    if (document.kind == QLatin1String("collection"))
        return true;
    const std::optional<LibraryDocNode> row = state.read(libraryTreeProvider).state().findDocument(document.id);
    return row && row->hasChildren;
}

CollectionOverview::CollectionOverview(StateContainer& state, Document document,
                                       CollectionOverviewLinkPicker pickLinkedWork, QWidget* parent)
    : QWidget(parent), _state(&state), _document(std::move(document)), _pickLinkedWork(std::move(pickLinkedWork))
{
    setObjectName(QStringLiteral("collectionOverview"));
    // Its own height: a taller host leaves the rest below it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    const auto later = [this] {
        if (_renderQueued)
            return;
        _renderQueued = true;
        QTimer::singleShot(0, this, [this] {
            _renderQueued = false;
            render();
        });
    };
    connect(&state.read(libraryTreeProvider), &StateNotifierBase::changed, this, later);
    for (AppFeature feature : {AppFeature::goals, AppFeature::linkedWork})
        connect(&state.read(featurePolicyDecisionProvider(feature)), &StateNotifierBase::changed, this, later);
    render();
}

CollectionOverview::~CollectionOverview() = default;

void CollectionOverview::setClock(const Clock* clock)
{
    _clock = clock;
    _drawn.reset();
    render();
}

void CollectionOverview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placed in its window now: the width decides where the wrap-up buttons stand.
    render();
}

void CollectionOverview::bindHolder()
{
    // Another account or workspace rebuilds the holder: listen to each one.
    LibraryOverviewNotifier& holder = _state->read(libraryOverviewProvider(_document.id));
    if (_bound == &holder)
        return;
    _bound = &holder;
    listen(holder, this, [this](const LibraryOverviewState&) { render(); });
    connect(&holder, &StateNotifierBase::disposing, this, [this] {
        _bound = nullptr;
        QTimer::singleShot(0, this, [this] { render(); });
    });
}

void CollectionOverview::clearBody()
{
    _sections.clear();
    _strip = nullptr;
    _spinner = nullptr;
    if (_body) {
        _column->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
        _body = nullptr;
    }
}

void CollectionOverview::render()
{
    if (!_state)
        return;
    if (!hasDocumentOverview(*_state, _document)) {
        _drawn.reset();
        clearBody();
        return;
    }
    bindHolder();
    const LibraryOverviewState& shown = _state->read(libraryOverviewProvider(_document.id)).state();
    // The tree changes often; the sections are made again only when what they show changed.
    const Drawn drawn{shown.overview, shown.unavailable, featureOn(*_state, AppFeature::goals), featureOn(*_state, AppFeature::linkedWork),
                      isDesktopWidth(this)};
    if (_drawn && *_drawn == drawn && _body)
        return;
    _drawn = std::make_unique<Drawn>(drawn);
    clearBody();
    if (!shown.overview) {
        auto* strip = new QWidget;
        strip->setObjectName(QStringLiteral("overviewStrip"));
        strip->setFixedHeight(48);
        auto* column = new QVBoxLayout(strip);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new TopRule);
        if (shown.unavailable) {
            _strip = new ThemedLabel(QString::fromLatin1(kUnavailableText), &captionFont,
                                     [] { return currentTokens().ink(50); });
            column->addWidget(_strip, 1, Qt::AlignCenter);
        } else {
            _spinner = new AppSpinner(AppSpinnerSize::md);
            column->addWidget(_spinner, 1, Qt::AlignCenter);
        }
        _body = strip;
        _column->addWidget(_body);
        return;
    }
    _body = buildSections(*shown.overview);
    _column->addWidget(_body);
}

QWidget* CollectionOverview::buildSections(const LibraryOverview& overview)
{
    StateContainer& state = *_state;
    const Instant now = _clock ? _clock->now() : windowNow(state);
    const bool goals = featureOn(state, AppFeature::goals);
    const bool linkedWorkColumn = featureOn(state, AppFeature::linkedWork);
    const OverviewMenuRows menuRows = pageMenuRows(this, state);

    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);
    column->addWidget(new TopRule);
    column->addSpacing(24);
    const auto add = [this, column](OverviewSection* section) {
        _sections.append(section);
        column->addWidget(section);
        return section;
    };
    const auto opens = [this](OverviewList* list) {
        connect(list, &OverviewList::openRequested, this, &CollectionOverview::open);
        connect(list, &OverviewList::allRequested, this, &CollectionOverview::expandInSidebar);
        return list;
    };

    // How we work.
    auto* processes = add(new OverviewSection(
        QStringLiteral("How we work"),
        QStringLiteral("Every process anywhere under ") + overview_text::titleOrUntitled(_document.title),
        QStringLiteral("New process"), opens(OverviewList::processes(overview.processes, menuRows)), false));
    connect(processes, &OverviewSection::actionRequested, this, [this] {
        create(QStringLiteral("What process is this? Walk me through the steps and I'll write it up."),
               QStringLiteral("process"), std::nullopt);
    });

    // In progress.
    OverviewList* work = opens(OverviewList::work(overview.inProgress, menuRows, now, isDesktopWidth(this)));
    QPointer<CollectionOverview> self(this);
    connect(work, &OverviewList::wrapUpRequested, this, [self](const QString& id) {
        if (self && self->_state)
            spawn(openWithWendo(self.data(), *self->_state, id), "overview: wrap up with Wendo");
    });
    auto* inProgress = add(new OverviewSection(QStringLiteral("In progress"),
                                               QStringLiteral("Working pages. Whether the work is done comes from its tasks"),
                                               QStringLiteral("Start a plan or spec"), work, false));
    connect(inProgress, &OverviewSection::actionRequested, this, [this] {
        create(QStringLiteral("What are we planning? Tell me the goal and I'll draft the plan or spec."), std::nullopt,
               QStringLiteral("working"));
    });

    // Collections and topics.
    auto* cards = new OverviewCollections(overview.collections);
    connect(cards, &OverviewCollections::openRequested, this, &CollectionOverview::open);
    auto* collections = add(new OverviewSection(QStringLiteral("Collections and topics"), std::nullopt,
                                                QStringLiteral("New collection"), cards, false));
    connect(collections, &OverviewSection::actionRequested, this, [this] {
        create(QStringLiteral("What is this collection for? Tell me what belongs in it and I'll set it up."),
               QStringLiteral("collection"), std::nullopt);
    });

    // Decisions and meetings, side by side when there is room.
    auto* decisions = new OverviewSection(
        QStringLiteral("Decisions"), std::nullopt, QStringLiteral("Record a decision"),
        opens(OverviewList::dated(overview.decisions, QStringLiteral("No decisions recorded yet"), QStringLiteral("decisions"), now)),
        true);
    connect(decisions, &OverviewSection::actionRequested, this, [this] {
        create(QStringLiteral("What did we decide, and why? I'll record it with its context."), QStringLiteral("decision"),
               std::nullopt);
    });
    auto* meetings = new OverviewSection(
        QStringLiteral("Meetings"), std::nullopt, QStringLiteral("Add meeting notes"),
        opens(OverviewList::dated(overview.meetings, QStringLiteral("No meeting notes yet"), QStringLiteral("meeting notes"), now)),
        true);
    connect(meetings, &OverviewSection::actionRequested, this, [this] {
        create(QStringLiteral("Which meeting was this? Paste your notes or tell me what happened and I'll write them up."),
               QStringLiteral("meeting"), std::nullopt);
    });
    _sections.append(decisions);
    _sections.append(meetings);
    auto* split = new OverviewSplit(decisions, meetings);
    column->addWidget(split);
    column->addSpacing(32);

    // Linked work, unless the page's linked-work column shows it.
    if (!linkedWorkColumn) {
        QList<OverviewLinkedWork> linked;
        for (const OverviewLinkedWork& item : overview.linkedGoals)
            if (goals || !item.isGoal)
                linked.append(item);
        auto* list = OverviewList::linkedWork(linked, goals);
        connect(list, &OverviewList::linkedOpenRequested, this,
                [this](const QString& id, bool) { goTo(this, taskRoute(id)); });
        std::optional<QString> action;
        if (_pickLinkedWork)
            action = goals ? QStringLiteral("Link a goal or task") : QStringLiteral("Link a task");
        auto* section = add(new OverviewSection(
            QStringLiteral("Linked work"),
            goals ? QStringLiteral("Goals stay in Tasks; they show here because they link to this page")
                  : QStringLiteral("Tasks show here because they link to this page"),
            action, list, false));
        connect(section, &OverviewSection::actionRequested, this, &CollectionOverview::pickLinkedWork);
    }

    // Recently changed.
    QWidget* recent = nullptr;
    if (overview.recent.isEmpty()) {
        recent = makeOverviewEmpty(QStringLiteral("Nothing has changed yet"));
    } else {
        recent = new QWidget;
        auto* rows = new QVBoxLayout(recent);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        for (const OverviewChange& change : overview.recent) {
            auto* row = new OverviewRow(change.title, overview_text::changeMeta(change, now), std::nullopt);
            const QString id = change.documentId;
            connect(row, &OverviewRow::tapped, this, [this, id] { open(id); });
            rows->addWidget(row);
        }
    }
    add(new OverviewSection(QStringLiteral("Recently changed"), std::nullopt, std::nullopt, recent, false));

    // How we got here.
    QWidget* archive = nullptr;
    if (const std::optional<QString> line = overview_text::archiveLine(overview.archivedCount)) {
        archive = new QWidget;
        auto* row = new QHBoxLayout(archive);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* text = new ThemedLabel(*line, &bodyFont, [] { return currentTokens().ink(60); });
        text->setObjectName(QStringLiteral("overviewArchiveLine"));
        row->addWidget(text);
        auto* show = new AppButton(QStringLiteral("Show archive"));
        show->setObjectName(QStringLiteral("overviewShowArchive"));
        show->setVariant(AppButtonVariant::ghost);
        show->setSize(AppButtonSize::xs);
        connect(show, &AppInteraction::tapped, this, &CollectionOverview::showArchive);
        row->addWidget(show);
        row->addStretch(1);
    } else {
        archive = makeOverviewEmpty(QStringLiteral("Nothing finished yet"));
    }
    add(new OverviewSection(QStringLiteral("How we got here"), std::nullopt, std::nullopt, archive, true));
    return box;
}

OverviewSection* CollectionOverview::section(const QString& title) const
{
    for (OverviewSection* shown : _sections)
        if (shown->title() == title)
            return shown;
    return nullptr;
}

QString CollectionOverview::stripText() const
{
    return _strip ? _strip->text() : QString();
}

bool CollectionOverview::showsSpinner() const
{
    return _spinner != nullptr;
}

void CollectionOverview::open(const QString& id)
{
    if (!_state)
        return;
    // From the pane that shows this collection.
    const DocumentPane from = documentPaneOf(*_state, _document.id);
    spawn(openLibraryDocument(this, *_state, id, from), "overview: open a page");
}

void CollectionOverview::create(const QString& prompt, std::optional<QString> kind, std::optional<QString> lifecycle)
{
    if (!_state)
        return;
    QPointer<CollectionOverview> self(this);
    QPointer<StateContainer> container(_state);
    const QString parent = _document.id;
    spawn(
        [](QPointer<CollectionOverview> view, QPointer<StateContainer> state, QString parentId, QString starter,
           std::optional<QString> kindOf, std::optional<QString> lifecycleOf) -> QCoro::Task<void> {
            if (!view || !state)
                co_return;
            LibraryActions actions(*state, libraryActionsHost(view, *state));
            QCoro::Task<std::optional<QString>> creating = createWithWendo(
                view.data(), *state, actions, std::move(parentId), std::move(starter), std::move(kindOf), std::move(lifecycleOf));
            co_await std::move(creating);
        }(self, container, parent, prompt, std::move(kind), std::move(lifecycle)),
        "overview: create with Wendo");
}

void CollectionOverview::showArchive()
{
    if (!_state)
        return;
    ValueNotifier<LibraryFilters>& filters = _state->read(libraryFiltersProvider);
    filters.setState(filters.state().copyWith({.lens = LibraryLens::archive}));
    _state->read(navigationProvider).setSecondarySidebarVisible(true);
}

void CollectionOverview::expandInSidebar()
{
    if (!_state)
        return;
    _state->read(libraryTreeProvider).requestExpand(_document.id);
    _state->read(navigationProvider).setSecondarySidebarVisible(true);
}

void CollectionOverview::pickLinkedWork()
{
    if (!_state || !_pickLinkedWork)
        return;
    const LibraryOverviewState& shown = _state->read(libraryOverviewProvider(_document.id)).state();
    CollectionOverviewLinkRequest request;
    request.anchor = this;
    request.documentId = _document.id;
    if (shown.overview)
        for (const OverviewLinkedWork& item : shown.overview->linkedGoals)
            request.linkedIds.append(item.id);
    request.teamId = _document.teamId;
    QPointer<StateContainer> container(_state);
    const QString pageId = _document.id;
    request.onChanged = [container, pageId] {
        if (container)
            container->read(libraryOverviewProvider(pageId)).reloadSoon();
    };
    _pickLinkedWork(std::move(request));
}

CollectionOverviewHeader::CollectionOverviewHeader(StateContainer& state, Document document, std::function<void()> share,
                                                   QWidget* parent)
    : QWidget(parent), _state(&state), _document(std::move(document)), _share(std::move(share))
{
    setObjectName(QStringLiteral("collectionOverviewHeaderBinding"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _view = new CollectionOverviewHeaderView(pageTarget(_document), pageMenuRows(this, state));
    column->addWidget(_view);
    QPointer<CollectionOverviewHeader> self(this);
    connect(_view, &CollectionOverviewHeaderView::newPageRequested, this, [self] {
        if (!self || !self->_state)
            return;
        QPointer<StateContainer> container(self->_state);
        const QString parent = self->_document.id;
        spawn(
            [](QPointer<CollectionOverviewHeader> view, QPointer<StateContainer> state, QString parentId) -> QCoro::Task<void> {
                if (!view || !state)
                    co_return;
                LibraryActions actions(*state, libraryActionsHost(view, *state));
                QCoro::Task<std::optional<QString>> creating =
                    createWithWendo(view.data(), *state, actions, std::move(parentId), QString::fromLatin1(kNewPagePrompt));
                co_await std::move(creating);
            }(self, container, parent),
            "overview header: new page with Wendo");
    });
    connect(_view, &CollectionOverviewHeaderView::askRequested, this, [self] {
        if (self && self->_state)
            spawn(askWendoAboutDocument(self.data(), *self->_state, self->_document.id), "overview header: ask Wendo");
    });
    connect(_view, &CollectionOverviewHeaderView::shareRequested, this, [self] {
        if (self && self->_share)
            self->_share();
    });
    connect(_view, &CollectionOverviewHeaderView::roomRequested, this,
            [self](const QString& roomId) {
                if (self)
                    goTo(self, QStringLiteral("/chats/") + roomId);
            });
    connect(&state.read(libraryTreeProvider), &StateNotifierBase::changed, this, &CollectionOverviewHeader::render);
    render();
}

void CollectionOverviewHeader::bindHolder()
{
    LibraryOverviewNotifier& holder = _state->read(libraryOverviewProvider(_document.id));
    if (_bound == &holder)
        return;
    _bound = &holder;
    // Only the group shows here.
    listen(select(holder, [](const LibraryOverviewState& s) { return s.overview ? s.overview->group : std::nullopt; }),
           this, [this](const std::optional<OverviewGroup>&) { render(); });
    connect(&holder, &StateNotifierBase::disposing, this, [this] {
        _bound = nullptr;
        QTimer::singleShot(0, this, [this] { render(); });
    });
}

void CollectionOverviewHeader::render()
{
    if (!_state)
        return;
    const bool shows = hasDocumentOverview(*_state, _document);
    if (!shows) {
        hide();
        return;
    }
    // Shown only once placed: a parentless widget would open as a window of its own.
    if (isHidden() && parentWidget())
        show();
    bindHolder();
    const LibraryOverviewState& shown = _state->read(libraryOverviewProvider(_document.id)).state();
    _view->setGroup(shown.overview ? shown.overview->group : std::nullopt);
}

void installDocumentOverviewViews(StateContainer& state)
{
    auto views = std::make_shared<DocumentOverviewViews>();
    views->shows = [](StateContainer& at, const Document& document) { return hasDocumentOverview(at, document); };
    views->header = [](StateContainer& at, const Document& document, std::function<void()> share,
                       QWidget* parent) -> QWidget* {
        return new CollectionOverviewHeader(at, document, std::move(share), parent);
    };
    views->body = [](StateContainer& at, const Document& document, QWidget* parent) -> QWidget* {
        QPointer<StateContainer> window(&at);
        return new CollectionOverview(
            at, document,
            [window](CollectionOverviewLinkRequest request) {
                if (window)
                    pickDocumentLinkedWork(*window, DocumentLinkedWorkRequest{request.anchor, request.documentId,
                                                                              request.linkedIds, request.onChanged,
                                                                              request.teamId});
            },
            parent);
    };
    state.read(documentOverviewViewsProvider).setState(std::move(views));
}

} // namespace tolvik
