#include "screens/goals/goal_summary.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/goals/goal_format.h"
#include "providers/goals/goals_notifier.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/assistant/ask_wendo_button.h"
#include "screens/goals/goal_person_names.h"
#include "screens/goals/latest_from_wendo.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/tabular_figures.h"
#include "widgets/goals/goal_status_views.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/text/app_input.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvik {

namespace {

QLabel* goalSummaryLabel(const QString& text, const TextStyle& style, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QString goalSummaryMetricName(const GoalMetric& metric)
{
    return metric.name.isEmpty() ? QStringLiteral("Number") : metric.name;
}

TextStyle goalSummaryValueStyle()
{
    return AppleTypography::headingLgStyle().withLineHeight(1.2);
}

// The value as a pressable area: highlighted while hovered, "Update the number" as its tooltip.
class GoalMetricValueButton : public AppInteraction
{
public:
    explicit GoalMetricValueButton(QString text)
        : _text(std::move(text)), _font(goalSummaryValueStyle().toFont())
    {
        setObjectName(QStringLiteral("goal-metric-value"));
        setToolTip(QStringLiteral("Update the number"));
        setAccessibleName(_text);
        setTouchTarget(false);
    }

protected:
    QSize contentSize() const override
    {
        const QFontMetricsF metrics(_font);
        return QSize(int(std::ceil(tabularFiguresWidth(metrics, _text))) + 8, int(std::ceil(metrics.height())) + 2);
    }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        if (state.hot() || state.focused) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(state.pressed ? 10 : 5));
            painter.drawRoundedRect(box, tokens.radii.small, tokens.radii.small);
        }
        painter.setFont(_font);
        painter.setPen(tokens.ink(90));
        drawTabularFigures(painter, box.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, _text);
    }

private:
    QString _text;
    QFont _font;
};

// The pace mark: painted at each paint so that it follows the theme.
class GoalPaceMark : public QWidget
{
public:
    explicit GoalPaceMark(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("goal-pace-mark"));
        setFixedSize(2, PaceBar::kHeight);
        setToolTip(QStringLiteral("Expected by today"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().ink(80));
    }
};

} // namespace

QString goalTitleOr(const Goal& goal)
{
    const QString& title = goal.task->title;
    return title.trimmed().isEmpty() ? QStringLiteral("this goal") : title;
}

QString goalMetricEditText(std::optional<double> reading)
{
    if (!reading || !std::isfinite(*reading))
        return {};
    const double value = *reading;
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> goalMetricTyped(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// ---- pace bar ----

PaceBar::PaceBar(double fraction, std::optional<double> expected, QString label, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("goal-pace-bar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setValues(fraction, expected, std::move(label));
}

void PaceBar::setValues(double fraction, std::optional<double> expected, QString label)
{
    _fraction = std::isfinite(fraction) ? fraction : 0;
    _expected = expected && std::isfinite(*expected) ? expected : std::nullopt;
    _label = std::move(label);
    setAccessibleName(_label);
    setAccessibleDescription(valueText());
    if (_expected && !_mark) {
        _mark = new GoalPaceMark(this);
        _mark->show();
    } else if (!_expected && _mark) {
        delete _mark;
        _mark = nullptr;
    }
    if (_mark) {
        const int percent = int(std::lround(*_expected * 100));
        _mark->setAccessibleName(QStringLiteral("Expected by today: ") + QString::number(percent) + QLatin1Char('%'));
    }
    placeMark();
    update();
}

QString PaceBar::valueText() const
{
    return QString::number(std::lround(_fraction * 100)) + QLatin1Char('%');
}

void PaceBar::placeMark()
{
    if (!_mark || !_expected)
        return;
    const double at = width() * std::clamp(*_expected, 0.0, 1.0) - 1;
    _mark->move(int(std::floor(at)), 0);
}

void PaceBar::resizeEvent(QResizeEvent*)
{
    placeMark();
}

void PaceBar::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, (kHeight - 4) / 2.0, width(), 4);
    painter.setBrush(tokens.ink(8));
    painter.drawRoundedRect(track, 2, 2);
    const double filled = track.width() * std::clamp(_fraction, 0.0, 1.0);
    if (filled > 0) {
        painter.setBrush(AppleColors::getPrimary(tokens.brightness));
        painter.drawRoundedRect(QRectF(track.left(), track.top(), filled, track.height()), 2, 2);
    }
}

// ---- the number ----

GoalMetricValue::GoalMetricValue(StateContainer& state, Goal goal, bool canEdit, QWidget* parent)
    : QWidget(parent), _state(&state), _goal(std::move(goal)), _canEdit(canEdit)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    _target = goalSummaryLabel(QString(), AppleTypography::bodyStyle(), currentTokens().ink(40));
    rebuildValue();
}

GoalMetricValue::~GoalMetricValue() = default;

