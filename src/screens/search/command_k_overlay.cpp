#include "screens/search/command_k_overlay.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/documents/open_documents.h"
#include "providers/search/search_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/keyed_list.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/search/search_result_item.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace command_k_detail {

constexpr char32_t kGlyphSearch = 0xE151;
constexpr char32_t kGlyphNoResults = 0xE4AD; // search-x
constexpr char32_t kGlyphAlert = 0xE077;     // alert-circle

// As high as its hits, up to what the panel leaves it.
class HitsList : public KeyedList
{
public:
    QSize sizeHint() const override
    {
        const qint64 content = contentHeight() + 2 * frameWidth();
        return {CommandKOverlay::kWidth, int(std::min<qint64>(content, maximumHeight()))};
    }
};

// One hit inset from the list's sides, with the gap under it.
class HitSlot : public QWidget
{
public:
    static constexpr int kInset = 8;
    static constexpr int kGap = 2;

    explicit HitSlot(QWidget* parent) : QWidget(parent), _item(new SearchResultItem(SearchResult{}, this)) {}
    SearchResultItem* item() const { return _item; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        _item->setGeometry(kInset, 0, std::max(0, width() - 2 * kInset), SearchResultItem::kHeight);
    }

private:
    SearchResultItem* _item;
};

const QString kHitsEndKey = QStringLiteral("\x01end");
constexpr int kHitsEndGap = 2;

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

// Reads the document of a hit and opens it in the panes. The overlay closed
// before the read began, so only the window it opens in must still be there.
QCoro::Task<void> openSearchedDocument(QPointer<StateContainer> state, QString id)
{
    if (!state)
        co_return;
    std::optional<Document> document;
    try {
        document = co_await state->read(documentProvider).read(id);
    } catch (...) {
        logCaughtFailure(logCategory("search.overlay"), "reading a searched document", QtDebugMsg);
        co_return;
    }
    if (!state || !document)
        co_return;
    state->read(openDocumentsProvider).open(*document);
}

} // namespace command_k_detail

class CommandKOverlay::HitRows final : public KeyedListDelegate
{
public:
    explicit HitRows(CommandKOverlay& owner) : _owner(owner) {}

    QString rowKind(const QString& key) const override
    {
        return key == command_k_detail::kHitsEndKey ? key : QStringLiteral("hit");
    }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == command_k_detail::kHitsEndKey)
            return new QWidget(parent);
        auto* slot = new command_k_detail::HitSlot(parent);
        SearchResultItem* item = slot->item();
        CommandKOverlay* owner = &_owner;
        // The slot's key is read at the time: the row is reused for other hits.
        connect(item, &SearchResultItem::hovered, owner, [owner, slot] {
            const int index = owner->_hits ? owner->_hitAt.value(owner->_hits->keyForRow(slot), -1) : -1;
            if (owner->_notifier && index >= 0)
                owner->_notifier->selectIndex(index);
        });
        connect(item, &SearchResultItem::tapped, owner, [owner, item] { owner->openHit(item->hit()); });
        return slot;
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        const int index = _owner._hitAt.value(key, -1);
        if (index < 0)
            return;
        SearchResultItem* item = static_cast<command_k_detail::HitSlot*>(row)->item();
        item->setHit(_owner._shownResults.at(index));
        item->setSelected(index == _owner._selectedIndex, false);
    }

    int measureRow(QWidget*, const QString& key, int) const override { return estimateHeight(key, 0); }
    int estimateHeight(const QString& key, int) const override
    {
        return key == command_k_detail::kHitsEndKey ? command_k_detail::kHitsEndGap
                                                    : SearchResultItem::kHeight + command_k_detail::HitSlot::kGap;
    }

