#include "widgets/search/command_k_overlay.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/open_room_views.h"
#include "providers/documents/open_documents.h"
#include "providers/search/search_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/panels/panel_route.h"
#include "widgets/search/app_search_field.h"
#include "widgets/search/search_result_item.h"
#include "widgets/ui/app_button.h"
#include "widgets/ui/app_empty_state.h"
#include "widgets/ui/app_glyph.h"
#include "widgets/ui/app_spinner.h"
#include "widgets/ui/glyph_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace command_k_detail {

constexpr char32_t kGlyphSearch = 0xE151;
constexpr char32_t kGlyphNoResults = 0xE4AD; // search-x
constexpr char32_t kGlyphAlert = 0xE077;     // alert-circle

// As high as its hits, up to what the panel leaves it.
class HitsScroll : public QScrollArea
{
public:
    QSize sizeHint() const override
    {
        const int content = widget() ? widget()->sizeHint().height() : 0;
        return {CommandKOverlay::kWidth, std::min(content + 2 * frameWidth(), maximumHeight())};
    }
};

QLabel* overlayLabel(const QString& text, double size, int weight, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppleTypography::role(weight, size).toFont());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QWidget* keyCap(const QString& key, const QString& label)
{
    const AppTokens& tokens = currentTokens();
    auto* hint = new QWidget;
    auto* row = new QHBoxLayout(hint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel* cap = overlayLabel(key, 11, 500, tokens.ink(60));
    cap->setObjectName(QStringLiteral("command-k-key-cap"));
    cap->setAlignment(Qt::AlignCenter);
    cap->setMinimumWidth(22);
    cap->setContentsMargins(5, 1, 5, 1);
    cap->setAutoFillBackground(false);
    cap->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 4px; background: %2; }")
                           .arg(tokens.ink(15).name(QColor::HexArgb), tokens.ink(5).name(QColor::HexArgb)));
    row->addWidget(cap);
    row->addWidget(overlayLabel(label, 12, 400, tokens.ink(50)));
    return hint;
}

// Later, not at once: the row that was clicked may be what is being replaced.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

bool sameResults(const QList<SearchResult>& a, const QList<SearchResult>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SearchResult& x, const SearchResult& y) { return x.sameAs(y); });
}

// Reads the document of a hit and opens it in the panes, only while the
// overlay that asked is still in place.
QCoro::Task<void> openSearchedDocument(QPointer<CommandKOverlay> overlay, QPointer<StateContainer> state, QString id)
{
    if (!state)
        co_return;
    std::optional<Document> document;
    try {
        document = co_await state->read(documentProvider).read(id);
    } catch (...) {
        co_return;
    }
    if (!overlay || !state || !document)
        co_return;
    state->read(openDocumentsProvider).open(*document);
}

} // namespace command_k_detail

CommandKOverlay::CommandKOverlay(StateContainer& state, Navigate navigate, QWidget* parent)
    : QWidget(parent), _state(&state), _notifier(&state.read(searchProvider)), _navigate(std::move(navigate)),
      _field(new AppSearchField(AppSearchFieldVariant::standard)), _status(new QWidget), _body(new QWidget),
      _footer(nullptr)
{
    setObjectName(QStringLiteral("commandKOverlay"));
    setAccessibleName(QStringLiteral("Search"));
    setAttribute(Qt::WA_StyledBackground, false);
    setFixedWidth(kWidth);
    setMaximumHeight(kMaxHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* fieldRow = new QWidget;
    auto* fieldLayout = new QHBoxLayout(fieldRow);
    fieldLayout->setContentsMargins(12, 12, 12, 12);
    _field->setHintText(QStringLiteral("Search documents, tasks, people, and chats..."));
    _field->setSemanticLabel(QStringLiteral("Search"));
    _field->setBoxHeight(40);
    _field->setAutofocus(true);
    fieldLayout->addWidget(_field);
    column->addWidget(fieldRow);

    _status->setObjectName(QStringLiteral("command-k-status"));
    _statusRow = new QVBoxLayout(_status);
    _statusRow->setContentsMargins(16, 0, 16, 8);
    _status->hide();
    column->addWidget(_status);

    _body->setObjectName(QStringLiteral("command-k-body"));
    _bodyColumn = new QVBoxLayout(_body);
    // Room on the right so the scroll bar stays inside the rounded border.
    _bodyColumn->setContentsMargins(0, 0, 6, 0);
    column->addWidget(_body, 1);

    _footer = makeFooter();
    column->addWidget(_footer);

    _field->editor()->installEventFilter(this);
    connect(_field, &AppSearchField::changed, this, &CommandKOverlay::onTextChanged);
    connect(_field, &AppSearchField::cleared, this, [this] {
        _debounce.cancel();
        runSearch(QString());
        _field->editor()->setFocus(Qt::OtherFocusReason);
    });
    listen(*_notifier, this, [this](const SearchState& s) { render(s); }, true);
    // After the first frame, so whatever shows the panel cannot take the focus back.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !_closing)
            _field->editor()->setFocus(Qt::OtherFocusReason);
    });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        if (_notifier) {
            _shownResults.clear();
            _bodyKind.clear();
            delete _footer;
            _footer = makeFooter();
            static_cast<QVBoxLayout*>(layout())->addWidget(_footer);
            render(_notifier->state());
        }
        update();
    });
}

