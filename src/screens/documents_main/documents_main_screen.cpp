#include "screens/documents_main/documents_main_screen.h"

#include "core/features/app_feature.h"
#include "core/features/feature_policy.h"
#include "core/links/internal_links.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack.h"
#include "providers/documents/document_realtime.h"
#include "providers/documents/documents_state.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/computed.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/theme/theme_notifier.h"
#include "models/documents/document_viewer_kinds.h"
#include "screens/document_viewers/primary_document_pane.h"
#include "screens/documents/import_document_content.h"
#include "screens/documents/open_library_document.h"
#include "screens/documents_main/documents_main_views.h"
#include "providers/documents/document_reads.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/documents/document_unavailable_view.h"
#include "widgets/feature_layout/panel_header_row.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/display/clamped_text.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {
namespace {

// The installed library view of the main view; none installed: an empty one.
QWidget* documentsMainView(StateContainer& state, std::function<QWidget*(StateContainer&)> DocumentsMainViews::*view)
{
    const std::shared_ptr<const DocumentsMainViews> views = state.read(documentsMainViewsProvider).state();
    return views && (*views).*view ? ((*views).*view)(state) : new QWidget;
}

constexpr char32_t kMainScreenCancelGlyph = glyphs::kX;

QString mainScreenLibraryLabel(StateContainer& state)
{
    if (const ThemePack* pack = state.read(themePackProvider).state())
        if (!pack->navLabels().library.plural.isEmpty())
            return pack->navLabels().library.plural;
    return QStringLiteral("Library");
}

QString mainScreenPath(const QString& location)
{
    const qsizetype cut = location.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    return cut < 0 ? location : location.left(cut);
}

} // namespace

bool isOwnDocument(const Document& document, const std::optional<QString>& userId)
{
    if (!userId || userId->isEmpty())
        return false;
    const QString owner = document.userId && !document.userId->isEmpty() ? *document.userId : document.createdBy;
    return owner == *userId;
}

DocumentsMainScreen::DocumentsMainScreen(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _header = new PanelHeaderRow(QString(), nullptr, {}, false);
    _header->hide();
    column->addWidget(_header);
    _stack = new QStackedLayout;
    column->addLayout(_stack, 1);

    // The realtime document feed lives while the documents area does.
    state.read(documentRealtimeNotifierProvider);

    listen(state.read(libraryMainViewProvider), this, [this](const auto&) { schedule(); });
    listen(state.read(openDocumentsProvider), this, [this](const OpenDocuments& panes) {
        const std::optional<QString> id = panes.primary ? std::optional<QString>(panes.primary->document.id)
                                                        : std::nullopt;
        // Another document opened: the unavailable view gives way to it.
        if (_unavailable && id && id != _lastActiveId && *id != _unavailable->id)
            _unavailable.reset();
        _lastActiveId = id;
        schedule();
    });
    if (const std::optional<Document> active = activeDocument())
        _lastActiveId = active->id;
    rebuild();
}

DocumentsMainScreen::~DocumentsMainScreen() = default;

void DocumentsMainScreen::followLocation()
{
    schedule();
}

QString DocumentsMainScreen::currentLocation() const
{
    if (_options.location)
        return _options.location();
    return RouterView::currentRouteUri(this);
}

void DocumentsMainScreen::navigate(const QString& location)
{
    if (_options.go) {
        _options.go(location);
        return;
    }
    if (RouterView* router = routerViewAbove(this))
        router->go(location);
}

void DocumentsMainScreen::schedule()
{
    if (_scheduled)
        return;
    _scheduled = true;
    QPointer<DocumentsMainScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_scheduled = false;
        self->rebuild();
    });
}

std::optional<LibraryMainView> DocumentsMainScreen::effectiveMainView() const
{
    std::optional<LibraryMainView> view = _state->read(libraryMainViewProvider).state();
    if (view == LibraryMainView::photos) {
        const bool allowed = _options.photosAllowed
                                 ? _options.photosAllowed()
                                 : _state->read(featurePolicyDecisionProvider(AppFeature::libraryPhotos)).state().available;
        if (!allowed)
            view.reset();
    }
    return view;
}

void DocumentsMainScreen::rebuild()
{
    if (!_state)
        return;
    rebuildContent();
    rebuildHeader();
    afterBuild();
}

