#include "screens/library/documents_secondary_sidebar.h"

#include "core/features/app_feature.h"
#include "core/features/preference_parsers.h"
#include "core/links/uri_encoding.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack.h"
#include "models/library/library_bulk.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "models/library/library_templates.h"
#include "models/library/library_tree_data.h"
#include "models/library/library_view.h"
#include "providers/documents/document_creation_steps.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/library/library_actions.h"
#include "providers/library/library_filters_provider.h"
#include "providers/library/library_sidebar_state.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/meetings/meeting_capture_controls.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/preferences/synced_preferences.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/auth/signed_in_user.h"
#include "providers/state/window_owners.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/theme/theme_notifier.h"
#include "screens/documents/open_library_document.h"
#include "screens/library/library_bulk_bar_binding.h"
#include "screens/library/library_panels.h"
#include "screens/media_viewer/wendo_room.h"
#include "screens/kept_writes/kept_waiting_badge.h"
#include "providers/documents/document_reads.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/layout/secondary_sidebar.h"
#include "widgets/library/library_bulk_bar.h"
#include "widgets/library/library_filters_panel.h"
#include "widgets/library/library_row_view.h"
#include "widgets/library/library_tail_view.h"
#include "widgets/library/library_template_picker.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_mark.h"
#include "widgets/menus/menu_row.h"
#include "widgets/menus/rail_select.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/filter_pill_row.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/web/web_editor_hosting.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcLibrarySidebarView, "tolvik.library.sidebar")

constexpr char32_t kSidebarPlusGlyph = 0xE13D;    // plus
constexpr char32_t kSidebarMoreGlyph = 0xE0B6;    // ellipsis
constexpr char32_t kSidebarArchiveGlyph = 0xE041; // archive
constexpr char32_t kSidebarTrashGlyph = 0xE18D;   // trash-2
constexpr char32_t kSidebarPhotosGlyph = 0xE0F6;  // image
constexpr int kNewMenuRowHeight = 48;

// The alpha tag after an entry's label.
MenuMark alphaMark()
{
    return MenuMark::ofPainter(36, [](QPainter& painter, const QRectF& box, const QColor& ink) {
        QFont font = painter.font();
        font.setPointSizeF(8);
        font.setBold(true);
        painter.setFont(font);
        QColor line = ink;
        line.setAlphaF(0.5);
        painter.setPen(line);
        const QRectF tag = box.adjusted(0, box.height() / 2 - 7, 0, -(box.height() / 2 - 7));
        painter.drawRoundedRect(tag, 4, 4);
        painter.drawText(tag, Qt::AlignCenter, QStringLiteral("ALPHA"));
    });
}
constexpr const char* kTailPrefix = "tail:";
constexpr const char* kFootKey = "foot:library";

const SyncedPreference<Json>& expandedFoldersPreference()
{
    static const SyncedPreference<Json> preference =
        synced_prefs::objectPreference(QStringLiteral("library.expanded-folders"));
    return preference;
}

char32_t menuGlyph(const QString& icon)
{
    static const QHash<QString, char32_t> glyphs{
        {QStringLiteral("restore"), 0xE145},  {QStringLiteral("trash"), 0xE18D},   {QStringLiteral("unarchive"), 0xE041},
        {QStringLiteral("page_add"), 0xE0CC}, {QStringLiteral("folder_add"), 0xE0D7}, {QStringLiteral("pin"), 0xE259},
        {QStringLiteral("move"), 0xE334},     {QStringLiteral("link"), 0xE102},    {QStringLiteral("remove"), 0xE1B2},
        {QStringLiteral("lock"), 0xE10B},     {QStringLiteral("label"), 0xE0CC},   {QStringLiteral("archive"), 0xE041},
    };
    return glyphs.value(icon, 0);
}

QFont sectionLabelFont()
{
    TextStyle style = AppleTypography::bodyStyle();
    style.size = 10;
    style.weight = AppleTypography::semibold();
    QFont font = style.toFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.65);
    font.setCapitalization(QFont::AllUppercase);
    return font;
}

QFont messageFont()
{
    TextStyle style = AppleTypography::bodyStyle();
    style.size = 12;
    return style.toFont();
}

QString tailKey(const LibraryTailRow& tail)
{
    return QString::fromLatin1(kTailPrefix) + tail.levelKey;
}

QString rowKey(const LibraryRow& row)
{
    if (const auto* node = std::get_if<LibraryNodeRow>(&row))
        return node->nodeId();
    return tailKey(std::get<LibraryTailRow>(row));
}

RouterView* sidebarRouter(QWidget* from)
{
    for (QWidget* up = from; up; up = up->parentWidget())
        if (auto* router = qobject_cast<RouterView*>(up))
            return router;
    return nullptr;
}

QString emptyLensText(LibraryLens lens)
{
    switch (lens) {
    case LibraryLens::trash: return QStringLiteral("The trash is empty");
    case LibraryLens::archive: return QStringLiteral("Nothing archived yet");
    case LibraryLens::mine:
    case LibraryLens::source: return QStringLiteral("Nothing here yet");
    case LibraryLens::wiki: break;
    }
    return {};
}

} // namespace

// Photos, Archive and Trash: fixed under the list on wide windows, the list's last row on narrow
// ones (with room kept below it for the floating composer).
class DocumentsSecondarySidebar::Footer final : public QWidget
{
public:
    Footer(DocumentsSecondarySidebar& sidebar, bool inList, QWidget* parent = nullptr)
        : QWidget(parent), _sidebar(sidebar), _inList(inList)
    {
        setObjectName(inList ? QStringLiteral("libraryFooterRow") : QStringLiteral("libraryFooter"));
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(8, 6, 8, 8);
        _column->setSpacing(2);
        photos = new SidebarButton(SidebarButtonConfig{.icon = kSidebarPhotosGlyph, .label = QStringLiteral("Photos")});
        photos->setObjectName(QStringLiteral("library-photos"));
        archive = new SidebarButton(SidebarButtonConfig{.icon = kSidebarArchiveGlyph, .label = QStringLiteral("Archive")});
        trash = new SidebarButton(SidebarButtonConfig{.icon = kSidebarTrashGlyph, .label = QStringLiteral("Trash")});
        DocumentsSecondarySidebar* owner = &sidebar;
        connect(photos, &AppInteraction::tapped, owner, [owner] {
            if (!owner->_state)
                return;
            owner->_state->read(libraryMainViewProvider).setState(LibraryMainView::photos);
            owner->_state->read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
        });
        connect(archive, &AppInteraction::tapped, owner, [owner] { owner->setLens(static_cast<int>(LibraryLens::archive)); });
        connect(trash, &AppInteraction::tapped, owner, [owner] { owner->setLens(static_cast<int>(LibraryLens::trash)); });
        _column->addWidget(photos);
        _column->addWidget(archive);
        _column->addWidget(trash);
    }

