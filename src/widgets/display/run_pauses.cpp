#include "widgets/display/run_pauses.h"

#include "core/formatting/tracked_time_format.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/time_tracking/tracked_time_text.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr double kRunPauseChevron = 12;
constexpr int kRunPauseGap = 4;
constexpr int kRunPauseLineHeight = 24;

QFont runPauseCaptionFont()
{
    return AppleTypography::captionStyle().toFont();
}

} // namespace

RunPauseToggle::RunPauseToggle(QWidget* parent) : AppInteraction(parent)
{
    setObjectName(QStringLiteral("runPauseToggle"));
    setShrinkable(true);
    setProperty("accessibleExpanded", false);
}

void RunPauseToggle::setRun(const TimeRun& run)
{
    _text = formatPauseSummary(run);
    setAccessibleName(_text);
    updateGeometry();
    update();
}

void RunPauseToggle::setExpanded(bool expanded)
{
    _expanded = expanded;
    setProperty("accessibleExpanded", expanded);
    update();
}

QSize RunPauseToggle::contentSize() const
{
    const QFontMetrics metrics(runPauseCaptionFont());
    return {metrics.horizontalAdvance(_text) + kRunPauseGap + int(kRunPauseChevron) + 1,
            qMax(metrics.height(), int(kRunPauseChevron))};
}

void RunPauseToggle::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    const AppTokens& tokens = currentTokens();
    const QColor muted = tokens.color(ColorRole::TextSecondary);
    const QFont font = runPauseCaptionFont();
    painter.setFont(font);
    painter.setPen(muted);
    const QRectF textBox(box.left(), box.top(), qMax(0.0, box.width() - kRunPauseGap - kRunPauseChevron), box.height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(_text, Qt::ElideRight, int(textBox.width())));
    const QRectF chevron(textBox.right() + kRunPauseGap, box.center().y() - kRunPauseChevron / 2, kRunPauseChevron,
                         kRunPauseChevron);
    paintAppGlyph(painter, chevron, glyphs::kChevronDown, kRunPauseChevron, muted, _expanded ? 0 : -90);
}

RunPauseLine::RunPauseLine(const TimeRunPause& pause, bool tappable, Instant now, QWidget* parent)
    : AppInteraction(parent)
    , _pause(pause)
    , _range(formatTrackedMoment(pause.start, now) + QStringLiteral(" – ") + formatTrackedMoment(pause.end, now))
    , _duration(formatTrackedDuration(pause.minutes))
{
    setObjectName(QStringLiteral("runPauseLine"));
    setFillWidth(true);
    setShrinkable(true);
    setTapAvailable(tappable);
    // Only a line that can be tapped grows to a touch target on a narrow window.
    setTouchTarget(tappable ? std::nullopt : std::optional<bool>(false));
    setAccessibleName(tappable ? QString(QStringLiteral("Edit pause ") + _range)
                               : QString(_range + QLatin1Char(' ') + _duration));
}

QSize RunPauseLine::contentSize() const
{
    const QFontMetrics metrics(runPauseCaptionFont());
    return {metrics.horizontalAdvance(_range) + 12 + metrics.horizontalAdvance(_duration),
            qMax(kRunPauseLineHeight, metrics.height())};
}

void RunPauseLine::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    if (isInteractive() && state.hot()) {
        QColor fill = tokens.color(ColorRole::TextPrimary);
        fill.setAlphaF(state.pressed ? 0.10F : 0.05F);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 4, 4);
    }
    const QFont font = runPauseCaptionFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    const QRectF inner = box.adjusted(4, 0, -4, 0);
    const int durationWidth = metrics.horizontalAdvance(_duration);
    painter.setPen(tokens.color(ColorRole::TextSecondary));
    painter.drawText(inner, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, _duration);
    const QRectF rangeBox(inner.left(), inner.top(), qMax(0.0, inner.width() - durationWidth - 12), inner.height());
    painter.setPen(tokens.color(ColorRole::TextPrimary));
    painter.drawText(rangeBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     metrics.elidedText(_range, Qt::ElideRight, int(rangeBox.width())));
}

RunPauseList::RunPauseList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("runPauseList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
}

void RunPauseList::setPauses(std::vector<TimeRunPause> pauses, bool editable, Instant now,
                             std::optional<QString> editingId, QWidget* editor)
{
    QLayout* column = layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && widget != editor)
            widget->deleteLater();
        delete item;
    }
    if (_editor && _editor != editor)
        _editor->deleteLater();
    _editor = nullptr;

    column->addWidget(new ThemedLabel(QStringLiteral("Pauses"), [] { return runPauseCaptionFont(); },
                                      [] { return currentTokens().color(ColorRole::TextSecondary); }, this));
    for (const TimeRunPause& pause : pauses) {
        if (editor && editingId && pause.entryId == *editingId && !_editor) {
            editor->setParent(this);
            column->addWidget(editor);
            editor->show();
            _editor = editor;
            continue;
        }
        auto* line = new RunPauseLine(pause, editable, now, this);
        if (editable)
            connect(line, &AppInteraction::tapped, this, [this, pause] { Q_EMIT editRequested(pause); });
        column->addWidget(line);
    }
    if (editor && !_editor)
        editor->deleteLater(); // no pause of that id: the editor has no place
}

std::vector<RunPauseLine*> RunPauseList::lines() const
{
    std::vector<RunPauseLine*> found;
    for (int i = 0; i < layout()->count(); ++i)
        if (auto* line = qobject_cast<RunPauseLine*>(layout()->itemAt(i)->widget()))
            found.push_back(line);
    return found;
}

} // namespace tolvik
