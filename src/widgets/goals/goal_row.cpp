#include "widgets/goals/goal_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"
#include "models/goals/goal_row_rules.h"
#include "models/goals/goal_status_look.h"
#include "widgets/goals/goal_status_views.h"
#include "widgets/display/task_status_icons.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tolvik {

namespace {

constexpr char32_t kGoalRowChevron = 0xE06F; // chevron-right
constexpr char32_t kGoalRowBlocked = 0xE084;
const QString kGoalRowSeparator = QStringLiteral("  ·  ");

QString goalRowCss(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

QString goalRowSpan(const QString& text, const QColor& color)
{
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(goalRowCss(color), text.toHtmlEscaped());
}

// One line, cut with an ellipsis when it does not fit.
class GoalRowElidedLabel final : public QLabel
{
public:
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect box = contentsRect();
        painter.drawText(box, int(alignment() | Qt::TextSingleLine),
                         fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    }
};

QLabel* goalRowLabel(const TextStyle& style, const QColor& color, bool elided = false)
{
    QLabel* label = elided ? new GoalRowElidedLabel : new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

// ---- fold toggle ----

GoalRowFoldToggle::GoalRowFoldToggle(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("goal-row-fold"));
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    _animation = new QVariantAnimation(this);
    _animation->setDuration(150);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _turn = value.toDouble();
        update();
    });
}

void GoalRowFoldToggle::setFold(bool open, const QString& title)
{
    setAccessibleName((open ? QStringLiteral("Collapse") : QStringLiteral("Expand")) + QStringLiteral(" strategies of ")
                      + title);
    if (open == _open)
        return;
    _open = open;
    const double target = open ? 1.0 : 0.0;
    // Nothing animates unseen.
    if (!isVisible()) {
        _animation->stop();
        _turn = target;
        update();
        return;
    }
    _animation->stop();
    _animation->setStartValue(_turn);
    _animation->setEndValue(target);
    _animation->start();
}

void GoalRowFoldToggle::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hot = _hot || _pressed;
    if (hot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(10));
        painter.drawRoundedRect(QRectF(rect()), tokens.radii.small, tokens.radii.small);
    }
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(90.0 * _turn);
    QFont font(ThemeFonts::iconFamily());
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(tokens.ink(hot ? 60 : 30));
    painter.drawText(QRectF(-14, -14, 28, 28), Qt::AlignCenter, QString::fromUcs4(&kGoalRowChevron, 1));
}

void GoalRowFoldToggle::enterEvent(QEnterEvent*)
{
    _hot = true;
    update();
}

void GoalRowFoldToggle::leaveEvent(QEvent*)
{
    _hot = false;
    _pressed = false;
    update();
}

void GoalRowFoldToggle::mousePressEvent(QMouseEvent* event)
{
    _pressed = event->button() == Qt::LeftButton;
    update();
    event->accept();
}

void GoalRowFoldToggle::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = _pressed;
    _pressed = false;
    update();
    event->accept();
    if (wasPressed && rect().contains(event->position().toPoint()))
        Q_EMIT toggled();
}

void GoalRowFoldToggle::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT toggled();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- blocked line ----

GoalBlockedLine::GoalBlockedLine(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("goal-blocked-line"));
    const AppTokens& tokens = currentTokens();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(4);
    _mark = new QLabel(QString::fromUcs4(&kGoalRowBlocked, 1));
    QFont icon(ThemeFonts::iconFamily());
    icon.setPixelSize(12);
    _mark->setFont(icon);
    QPalette red = _mark->palette();
    red.setColor(QPalette::WindowText, tokens.colors.destructive);
    _mark->setPalette(red);
    _mark->setAccessibleName(QStringLiteral("Blocked"));
    row->addWidget(_mark);
    _reason = goalRowLabel(AppleTypography::captionStyle(), tokens.ink(50), true);
    _reason->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(_reason);
    _more = goalRowLabel(AppleTypography::captionStyle(), tokens.ink(40));
    row->addWidget(_more);
    row->addStretch(1);
    hide();
}

void GoalBlockedLine::setGoal(const Goal& goal)
{
    if (goal.blockedCount <= 0 || !goal.topBlocker) {
        hide();
        return;
    }
    const QString reason = goal.topBlocker->reason;
    _reason->setText(reason);
    _reason->setToolTip(reason);
    _more->setText(goal.blockedCount >= 2 ? QStringLiteral("· +%1").arg(goal.blockedCount - 1) : QString());
    _more->setVisible(goal.blockedCount >= 2);
    show();
}

