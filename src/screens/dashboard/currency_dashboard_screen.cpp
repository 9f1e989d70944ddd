#include "screens/dashboard/currency_dashboard_screen.h"

#include "core/links/internal_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "utils/async/spawn.h"
#include "utils/format/locale_format.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/dashboard/currency_history_cards.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kCurrencyHistoryGlyph = 0xE1F5; // history
constexpr char32_t kCurrencySourceGlyph = 0xE345;  // circle-dot

ThemedLabel* currencyScreenText(const QString& text, std::function<QFont()> font, std::function<QColor()> color,
                                const QString& name)
{
    auto* label = new ThemedLabel(text, std::move(font), std::move(color));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(name);
    return label;
}

// The sheet's currency glyph on a 48-point square tinted with the currency's colour.
class CurrencySheetIcon final : public QWidget
{
public:
    CurrencySheetIcon(QString key, CurrencyTokenTable tokens, QWidget* parent)
        : QWidget(parent), _key(std::move(key)), _tokens(std::move(tokens))
    {
        setFixedSize(48, 48);
        repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const CurrencyThemeData look = CurrencyTheme::get(_key, currentTokens().brightness, _tokens);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(look.color, 0.20));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        paintAppGlyph(painter, QRectF(rect()), look.icon, 32, look.color);
    }

private:
    QString _key;
    CurrencyTokenTable _tokens;
};

} // namespace

CurrencyDetailSheet::CurrencyDetailSheet(const QString& key, qint64 amount, const QString& name,
                                         const QStringList& sources, const CurrencyTokenTable& tokens, QWidget* parent)
    : QWidget(parent)
    , _name(name)
    , _amountText(QStringLiteral("You have: ") + QString::number(amount))
    , _description(currencyDescription(key))
    , _sources(sources)
{
    setObjectName(QStringLiteral("currencyDetailSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new CurrencySheetIcon(key, tokens, this));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(currencyScreenText(
        _name, [] { return AppleTypography::headingStyle().withWeight(700).toFont(); },
        [] { return currentTokens().colors.label; }, QStringLiteral("currencySheetName")));
    names->addWidget(currencyScreenText(
        _amountText, [] { return AppleTypography::bodyStyle().withWeight(600).toFont(); },
        [key, tokens] { return CurrencyTheme::get(key, currentTokens().brightness, tokens).color; },
        QStringLiteral("currencySheetAmount")));
    top->addLayout(names, 1);
    column->addLayout(top);
    if (!_description.isEmpty())
        column->addWidget(currencyScreenText(
            _description, [] { return AppleTypography::bodyStyle().toFont(); },
            [] { return currentTokens().colors.secondaryLabel; }, QStringLiteral("currencySheetDescription")));
    if (!_sources.isEmpty()) {
        column->addWidget(currencyScreenText(
            QStringLiteral("Sources:"), [] { return AppleTypography::bodyStyle().withWeight(600).toFont(); },
            [] { return currentTokens().colors.label; }, QStringLiteral("currencySheetSourcesHeading")));
        for (const QString& source : _sources) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(new GlyphLabel(
                               kCurrencySourceGlyph, 14,
                               [key, tokens] { return CurrencyTheme::get(key, currentTokens().brightness, tokens).color; },
                               this),
                           0, Qt::AlignTop);
            ThemedLabel* text = currencyScreenText(
                source, [] { return AppleTypography::bodySmStyle().toFont(); },
                [] { return currentTokens().colors.label; }, QStringLiteral("currencySheetSource"));
            text->setMaximumHeight(
                int(std::ceil(QFontMetricsF(AppleTypography::bodySmStyle().toFont()).lineSpacing() * 2)));
            row->addWidget(text, 1);
            column->addLayout(row);
        }
    }
}

CurrencyDashboardScreen::CurrencyDashboardScreen(StateContainer& state, QWidget* parent)
    : CurrencyDashboardScreen(state, Hooks{}, parent)
{
}

CurrencyDashboardScreen::CurrencyDashboardScreen(StateContainer& state, Hooks hooks, QWidget* parent)
    : QWidget(parent), _state(&state), _hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("currencyDashboardScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("currencyDashboardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    _content = new QVBoxLayout(page);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    listen(state.read(currencyBalancesProvider), this, [this](const CurrencyBalancesLoad&) { rebuild(); });
    listen(state.read(currencyTransactionsProvider), this, [this](const CurrencyLoad&) { rebuild(); });
    listen(state.read(currencyTokensProvider), this, [this](const CurrencyTokenTable&) { rebuild(); });
    _compact = windowCompact();
    rebuild();

    // After the first frame, while the page lives: one refresh, joining one under way.
    QPointer<CurrencyDashboardScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->_state)
            spawn(self->_state->read(currencyProvider).refreshWallet(), "currency dashboard: refreshing the wallet");
    });
}

CurrencyDashboardScreen::~CurrencyDashboardScreen() = default;

bool CurrencyDashboardScreen::windowCompact() const
{
    const QWidget* top = window();
    const int width = top && top != this ? top->width() : this->width();
    return width < kCompactBelow;
}

void CurrencyDashboardScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A kept page shown again is opened again: one more refresh.
    if (_reopened && !event->spontaneous() && _state) {
        _reopened = false;
        spawn(_state->read(currencyProvider).refreshWallet(), "currency dashboard: refreshing the wallet");
    }
    if (windowCompact() != _compact) {
        _compact = !_compact;
        rebuild();
    }
}

void CurrencyDashboardScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        _reopened = true;
}

void CurrencyDashboardScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (windowCompact() != _compact) {
        _compact = !_compact;
        rebuild();
    }
}