void GoalMetricValue::setGoal(Goal goal, bool canEdit)
{
    _goal = std::move(goal);
    _canEdit = canEdit;
    if (!isEditing())
        rebuildValue();
    else
        _target->setText(targetText());
}

QString GoalMetricValue::valueText() const
{
    return _goal.planning.metric ? metricParts(*_goal.planning.metric).first : QString();
}

QString GoalMetricValue::targetText() const
{
    return _goal.planning.metric ? metricParts(*_goal.planning.metric).second : QString();
}

void GoalMetricValue::rebuildValue()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    delete _value;
    _value = nullptr;
    const QString value = valueText();
    if (_canEdit) {
        auto* button = new GoalMetricValueButton(value);
        connect(button, &AppInteraction::tapped, this, [this] { startEditing(); });
        _value = button;
    } else {
        QLabel* plain = goalSummaryLabel(value, goalSummaryValueStyle(), currentTokens().ink(90));
        plain->setObjectName(QStringLiteral("goal-metric-value"));
        _value = plain;
    }
    row->insertWidget(0, _value, 0, Qt::AlignBottom);
    _target->setText(targetText());
    if (row->indexOf(_target) < 0)
        row->addWidget(_target, 0, Qt::AlignBottom);
    _target->show();
}

void GoalMetricValue::startEditing()
{
    if (!_canEdit || isEditing() || !_goal.planning.metric)
        return;
    const GoalMetric& metric = *_goal.planning.metric;
    _field = new AppInput(AppInputVariant::inline_);
    _field->setObjectName(QStringLiteral("goal-metric-field"));
    _field->setFixedWidth(112);
    _field->setTextStyle(goalSummaryValueStyle());
    _field->setHintText(goalSummaryMetricName(metric) + QStringLiteral(" now"));
    _field->setText(goalMetricEditText(metric.current));
    _field->editor()->installEventFilter(this);
    _field->editor()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(_field, &AppInput::submitted, this, [this] {
        if (_field)
            _field->editor()->clearFocus();
    });
    _value->hide();
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->insertWidget(0, _field, 0, Qt::AlignBottom);
    QPointer<AppInput> field(_field);
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->editor()->setFocus(Qt::OtherFocusReason);
    });
}

void GoalMetricValue::cancel()
{
    if (!isEditing())
        return;
    AppInput* field = _field;
    _field = nullptr;
    field->editor()->removeEventFilter(this);
    field->hide();
    field->deleteLater();
    rebuildValue();
}

void GoalMetricValue::commit()
{
    if (!isEditing())
        return;
    const QString text = _field->text().trimmed();
    cancel();
    const std::optional<double> value = goalMetricTyped(text);
    if (!value || !_state || !_goal.planning.metric)
        return;
    if (_goal.planning.metric->current == *value)
        return;
    QCoro::Task<std::optional<QString>> write = _state->read(goalsProvider).recordMetric(_goal.id(), *value);
    QPointer<GoalMetricValue> self(this);
    spawn([](QPointer<GoalMetricValue> view, QCoro::Task<std::optional<QString>> pending) -> QCoro::Task<void> {
        const std::optional<QString> sentence = co_await pending;
        if (!sentence || !view)
            co_return;
        if (SnackBarHost* snacks = SnackBarHost::forWidget(view))
            snacks->show(SnackBarRequest{.text = *sentence});
    }(self, std::move(write)),
          "record a goal's number");
}