void DocumentsMainScreen::clearMainView()
{
    if (_state)
        _state->read(libraryMainViewProvider).setState(std::nullopt);
}

void DocumentsMainScreen::rebuildHeader()
{
    QString title;
    QList<QWidget*> actions;
    auto closeButton = [this](const QString& label) {
        auto* close = new AppIconButton(kMainScreenCancelGlyph, QStringLiteral("Close ") + label);
        connect(close, &AppInteraction::tapped, this, [this] { clearMainView(); });
        return close;
    };
    switch (_contentKind) {
    case ContentKind::import: {
        title = QStringLiteral("Import Document");
        auto* cancel = new AppIconButton(kMainScreenCancelGlyph, QStringLiteral("Cancel Import"));
        connect(cancel, &AppInteraction::tapped, this, [this] { clearMainView(); });
        actions << cancel;
        break;
    }
    case ContentKind::meetings:
        title = QStringLiteral("Meetings");
        if (const auto views = _state->read(documentsMainViewsProvider).state(); views && views->meetingsHeaderActions)
            actions << views->meetingsHeaderActions(*_state, _wide);
        actions << closeButton(title);
        break;
    case ContentKind::recordings:
        title = QStringLiteral("Recordings");
        actions << closeButton(title);
        break;
    case ContentKind::photos:
        title = QStringLiteral("Photos");
        if (const auto views = _state->read(documentsMainViewsProvider).state(); views && views->photosHeaderActions)
            actions << views->photosHeaderActions(*_state);
        if (!_wide)
            actions << closeButton(title);
        break;
    default:
        if (!_wide) {
            title = mainScreenLibraryLabel(*_state);
            const std::optional<Document> active = activeDocument();
            if (active && !opensInDocumentEditor(*active) && _options.documentActions)
                if (QWidget* menu = _options.documentActions(*active))
                    actions << menu;
        }
        break;
    }
    _header->setTitle(title);
    _header->setActions(actions);
    _header->setVisible(!title.isEmpty() || !actions.isEmpty());
}

void DocumentsMainScreen::setContent(QWidget* widget, ContentKind kind, std::optional<QString> key)
{
    if (_content) {
        _stack->removeWidget(_content);
        _content->deleteLater();
    }
    _content = widget;
    _contentKind = kind;
    _contentKey = std::move(key);
    _shownId = kind == ContentKind::document ? _contentKey : std::nullopt;
    if (_content) {
        _stack->addWidget(_content);
        _stack->setCurrentWidget(_content);
    }
}

std::optional<QString> DocumentsMainScreen::shownDocumentId() const
{
    // The primary pane shows whatever document is active.
    if (_contentKind == ContentKind::primary) {
        const std::optional<Document> active = activeDocument();
        return active ? std::optional<QString>(active->id) : std::nullopt;
    }
    return _shownId;
}