    void refresh()
    {
        StateContainer* state = _sidebar._state;
        if (!state)
            return;
        const LibraryLens lens = state->read(libraryFiltersProvider).state().lens;
        photos->setVisible(_sidebar.featureOn(static_cast<int>(AppFeature::libraryPhotos)));
        photos->setSelected(state->read(libraryMainViewProvider).state() == LibraryMainView::photos);
        archive->setSelected(lens == LibraryLens::archive);
        trash->setSelected(lens == LibraryLens::trash);
        if (_inList) {
            const int width = _sidebar.window() ? _sidebar.window()->width() : _sidebar.width();
            int clearance = floatingComposerClearance(width);
            if (_sidebar.featureOn(static_cast<int>(AppFeature::meetingCapture)))
                clearance += 56;
            _column->setContentsMargins(8, 6, 8, 8 + clearance);
        }
    }

    SidebarButton* photos = nullptr;
    SidebarButton* archive = nullptr;
    SidebarButton* trash = nullptr;

private:
    DocumentsSecondarySidebar& _sidebar;
    bool _inList;
    QVBoxLayout* _column = nullptr;
};

class DocumentsSecondarySidebar::Delegate final : public KeyedListDelegate
{
public:
    explicit Delegate(DocumentsSecondarySidebar& sidebar) : _sidebar(sidebar) {}

    QString rowKind(const QString& key) const override
    {
        if (key == QLatin1String(kFootKey))
            return QStringLiteral("foot");
        return key.startsWith(QLatin1String(kTailPrefix)) ? QStringLiteral("tail") : QStringLiteral("row");
    }
    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        DocumentsSecondarySidebar* sidebar = &_sidebar;
        if (kind == QLatin1String("foot"))
            return new Footer(*sidebar, true, parent);
        if (kind == QLatin1String("tail")) {
            auto* tail = new LibraryTailView(parent);
            QObject::connect(tail, &AppInteraction::tapped, sidebar, [sidebar, tail] {
                if (!sidebar->_state)
                    return;
                const LibraryTailRow& shown = tail->tail();
                spawn(sidebar->_state->read(libraryTreeProvider).loadLevel(shown.levelKey, shown.tail == LibraryTail::more),
                      "library: load a level from its tail");
            });
            return tail;
        }
        auto* row = new LibraryRowView(parent);
        const auto nodeOf = [sidebar, row]() -> std::optional<LibraryNodeRow> {
            const QString key = sidebar->_list->keyForRow(row);
            const auto* node = std::get_if<LibraryNodeRow>(&sidebar->_rows[key]);
            return node ? std::optional<LibraryNodeRow>(*node) : std::nullopt;
        };
        QObject::connect(row, &AppInteraction::tapped, sidebar, [sidebar, nodeOf] {
            if (const std::optional<LibraryNodeRow> node = nodeOf())
                sidebar->tap(*node);
        });
        // A document row hovered, pressed or focused: its editor is about to open, so the engine warms.
        QObject::connect(row, &AppInteraction::stateChanged, sidebar, [sidebar, row, nodeOf] {
            const AppInteractionState state = row->state();
            if (!(state.hot() || state.focused) || !sidebar->_state)
                return;
            const std::optional<LibraryNodeRow> node = nodeOf();
            WebEditorHosting* editors = windowWebEditors(*sidebar->_state);
            if (node && node->node.as<LibraryDocNode>() && editors)
                editors->warmup().documentAboutToOpen();
        });
        QObject::connect(row, &LibraryRowView::toggleRequested, sidebar, [sidebar, nodeOf] {
            if (const std::optional<LibraryNodeRow> node = nodeOf())
                sidebar->toggleExpand(node->nodeId());
        });
        QObject::connect(row, &LibraryRowView::dropped, sidebar, [sidebar, nodeOf](const LibraryDrag& drag, bool alsoAdd) {
            const std::optional<LibraryNodeRow> node = nodeOf();
            if (!node || !sidebar->_state)
                return;
            LibraryActions actions(*sidebar->_state, libraryActionsHost(sidebar, *sidebar->_state));
            const QString title = drag.title.isEmpty() ? QStringLiteral("Untitled") : drag.title;
            spawn(actions.relocate({drag.id}, node->node.id(), alsoAdd, title), "library: drop a page");
        });
        QObject::connect(row, &LibraryRowView::saveRequested, sidebar, [sidebar, nodeOf] {
            const std::optional<LibraryNodeRow> node = nodeOf();
            const auto* item = node ? node->node.as<LibraryRoomItemNode>() : nullptr;
            if (!item || !sidebar->_state)
                return;
            QPointer<DocumentsSecondarySidebar> shown(sidebar);
            QCoro::Task<LibraryRoomItemSave> saving = sidebar->_state->read(libraryTreeProvider).saveRoomItem(*item);
            spawn(
                [](QCoro::Task<LibraryRoomItemSave> running, QPointer<DocumentsSecondarySidebar> view) -> QCoro::Task<void> {
                    const LibraryRoomItemSave saved = co_await std::move(running);
                    if (view && saved.error)
                        view->say(QStringLiteral("Couldn't save it to the Library. ") + *saved.error, true);
                }(std::move(saving), shown),
                "library: save a room item");
        });
        row->setMenuBuilder([sidebar, nodeOf]() -> QList<LibraryRowMenuEntry> {
            QList<LibraryRowMenuEntry> entries;
            const std::optional<LibraryNodeRow> node = nodeOf();
            const auto* doc = node ? node->node.as<LibraryDocNode>() : nullptr;
            if (!doc || !sidebar->_state)
                return entries;
            const LibraryLens lens = sidebar->_state->read(libraryFiltersProvider).state().lens;
            LibraryActions actions(*sidebar->_state, libraryActionsHost(sidebar, *sidebar->_state));
            for (const LibraryMenuRow& menuRow : actions.menuRows(lens != LibraryLens::trash, lens, *doc, node->parentId))
                entries.append({menuRow.label, menuGlyph(menuRow.icon), menuRow.danger, menuRow.run});
            return entries;
        });
        return row;
    }
    void bindRow(QWidget* widget, const QString& key) override
    {
        if (key == QLatin1String(kFootKey)) {
            static_cast<Footer*>(widget)->refresh();
            return;
        }
        const LibraryRow& row = _sidebar._rows[key];
        if (const auto* tail = std::get_if<LibraryTailRow>(&row)) {
            static_cast<LibraryTailView*>(widget)->setTail(*tail);
            return;
        }
        static_cast<LibraryRowView*>(widget)->setInputs(_sidebar.inputsFor(std::get<LibraryNodeRow>(row)));
    }
    int estimateHeight(const QString& key, int) const override
    {
        if (key != QLatin1String(kFootKey))
            return LibraryRowView::kDesktopHeight;
        const QWidget* window = _sidebar.window();
        return 3 * 46 + 14 + floatingComposerClearance(window ? window->width() : _sidebar.width());
    }