private:
    CommandKOverlay& _owner;
};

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
    closeOverlay();
    // A message hit: the room screen scrolls to it and marks it once it shows that room.
    if (const std::optional<QString> message = hit.messageId(); message && _state)
        _state->read(jumpToMessageProvider).setState(JumpToMessageTarget{*hit.navigationId, *message});
    if (_navigate)
        _navigate(*route);
    if (hit.type == SearchResultType::document && hit.navigationId && !hit.navigationId->isEmpty())
        spawn(command_k_detail::openSearchedDocument(_state, *hit.navigationId), "open searched document");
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

    if (kind == _bodyKind && kind == QLatin1String("results") && _hits) {
        // The same list, new hits: rows of hits that stay keep their widgets.
        if (!sameResults(state.results, _shownResults))
            showResults(state.results);
        renderSelection(state.selectedIndex);
        return;
    }
    if (kind == _bodyKind)
        return;
    _bodyKind = kind;
    _shownResults.clear();
    _hitKeys.clear();
    _hitAt.clear();
    _hits = nullptr;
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

    auto* hits = new HitsList;
    hits->setObjectName(QStringLiteral("command-k-hits"));
    hits->setFrameShape(QFrame::NoFrame);
    hits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hits->setMaximumHeight(kMaxHeight - 64 - 36 - 40);
    hits->viewport()->setAutoFillBackground(false);
    hits->setDelegate(std::make_unique<HitRows>(*this));
    connect(hits, &KeyedList::contentHeightChanged, this, [this, hits] {
        hits->updateGeometry();
        updateGeometry();
    });
    _hits = hits;
    _bodyColumn->addWidget(hits);
    _selectedIndex = state.selectedIndex;
    showResults(state.results);
    renderSelection(state.selectedIndex, false);
}

void CommandKOverlay::showResults(const QList<SearchResult>& results)
{
    // Keyed by what a hit is, so a hit that stays keeps its row when others come and go.
    QStringList keys;
    keys.reserve(results.size() + 1);
    QHash<QString, int> at;
    at.reserve(results.size());
    QStringList changed;
    for (int i = 0; i < results.size(); ++i) {
        const SearchResult& hit = results.at(i);
        const QString base = hit.rawType + QChar(0x1f) + hit.entityId + QChar(0x1f) + hit.navigationId.value_or(QString());
        QString key = base;
        for (int repeat = 1; at.contains(key); ++repeat)
            key = base + QChar(0x1f) + QString::number(repeat);
        at.insert(key, i);
        keys << key;
        const int before = _hitAt.value(key, -1);
        if (before >= 0 && !_shownResults.at(before).sameAs(hit))
            changed << key;
    }
    _shownResults = results;
    _hitKeys = keys;
    _hitAt = std::move(at);
    keys << command_k_detail::kHitsEndKey;
    _hits->setKeys(keys);
    if (!changed.isEmpty())
        _hits->keysChanged(changed);
}

QList<SearchResultItem*> CommandKOverlay::items() const
{
    QList<SearchResultItem*> out;
    if (!_hits)
        return out;
    for (const QString& key : _hits->liveKeys()) {
        if (_hitAt.contains(key))
            out << static_cast<command_k_detail::HitSlot*>(_hits->rowForKey(key))->item();
    }
    return out;
}

SearchResultItem* CommandKOverlay::itemAt(int index) const
{
    if (!_hits || index < 0 || index >= _hitKeys.size())
        return nullptr;
    QWidget* row = _hits->rowForKey(_hitKeys.at(index));
    return row ? static_cast<command_k_detail::HitSlot*>(row)->item() : nullptr;
}

void CommandKOverlay::renderSelection(int selectedIndex, bool animate)
{
    _selectedIndex = selectedIndex;
    if (!_hits)
        return;
    for (const QString& key : _hits->liveKeys()) {
        const int index = _hitAt.value(key, -1);
        if (index >= 0)
            static_cast<command_k_detail::HitSlot*>(_hits->rowForKey(key))->item()->setSelected(index == selectedIndex,
                                                                                             animate);
    }
    if (selectedIndex >= 0 && selectedIndex < _hitKeys.size())
        _hits->scrollToKey(_hitKeys.at(selectedIndex));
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