void DocumentsMainScreen::rebuildContent()
{
    const std::optional<LibraryMainView> view = effectiveMainView();
    if (view == LibraryMainView::import_) {
        if (_contentKind == ContentKind::import)
            return;
        ImportDocumentContent::Options import;
        QPointer<DocumentsMainScreen> self(this);
        import.onDone = [self] {
            if (self)
                self->clearMainView();
        };
        auto* content = new ImportDocumentContent(*_state, std::move(import));
        if (_options.configureImport)
            _options.configureImport(*content);
        setContent(content, ContentKind::import, std::nullopt);
        return;
    }
    if (view == LibraryMainView::photos) {
        if (_contentKind != ContentKind::photos) {
            QPointer<DocumentsMainScreen> self(this);
            const auto views = _state->read(documentsMainViewsProvider).state();
            setContent(views && views->photos ? views->photos(*_state,
                                                              [self] {
                                                                  if (self)
                                                                      self->rebuildHeader();
                                                              })
                                              : new QWidget,
                       ContentKind::photos, std::nullopt);
        }
        return;
    }
    if (view == LibraryMainView::meetings) {
        if (_contentKind != ContentKind::meetings)
            setContent(documentsMainView(*_state, &DocumentsMainViews::meetings), ContentKind::meetings, std::nullopt);
        return;
    }
    if (view == LibraryMainView::recordings) {
        if (_contentKind != ContentKind::recordings)
            setContent(documentsMainView(*_state, &DocumentsMainViews::recordings), ContentKind::recordings,
                       std::nullopt);
        return;
    }
    const std::optional<QString> urlId = requestedDocumentIdOf(currentLocation());
    if (_unavailable && urlId == _unavailable->id) {
        const QString key = _unavailable->id + QLatin1Char('|') + QString::number(int(_unavailable->reason));
        if (_contentKind == ContentKind::unavailable && _contentKey == key) {
            unavailableView()->setRetrying(_retrying);
            return;
        }
        DocumentUnavailableView::Options options;
        const bool canPop = _options.canPop ? _options.canPop() : [this] {
            RouterView* router = routerViewAbove(this);
            return router && router->canPop();
        }();
        options.back = canPop;
        options.retry = true;
        options.signIn = true;
        options.retrying = _retrying;
        auto* view = new DocumentUnavailableView(_unavailable->reason, options);
        const QString id = _unavailable->id;
        connect(view, &DocumentUnavailableView::documentsRequested, this, [this] { leaveUnavailable(false); });
        connect(view, &DocumentUnavailableView::backRequested, this, [this] { leaveUnavailable(true); });
        connect(view, &DocumentUnavailableView::retryRequested, this,
                [this, id] { spawn(retryUnavailable(id), "retry opening a document"); });
        connect(view, &DocumentUnavailableView::signInRequested, this, [this] { navigate(QStringLiteral("/auth")); });
        setContent(view, ContentKind::unavailable, key);
        return;
    }
    QPointer<DocumentsMainScreen> self(this);
    const auto closeActive = [self] {
        if (!self || !self->_state)
            return;
        StateContainer& state = *self->_state;
        OpenDocumentsNotifier& open = state.read(openDocumentsProvider);
        if (open.state().canGoBack())
            goBackInDocuments(state);
        else if (const std::optional<QString> place = open.takeReturnTo())
            self->navigate(*place); // opened from a chat: back to its room
        else if (!self->_wide)
            closeDocumentPane(self, state);
    };
    // The primary pane follows the active document itself (its empty state included).
    if (!_options.documentContent) {
        if (_contentKind != ContentKind::primary)
            setContent(new PrimaryDocumentPane(*_state, closeActive), ContentKind::primary, std::nullopt);
        return;
    }
    const std::optional<Document> active = activeDocument();
    if (!active) {
        if (_contentKind != ContentKind::empty)
            setContent(new QWidget, ContentKind::empty, std::nullopt);
        return;
    }
    if (_contentKind == ContentKind::document && _contentKey == active->id)
        return;
    setContent(_options.documentContent(*active, closeActive), ContentKind::document, active->id);
}

void DocumentsMainScreen::afterBuild()
{
    const QString location = currentLocation();
    const bool routed = _options.location || routerViewAbove(this);
    if (routed && !mainScreenPath(location).startsWith(QLatin1String("/documents")))
        return;
    auto& navigation = _state->read(navigationProvider);
    if (navigation.state().activeFeature != QLatin1String("documents"))
        navigation.setActiveFeature(QStringLiteral("documents"));
    if (_opening)
        return;
    const std::optional<Document> active = activeDocument();
    const std::optional<QString> activeId = active ? std::optional<QString>(active->id) : std::nullopt;
    const std::optional<QString> next = _tracker.next(activeId, requestedDocumentIdOf(location));
    if (!next)
        return;
    _opening = true;
    QPointer<DocumentsMainScreen> self(this);
    auto run = [](QPointer<DocumentsMainScreen> self, QString id) -> QCoro::Task<void> {
        struct Clear
        {
            QPointer<DocumentsMainScreen> screen;
            ~Clear()
            {
                if (screen)
                    screen->_opening = false;
            }
        } clear{self};
        co_await self->openDocumentFromUrl(std::move(id));
    };
    spawn(run(self, *next), "open the document the address names");
}

std::optional<DocumentUnavailableReason> DocumentsMainScreen::unavailableReason() const
{
    return _unavailable ? std::optional<DocumentUnavailableReason>(_unavailable->reason) : std::nullopt;
}

DocumentUnavailableView* DocumentsMainScreen::unavailableView() const
{
    return _contentKind == ContentKind::unavailable ? static_cast<DocumentUnavailableView*>(_content) : nullptr;
}

