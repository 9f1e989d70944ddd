#include "widgets/settings/usage_forecast_chart.h"

#include "core/formatting/ai_usage_text.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/json/json_read.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kForecastHeaderGlyph = 0xE068;   // bar-chart-2
constexpr char32_t kForecastAlertGlyph = 0xE193;    // alert-triangle
constexpr char32_t kForecastInfoGlyph = 0xE0F9;     // info
constexpr char32_t kForecastOnTrackGlyph = 0xE07C;  // check-circle
constexpr int kForecastBarsHeight = 72;
constexpr int kForecastBarGap = 2;

QString forecastRupees0(double inr)
{
    return QString::number(inr, 'f', 0);
}

QColor forecastToneColor(UsageForecastChart::Tone tone)
{
    const AppTokens& tokens = currentTokens();
    switch (tone) {
    case UsageForecastChart::Tone::error:
        return tokens.color(ColorRole::Error);
    case UsageForecastChart::Tone::warning:
        return tokens.colors.warning;
    case UsageForecastChart::Tone::success:
        return tokens.colors.success;
    case UsageForecastChart::Tone::muted:
        break;
    }
    return tokens.color(ColorRole::TextSecondary);
}

// The header's caption: one line, cut with an ellipsis when the row is narrow.
class UsageForecastCaption final : public ThemedLabel
{
public:
    using ThemedLabel::ThemedLabel;

    QSize minimumSizeHint() const override { return QSize(0, ThemedLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(textColor());
        const QRect box = contentsRect();
        painter.drawText(box, static_cast<int>(alignment()),
                         fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    }
};

} // namespace

// The bar columns: each whole column picks its day.
class UsageForecastBars final : public QWidget
{
public:
    explicit UsageForecastBars(UsageForecastChart* chart) : QWidget(chart), _chart(chart)
    {
        setObjectName(QStringLiteral("forecast_bars"));
        setFixedHeight(kForecastBarsHeight);
        setCursor(Qt::PointingHandCursor);
        connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    }

    // The day under a point of this widget; none between columns' edges.
    std::optional<int> dayAt(const QPoint& point) const
    {
        const int count = static_cast<int>(_chart->days().size());
        if (count == 0 || width() <= 0 || point.x() < 0 || point.x() >= width())
            return std::nullopt;
        return std::clamp(static_cast<int>(point.x() * count / width()), 0, count - 1);
    }