CommandKOverlay::~CommandKOverlay()
{
    _debounce.cancel();
}

QSize CommandKOverlay::sizeHint() const
{
    const QSize natural = layout() ? layout()->sizeHint() : QSize(kWidth, 200);
    return {kWidth, std::min(natural.height(), kMaxHeight)};
}

QWidget* CommandKOverlay::makeFooter()
{
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("command-k-footer"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 8, 16, 10);
    row->setSpacing(16);
    row->addWidget(command_k_detail::keyCap(QStringLiteral("↑↓"), QStringLiteral("Navigate")));
    row->addWidget(command_k_detail::keyCap(QStringLiteral("↵"), QStringLiteral("Select")));
    row->addWidget(command_k_detail::keyCap(QStringLiteral("Esc"), QStringLiteral("Close")));
    row->addStretch(1);
    footer->setVisible(_notifier && !_notifier->state().results.isEmpty());
    return footer;
}

void CommandKOverlay::onTextChanged(const QString& text)
{
    _debounce.cancel();
    QPointer<CommandKOverlay> self(this);
    _debounce = Scheduler::instance().singleShot(kDebounceMs, [self, text] {
        if (self)
            self->runSearch(text);
    });
}

void CommandKOverlay::runSearch(const QString& text)
{
    if (_notifier)
        spawn(_notifier->search(text), "global search");
}

void CommandKOverlay::retry()
{
    _debounce.cancel();
    runSearch(_field->text());
}

void CommandKOverlay::closeOverlay()
{
    _debounce.cancel();
    _closing = true;
    Q_EMIT closeRequested();
    if (PanelRoute* route = PanelRoute::of(this))
        route->dismiss();
}

void CommandKOverlay::openHit(const SearchResult& picked)
{
    // A copy: closing resets the state, and with it the list `picked` may live in.
    const SearchResult hit = picked;
    const std::optional<QString> route = hit.route();
    if (!route)
        return;
    QPointer<CommandKOverlay> self(this);
    closeOverlay();
    // A message hit: the room screen scrolls to it and marks it once it shows that room.
    if (const std::optional<QString> message = hit.messageId(); message && _state)
        _state->read(jumpToMessageProvider).setState(JumpToMessageTarget{*hit.navigationId, *message});
    if (_navigate)
        _navigate(*route);
    if (hit.type == SearchResultType::document && hit.navigationId && !hit.navigationId->isEmpty())
        spawn(command_k_detail::openSearchedDocument(self, _state, *hit.navigationId), "open searched document");
}

bool CommandKOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field->editor() && event->type() == QEvent::KeyPress && _notifier) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            closeOverlay();
            return true;
        case Qt::Key_Down:
            _notifier->selectNext();
            return true;
        case Qt::Key_Up:
            _notifier->selectPrevious();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (const std::optional<SearchResult> hit = _notifier->state().selectedResult())
                openHit(*hit);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandKOverlay::render(const SearchState& state)
{
    // The reset that follows closing is for the next opening, not this one.
    if (_closing)
        return;
    renderStatus(state);
    renderBody(state);
    _footer->setVisible(!state.results.isEmpty());
    updateGeometry();
}

AppButton* CommandKOverlay::makeRetryButton(AppButtonSize size)
{
    auto* button = new AppButton(QStringLiteral("Retry"));
    button->setObjectName(QStringLiteral("command-k-retry"));
    button->setVariant(AppButtonVariant::outline);
    button->setSize(size);
    connect(button, &AppButton::tapped, this, &CommandKOverlay::retry);
    return button;
}

