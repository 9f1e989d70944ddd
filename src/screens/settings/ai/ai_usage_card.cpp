#include "screens/settings/ai/ai_usage_card.h"

#include "core/formatting/ai_usage_text.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/agents/ai_mode_notifier.h"
#include "providers/agents/ai_settings_calls.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "widgets/library/library_chip.h"
#include "screens/settings/ai/ai_mode_section.h"
#include "widgets/settings/usage_forecast_chart.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/color_dot.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>

namespace tolvik {

namespace ai_usage_card_detail {

constexpr char32_t kUsageTitleGlyph = 0xE068;   // bar-chart-2
constexpr char32_t kUsageBudgetGlyph = 0xE097;  // coins
constexpr char32_t kUsageAlertGlyph = 0xE193;   // alert-triangle
constexpr char32_t kUsageErrorGlyph = 0xE077;   // alert-circle
constexpr int kUsageBreakdownRows = 5;
constexpr double kUsdToInr = 83;


QFont usageFont(int weight, double size)
{
    return AppleTypography::role(weight, size).toFont();
}

QColor usageMuted()
{
    return currentTokens().color(ColorRole::TextSecondary);
}

QColor usageText()
{
    return currentTokens().color(ColorRole::TextPrimary);
}

QColor usageAccent()
{
    return currentTokens().color(ColorRole::Accent);
}

QColor usageError()
{
    return currentTokens().color(ColorRole::Error);
}

ThemedLabel* usageLabel(const QString& text, int weight, double size, std::function<QColor()> color,
                        QWidget* parent = nullptr)
{
    auto* label = new ThemedLabel(text, [weight, size] { return usageFont(weight, size); }, std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A name cut with an ellipsis to a fixed width.
ThemedLabel* usageNameLabel(const QString& text, int width)
{
    auto* label = usageLabel(text, AppleTypography::medium(), 12, usageText);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
    label->setObjectName(QStringLiteral("aiUsageRowName"));
    label->setToolTip(text);
    label->setFixedWidth(width);
    return label;
}

double usageNumber(const Json& object, std::string_view key, double fallback)
{
    return JsonRead::number(object, key).value_or(fallback);
}

qint64 usageInteger(const Json& object, std::string_view key)
{
    return JsonRead::truncatedInteger(object, key).value_or(0);
}

// A thin horizontal bar filled to a share in a colour read at paint time.
class UsageShareBar final : public QWidget
{
public:
    UsageShareBar(double share, std::function<QColor()> fill, int height, QWidget* parent = nullptr)
        : QWidget(parent), _share(std::clamp(share, 0.0, 1.0)), _fill(std::move(fill))
    {
        setFixedHeight(height);
        setMinimumWidth(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QColor fillColor() const { return _fill(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double radius = height() / 2.0;
        painter.setBrush(tokens.ink(InkStep::ink08));
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        if (_share > 0) {
            painter.setBrush(_fill());
            painter.drawRoundedRect(QRectF(0, 0, std::max<double>(height(), width() * _share), height()), radius,
                                    radius);
        }
    }

private:
    double _share;
    std::function<QColor()> _fill;
};

enum class UsageBoxLook { neutral, error, plain };

// A rounded box: neutral, tinted in the error colours, or the card's frame.
class UsageBox final : public QWidget
{
public:
    explicit UsageBox(UsageBoxLook look, QWidget* parent = nullptr) : QWidget(parent), _look(look)
    {
        connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = _look == UsageBoxLook::plain ? tokens.radii.large : tokens.radii.medium;
        QColor fill = _look == UsageBoxLook::plain ? tokens.color(ColorRole::Surface) : tokens.ink(InkStep::ink03);
        QColor border = tokens.ink(InkStep::ink10);
        if (_look == UsageBoxLook::error) {
            fill = withOpacity(tokens.color(ColorRole::Error), 0.08);
            border = withOpacity(tokens.color(ColorRole::Error), 0.45);
        }
        painter.setBrush(fill);
        painter.setPen(QPen(border, 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    UsageBoxLook _look;
};

QWidget* usageSubheading(const QString& text)
{
    auto* label = usageLabel(text, AppleTypography::semibold(), 12, usageMuted);
    label->setObjectName(QStringLiteral("aiUsageSubheading"));
    return label;
}

QWidget* usageCostLabel(double usd)
{
    auto* cost = usageLabel(aiUsageCost(usd), AppleTypography::semibold(), 12, usageText);
    cost->setObjectName(QStringLiteral("aiUsageRowCost"));
    cost->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cost->setMinimumWidth(64);
    return cost;
}

QWidget* usageRequestsLabel(const Json& entry)
{
    auto* requests = usageLabel(aiUsageCount(usageInteger(entry, "requests")) + QStringLiteral(" reqs"),
                                AppleTypography::regular(), 11, usageMuted);
    requests->setObjectName(QStringLiteral("aiUsageRowRequests"));
    requests->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    requests->setMinimumWidth(56);
    return requests;
}

double usageShare(const Json& entry, const Json& report)
{
    const double total = usageNumber(report, "total_cost_usd", 1);
    if (total <= 0)
        return 0;
    return std::clamp(usageNumber(entry, "cost_usd", 0) / total, 0.0, 1.0);
}

QWidget* usageRows(const char* objectName, const QString& heading, const std::vector<Json>& entries,
                   const std::function<QWidget*(const Json&)>& row)
{
    auto* block = new QWidget;
    block->setObjectName(QString::fromLatin1(objectName));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(usageSubheading(heading));
    const int shown = std::min<int>(kUsageBreakdownRows, static_cast<int>(entries.size()));
    for (int i = 0; i < shown; ++i)
        column->addWidget(row(entries[static_cast<std::size_t>(i)]));
    return block;
}

QHBoxLayout* usageRowLayout(QWidget* row)
{
    row->setObjectName(QStringLiteral("aiUsageRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    return line;
}

// The raw list under a key, for the "non-empty list" checks.
bool usageHasList(const Json& report, std::string_view key)
{
    const Json* list = JsonRead::field(report, key);
    return list && list->is_array() && !list->empty();
}

} // namespace ai_usage_card_detail

AIUsageCard::AIUsageCard(StateContainer& state, QWidget* parent) : AIUsageCard(state, Options{}, parent) {}

AIUsageCard::AIUsageCard(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _state(&state)
{
    namespace d = ai_usage_card_detail;
    if (!_options.usage)
        _options.usage = AiSettingsCalls::forWindow(state).usage;
    if (Scheduler* retries = _options.retries ? _options.retries : windowProcessScheduler(state)) {
        QPointer<AIUsageCard> self(this);
        _retry = std::make_unique<FailedReadRetry>(
            *retries,
            [self](const QString&) {
                if (self)
                    self->fetch();
            },
            [self](const QString& period) {
                return self && self->isVisible() && self->_error && QString::number(self->_period) == period;
            });
    }
    setObjectName(QStringLiteral("aiUsageCard"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(8);

    // The same caption as the other groups of the pages that hold the card.
    auto* heading = new SectionLabel(QStringLiteral("AI USAGE"), SectionLabelDensity::panel, std::nullopt, this);
    heading->setObjectName(QStringLiteral("aiUsageHeading"));
    root->addWidget(heading);

    _mode = new AiModeSection(state.read(aiModeProvider), this);
    root->addWidget(_mode);

    auto* frame = new d::UsageBox(d::UsageBoxLook::plain, this);
    frame->setObjectName(QStringLiteral("aiUsageFrame"));
    _frameLayout = new QVBoxLayout(frame);
    _frameLayout->setContentsMargins(14, 12, 14, 14);
    _frameLayout->setSpacing(12);

    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(new GlyphLabel(d::kUsageTitleGlyph, 15, d::usageAccent, frame));
    title->addWidget(d::usageLabel(QStringLiteral("Token Usage & Cost"), AppleTypography::semibold(), 14,
                                   d::usageText, frame));
    title->addStretch(1);
    _chip7 = new LibraryChip(QStringLiteral("7d"), false, frame);
    _chip7->setObjectName(QStringLiteral("aiUsagePeriod7"));
    _chip30 = new LibraryChip(QStringLiteral("30d"), true, frame);
    _chip30->setObjectName(QStringLiteral("aiUsagePeriod30"));
    connect(_chip7, &AppInteraction::tapped, this, [this] { choosePeriod(7); });
    connect(_chip30, &AppInteraction::tapped, this, [this] { choosePeriod(30); });
    title->addWidget(_chip7);
    title->addWidget(_chip30);
    _frameLayout->addLayout(title);
    root->addWidget(frame);

    render();
}

AIUsageCard::~AIUsageCard()
{
    if (_retry)
        _retry->stop();
}

void AIUsageCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_shownOnce)
        return;
    _shownOnce = true;
    fetch();
}

void AIUsageCard::choosePeriod(int days)
{
    _period = days == 7 ? 7 : 30;
    fetch();
}

void AIUsageCard::fetch()
{
    _loading = true;
    _error.reset();
    render();
    spawn(load(++_generation, _period), "AI usage load");
}

QCoro::Task<void> AIUsageCard::load(int generation, int days)
{
    QPointer<AIUsageCard> self(this);
    const auto usage = _options.usage;
    std::optional<Json> answer;
    std::optional<QString> failure;
    std::exception_ptr failedWith;
    try {
        answer = co_await usage(days);
    } catch (const std::exception&) {
        failedWith = std::current_exception();
        failure = AiSettingsCalls::usageFailureText(failedWith);
    }
    // Loads overlap when a chip is tapped during one; a later load owns the card.
    if (!self || generation != self->_generation)
        co_return;
    if (answer)
        self->_report = std::move(*answer);
    else
        self->_error = failure;
    if (self->_retry) {
        if (answer)
            self->_retry->readSucceeded(QString::number(days));
        else
            self->_retry->readFailed(QString::number(days), failedWith);
    }
    self->_loading = false;
    self->render();
}

bool AIUsageCard::hasUsage() const
{
    return _report && ai_usage_card_detail::usageInteger(*_report, "total_requests") > 0;
}

std::optional<QColor> AIUsageCard::budgetBarColor() const
{
    return _budgetColor;
}

void AIUsageCard::render()
{
    _chip7->setSelected(_period == 7);
    _chip30->setSelected(_period == 30);
    _budgetColor.reset();
    if (_body) {
        // A tap inside the old body (Retry) may be what asked for this.
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
        _body = nullptr;
    }
    _body = buildBody();
    if (_body)
        _frameLayout->addWidget(_body);
}

QWidget* AIUsageCard::buildBody()
{
    if (_loading) {
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("aiUsageLoading"));
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 16, 0, 16);
        line->addStretch(1);
        line->addWidget(new AppSpinner(AppSpinnerSize::md, holder));
        line->addStretch(1);
        return holder;
    }
    if (_error)
        return buildErrorState();
    if (_report && !hasUsage())
        return buildEmptyState();
    if (_report)
        return buildUsageBody();
    return nullptr;
}

QWidget* AIUsageCard::buildErrorState()
{
    namespace d = ai_usage_card_detail;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("aiUsageError"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(8);
    line->addWidget(new GlyphLabel(d::kUsageErrorGlyph, 15, d::usageError, row), 0, Qt::AlignVCenter);
    auto* text = d::usageLabel(*_error, AppleTypography::regular(), 13, d::usageError, row);
    text->setObjectName(QStringLiteral("aiUsageErrorText"));
    text->setWordWrap(true);
    line->addWidget(text, 1);
    auto* retry = new AppButton(QStringLiteral("Retry"), row);
    retry->setObjectName(QStringLiteral("aiUsageRetry"));
    retry->setVariant(AppButtonVariant::ghost);
    retry->setSize(AppButtonSize::sm);
    retry->setInteractionEnabled(!_loading);
    connect(retry, &AppInteraction::tapped, this, [this] { fetch(); });
    line->addWidget(retry, 0, Qt::AlignVCenter);
    return row;
}

QWidget* AIUsageCard::buildEmptyState()
{
    namespace d = ai_usage_card_detail;
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("aiUsageEmpty"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (JsonRead::field(*_report, "monthly_cap_inr"))
        column->addWidget(buildMonthlyBudget());
    auto* note = d::usageLabel(QStringLiteral("No usage data yet. Send a message to Wendo to start tracking."),
                               AppleTypography::regular(), 13, d::usageMuted, holder);
    note->setObjectName(QStringLiteral("aiUsageEmptyText"));
    note->setWordWrap(true);
    column->addWidget(note);
    return holder;
}

QWidget* AIUsageCard::buildUsageBody()
{
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("aiUsageBody"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const Json& report = *_report;
    if (JsonRead::field(report, "monthly_cap_inr"))
        column->addWidget(buildMonthlyBudget());
    if (const Json* forecast = JsonRead::object(report, "forecast"))
        column->addWidget(new UsageForecastChart(*forecast, holder));
    column->addWidget(buildSummaryRow());
    if (ai_usage_card_detail::usageHasList(report, "by_provider"))
        column->addWidget(buildProviderBreakdown());
    if (ai_usage_card_detail::usageHasList(report, "by_model"))
        column->addWidget(buildModelBreakdown());
    if (ai_usage_card_detail::usageHasList(report, "by_feature"))
        column->addWidget(buildFeatureBreakdown());
    return holder;
}

QWidget* AIUsageCard::buildMonthlyBudget()
{
    namespace d = ai_usage_card_detail;
    const Json& report = *_report;
    const double cap = d::usageNumber(report, "monthly_cap_inr", 0);
    const double spent = d::usageNumber(report, "monthly_spent_inr", 0);
    const double remaining = d::usageNumber(report, "monthly_remaining_inr", cap - spent);
    const bool reached = JsonRead::boolean(report, "monthly_cap_reached").value_or(false);
    const double share = cap > 0 ? std::clamp(spent / cap, 0.0, 1.0) : 0.0;

    enum class Tone { error, warning, primary };
    const Tone tone = (reached || share >= 1.0) ? Tone::error : share >= 0.8 ? Tone::warning : Tone::primary;
    const std::function<QColor()> barColor = [tone] {
        const AppTokens& tokens = currentTokens();
        return tone == Tone::error     ? tokens.color(ColorRole::Error)
               : tone == Tone::warning ? tokens.colors.warning
                                       : tokens.color(ColorRole::Accent);
    };
    _budgetColor = barColor();

    auto* box = new d::UsageBox(reached ? d::UsageBoxLook::error : d::UsageBoxLook::neutral);
    box->setObjectName(QStringLiteral("aiUsageBudget"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(new GlyphLabel(reached ? d::kUsageAlertGlyph : d::kUsageBudgetGlyph, 14,
                                    reached ? d::usageError : d::usageAccent, box));
    first->addWidget(d::usageLabel(QStringLiteral("This month"), AppleTypography::semibold(), 13, d::usageText, box));
    first->addStretch(1);
    ThemedLabel* state = reached
        ? d::usageLabel(QStringLiteral("Cap reached"), AppleTypography::semibold(), 12, d::usageError, box)
        : d::usageLabel(QStringLiteral("Rs ") + QString::number(remaining, 'f', 2) + QStringLiteral(" left"),
                        AppleTypography::regular(), 12, d::usageMuted, box);
    state->setObjectName(QStringLiteral("aiUsageBudgetState"));
    first->addWidget(state);
    column->addLayout(first);

    auto* bar = new d::UsageShareBar(share, barColor, 8, box);
    bar->setObjectName(QStringLiteral("aiUsageBudgetBar"));
    column->addWidget(bar);

    auto* figures = new QHBoxLayout;
    auto* spentText = d::usageLabel(QStringLiteral("Rs ") + QString::number(spent, 'f', 2) + QStringLiteral(" of Rs ")
                                        + QString::number(cap, 'f', 0),
                                    AppleTypography::regular(), 11, d::usageMuted, box);
    spentText->setObjectName(QStringLiteral("aiUsageBudgetSpent"));
    figures->addWidget(spentText);
    figures->addStretch(1);
    auto* percent = d::usageLabel(QString::number(share * 100, 'f', 0) + QLatin1Char('%'), AppleTypography::regular(),
                                  11, d::usageMuted, box);
    percent->setObjectName(QStringLiteral("aiUsageBudgetPercent"));
    figures->addWidget(percent);
    column->addLayout(figures);

    if (reached) {
        auto* paused = d::usageLabel(QStringLiteral("Paid AI is paused until next month."), AppleTypography::medium(),
                                     12, d::usageError, box);
        paused->setObjectName(QStringLiteral("aiUsageBudgetPaused"));
        column->addWidget(paused);
    }
    return box;
}

QWidget* AIUsageCard::buildSummaryRow()
{
    namespace d = ai_usage_card_detail;
    const Json& report = *_report;
    const double usd = d::usageNumber(report, "total_cost_usd", 0);
    const double inr = d::usageNumber(report, "total_cost_inr", usd * d::kUsdToInr);

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("aiUsageSummary"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const auto tile = [row](const QString& label, const QString& value, const std::optional<QString>& second) {
        auto* box = new d::UsageBox(d::UsageBoxLook::neutral, row);
        box->setObjectName(QStringLiteral("aiUsageTile-") + label);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(1);
        auto* valueText = d::usageLabel(value, AppleTypography::bold(), 17, d::usageText, box);
        valueText->setObjectName(QStringLiteral("aiUsageTileValue"));
        column->addWidget(valueText);
        if (second) {
            auto* secondText = d::usageLabel(*second, AppleTypography::medium(), 11, d::usageAccent, box);
            secondText->setObjectName(QStringLiteral("aiUsageTileSecond"));
            column->addWidget(secondText);
        }
        column->addWidget(d::usageLabel(label, AppleTypography::regular(), 11, d::usageMuted, box));
        column->addStretch(1);
        return box;
    };
    line->addWidget(tile(QStringLiteral("Cost"), aiUsageCost(usd), QLatin1Char('~') + aiUsageApproxRupees(inr)), 1);
    line->addWidget(tile(QStringLiteral("Requests"), aiUsageCount(d::usageInteger(report, "total_requests")),
                         std::nullopt),
                    1);
    line->addWidget(tile(QStringLiteral("Tokens"), aiUsageCount(d::usageInteger(report, "total_tokens")),
                         std::nullopt),
                    1);
    return row;
}

QWidget* AIUsageCard::buildProviderBreakdown()
{
    namespace d = ai_usage_card_detail;
    const Json report = *_report;
    return d::usageRows("aiUsageByProvider", QStringLiteral("By Provider"), JsonRead::objectList(report, "by_provider"),
                        [report](const Json& entry) -> QWidget* {
        const QString provider = JsonRead::text(entry, "provider").value_or(QStringLiteral("unknown"));
        const std::optional<QColor> own = aiUsageProviderColor(provider);
        const std::function<QColor()> color = [own] { return own ? *own : d::usageAccent(); };
        auto* row = new QWidget;
        QHBoxLayout* line = d::usageRowLayout(row);
        line->addWidget(new ColorDot(8, color));
        line->addWidget(d::usageNameLabel(aiUsageProviderName(provider), 104));
        line->addWidget(new d::UsageShareBar(d::usageShare(entry, report), color, 6), 1);
        line->addWidget(d::usageRequestsLabel(entry));
        line->addWidget(d::usageCostLabel(d::usageNumber(entry, "cost_usd", 0)));
        return row;
    });
}

QWidget* AIUsageCard::buildModelBreakdown()
{
    namespace d = ai_usage_card_detail;
    const Json report = *_report;
    return d::usageRows("aiUsageByModel", QStringLiteral("By Model"), JsonRead::objectList(report, "by_model"),
                        [report](const Json& entry) -> QWidget* {
        auto* row = new QWidget;
        QHBoxLayout* line = d::usageRowLayout(row);
        line->addWidget(
            d::usageNameLabel(aiUsageModelName(JsonRead::text(entry, "model").value_or(QStringLiteral("unknown"))), 150));
        line->addWidget(new d::UsageShareBar(d::usageShare(entry, report), d::usageAccent, 6), 1);
        line->addWidget(d::usageCostLabel(d::usageNumber(entry, "cost_usd", 0)));
        return row;
    });
}

QWidget* AIUsageCard::buildFeatureBreakdown()
{
    namespace d = ai_usage_card_detail;
    return d::usageRows("aiUsageByFeature", QStringLiteral("By Feature"), JsonRead::objectList(*_report, "by_feature"),
                        [](const Json& entry) -> QWidget* {
        auto* row = new QWidget;
        QHBoxLayout* line = d::usageRowLayout(row);
        auto* name = d::usageLabel(aiUsageFeatureName(JsonRead::text(entry, "feature").value_or(QStringLiteral("unknown"))),
                                   AppleTypography::medium(), 12, d::usageText);
        name->setObjectName(QStringLiteral("aiUsageRowName"));
        line->addWidget(name, 1);
        line->addWidget(d::usageRequestsLabel(entry));
        line->addWidget(d::usageCostLabel(d::usageNumber(entry, "cost_usd", 0)));
        return row;
    });
}

} // namespace tolvik