private:
    DocumentsSecondarySidebar& _sidebar;
};

DocumentsSecondarySidebar::DocumentsSecondarySidebar(StateContainer& state, QWidget* parent)
    : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("documentsSecondarySidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the new-page button and the more menu.
    _newPage = new AppIconButton(kSidebarPlusGlyph, QStringLiteral("New page"));
    _newPage->setObjectName(QStringLiteral("library-new-page"));
    connect(_newPage, &AppInteraction::tapped, this, &DocumentsSecondarySidebar::createInFocus);
    AnchoredMenuOptions moreOptions;
    moreOptions.align = MenuAlign::end;
    moreOptions.width = 240;
    _more = new AnchoredMenu(
        [](AnchoredMenuController& controller) -> QWidget* {
            auto* button = new AppIconButton(kSidebarMoreGlyph, QStringLiteral("More Library actions"));
            button->setBoxSize(32);
            QObject::connect(button, &AppInteraction::tapped, button, [&controller] { controller.toggle(); });
            return button;
        },
        [this](AnchoredMenuController&) { return moreRows(); }, moreOptions);
    _more->setObjectName(QStringLiteral("libraryMoreMenu"));
    AnchoredMenuOptions newOptions;
    newOptions.align = MenuAlign::end;
    newOptions.width = 240;
    _newMenu = new AnchoredMenu(
        [](AnchoredMenuController& controller) -> QWidget* {
            auto* button = new AppIconButton(kSidebarPlusGlyph, QStringLiteral("New"));
            button->setIconSize(16);
            QObject::connect(button, &AppInteraction::tapped, button, [&controller] { controller.toggle(); });
            return button;
        },
        [this](AnchoredMenuController&) { return newMenuRows(); }, newOptions);
    _newMenu->setObjectName(QStringLiteral("library-new-menu"));
    _newMenu->hide();
    QString title = QStringLiteral("Library");
    if (const ThemePack* pack = state.read(themePackProvider).state())
        title = pack->navLabels().library.plural;
    _filtersToggle = new PanelFiltersToggle(false, 0);
    connect(_filtersToggle, &PanelFiltersToggle::tapped, this, &DocumentsSecondarySidebar::toggleFilters);
    column->addWidget(new PanelHeader(PanelHeaderConfig{.title = title, .actions = {KeptWaitingBadge::forEntity(state, QStringLiteral("library:moves")), _newPage, _more, _newMenu, _filtersToggle}}));

    // Search and lens pills.
    auto* controls = new QWidget;
    auto* controlColumn = new QVBoxLayout(controls);
    controlColumn->setContentsMargins(12, 4, 12, 8);
    controlColumn->setSpacing(12);
    _searchField = new AppSearchField(AppSearchFieldVariant::sidebar);
    _searchField->setHintText(QStringLiteral("Search documents..."));
    _searchField->setSemanticLabel(QStringLiteral("Search documents"));
    controlColumn->addWidget(_searchField);
    _pills = new FilterPillRow;
    _pills->setSemanticLabel(QStringLiteral("Library lens"));
    // The pills are made in the lens shown now, so the first frame draws it chosen.
    const LibraryLens shownLens = state.read(libraryFiltersProvider).state().lens;
    if (shownLens != LibraryLens::archive && shownLens != LibraryLens::trash)
        _pills->setValue(libraryLensName(shownLens));
    _pills->setPills({{libraryLensName(LibraryLens::wiki), QStringLiteral("Wiki")},
                      {libraryLensName(LibraryLens::mine), QStringLiteral("Mine")},
                      {libraryLensName(LibraryLens::source), QStringLiteral("By source")}});
    connect(_pills, &FilterPillRow::valueChosen, this, [this](const QVariant& value) {
        setLens(static_cast<int>(libraryLensParse(value.toString())));
    });
    controlColumn->addWidget(_pills);
    column->addWidget(controls);
    _filters = new LibraryFiltersPanel(false);
    _filters->hide();
    connect(_filters, &LibraryFiltersPanel::filtersChanged, this, [this](const LibraryFilters& next) {
        if (_state)
            _state->read(libraryFiltersProvider).setState(next);
    });
    column->addWidget(_filters);

    // The section label and the messages above the rows.
    _section = new ThemedLabel({}, &sectionLabelFont, [] { return currentTokens().ink(40); });
    _section->setContentsMargins(16, 6, 16, 6);
    column->addWidget(_section);
    _messageBox = new QWidget;
    auto* messageColumn = new QVBoxLayout(_messageBox);
    messageColumn->setContentsMargins(16, 16, 16, 16);
    messageColumn->setSpacing(12);
    _message = new ThemedLabel({}, &messageFont, [] { return currentTokens().ink(40); });
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    messageColumn->addWidget(_message);
    _searchSpinner = new AppSpinner(AppSpinnerSize::md);
    _searchSpinner->hide();
    messageColumn->addWidget(_searchSpinner, 0, Qt::AlignHCenter);
    _setUp = new AppButton(QStringLiteral("Set up the Library"));
    _setUp->setObjectName(QStringLiteral("library-set-up"));
    _setUp->setVariant(AppButtonVariant::secondary);
    _setUp->setSize(AppButtonSize::sm);
    connect(_setUp, &AppInteraction::tapped, this, &DocumentsSecondarySidebar::scaffold);
    messageColumn->addWidget(_setUp, 0, Qt::AlignHCenter);
    column->addWidget(_messageBox);
    // The root never read while the backend is away shows this (found by its object name).
    AppEmptyState* notLoaded = makeNotLoadedOfflineState(QStringLiteral("Library's pages"), AppEmptyStateVariant::compact);
    notLoaded->hide();
    column->addWidget(notLoaded);

    _list = new KeyedList;
    _list->setObjectName(QStringLiteral("libraryRows"));
    _list->setDelegate(std::make_unique<Delegate>(*this));
    column->addWidget(_list, 1);

    // Footer, then the bulk bar while selecting.
    _footer = new Footer(*this, false);
    column->addWidget(_footer);
    _bulk = new LibraryBulkBar;
    column->addWidget(_bulk);
    bindLibraryBulkBar(
        _bulk, state,
        [this](QStringList ids) {
            if (!_state)
                return;
            LibraryActions actions(*_state, libraryActionsHost(this, *_state));
            const QString label = libraryBulkMoveLabel(static_cast<int>(ids.size()));
            spawn(actions.pickDestination(std::move(ids), false, label), "library: move the selection");
        },
        [this] { setSelecting(false); });

    // The search asks the window's account.
    Scheduler* scheduler = windowProcessScheduler(state);
    QPointer<StateContainer> container(&state);
    _search = std::make_unique<LibrarySidebarSearch>(scheduler, [container](QString query) -> QCoro::Task<QList<Document>> {
        if (!container || !container->session())
            co_return QList<Document>{};
        const std::optional<QString> team = container->read(activeWorkspaceTeamIdProvider).state();
        QCoro::Task<QList<Document>> asking = container->read(documentReadsProvider).search(std::move(query), team);
        co_return co_await std::move(asking);
    });
    connect(_searchField, &AppSearchField::changed, this, [this](const QString& text) { _search->setText(text); });
    connect(_search.get(), &LibrarySidebarSearch::changed, this, &DocumentsSecondarySidebar::scheduleRender);

    // What the body follows.
    connect(&state.read(libraryFiltersProvider), &StateNotifierBase::changed, this, &DocumentsSecondarySidebar::scheduleRender);
    connect(&state.read(libraryTreeProvider), &StateNotifierBase::changed, this, &DocumentsSecondarySidebar::scheduleRender);
    connect(&state.read(syncedPreferencesProvider), &StateNotifierBase::changed, this,
            &DocumentsSecondarySidebar::scheduleRender);
    connect(&state.read(activeWorkspaceTeamIdProvider), &StateNotifierBase::changed, this,
            &DocumentsSecondarySidebar::scheduleRender);
    connect(&state.read(activeDocumentProvider), &StateNotifierBase::changed, this, &DocumentsSecondarySidebar::scheduleRender);
    connect(&state.read(libraryMainViewProvider), &StateNotifierBase::changed, this, &DocumentsSecondarySidebar::scheduleRender);
    for (AppFeature feature : {AppFeature::libraryPhotos, AppFeature::processes})
        connect(&state.read(featurePolicyDecisionProvider(feature)), &StateNotifierBase::changed, this,
                &DocumentsSecondarySidebar::scheduleRender);
    listen(select(state.read(libraryTreeProvider), [](const LibraryTreeData& tree) { return tree.expandRequest; }), this,
           [this](const std::optional<LibraryExpandRequest>&) { handleExpandRequest(); });
    followLibraryLens(state, this);
    // A request made before the sidebar existed is honoured once.
    QTimer::singleShot(0, this, [this] { handleExpandRequest(); });
    render();
}