bool GoalMetricValue::eventFilter(QObject* watched, QEvent* event)
{
    if (_field && watched == _field->editor()) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                cancel();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The field is deleted later; the commit must not run inside its own focus change twice.
            QTimer::singleShot(0, this, [this] { commit(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the card ----

GoalSummary::GoalSummary(StateContainer& state, Goal goal, bool canEdit, QWidget* parent)
    : QWidget(parent), _state(&state), _goal(std::move(goal)), _canEdit(canEdit)
{
    setObjectName(QStringLiteral("goal-summary"));
    _names = new GoalPersonNames(state, this);
    connect(_names, &GoalPersonNames::changed, this, [this] { rebuildUpper(); });
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(16, 14, 16, 0);
    _column->setSpacing(10);
    _latest = new LatestFromWendo(state, _goal);
    rebuildUpper();
    _column->addWidget(_latest);
}

GoalSummary::~GoalSummary() = default;

void GoalSummary::setGoal(Goal goal, bool canEdit)
{
    _goal = std::move(goal);
    _canEdit = canEdit;
    rebuildUpper();
    _latest->setGoal(_goal);
}

QStringList GoalSummary::texts() const
{
    QStringList out;
    if (!_upper)
        return out;
    for (const QLabel* label : _upper->findChildren<QLabel*>())
        if (label->isVisibleTo(this) && !label->text().isEmpty())
            out.append(label->text());
    return out;
}

void GoalSummary::rebuildUpper()
{
    const AppTokens& tokens = currentTokens();
    const std::optional<GoalMetric> metric =
        _goal.planning.metric ? std::optional<GoalMetric>(*_goal.planning.metric) : std::nullopt;
    // The number field outlives a rebuild so that a reread does not end editing.
    if (_metric && metric) {
        _metric->setParent(nullptr);
        _metric->setGoal(_goal, _canEdit);
    } else if (_metric) {
        delete _metric;
        _metric = nullptr;
    }
    delete _upper;
    _pace = nullptr;
    _upper = new QWidget;
    _upper->setObjectName(QStringLiteral("goal-summary-upper"));
    auto* column = new QVBoxLayout(_upper);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    const TextStyle caption = AppleTypography::captionStyle();

    if (!metric) {
        left->addWidget(goalSummaryLabel(QStringLiteral("No number yet"), caption, tokens.ink(50)));
        const qint64 open = _goal.progress.total - _goal.progress.dropped;
        const QString count = open < 1 ? QStringLiteral("Nothing beneath it yet")
                                       : QString::number(_goal.progress.done) + QStringLiteral(" of ")
                                             + QString::number(open) + QStringLiteral(" tasks done");
        QLabel* countLabel = goalSummaryLabel(count, AppleTypography::bodySmStyle(), tokens.ink(80));
        countLabel->setObjectName(QStringLiteral("goal-task-count"));
        left->addWidget(countLabel);
        line->addLayout(left);
        line->addStretch(1);
        if (_state) {
            AskWendoButtonConfig ask;
            ask.goal = _goal;
            ask.label = QStringLiteral("Pick a number with Wendo");
            ask.prompt = QStringLiteral("Help me pick one number to track \"") + goalTitleOr(_goal)
                         + QStringLiteral("\" and where to read it from.");
            ask.variant = AppButtonVariant::outline;
            ask.size = AppButtonSize::sm;
            auto* button = new AskWendoButton(*_state, std::move(ask));
            button->setObjectName(QStringLiteral("goal-pick-number"));
            line->addWidget(button, 0, Qt::AlignTop);
        }
        column->addLayout(line);
        const double fraction = _goal.progress.percent ? double(*_goal.progress.percent) / 100.0 : 0.0;
        _pace = new PaceBar(fraction, _goal.expectedProgress, QStringLiteral("Tasks done"));
    } else {
        left->addWidget(goalSummaryLabel(metric->name, caption, tokens.ink(50)));
        if (!_metric && _state)
            _metric = new GoalMetricValue(*_state, _goal, _canEdit);
        if (_metric)
            left->addWidget(_metric);
        line->addLayout(left);
        line->addStretch(1);
        if (const std::optional<QString> checked = checkedLabel(*metric)) {
            // The checked line: when and, with a provenance, who; the source under it.
            auto* checkedColumn = new QVBoxLayout;
            checkedColumn->setSpacing(2);
            auto* checkedRow = new QHBoxLayout;
            checkedRow->setSpacing(0);
            QLabel* checkedText = goalSummaryLabel(*checked, caption, tokens.ink(50));
            checkedText->setObjectName(QStringLiteral("goal-metric-checked"));
            checkedRow->addWidget(checkedText);
            if (metric->provenance) {
                checkedRow->addWidget(goalSummaryLabel(QStringLiteral(" · "), caption, tokens.ink(50)));
                const Instant now = _state ? windowNow(*_state) : Instant();
                const QString source = provenanceSource(*metric->provenance, _names->resolverFor(_goal));
                auto* note = new GoalProvenanceNote(source, updatedAgo(metric->checkedAt, metric->provenance->confirmedAt, now),
                                                    caption.withColor(tokens.ink(50)));
                // The card's right end is as wide as the note asks, up to a limit.
                note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
                note->setMinimumWidth(std::min(note->sizeHint().width(), 260));
                checkedRow->addWidget(note, 1);
            }
            checkedColumn->addLayout(checkedRow);
            if (metric->source)
                checkedColumn->addWidget(goalSummaryLabel(*metric->source, caption, tokens.ink(50)));
            line->addLayout(checkedColumn);
        } else {
            QLabel* evidence = goalSummaryLabel(QStringLiteral("Needs evidence"), caption, tokens.colors.warning);
            evidence->setObjectName(QStringLiteral("goal-needs-evidence"));
            line->addWidget(evidence, 0, Qt::AlignTop);
        }
        column->addLayout(line);
        _pace = new PaceBar(double(metricPercent(*metric)) / 100.0, _goal.expectedProgress,
                            goalSummaryMetricName(*metric) + QStringLiteral(" progress"));
    }
    column->addWidget(_pace);
    _column->insertWidget(0, _upper);
}

void GoalSummary::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.ink(10), 1));
    painter.setBrush(tokens.colors.popover);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
}

} // namespace tolvik
