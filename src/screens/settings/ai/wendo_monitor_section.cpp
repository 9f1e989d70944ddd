#include "screens/settings/ai/wendo_monitor_section.h"

#include "screens/settings/ai/wendo_monitor_parts.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/admin/wendo_monitor_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/display/amount_text.h"
#include "widgets/display/clamped_text.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/text/themed_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kWendoRefreshGlyph = 0xE145; // refresh-cw
constexpr double kWendoTileAspect = 2.4;

QFont wendoTileValueFont(double size)
{
    return AppleTypography::role(AppleTypography::bold(), size).toFont();
}

} // namespace

QColor wendoToneColor(WendoTone tone)
{
    const Brightness brightness = ThemeController::instance().brightness();
    const AppTokens& tokens = currentTokens();
    switch (tone) {
    case WendoTone::normal: return tokens.color(ColorRole::TextPrimary);
    case WendoTone::muted: return tokens.ink(60);
    case WendoTone::success: return AppleColors::getSuccess(brightness);
    case WendoTone::danger: return AppleColors::getDestructive(brightness);
    case WendoTone::warning: return AppleColors::getWarning(brightness);
    case WendoTone::accent: return tokens.color(ColorRole::Accent);
    case WendoTone::neutral: return tokens.ink(40);
    case WendoTone::error: return tokens.color(ColorRole::Error);
    }
    return tokens.color(ColorRole::TextPrimary);
}

QString wendoPercentText(double rate)
{
    return QString::number(qint64(std::llround(rate * 100))) + QLatin1Char('%');
}

QString wendoCostText(double usd)
{
    return QLatin1Char('$') + QString::number(usd, 'f', 4);
}

QString wendoGlobalFieldText(const GlobalLimit& limit)
{
    return QString::number(qint64(std::llround(limit.cap + limit.baseCap)));
}

QString wendoGlobalSpendText(const GlobalLimit& limit)
{
    QString text = QStringLiteral("₹") + QString::number(qint64(std::llround(limit.spent))) + QStringLiteral(" / ₹")
        + QString::number(qint64(std::llround(limit.cap)));
    if (limit.tripped)
        text += QStringLiteral(" · TRIPPED");
    return text;
}

QString wendoUserSubtitle(const UserUsageRow& row)
{
    QString text = QStringLiteral("₹") + QString::number(row.spentInr, 'f', 2) + QStringLiteral(" / ₹")
        + QString::number(qint64(std::llround(row.capInr)));
    if (row.override)
        text += QStringLiteral(" (override)");
    return text;
}

QString wendoCapDialogText(const UserUsageRow& row, double capDefault)
{
    return QString::number(qint64(std::llround(row.capInr + capDefault)));
}

std::optional<qint64> wendoGlobalCapFrom(const QString& text)
{
    bool ok = false;
    const qint64 cap = text.trimmed().toLongLong(&ok);
    if (!ok || cap <= 0)
        return std::nullopt;
    return cap;
}

std::optional<double> wendoCapDialogValue(const QString& text)
{
    bool ok = false;
    const double cap = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(cap) || cap < 1)
        return std::nullopt;
    return cap;
}

WendoTone wendoStatusTone(const QString& status)
{
    if (status == u"failed")
        return WendoTone::danger;
    if (status == u"completed")
        return WendoTone::success;
    if (status == u"running")
        return WendoTone::accent;
    return WendoTone::neutral;
}

// Tiles

WendoStatTile::WendoStatTile(QString label, QString value, WendoTone tone, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _value(std::move(value)), _tone(tone)
{
    setObjectName(QStringLiteral("wendo-tile-") + _label);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumHeight(48);
    setAccessibleName(_label + QStringLiteral(": ") + _value);
}

int WendoStatTile::heightForWidth(int width) const
{
    return std::max(48, int(std::lround(width / kWendoTileAspect)));
}

QSize WendoStatTile::sizeHint() const
{
    return {240, heightForWidth(240)};
}

double WendoStatTile::valuePointSize() const
{
    const QRectF box = QRectF(rect()).adjusted(12, 0, -12, 0);
    double size = AppFontSizes::headingXl();
    const double floor = AppFontSizes::caption();
    const double room = std::max(1.0, box.width());
    while (size > floor && QFontMetricsF(wendoTileValueFont(size)).horizontalAdvance(_value) > room)
        size -= 1;
    return size;
}

void WendoStatTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, tokens.radii.large, tokens.radii.large);
    painter.fillPath(path, tokens.color(ColorRole::Surface));
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.drawPath(path);

    const QRectF inner = QRectF(rect()).adjusted(12, 8, -12, -8);
    const QFont labelFont = AppleTypography::captionStyle().toFont();
    painter.setFont(labelFont);
    painter.setPen(wendoToneColor(WendoTone::muted));
    const QFontMetricsF labelMetrics(labelFont);
    const QRectF labelBox(inner.left(), inner.top(), inner.width(), labelMetrics.height());
    painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(_label, Qt::ElideRight, inner.width()));

    const QFont valueFont = wendoTileValueFont(valuePointSize());
    painter.setFont(valueFont);
    painter.setPen(wendoToneColor(_tone));
    const QRectF valueBox(inner.left(), labelBox.bottom(), inner.width(), inner.bottom() - labelBox.bottom());
    painter.drawText(valueBox, Qt::AlignLeft | Qt::AlignVCenter, _value);
}