void CommandKOverlay::renderStatus(const SearchState& state)
{
    using namespace command_k_detail;
    const AppTokens& tokens = currentTokens();
    clearLayout(_statusRow);
    const bool shown = !state.results.isEmpty() && (state.isLoading || state.error);
    _status->setVisible(shown);
    if (!shown)
        return;
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (state.error) {
        row->addWidget(new GlyphLabel(kGlyphAlert, 14, [] { return currentTokens().colors.destructive; }));
        QLabel* text = overlayLabel(*state.error + QStringLiteral(" Showing earlier results."), 12, 400,
                                    tokens.colors.secondaryLabel);
        text->setObjectName(QStringLiteral("command-k-status-text"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        row->addWidget(makeRetryButton(AppButtonSize::xs));
    } else {
        row->addWidget(new AppSpinner(AppSpinnerSize::xs));
        QLabel* text = overlayLabel(QStringLiteral("Searching…"), 12, 400, tokens.colors.secondaryLabel);
        text->setObjectName(QStringLiteral("command-k-status-text"));
        row->addWidget(text, 1);
    }
    _statusRow->addWidget(line);
}

void CommandKOverlay::renderBody(const SearchState& state)
{
    using namespace command_k_detail;
    QString kind;
    if (state.isLoading && state.results.isEmpty())
        kind = QStringLiteral("spinner");
    else if (state.results.isEmpty() && !state.query.isEmpty())
        kind = state.error ? QStringLiteral("failed") : QStringLiteral("noResults");
    else if (!state.results.isEmpty())
        kind = QStringLiteral("results");
    else
        kind = QStringLiteral("start");

    if (kind == _bodyKind && (kind != QLatin1String("results") || sameResults(state.results, _shownResults))) {
        if (kind == QLatin1String("results"))
            renderSelection(state.selectedIndex);
        return;
    }
    _bodyKind = kind;
    _shownResults = state.results;
    _items.clear();
    _scroll = nullptr;
    clearLayout(_bodyColumn);

    if (kind == QLatin1String("spinner")) {
        auto* holder = new QWidget;
        auto* box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 32, 0, 32);
        box->addWidget(new AppSpinner(AppSpinnerSize::md), 0, Qt::AlignCenter);
        _bodyColumn->addWidget(holder);
        return;
    }
    if (kind != QLatin1String("results")) {
        AppEmptyState* empty = nullptr;
        if (kind == QLatin1String("noResults")) {
            empty = new AppEmptyState(QStringLiteral("No results found"), AppEmptyStateVariant::compact);
            empty->setIcon(kGlyphNoResults);
            empty->setMessage(QStringLiteral("Try searching with different keywords"));
        } else if (kind == QLatin1String("failed")) {
            empty = new AppEmptyState(state.error.value_or(QString()), AppEmptyStateVariant::compact);
            empty->setIcon(kGlyphAlert);
            empty->setMessage(QStringLiteral("Nothing was searched"));
            empty->setAction(makeRetryButton(AppButtonSize::sm));
        } else {
            empty = new AppEmptyState(QStringLiteral("Start typing to search"), AppEmptyStateVariant::compact);
            empty->setIcon(kGlyphSearch);
            empty->setMessage(QStringLiteral("Find documents, tasks, people, and chats"));
        }
        empty->setObjectName(QStringLiteral("command-k-empty"));
        _bodyColumn->addWidget(empty);
        return;
    }

    auto* scroll = new HitsScroll;
    scroll->setObjectName(QStringLiteral("command-k-hits"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(kMaxHeight - 64 - 36 - 40);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(8, 0, 8, 4);
    rows->setSpacing(2);
    for (int i = 0; i < state.results.size(); ++i) {
        auto* item = new SearchResultItem(state.results.at(i));
        connect(item, &SearchResultItem::hovered, this, [this, i] {
            if (_notifier)
                _notifier->selectIndex(i);
        });
        connect(item, &SearchResultItem::tapped, this, [this, item] { openHit(item->hit()); });
        rows->addWidget(item);
        _items.append(item);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    _scroll = scroll;
    _bodyColumn->addWidget(scroll);
    renderSelection(state.selectedIndex, false);
}

void CommandKOverlay::renderSelection(int selectedIndex, bool animate)
{
    for (int i = 0; i < _items.size(); ++i)
        _items.at(i)->setSelected(i == selectedIndex, animate);
    if (_scroll && selectedIndex >= 0 && selectedIndex < _items.size())
        _scroll->ensureWidgetVisible(_items.at(selectedIndex), 0, 4);
}

void CommandKOverlay::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(box, tokens.radii.large, tokens.radii.large);
    p.fillPath(path, tokens.colors.systemBackground);
    p.setPen(QPen(tokens.ink(10), 1));
    p.drawPath(path);
}

} // namespace tolvik