DocumentsSecondarySidebar::~DocumentsSecondarySidebar() = default;

void DocumentsSecondarySidebar::scheduleRender()
{
    if (_renderQueued)
        return;
    _renderQueued = true;
    QTimer::singleShot(0, this, [this] {
        _renderQueued = false;
        render();
    });
}

QString DocumentsSecondarySidebar::newPageLabel() const
{
    const std::optional<Document> open = _state ? _state->read(activeDocumentProvider).state() : std::nullopt;
    if (!open || open->kind != QLatin1String("collection"))
        return QStringLiteral("New page");
    return QStringLiteral("New page in ") + (open->title.isEmpty() ? QStringLiteral("Untitled") : open->title);
}

QString DocumentsSecondarySidebar::messageText() const
{
    return _messageBox->isHidden() || _message->isHidden() ? QString() : _message->text();
}

bool DocumentsSecondarySidebar::showsSearchSpinner() const
{
    return !_messageBox->isHidden() && !_searchSpinner->isHidden();
}

QString DocumentsSecondarySidebar::sectionLabelText() const
{
    return _section->isHidden() ? QString() : _section->text();
}

SidebarButton* DocumentsSecondarySidebar::photosButton() const
{
    return _footer->photos;
}

SidebarButton* DocumentsSecondarySidebar::archiveButton() const
{
    return _footer->archive;
}

SidebarButton* DocumentsSecondarySidebar::trashButton() const
{
    return _footer->trash;
}

QWidget* DocumentsSecondarySidebar::fixedFooter() const
{
    return _footer;
}

QSet<QString> DocumentsSecondarySidebar::expandedIds() const
{
    if (!_state)
        return {};
    const std::optional<QString> workspace = _state->read(activeWorkspaceTeamIdProvider).state();
    if (!workspace)
        return _localExpanded;
    const Json stored = expandedFoldersPreference().read(_state->read(syncedPreferencesProvider).state().values);
    const QStringList ids = library_tree_state::expandedFoldersFor(stored, *workspace);
    return QSet<QString>(ids.begin(), ids.end());
}

void DocumentsSecondarySidebar::setSelecting(bool selecting)
{
    _selecting = selecting;
    _selected.clear();
    _bulk->setSelected({});
    scheduleRender();
}