// Section

WendoMonitorSection::WendoMonitorSection(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("wendo-monitor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new ThemedLabel(
        QStringLiteral("Wendo Monitor"), [] { return AppleTypography::headingStyle().toFont(); },
        [] { return wendoToneColor(WendoTone::normal); });
    title->setObjectName(QStringLiteral("wendo-monitor-title"));
    header->addWidget(title);
    header->addStretch(1);
    auto* refresh = new AppIconButton(kWendoRefreshGlyph, QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("wendo-monitor-refresh"));
    connect(refresh, &AppInteraction::tapped, this, [this] { refreshAll(); });
    header->addWidget(refresh);
    _window = new OptionPicker;
    _window->setObjectName(QStringLiteral("wendo-monitor-window"));
    _window->setSemanticLabel(QStringLiteral("Window"));
    QList<PickerOption> windows;
    for (int days : {1, 7, 30, 90})
        windows.append(PickerOption{days, QString::number(days) + QLatin1Char('d')});
    _window->setOptions(windows);
    _window->setPlacement(MenuSide::bottom, MenuAlign::end);
    _window->setMenuWidth(120);
    auto& window = state.read(wendoWindowProvider);
    listen(window, this, [this](int days) { _window->setValue(days); }, true);
    QPointer<StateContainer> owner(&state);
    _window->setOnChanged([owner](const QVariant& value) {
        if (!owner)
            return;
        bool ok = false;
        const int days = value.toInt(&ok);
        owner->read(wendoWindowProvider).setState(ok && days > 0 ? days : 7);
    });
    header->addWidget(_window);
    column->addLayout(header);

    _tabs = new AppTabs;
    _tabs->setObjectName(QStringLiteral("wendo-monitor-tabs"));
    _tabs->setVariant(AppTabsVariant::segmented);
    _tabs->setTabs({AppTabItem{0, QStringLiteral("Overview")}, AppTabItem{1, QStringLiteral("Runs")},
                    AppTabItem{2, QStringLiteral("Limits")}});
    _tabs->setValue(0);
    connect(_tabs, &AppTabs::valueChosen, this, [this](const QVariant& value) { selectTab(value.toInt()); });
    column->addWidget(_tabs, 0, Qt::AlignLeft);

    _tabArea = new QVBoxLayout;
    _tabArea->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_tabArea, 1);
    buildTab();
}

WendoMonitorSection::~WendoMonitorSection() = default;

void WendoMonitorSection::selectTab(int tab)
{
    if (tab < 0 || tab > 2 || tab == _tab)
        return;
    _tab = tab;
    _tabs->setValue(tab);
    buildTab();
}

void WendoMonitorSection::refreshAll()
{
    if (!_state)
        return;
    _state->read(wendoSummaryProvider).refresh();
    _state->read(wendoByModelProvider).refresh();
    _state->read(wendoRunsProvider).refresh();
    _state->read(wendoGlobalLimitProvider).refresh();
    _state->read(wendoUserUsageProvider).refresh();
}

void WendoMonitorSection::buildTab()
{
    if (_current)
        discardLayoutWidget(_tabArea, _current);
    _current = nullptr;
    if (!_state)
        return;
    if (_tab == 0)
        _current = new WendoOverviewTab(*_state, this);
    else if (_tab == 1)
        _current = new RunsTab(*_state, this);
    else
        _current = new LimitsTab(*_state, this);
    _tabArea->addWidget(_current, 1);
}

// Overview

QScrollArea* wendoScrollColumn(QWidget* owner, QVBoxLayout** column, int bottom)
{
    auto* scroll = new QScrollArea(owner);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* inside = new QWidget;
    inside->setAutoFillBackground(false);
    *column = new QVBoxLayout(inside);
    (*column)->setContentsMargins(0, 0, 0, bottom);
    (*column)->setSpacing(8);
    scroll->setWidget(inside);
    return scroll;
}

QWidget* wendoCentred(QWidget* child)
{
    auto* box = new QWidget;
    auto* line = new QVBoxLayout(box);
    line->addStretch(1);
    line->addWidget(child, 0, Qt::AlignCenter);
    line->addStretch(1);
    return box;
}

ThemedLabel* wendoText(const QString& text, WendoTone tone, TextStyle style, const char* name)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [tone] { return wendoToneColor(tone); });
    label->setTextFormat(Qt::PlainText);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

QWidget* wendoSpinnerBox()
{
    auto* spinner = new AppSpinner(AppSpinnerSize::md);
    spinner->setObjectName(QStringLiteral("wendo-spinner"));
    return wendoCentred(spinner);
}