void CurrencyDashboardScreen::rebuild()
{
    if (!_state)
        return;
    if (_body) {
        _content->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    _strip = nullptr;
    _taskCards.clear();
    _activityCards.clear();
    _groups.clear();
    _emptyShown = false;

    const CurrencyBalancesLoad& balances = _state->read(currencyBalancesProvider).state();
    const CurrencyLoad& history = _state->read(currencyTransactionsProvider).state();
    const CurrencyTokenTable tokens = _state->read(currencyTokensProvider).state();

    _body = new QWidget;
    _body->setObjectName(QStringLiteral("currencyDashboardBody"));
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(20, 16, 20, floatingComposerClearance(window() ? window()->width() : width()));
    column->setSpacing(12);
    column->addWidget(currencyScreenText(
        QStringLiteral("Your Currencies"), [] { return AppleTypography::headingLgStyle().withWeight(700).toFont(); },
        [] { return currentTokens().colors.label; }, QStringLiteral("currencyHeading")));
    column->addWidget(currencyScreenText(
        QStringLiteral("Your balances and where you earned them."), [] { return AppleTypography::bodyStyle().toFont(); },
        [] { return currentTokens().colors.secondaryLabel; }, QStringLiteral("currencySubheading")));

    if (balances.loading) {
        column->addWidget(new BalanceCardSkeleton);
    } else {
        _strip = new CurrencyBalanceStrip(balances.balances, _compact, tokens);
        connect(_strip, &CurrencyBalanceStrip::chosen, this, &CurrencyDashboardScreen::showCurrencyDetailSheet);
        column->addWidget(_strip);
    }

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new GlyphLabel(kCurrencyHistoryGlyph, 18, [] { return currentTokens().colors.label; }));
    heading->addWidget(currencyScreenText(
                           QStringLiteral("Transaction History"),
                           [] { return AppleTypography::headingStyle().withWeight(700).toFont(); },
                           [] { return currentTokens().colors.label; }, QStringLiteral("currencyHistoryHeading")),
                       1);
    column->addSpacing(8);
    column->addLayout(heading);

    if (history.loading) {
        column->addWidget(new BalanceCardSkeleton);
    } else if (history.transactions.isEmpty()) {
        // Balances that are all 0 do not hide a history that exists.
        _emptyShown = true;
        column->addWidget(currencyScreenText(
            QString::fromUtf8(kEmptyHistory), [] { return AppleTypography::bodyStyle().toFont(); },
            [] { return currentTokens().colors.secondaryLabel; }, QStringLiteral("currencyHistoryEmpty")));
    } else {
        _groups = groupCurrencyTransactions(history.transactions);
        QHash<QString, Task> tasksById;
        const QList<Task>& held = _state->read(taskProvider).state().tasks;
        for (const CurrencyHistoryGroup& group : std::as_const(_groups)) {
            if (group.isTaskGroup) {
                tasksById.reserve(held.size());
                for (const Task& task : held)
                    tasksById.insert(task->id, task);
                break;
            }
        }
        for (const CurrencyHistoryGroup& group : std::as_const(_groups)) {
            CurrencyHistoryCardView view;
            view.title = group.title;
            view.taskId = group.taskId;
            view.reason = group.reason;
            // Shown in local time, as every other date of the app.
            view.dateText = formatDate(group.time, QStringLiteral("yMMMd"));
            view.amounts = group.amounts;
            if (group.isTaskGroup) {
                if (const auto found = tasksById.constFind(group.taskId.value_or(QString())); found != tasksById.constEnd()) {
                    view.rating = (*found)->gratificationRating;
                    view.feedback = (*found)->completionFeedback;
                }
                auto* card = new CurrencyTaskCard(view, _compact, tokens);
                connect(card, &CurrencyTaskCard::opened, this, &CurrencyDashboardScreen::navigateToTask);
                _taskCards.append(card);
                column->addWidget(card);
            } else {
                auto* card = new CurrencyActivityCard(view, _compact, tokens);
                _activityCards.append(card);
                column->addWidget(card);
            }
        }
    }
    column->addStretch(1);
    _content->addWidget(_body);
}

void CurrencyDashboardScreen::showCurrencyDetailSheet(const QString& key, qint64 amount)
{
    if (!_state)
        return;
    const CurrencyLoad& history = _state->read(currencyTransactionsProvider).state();
    // Before the history has a value the tap opens nothing.
    if (history.loading)
        return;
    const CurrencyTokenTable tokens = _state->read(currencyTokensProvider).state();
    const QStringList sources = currencySources(history.transactions, key);
    const QString name = CurrencyTheme::name(key, {}, tokens);
    QPointer<CurrencyDashboardScreen> self(this);
    const PanelBuilder builder = [self, key, amount, name, sources, tokens](PanelRoute&) -> QWidget* {
        auto* sheet = new CurrencyDetailSheet(key, amount, name, sources, tokens);
        if (self)
            self->_sheet = sheet;
        return new AdaptivePanel(nullptr, sheet, {}, 420, 0, false, true);
    };
    openAdaptivePanel(this, builder);
}

void CurrencyDashboardScreen::navigateToTask(const QString& taskId)
{
    if (taskId.isEmpty() || !_state)
        return;
    TaskNotifier& store = _state->read(taskProvider);
    if (const std::optional<Task> task = store.state().taskById(taskId))
        store.selectTask(task);
    const QString location = taskRoute(taskId);
    if (_hooks.replace)
        _hooks.replace(location);
    else if (RouterView* router = routerViewAbove(this))
        router->replace(location);
}

} // namespace tolvik