LibraryRowInputs DocumentsSecondarySidebar::inputsFor(const LibraryNodeRow& row) const
{
    LibraryRowInputs inputs;
    inputs.row = row;
    if (!_state)
        return inputs;
    const LibraryFilters& filters = _state->read(libraryFiltersProvider).state();
    const LibraryTreeData& tree = _state->read(libraryTreeProvider).state();
    const bool flat = filters.lens == LibraryLens::archive || filters.lens == LibraryLens::trash;
    inputs.showAccess = filters.lens != LibraryLens::mine;
    inputs.showProcessPill = featureOn(static_cast<int>(AppFeature::processes));
    if (const auto* item = row.node.as<LibraryRoomItemNode>()) {
        inputs.busy = tree.pending.contains(item->id);
        inputs.canSave = true;
    }
    if (const auto* doc = row.node.as<LibraryDocNode>()) {
        inputs.busy = tree.pending.contains(doc->id);
        const std::optional<Document> open = _state->read(activeDocumentProvider).state();
        inputs.selected = isDesktopWidth(this) && open && open->id == doc->id;
        inputs.hasMenu = !doc->locked;
        if (_selecting)
            inputs.checked = _selected.contains(doc->id);
        inputs.acceptsDrop = !flat;
        inputs.presumedAccess = presumedAccessLevel(*doc, sessionUserId(*_state));
    }
    return inputs;
}

void DocumentsSecondarySidebar::render()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    const LibraryFilters& filters = state.read(libraryFiltersProvider).state();
    const LibraryTreeData& tree = state.read(libraryTreeProvider).state();
    const bool flat = filters.lens == LibraryLens::archive || filters.lens == LibraryLens::trash;

    const bool pillLens = !flat;
    _pills->setValue(pillLens ? QVariant(libraryLensName(filters.lens)) : QVariant(QString()));
    _footer->refresh();
    _newPage->setTooltip(newPageLabel());
    const bool desktop = isDesktopWidth(this);
    _newPage->setVisible(desktop);
    _more->setVisible(desktop);
    _newMenu->setVisible(!desktop);

    _filtersToggle->setActiveCount(filters.activeCount());
    _filtersToggle->setOpen(_filtersOpen);
    const bool inline_ = _filtersOpen && isDesktopWidth(this);
    _filters->setVisible(inline_);
    if (inline_)
        refreshFiltersPanel(*_filters);
    _bulk->setSelected(_selecting ? _selected : QStringList());

    const LibrarySearchState& search = _search->state();
    _messageBox->hide();
    _setUp->hide();
    AppEmptyState* notLoaded = findChild<AppEmptyState*>(QStringLiteral("notLoadedOffline"));
    if (notLoaded)
        notLoaded->hide();
    _message->show();
    _searchSpinner->hide();
    if (!search.query.isEmpty()) {
        // Results: the tree's copy of each page when loaded, only those passing the filters.
        LibraryRows rows;
        for (const Document& document : search.results) {
            const LibraryDocNode node = tree.findDocument(document.id).value_or(LibraryDocNode::fromDocument(document));
            if (!matchesLibraryFilters(node, filters))
                continue;
            LibraryNodeRow row;
            row.node = node;
            rows.rows.append(row);
        }
        const bool waiting = search.searching && search.results.isEmpty();
        _section->setVisible(!rows.rows.isEmpty());
        _section->setText(QStringLiteral("Results"));
        if (waiting) {
            // The first answer of a search is awaited.
            _message->hide();
            _searchSpinner->show();
            _messageBox->show();
        } else if (rows.rows.isEmpty()) {
            _message->setText(search.failed ? QStringLiteral("Couldn't search. Try again.")
                                            : QStringLiteral("No documents found"));
            _messageBox->show();
        }
        renderTree(rows);
        return;
    }

    const QString rootKey = library_keys::rootLevelKey(filters.lens);
    const TreeLevel* root = tree.levels.find(rootKey);
    // A root never read while the backend is away is not known to be empty: no set-up offer.
    const bool rootNotLoaded = root && root->notLoadedOffline();
    const bool rootSettled = root && !root->loading && !root->failed && !rootNotLoaded;
    const LibraryRows rows = flattenLibrary(expandedIds(), filters, flat, tree.levels, rootKey);

    _section->setVisible(flat);
    _section->setText(filters.lens == LibraryLens::archive ? QStringLiteral("Archived: finished, kept as history")
                                                            : QStringLiteral("Trash: restore anything here"));
    const bool noFunctionsYet = filters.lens == LibraryLens::wiki && rootSettled
                                && std::none_of(root->items.begin(), root->items.end(),
                                                [](const LibraryNodeRef& node) { return node.isDocument(); });
    if (rootNotLoaded && notLoaded) {
        _section->hide();
        notLoaded->show();
    } else if (noFunctionsYet) {
        _message->setText(QString::fromLatin1(kNoFunctionsText));
        _messageBox->show();
        _setUp->show();
        _setUp->setLoading(_settingUp);
    } else if (rootSettled && root->items.isEmpty() && filters.lens != LibraryLens::wiki) {
        _section->hide();
        _message->setText(emptyLensText(filters.lens));
        _messageBox->show();
    }
    renderTree(rows);
    loadReachedLevels(rows.levelKeys);
}

void DocumentsSecondarySidebar::renderTree(const LibraryRows& rows)
{
    QStringList keys;
    QHash<QString, LibraryRow> byKey;
    keys.reserve(rows.rows.size());
    byKey.reserve(rows.rows.size());
    for (const LibraryRow& row : rows.rows) {
        const QString key = rowKey(row);
        if (byKey.contains(key))
            continue;
        keys.append(key);
        byKey.insert(key, row);
    }
    // Narrow windows scroll the footer with the rows, once a page or section row shows: the list
    // keeps its first visible row in place, and a footer under a lone loading tail would be the
    // row kept when the tail gives way to the level's rows, pushing them up out of sight.
    const bool rowsShown = std::any_of(keys.cbegin(), keys.cend(),
                                       [](const QString& key) { return !key.startsWith(QLatin1String(kTailPrefix)); });
    _footInList = !isDesktopWidth(this) && rowsShown;
    _footer->setVisible(!_footInList);
    if (_footInList)
        keys.append(QString::fromLatin1(kFootKey));
    QStringList changed;
    for (const QString& key : _list->liveKeys())
        if (byKey.contains(key) || key == QLatin1String(kFootKey))
            changed.append(key);
    _rows = std::move(byKey);
    _keys = keys;
    _list->setKeys(keys);
    // Shown rows bind again: their node, pending state or selection may have moved.
    _list->keysChanged(changed);
}