QWidget* wendoFailure(const QString& error)
{
    auto* text = wendoText(QStringLiteral("Failed: ") + error, WendoTone::error, AppleTypography::bodyStyle(),
                           "wendo-failed");
    text->setWordWrap(true);
    return text;
}

WendoOverviewTab::WendoOverviewTab(StateContainer& state, QWidget* parent)
    : QWidget(parent), _state(&state), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("wendo-overview"));
    _column->setContentsMargins(0, 0, 0, 0);
    auto& summary = state.read(wendoSummaryProvider);
    auto& byModel = state.read(wendoByModelProvider);
    summary.ensureLoaded();
    byModel.ensureLoaded();
    listen(summary, this, [this](const TeamLoadState<WendoSummary>&) { render(); });
    listen(byModel, this, [this](const TeamLoadState<QList<ByModelRow>>&) { render(); });
    render();
}

void WendoOverviewTab::render()
{
    if (!_state)
        return;
    if (_body)
        discardLayoutWidget(_column, _body);
    const TeamLoadState<WendoSummary>& summary = _state->read(wendoSummaryProvider).state();
    if (summary.error && !summary.isLoading) {
        auto* box = new QWidget(this);
        auto* line = new QVBoxLayout(box);
        line->setContentsMargins(0, 8, 0, 0);
        line->addWidget(wendoFailure(*summary.error));
        line->addStretch(1);
        _body = box;
    } else if (!summary.value) {
        _body = wendoSpinnerBox();
    } else {
        const WendoSummary& figures = *summary.value;
        QVBoxLayout* column = nullptr;
        const int clearance = floatingComposerClearance(window() ? window()->width() : width());
        QScrollArea* scroll = wendoScrollColumn(this, &column, clearance);
        scroll->setObjectName(QStringLiteral("wendo-overview-scroll"));
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(8);
        const std::optional<qint64> p95 = figures.latencyMs.p95;
        WendoStatTile* tiles[] = {
            new WendoStatTile(QStringLiteral("Success"), wendoPercentText(figures.successRate), WendoTone::success),
            new WendoStatTile(QStringLiteral("Failure"), wendoPercentText(figures.failureRate),
                              figures.failureRate > 0 ? WendoTone::danger : WendoTone::normal),
            new WendoStatTile(QStringLiteral("Runs"), QString::number(figures.total), WendoTone::normal),
            new WendoStatTile(QStringLiteral("p95"), p95 ? formatSeconds(*p95) : QStringLiteral("—"),
                              WendoTone::normal),
            new WendoStatTile(QStringLiteral("Cost"), wendoCostText(figures.costUsd), WendoTone::normal),
            new WendoStatTile(QStringLiteral("Running"), QString::number(figures.running),
                              figures.running >= 1 ? WendoTone::accent : WendoTone::normal),
        };
        for (int i = 0; i < 6; ++i)
            grid->addWidget(tiles[i], i / 2, i % 2);
        column->addLayout(grid);
        if (figures.truncated) {
            auto* note = wendoText(QStringLiteral("Showing most recent runs only — metrics may be partial."),
                                   WendoTone::warning, AppleTypography::captionStyle(), "wendo-truncated");
            note->setWordWrap(true);
            column->addWidget(note);
        }
        column->addSpacing(8);
        column->addWidget(new SectionLabel(QStringLiteral("BY MODEL"), SectionLabelDensity::panel, std::nullopt));
        const TeamLoadState<QList<ByModelRow>>& models = _state->read(wendoByModelProvider).state();
        // Figures per model show nothing while loading or failed.
        if (models.value && !(models.error && !models.isLoading)) {
            for (const ByModelRow& row : *models.value) {
                auto* line = new QWidget;
                line->setObjectName(QStringLiteral("wendo-model-row"));
                auto* cells = new QHBoxLayout(line);
                cells->setContentsMargins(0, 4, 0, 4);
                auto* name = new ClampedText(
                    row.model, [] { return AppleTypography::bodyStyle().toFont(); },
                    [] { return wendoToneColor(WendoTone::normal); }, 1);
                name->setObjectName(QStringLiteral("wendo-model-name"));
                name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                name->setToolTip(row.model);
                cells->addWidget(name, 2);
                auto* runs = wendoText(QString::number(row.runs), WendoTone::muted, AppleTypography::bodyStyle(),
                                       "wendo-model-runs");
                runs->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                cells->addWidget(runs, 1);
                auto* success = wendoText(wendoPercentText(row.successRate), WendoTone::success,
                                          AppleTypography::bodyStyle(), "wendo-model-success");
                success->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                cells->addWidget(success, 1);
                const std::optional<qint64> modelP95 = row.latencyMs.p95;
                auto* latency = wendoText(modelP95 ? formatSeconds(*modelP95) : QStringLiteral("—"), WendoTone::muted,
                                          AppleTypography::bodyStyle(), "wendo-model-p95");
                latency->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                cells->addWidget(latency, 1);
                column->addWidget(line);
            }
        }
        column->addStretch(1);
        _body = scroll;
    }
    _body->setParent(this);
    _column->addWidget(_body, 1);
    _body->show();
}

} // namespace tolvik