QString GoalBlockedLine::reasonText() const
{
    return isHidden() ? QString() : _reason->text();
}

QString GoalBlockedLine::moreText() const
{
    return isHidden() || _more->isHidden() ? QString() : _more->text();
}

// ---- row ----

GoalRow::GoalRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("goal-row"));
    setAttribute(Qt::WA_Hover);
    const AppTokens& tokens = currentTokens();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);

    _foldSlot = new QWidget;
    _foldSlot->setFixedSize(28, 28);
    _fold = new GoalRowFoldToggle(_foldSlot);
    connect(_fold, &GoalRowFoldToggle::toggled, this, [this] { Q_EMIT foldToggled(_inputs.goal.id()); });
    row->addWidget(_foldSlot, 0, Qt::AlignTop);
    _glyph = new GoalStatusGlyph;
    row->addWidget(_glyph, 0, Qt::AlignTop);
    row->addSpacing(8);

    _column = new QWidget;
    auto* column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    TextStyle titleStyle = AppleTypography::bodyStyle().withWeight(500).withLineHeight(1.25);
    _title = goalRowLabel(titleStyle, tokens.ink(90), true);
    _title->setObjectName(QStringLiteral("goal-row-title"));
    _title->setMinimumWidth(0);
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(_title);
    column->addSpacing(2);
    _meta = new QLabel;
    _meta->setObjectName(QStringLiteral("goal-row-meta"));
    _meta->setTextFormat(Qt::RichText);
    _meta->setWordWrap(true);
    _meta->setFont(AppleTypography::captionStyle().toFont());
    _meta->setTextInteractionFlags(Qt::NoTextInteraction);
    _meta->setMinimumWidth(0);
    column->addWidget(_meta);
    _blocked = new GoalBlockedLine;
    column->addWidget(_blocked);
    row->addWidget(_column, 1);

    _measure = new QWidget(this); // always a child, whichever column holds it
    _measure->setObjectName(QStringLiteral("goal-row-measure"));
    auto* measure = new QVBoxLayout(_measure);
    measure->setContentsMargins(0, 0, 0, 0);
    measure->setSpacing(0);
    _measureFirst = new QLabel;
    _measureFirst->setTextFormat(Qt::RichText);
    _measureFirst->setFont(AppleTypography::bodyStyle().toFont());
    _measureSecond = goalRowLabel(AppleTypography::captionStyle(), tokens.ink(40));
    measure->addWidget(_measureFirst);
    measure->addWidget(_measureSecond);
}

GoalRow::~GoalRow() = default;

void GoalRow::setIconPainter(std::shared_ptr<TaskIconPainter> painter)
{
    _glyph->setIconPainter(std::move(painter));
}

void GoalRow::setInputs(GoalRowInputs inputs)
{
    _inputs = std::move(inputs);
    rebuild();
}