void DocumentsSecondarySidebar::loadReachedLevels(const QStringList& levelKeys)
{
    if (!_state)
        return;
    LibraryTreeNotifier& tree = _state->read(libraryTreeProvider);
    if (!tree.userId())
        return;
    if (_requestedFor != &tree) {
        _requestedFor = &tree;
        _requestedLevels.clear();
    }
    for (const QString& key : levelKeys) {
        if (_requestedLevels.contains(key))
            continue;
        _requestedLevels.insert(key);
        spawn(tree.loadLevel(key), "library: load a level the sidebar reached");
    }
}

void DocumentsSecondarySidebar::handleExpandRequest()
{
    if (!_state)
        return;
    LibraryTreeNotifier& tree = _state->read(libraryTreeProvider);
    const std::optional<LibraryExpandRequest> request = tree.state().expandRequest;
    if (!request || request->seq == _lastExpandSeq)
        return;
    _lastExpandSeq = request->seq;
    spawn(tree.loadLevel(library_keys::childLevelKey(request->id)), "library: load an expanded level");
    const QString nodeId = library_keys::docNodeId(request->id);
    if (!expandedIds().contains(nodeId))
        toggleExpand(nodeId);
}

void DocumentsSecondarySidebar::toggleExpand(const QString& nodeId)
{
    if (!_state)
        return;
    QSet<QString> expanded = expandedIds();
    if (expanded.contains(nodeId))
        expanded.remove(nodeId);
    else
        expanded.insert(nodeId);
    const std::optional<QString> workspace = _state->read(activeWorkspaceTeamIdProvider).state();
    if (!workspace) {
        _localExpanded = expanded;
        scheduleRender();
        return;
    }
    SyncedPreferencesNotifier& synced = _state->read(syncedPreferencesProvider);
    const Json stored = expandedFoldersPreference().read(synced.state().values);
    QStringList ids(expanded.begin(), expanded.end());
    ids.sort();
    synced.write(expandedFoldersPreference(), library_tree_state::withExpandedFolders(stored, *workspace, ids));
}

void DocumentsSecondarySidebar::tap(const LibraryNodeRow& row)
{
    if (!_state)
        return;
    if (const auto* doc = row.node.as<LibraryDocNode>()) {
        if (doc->locked) {
            say(QStringLiteral("Owned by ") + doc->ownerName.value_or(QStringLiteral("someone else"))
                + QStringLiteral(", ask them for access."));
            return;
        }
        if (_selecting && !doc->isCollection()) {
            if (_selected.contains(doc->id))
                _selected.removeAll(doc->id);
            else
                _selected.append(doc->id);
            scheduleRender();
            return;
        }
        spawn(openLibraryDocument(this, *_state, doc->id), "library: open a page");
        return;
    }
    if (const auto* item = row.node.as<LibraryRoomItemNode>()) {
        openRoomItem(*item);
        return;
    }
    if (const auto* section = row.node.as<LibrarySectionNode>()) {
        std::optional<LibraryMainView> view;
        if (section->section == QLatin1String("meetings"))
            view = LibraryMainView::meetings;
        else if (section->section == QLatin1String("recordings"))
            view = LibraryMainView::recordings;
        if (view) {
            _state->read(libraryMainViewProvider).setState(view);
            _state->read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
            return;
        }
    }
    toggleExpand(row.nodeId());
}

void DocumentsSecondarySidebar::openRoomItem(const LibraryRoomItemNode& item)
{
    if (item.savedDocumentId) {
        spawn(openLibraryDocument(this, *_state, *item.savedDocumentId), "library: open a saved item");
        return;
    }
    if (item.url && !item.url->isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl(*item.url)))
            say(QStringLiteral("Couldn't open the link."), true);
        return;
    }
    RouterView* router = sidebarRouter(this);
    if (!router)
        return;
    const QString location = QStringLiteral("/chats/") + item.roomId + QStringLiteral("?msg=")
                             + encodeQueryComponent(item.messageId);
    try {
        router->go(location);
    } catch (const std::exception& error) {
        qCDebug(lcLibrarySidebarView) << "navigation failed:" << error.what();
    }
}

void DocumentsSecondarySidebar::setLens(int lens)
{
    if (!_state)
        return;
    ValueNotifier<LibraryFilters>& filters = _state->read(libraryFiltersProvider);
    filters.setState(filters.state().copyWith({.lens = static_cast<LibraryLens>(lens)}));
}

void DocumentsSecondarySidebar::scaffold()
{
    if (!_state || _settingUp)
        return;
    const std::optional<QString> workspace = _state->read(activeWorkspaceTeamIdProvider).state();
    if (!_state->session() || !workspace)
        return;
    _settingUp = true;
    render();
    QPointer<DocumentsSecondarySidebar> shown(this);
    QCoro::Task<void> settingUp = _state->read(libraryTreeProvider).scaffold(*workspace);
    spawn(
        [](QPointer<DocumentsSecondarySidebar> view, QCoro::Task<void> asking) -> QCoro::Task<void> {
            bool failed = false;
            try {
                co_await std::move(asking);
            } catch (const std::exception& error) {
                qCDebug(lcLibrarySidebarView) << "library set-up failed:" << error.what();
                failed = true;
            }
            if (!view)
                co_return;
            if (failed)
                view->say(QStringLiteral("Couldn't set up the Library"), true, 4000);
            view->_settingUp = false;
            view->render();
        }(shown, std::move(settingUp)),
        "library: set up");
}

void DocumentsSecondarySidebar::createPage(std::optional<QString> kind, std::optional<QString> role)
{
    if (!_state)
        return;
    LibraryActions actions(*_state, libraryActionsHost(this, *_state));
    spawn(actions.create(std::nullopt, std::move(kind), std::nullopt, std::move(role)), "library: new page");
}