ImportDocumentContent* DocumentsMainScreen::importView() const
{
    return _contentKind == ContentKind::import ? static_cast<ImportDocumentContent*>(_content) : nullptr;
}

QString DocumentsMainScreen::headerTitle() const
{
    return _header->isVisibleTo(this) ? _header->titleText()->text() : QString();
}

QList<QWidget*> DocumentsMainScreen::headerActions() const
{
    return _header->isVisibleTo(this) ? _header->actions() : QList<QWidget*>();
}

std::optional<Document> DocumentsMainScreen::activeDocument() const
{
    // The panes themselves: they change at once, where the derived value waits for the turn.
    const std::optional<OpenDocument>& primary = _state->read(openDocumentsProvider).state().primary;
    return primary ? std::optional<Document>(primary->document) : std::nullopt;
}

std::optional<Document> DocumentsMainScreen::cachedDocument(const QString& id) const
{
    if (const std::optional<OpenDocument> open = _state->read(openDocumentsProvider).find(id))
        return open->document;
    for (const Document& listed : _state->read(allDocumentsProvider).state().allDocuments)
        if (listed.id == id)
            return listed;
    return std::nullopt;
}

void DocumentsMainScreen::showDocument(const Document& document)
{
    clearMainView();
    const std::optional<Document> active = activeDocument();
    if (!active || active->id != document.id)
        _state->read(openDocumentsProvider).open(document);
    // The page shown from the list's copy takes the server's newer one: a save that landed since
    // (a kept edit sent at start) or someone else's edit; the page keeps what is typed in it.
    else if (document.updatedAt >= active->updatedAt)
        _state->read(openDocumentsProvider).updateDocument(document);
}

QCoro::Task<void> DocumentsMainScreen::openDocumentFromUrl(QString id)
{
    if (id.startsWith(QLatin1String("task-"))) {
        navigate(taskRoute(id.mid(5)));
        co_return;
    }
    QPointer<DocumentsMainScreen> self(this);
    QPointer<StateContainer> state = _state;
    const std::optional<Document> cached = cachedDocument(id);
    const bool own = cached && isOwnDocument(*cached, _state->read(signedInUserIdProvider).state());
    if (cached && own)
        showDocument(*cached);

    QCoro::Task<DocumentOpenOutcome> resolving =
        _state->read(documentReadsProvider).openOutcome(id, cached, own);
    const DocumentOpenOutcome outcome = co_await std::move(resolving);
    if (!self || !state)
        co_return;
    if (!outcome.document) {
        state->read(openDocumentsProvider).closeDocument(id);
        _unavailable = Unavailable{id, outcome.reason.value_or(DocumentUnavailableReason::unreachable)};
        schedule();
        co_return;
    }
    showDocument(*outcome.document);
    if (_unavailable) {
        _unavailable.reset();
        schedule();
    }
}

QCoro::Task<void> DocumentsMainScreen::retryUnavailable(QString id)
{
    if (_retrying)
        co_return;
    QPointer<DocumentsMainScreen> self(this);
    _retrying = true;
    rebuild();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> opening = openDocumentFromUrl(id);
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->_retrying = false;
        self->schedule();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void DocumentsMainScreen::leaveUnavailable(bool pop)
{
    _unavailable.reset();
    schedule();
    if (pop) {
        if (_options.pop) {
            _options.pop();
            return;
        }
        if (RouterView* router = routerViewAbove(this))
            router->pop();
        return;
    }
    navigate(QStringLiteral("/documents"));
}

void DocumentsMainScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideWidth;
    if (wide != _wide) {
        _wide = wide;
        schedule();
    }
}

void DocumentsMainScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RouterView* router = routerViewAbove(this);
    if (router && router != _followed) {
        _followed = router;
        connect(router, &RouterView::locationChanged, this, [this](const QString&) { schedule(); });
    }
    schedule();
}

void installDocumentsMainScreen(RouterView& router, StateContainer& state)
{
    router.setPageBuilder(
        QStringLiteral("DocumentsMainScreen"),
        [&state](const RouteMatch&) -> QWidget* { return new DocumentsMainScreen(state); },
        [](QWidget* page, const RouteMatch&) {
            auto* screen = qobject_cast<DocumentsMainScreen*>(page);
            if (!screen)
                return false;
            screen->followLocation();
            return true;
        });
}

} // namespace tolvik