    // The column of day `index`, in this widget's coordinates.
    QRectF column(int index, int count) const
    {
        const double step = static_cast<double>(width()) / std::max(1, count);
        return QRectF(index * step, 0, step, height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const std::vector<double> shares = _chart->barShares();
        const int count = static_cast<int>(shares.size());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < count; ++i) {
            const QRectF slot = column(i, count);
            const double gap = slot.width() > 4 ? kForecastBarGap / 2.0 : 0.0;
            const double h = shares[static_cast<std::size_t>(i)] * height();
            const QRectF bar(slot.left() + gap, height() - h, std::max(1.0, slot.width() - 2 * gap), h);
            painter.setBrush(_chart->barColor(i));
            painter.drawRoundedRect(bar, 2, 2);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (const std::optional<int> day = dayAt(event->position().toPoint()))
            _chart->selectDay(*day);
    }

private:
    UsageForecastChart* _chart;
};

UsageForecastChart::UsageForecastChart(Json forecast, QWidget* parent)
    : QWidget(parent), _forecast(forecast.is_object() ? std::move(forecast) : Json::object())
{
    setObjectName(QStringLiteral("usageForecastChart"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    _content = new QWidget(this);
    root->addWidget(_content);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    const auto small = [] { return AppleTypography::captionStyle().toFont(); };
    const auto muted = [] { return currentTokens().color(ColorRole::TextSecondary); };

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new GlyphLabel(kForecastHeaderGlyph, 14, [] { return currentTokens().color(ColorRole::Accent); },
                                     _content));
    auto* title = new ThemedLabel(
        QStringLiteral("Forecast"), [] { return AppleTypography::role(AppleTypography::semibold(), 13).toFont(); },
        [] { return currentTokens().color(ColorRole::TextPrimary); }, _content);
    header->addWidget(title);
    _caption = new UsageForecastCaption(QString(), small, muted, _content);
    _caption->setObjectName(QStringLiteral("forecast_tooltip"));
    _caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(_caption, 1);
    column->addLayout(header);

    _bars = new UsageForecastBars(this);
    _bars->setParent(_content);
    column->addWidget(_bars);

    auto* verdictRow = new QHBoxLayout;
    verdictRow->setSpacing(6);
    auto* icon = new GlyphLabel(kForecastInfoGlyph, 13, [this] { return forecastToneColor(verdictTone()); }, _content);
    _verdictIcon = icon;
    verdictRow->addWidget(icon, 0, Qt::AlignTop);
    _verdict = new ThemedLabel(QString(), small, [this] { return forecastToneColor(verdictTone()); }, _content);
    _verdict->setObjectName(QStringLiteral("forecast_banner"));
    _verdict->setWordWrap(true);
    verdictRow->addWidget(_verdict, 1);
    column->addLayout(verdictRow);

    render();
}

void UsageForecastChart::setForecast(Json forecast)
{
    _forecast = forecast.is_object() ? std::move(forecast) : Json::object();
    render();
}

std::vector<Json> UsageForecastChart::days() const
{
    return JsonRead::objectList(_forecast, "daily");
}

void UsageForecastChart::selectDay(int index)
{
    if (index < 0 || index >= static_cast<int>(days().size()))
        return;
    _selected = index;
    render();
}

QString UsageForecastChart::caption() const
{
    const std::vector<Json> all = days();
    if (_selected && *_selected < static_cast<int>(all.size())) {
        const Json& day = all[static_cast<std::size_t>(*_selected)];
        // A day without a date still reads as a figure.
        QString text = usageShortDate(JsonRead::text(day, "day").value_or(QString())) + QStringLiteral(": Rs ")
            + QString::number(JsonRead::number(day, "inr").value_or(0), 'f', 2);
        if (JsonRead::boolean(day, "actual") == false)
            text += QStringLiteral(" (forecast)");
        return text;
    }
    QString lastDay = QStringLiteral("month-end");
    if (!all.empty()) {
        if (const std::optional<QString> day = JsonRead::text(all.back(), "day"))
            lastDay = usageShortDate(*day);
    }
    return QStringLiteral("Projected ~Rs ") + forecastRupees0(JsonRead::number(_forecast, "projected_month_end_inr").value_or(0))
        + QStringLiteral(" by ") + lastDay;
}

QString UsageForecastChart::verdict() const
{
    const double projected = JsonRead::number(_forecast, "projected_month_end_inr").value_or(0);
    const std::optional<double> cap = JsonRead::number(_forecast, "cap_inr");
    const QString lead = QStringLiteral("On track to spend ~Rs ") + forecastRupees0(projected);
    if (!cap)
        return lead + QStringLiteral(" this month");
    if (JsonRead::boolean(_forecast, "projected_over_cap").value_or(false)) {
        return lead + QStringLiteral(" — Rs ")
            + forecastRupees0(JsonRead::number(_forecast, "projected_overage_inr").value_or(0))
            + QStringLiteral(" over your Rs ") + forecastRupees0(*cap) + QStringLiteral(" cap");
    }
    return lead + QStringLiteral(" of Rs ") + forecastRupees0(*cap) + QStringLiteral(" this month");
}

UsageForecastChart::Tone UsageForecastChart::verdictTone() const
{
    const double projected = JsonRead::number(_forecast, "projected_month_end_inr").value_or(0);
    const std::optional<double> cap = JsonRead::number(_forecast, "cap_inr");
    if (!cap)
        return Tone::muted;
    if (JsonRead::boolean(_forecast, "projected_over_cap").value_or(false))
        return Tone::error;
    if (*cap > 0 && projected / *cap >= 0.8)
        return Tone::warning;
    return Tone::success;
}

std::vector<double> UsageForecastChart::barShares() const
{
    const std::vector<Json> all = days();
    double largest = 0;
    for (const Json& day : all)
        largest = std::max(largest, JsonRead::number(day, "inr").value_or(0));
    std::vector<double> shares;
    shares.reserve(all.size());
    for (const Json& day : all) {
        const double share = largest > 0 ? JsonRead::number(day, "inr").value_or(0) / largest : 0.0;
        shares.push_back(std::clamp(share, kMinBarShare, 1.0));
    }
    return shares;
}

QColor UsageForecastChart::barColor(int index) const
{
    const AppTokens& tokens = currentTokens();
    if (_selected && *_selected == index)
        return tokens.colors.meTertiary.isValid() ? tokens.colors.meTertiary : tokens.colors.meSecondary;
    const std::vector<Json> all = days();
    const bool actual = index >= 0 && index < static_cast<int>(all.size())
        ? JsonRead::boolean(all[static_cast<std::size_t>(index)], "actual").value_or(true)
        : true;
    if (actual)
        return tokens.color(ColorRole::Accent);
    return withOpacity(tokens.color(ColorRole::TextSecondary), 0.45);
}

QSize UsageForecastChart::sizeHint() const
{
    return _content->isHidden() ? QSize(0, 0) : QWidget::sizeHint();
}

QSize UsageForecastChart::minimumSizeHint() const
{
    return _content->isHidden() ? QSize(0, 0) : QWidget::minimumSizeHint();
}

void UsageForecastChart::render()
{
    const bool empty = days().empty();
    _content->setHidden(empty);
    setMaximumHeight(empty ? 0 : QWIDGETSIZE_MAX);
    if (empty)
        return;
    _caption->setText(caption());
    _caption->setToolTip(_caption->text());
    _verdict->setText(verdict());
    _verdictIcon->setGlyph(verdictTone() == Tone::error ? kForecastAlertGlyph
                   : verdictTone() == Tone::muted ? kForecastInfoGlyph
                                                  : kForecastOnTrackGlyph);
    _verdictIcon->update();
    _verdict->setColorSource([this] { return forecastToneColor(verdictTone()); });
    _bars->update();
    updateGeometry();
}

} // namespace tolvik