void GoalRow::rebuild()
{
    const AppTokens& tokens = currentTokens();
    const Goal& goal = _inputs.goal;
    const GoalStatusLook look = goalStatusLook(goal);
    const QString title = goalRowTitle(goal);
    _glyph->setLook(look);
    _title->setText(title);
    _title->setToolTip(title);

    // The fold's slot lines rows up even when there is nothing to fold.
    const bool folds = _inputs.fold.has_value();
    _foldSlot->setVisible(folds);
    static_cast<QHBoxLayout*>(layout())->setContentsMargins(folds ? 4 : 12, 8, 12, 8);
    _fold->setVisible(folds && _inputs.fold->count >= 1);
    if (folds)
        _fold->setFold(_inputs.fold->open, title);

    QList<GoalMetaPart> parts = goalMetaParts(goal, _inputs.parentId);
    if (folds && _inputs.fold->count > 0) {
        const qsizetype n = _inputs.fold->count;
        parts.append(GoalMetaPart{false, QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("strategy")
                                                                                   : QStringLiteral("strategies"))});
    }
    std::optional<QString> source;
    std::optional<QString> tip;
    if (look.shown) {
        source = healthSource(*look.shown, _inputs.names);
        if (const std::optional<GoalStatedHealth>& stated = look.shown->stated)
            tip = updatedAgo(stated->at, stated->provenance.confirmedAt, _inputs.now);
    }
    const QColor base = tokens.ink(40);
    const QColor separator = tokens.ink(25);
    QString html;
    QStringList plain;
    for (const GoalMetaPart& part : parts) {
        if (!plain.isEmpty())
            html += goalRowSpan(kGoalRowSeparator, separator);
        html += goalRowSpan(part.text, part.status ? goalStatusColor(look, tokens) : base);
        plain.append(part.text);
        if (part.status && source && !source->isEmpty()) {
            html += goalRowSpan(kGoalRowSeparator, separator) + goalRowSpan(*source, base);
            plain.append(*source);
        }
    }
    _metaPlain = plain.join(kGoalRowSeparator);
    _meta->setText(html);
    _meta->setAccessibleName(_metaPlain);
    _meta->setToolTip(tip.value_or(QString()));
    const QFontMetrics metrics(_meta->font());
    _meta->setMaximumHeight(metaLimited() ? metrics.lineSpacing() * 2 : QWIDGETSIZE_MAX);

    const GoalMeasure measure = goalMeasure(goal);
    if (measure.hasMetric) {
        _measureFirst->setText(goalRowSpan(measure.current + QLatin1Char(' '), tokens.ink(90))
                               + goalRowSpan(measure.target, tokens.ink(40)));
        _measureSecond->setText(measure.checked);
        QPalette palette = _measureSecond->palette();
        palette.setColor(QPalette::WindowText, measure.needsEvidence ? tokens.colors.warning : tokens.ink(40));
        _measureSecond->setPalette(palette);
        _measureFirst->show();
        _measureSecond->show();
        _measure->show();
    } else {
        _measureFirst->hide();
        _measureSecond->setText(measure.line);
        QPalette palette = _measureSecond->palette();
        palette.setColor(QPalette::WindowText, tokens.ink(40));
        _measureSecond->setPalette(palette);
        _measureSecond->setVisible(!measure.line.isEmpty());
        _measure->setVisible(!measure.line.isEmpty());
    }
    _blocked->setGoal(goal);
    placeMeasure();
    setCursor(isTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void GoalRow::placeMeasure()
{
    _beside = _inputs.windowWidth >= 640;
    const Qt::Alignment align = (_beside ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    _measureFirst->setAlignment(align);
    _measureSecond->setAlignment(align);
    auto* row = static_cast<QHBoxLayout*>(layout());
    auto* column = static_cast<QVBoxLayout*>(_column->layout());
    row->removeWidget(_measure);
    column->removeWidget(_measure);
    _measure->layout()->setContentsMargins(_beside ? 8 : 0, _beside ? 4 : 0, 0, 0);
    if (_beside) {
        row->addWidget(_measure, 0, Qt::AlignTop);
    } else {
        column->insertWidget(column->indexOf(_blocked), _measure);
    }
}

QString GoalRow::titleText() const
{
    return _title->text();
}

QString GoalRow::metaText() const
{
    return _metaPlain;
}

QString GoalRow::metaTip() const
{
    return _meta->toolTip();
}

bool GoalRow::metaLimited() const
{
    return _inputs.windowWidth >= 768;
}

bool GoalRow::measureBeside() const
{
    return _beside;
}

QString GoalRow::measureText() const
{
    if (_measure->isHidden())
        return {};
    QStringList lines;
    if (!_measureFirst->isHidden()) {
        const GoalMeasure measure = goalMeasure(_inputs.goal);
        lines.append(measure.current + QLatin1Char(' ') + measure.target);
    }
    if (!_measureSecond->isHidden())
        lines.append(_measureSecond->text());
    return lines.join(QLatin1Char('\n'));
}

bool GoalRow::isTappable() const
{
    return !_inputs.placeholder;
}

void GoalRow::paintEvent(QPaintEvent*)
{
    if (!(_hot || _pressed) || !isTappable())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().ink(5));
}

void GoalRow::enterEvent(QEnterEvent*)
{
    _hot = true;
    update();
}

void GoalRow::leaveEvent(QEvent*)
{
    _hot = false;
    _pressed = false;
    update();
}

void GoalRow::mousePressEvent(QMouseEvent* event)
{
    _pressed = event->button() == Qt::LeftButton && isTappable();
    update();
    event->accept();
}

void GoalRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = _pressed;
    _pressed = false;
    update();
    event->accept();
    if (wasPressed && isTappable() && rect().contains(event->position().toPoint()))
        Q_EMIT openRequested(_inputs.goal.id());
}

} // namespace tolvik