void DocumentsSecondarySidebar::newFromTemplate()
{
    QPointer<DocumentsSecondarySidebar> shown(this);
    QCoro::Task<std::optional<LibraryTemplate>> picking = pickLibraryTemplate(this);
    spawn(
        [](QCoro::Task<std::optional<LibraryTemplate>> running, QPointer<DocumentsSecondarySidebar> view) -> QCoro::Task<void> {
            const std::optional<LibraryTemplate> chosen = co_await std::move(running);
            if (!chosen || !view || !view->_state)
                co_return;
            const LibraryTemplateStart start = libraryTemplateStart(*chosen);
            LibraryActions actions(*view->_state, libraryActionsHost(view, *view->_state));
            QCoro::Task<std::optional<Document>> creating =
                actions.create(start.content, std::nullopt, std::nullopt, std::nullopt, start.title);
            co_await std::move(creating);
        }(std::move(picking), shown),
        "library: new from template");
}

QList<DocumentsSecondarySidebar::MoreEntry> DocumentsSecondarySidebar::moreEntries()
{
    QList<MoreEntry> entries{
        {0xE0CC, QStringLiteral("New from template"), false, [this] { newFromTemplate(); }},
        {0xE0D7, QStringLiteral("New collection"), false,
         [this] { createPage(QStringLiteral("collection"), std::nullopt); }},
        {0xE0D7, QStringLiteral("New function"), false,
         [this] { createPage(QStringLiteral("collection"), QStringLiteral("function")); }},
    };
    if (!_state)
        return entries;
    if (_state->read(isActiveTeamAdminProvider).state())
        entries.append({0xE0A4, QStringLiteral("Ask Wendo to organise"), false, [this] { organise(); }});
    entries.append({0xE0A4, QStringLiteral("New prototype"), false, [this] { newPrototype(); }});
    if (featureOn(static_cast<int>(AppFeature::processes)))
        entries.append({0xE0CC, QStringLiteral("New process"), true, [this] { newProcess(); }});
    entries.append({0xE19E, QStringLiteral("Import document"), false, [this] {
                        if (!_state)
                            return;
                        _state->read(libraryMainViewProvider).setState(LibraryMainView::import_);
                        _state->read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
                    }});
    if (featureOn(static_cast<int>(AppFeature::meetingCapture))) {
        QPointer<DocumentsSecondarySidebar> shown(this);
        entries.append({0xE19E, QStringLiteral("Upload a recording"), false, [shown] {
                            QCoro::Task<void> uploading = MeetingCaptureControls::pickRecordingToUpload();
                            spawn(
                                [](QCoro::Task<void> running, QPointer<DocumentsSecondarySidebar> view) -> QCoro::Task<void> {
                                    try {
                                        co_await std::move(running);
                                    } catch (const std::exception& error) {
                                        qCDebug(lcLibrarySidebarView) << "upload failed:" << error.what();
                                        if (view)
                                            view->say(QStringLiteral("Couldn't upload the recording"), true);
                                    }
                                }(std::move(uploading), shown),
                                "library: upload a recording");
                        }});
    }
    entries.append({0xE16A, _selecting ? QStringLiteral("Done selecting") : QStringLiteral("Select multiple"), false,
                    [this] { setSelecting(!_selecting); }});
    return entries;
}

namespace {

QList<QWidget*> menuRowsOf(const QList<DocumentsSecondarySidebar::MoreEntry>& entries, AnchoredMenu* menu,
                           int rowHeight)
{
    QList<QWidget*> rows;
    for (const DocumentsSecondarySidebar::MoreEntry& entry : entries) {
        auto* row = new MenuRow(entry.label);
        row->setObjectName(QStringLiteral("libraryMoreEntry"));
        row->setLeading(MenuMark::ofGlyph(entry.glyph, rowHeight > 0 ? 20 : 16));
        if (entry.alpha)
            row->setTrailing(alphaMark());
        if (rowHeight > 0)
            row->setMinimumRowHeight(rowHeight);
        const std::function<void()> run = entry.run;
        QObject::connect(row, &AppInteraction::tapped, row, [menu, run] {
            const std::function<void()> keep = run;
            menu->close();
            keep();
        });
        rows.append(row);
    }
    return rows;
}

} // namespace

QList<QWidget*> DocumentsSecondarySidebar::moreRows()
{
    return menuRowsOf(moreEntries(), _more, 0);
}

QList<QWidget*> DocumentsSecondarySidebar::newMenuRows()
{
    QList<MoreEntry> entries{{kSidebarPlusGlyph, newPageLabel(), false, [this] { createInFocus(); }}};
    entries.append(moreEntries());
    return menuRowsOf(entries, _newMenu, kNewMenuRowHeight);
}

void DocumentsSecondarySidebar::createInFocus()
{
    if (!_state)
        return;
    const std::optional<Document> open = _state->read(activeDocumentProvider).state();
    std::optional<QString> parent;
    if (open && open->kind == QLatin1String("collection"))
        parent = open->id;
    LibraryActions actions(*_state, libraryActionsHost(this, *_state));
    spawn(actions.create(std::nullopt, std::nullopt, parent), "library: new page");
}

void DocumentsSecondarySidebar::newPrototype()
{
    if (!_state)
        return;
    spawn(stageForWendo(this, *_state, QStringLiteral("Prototype a ")), "library: stage a prototype");
}

void DocumentsSecondarySidebar::newProcess()
{
    if (!_state)
        return;
    QPointer<DocumentsSecondarySidebar> shown(this);
    ProcessCreationCaller caller;
    caller.shown = [shown] { return !shown.isNull(); };
    caller.tellFailure = [shown](const QString& text) {
        if (shown)
            shown->say(text, true);
    };
    QCoro::Task<std::optional<Document>> creating = createAndOpenProcess(*_state, std::move(caller));
    spawn(
        [](QCoro::Task<std::optional<Document>> running) -> QCoro::Task<void> { co_await std::move(running); }(
            std::move(creating)),
        "library: new process");
}

bool DocumentsSecondarySidebar::featureOn(int feature) const
{
    return _state && _state->read(featurePolicyDecisionProvider(static_cast<AppFeature>(feature))).state().available;
}

void DocumentsSecondarySidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleRender();
}

void DocumentsSecondarySidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followWindowEvents(this, _watchedWindow);
}

bool DocumentsSecondarySidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _watchedWindow && event->type() == QEvent::Resize)
        scheduleRender();
    return QWidget::eventFilter(watched, event);
}

LibraryFiltersPanel* DocumentsSecondarySidebar::filtersPanel() const
{
    return _filters->isHidden() ? nullptr : _filters;
}

void DocumentsSecondarySidebar::refreshFiltersPanel(LibraryFiltersPanel& panel) const
{
    if (!_state)
        return;
    const LibraryFilters& filters = _state->read(libraryFiltersProvider).state();
    const LibraryTreeData& tree = _state->read(libraryTreeProvider).state();
    QList<LibraryNodeRef> rows;
    for (const QString& key : tree.levels.keys())
        if (const TreeLevel* level = tree.levels.find(key))
            rows.append(level->items);
    panel.setInputs(filters, labelSuggestions(filters.labels + tree.labels, rows));
}

void DocumentsSecondarySidebar::toggleFilters()
{
    if (!_state)
        return;
    if (!isDesktopWidth(this)) {
        openFiltersSheet();
        return;
    }
    _filtersOpen = !_filtersOpen;
    if (_filtersOpen)
        spawn(_state->read(libraryTreeProvider).loadLabels(), "library: labels for the filters");
    render();
}

void DocumentsSecondarySidebar::openFiltersSheet()
{
    if (!_state || _filtersOpen)
        return;
    spawn(_state->read(libraryTreeProvider).loadLabels(), "library: labels for the filters");
    _filtersOpen = true;
    render();
    QPointer<DocumentsSecondarySidebar> shown(this);
    PanelBuilder builder = [shown](PanelRoute&) -> QWidget* {
        auto* panel = new LibraryFiltersPanel(true);
        if (shown && shown->_state) {
            StateContainer* state = shown->_state;
            const auto refresh = [shown, panel] {
                if (shown)
                    shown->refreshFiltersPanel(*panel);
            };
            refresh();
            QObject::connect(&state->read(libraryFiltersProvider), &StateNotifierBase::changed, panel, refresh);
            QObject::connect(&state->read(libraryTreeProvider), &StateNotifierBase::changed, panel, refresh);
            QObject::connect(panel, &LibraryFiltersPanel::filtersChanged, panel, [shown](const LibraryFilters& next) {
                if (shown && shown->_state)
                    shown->_state->read(libraryFiltersProvider).setState(next);
            });
        }
        auto* sheet = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Library filters")), panel, {}, 360, 0.5,
                                        false, true);
        sheet->setObjectName(QStringLiteral("libraryFiltersSheet"));
        return sheet;
    };
    QCoro::Task<std::optional<bool>> showing = showAdaptivePanel<bool>(this, std::move(builder));
    spawn(
        [](QCoro::Task<std::optional<bool>> open, QPointer<DocumentsSecondarySidebar> view) -> QCoro::Task<void> {
            co_await std::move(open);
            if (!view)
                co_return;
            view->_filtersOpen = false;
            view->render();
        }(std::move(showing), shown),
        "library: filters sheet");
}

void DocumentsSecondarySidebar::organise()
{
    if (!_state)
        return;
    const std::optional<QString> team = _state->read(activeWorkspaceTeamIdProvider).state();
    if (!_state->session())
        return;
    if (SnackBarHost* bars = SnackBarHost::forWidget(this)) {
        bars->dismissCurrent();
        bars->show(SnackBarRequest{.text = QStringLiteral("Asking Wendo to organise the Library…"), .durationMs = 4000});
    }
    QPointer<DocumentsSecondarySidebar> shown(this);
    QCoro::Task<OrganiseStart> asking = _state->read(libraryTreeProvider).organise(team);
    spawn(
        [](QCoro::Task<OrganiseStart> running, QPointer<DocumentsSecondarySidebar> view) -> QCoro::Task<void> {
            std::optional<OrganiseStart> answer;
            try {
                answer = co_await std::move(running);
            } catch (const std::exception& error) {
                qCDebug(lcLibrarySidebarView) << "organise failed:" << error.what();
            }
            if (!view)
                co_return;
            SnackBarHost* bars = SnackBarHost::forWidget(view);
            if (!bars)
                co_return;
            bars->dismissCurrent();
            if (!answer) {
                bars->show(SnackBarRequest{.text = QStringLiteral("Couldn't ask Wendo to organise"), .durationMs = 4000,
                                           .tone = SnackBarTone::failure});
                co_return;
            }
            SnackBarRequest request;
            request.text = !answer->message.isEmpty() ? answer->message
                           : answer->started          ? QStringLiteral("Wendo is organising")
                                                      : QStringLiteral("Nothing to start");
            if (answer->started && answer->roomId) {
                request.actionLabel = QStringLiteral("Open");
                request.durationMs = 0;
                const QString location = QStringLiteral("/chats/") + *answer->roomId;
                QPointer<DocumentsSecondarySidebar> from(view);
                request.onAction = [from, location] {
                    if (RouterView* router = from ? sidebarRouter(from) : nullptr) {
                        try {
                            router->go(location);
                        } catch (const std::exception& error) {
                            qCDebug(lcLibrarySidebarView) << "navigation failed:" << error.what();
                        }
                    }
                };
            }
            bars->show(std::move(request));
        }(std::move(asking), shown),
        "library: ask Wendo to organise");
}

void DocumentsSecondarySidebar::say(const QString& text, bool failure, int durationMs)
{
    if (SnackBarHost* bars = SnackBarHost::forWidget(this)) {
        bars->dismissCurrent();
        SnackBarRequest request;
        request.text = text;
        request.tone = failure ? SnackBarTone::failure : SnackBarTone::plain;
        if (durationMs > 0)
            request.durationMs = durationMs;
        bars->show(std::move(request));
    }
}

void installDocumentsSecondarySidebar(StateContainer& state)
{
    QPointer<StateContainer> container(&state);
    SecondarySidebar::install(QStringLiteral("documents"), [container](const std::optional<QString>&) -> QWidget* {
        if (!container)
            return nullptr;
        return new DocumentsSecondarySidebar(*container);
    });
}

} // namespace tolvik
