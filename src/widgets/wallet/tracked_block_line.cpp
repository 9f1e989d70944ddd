#include "widgets/wallet/tracked_block_line.h"

#include "core/formatting/tracked_time_format.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/tabular_figures.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace tolvik {
namespace {

constexpr int kTimeColumn = 112;
constexpr int kBarWidth = 3;
constexpr int kFootGap = 8;

QLabel* tabularLabel(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new TabularFigureLabel;
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A one-line label that cuts its text with an ellipsis at its width.
class ElidedBlockLabel : public QLabel
{
public:
    explicit ElidedBlockLabel(const QString& text) : _full(text)
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(text);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        QLabel::setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
    }

private:
    QString _full;
};

} // namespace

QColor trackedProjectColor(std::size_t position)
{
    static constexpr std::array<QRgb, 5> kPalette{0x0088FE, 0x00C49F, 0xFFBB28, 0xFF8042, 0x8884D8};
    return QColor::fromRgb(kPalette[position % kPalette.size()]);
}

TrackedBlockLine::TrackedBlockLine(TrackedBlockLineFields fields, Instant now, QWidget* parent)
    : QWidget(parent), _fields(std::move(fields))
{
    setObjectName(QStringLiteral("trackedBlockLine"));
    const TimeEntry& entry = _fields.entry;
    const AppTokens& tokens = currentTokens();

    _time = formatTrackedMoment(entry.startedAt, now) + QStringLiteral(" – ")
            + (entry.endedAt ? formatTrackedMoment(*entry.endedAt, now) : QStringLiteral("now"));

    QStringList subtitle;
    if (entry.project && !entry.project->title.isEmpty())
        subtitle.push_back(entry.project->title);
    QStringList apps;
    for (std::size_t i = 0; i < entry.apps.size() && i < 3; ++i)
        apps.push_back(entry.apps[i].name + QLatin1Char(' ') + formatTrackedDuration(entry.apps[i].minutes));
    if (!apps.isEmpty())
        subtitle.push_back(apps.join(QStringLiteral(", ")));
    if (!entry.fromTracker() && entry.note && !entry.note->isEmpty())
        subtitle.push_back(*entry.note);
    _subtitle = subtitle.join(QStringLiteral(" · "));

    if (entry.running) {
        _duration = QStringLiteral("Running");
    } else if (entry.isUnsorted() || entry.notWork) {
        const qint64 span = _fields.spanMinutes.value_or(
            std::llround(static_cast<double>((entry.endedAt ? *entry.endedAt : now).microsSince(entry.startedAt)) / 60e6));
        _duration = formatTrackedDuration(span);
    } else {
        _duration = formatTrackedDuration(entry.minutes);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(isOpenCard() ? 8 : 0, isOpenCard() ? 6 : 0, isOpenCard() ? 8 : 0, isOpenCard() ? 8 : 0);
    outer->setSpacing(0);

    _row = new QWidget;
    _row->setObjectName(QStringLiteral("trackedBlockRow"));
    _row->installEventFilter(this);
    if (_fields.tappable)
        _row->setCursor(Qt::PointingHandCursor);
    _row->setAccessibleName(_fields.title);
    if (_fields.expanded)
        _row->setAccessibleDescription(*_fields.expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    auto* row = new QHBoxLayout(_row);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(8);

    const QFont meta = AppleTypography::metaStyle().toFont();
    QLabel* time = tabularLabel(_time, meta, tokens.color(ColorRole::TextSecondary));
    time->setObjectName(QStringLiteral("trackedBlockTime"));
    // At least the usual column, wider when the range needs it ("Jan 2, 11:51 PM – 12:08 AM"):
    // the title gives way and is cut, never the time.
    const int timeWidth = std::max(kTimeColumn, time->sizeHint().width());
    time->setFixedWidth(timeWidth);
    row->addWidget(time);

    _bar = new QWidget;
    _bar->setFixedWidth(kBarWidth);
    _bar->setAutoFillBackground(true);
    QPalette barPalette = _bar->palette();
    barPalette.setColor(QPalette::Window, barColor());
    _bar->setPalette(barPalette);
    row->addWidget(_bar);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    // The lines keep together, centred, when a taller "Choose task" (its touch box) heightens the row.
    column->addStretch(1);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    auto* title = new ElidedBlockLabel(_fields.title);
    title->setFont(AppleTypography::bodySmStyle().toFont());
    QPalette titlePalette = title->palette();
    QColor titleColor = titleDimmed() ? tokens.color(ColorRole::TextSecondary) : tokens.color(ColorRole::TextPrimary);
    if (_fields.titleLink)
        titleColor = tokens.color(ColorRole::Accent);
    titlePalette.setColor(QPalette::WindowText, titleColor);
    title->setPalette(titlePalette);
    if (_fields.titleLink) {
        QFont linked = title->font();
        linked.setUnderline(true);
        title->setFont(linked);
        title->setCursor(Qt::PointingHandCursor);
        title->installEventFilter(this);
    }
    _titleLabel = title;
    first->addWidget(title, 1);
    if (_fields.mark)
        first->addWidget(_fields.mark);
    if (_fields.tag) {
        _tag = TagPill::tinted(tagColor(), *_fields.tag, TagPillOptions{.compact = true});
        first->addWidget(_tag);
    }
    column->addLayout(first);
    if (!_subtitle.isEmpty()) {
        auto* sub = new ElidedBlockLabel(_subtitle);
        sub->setFont(AppleTypography::captionStyle().toFont());
        QPalette subPalette = sub->palette();
        subPalette.setColor(QPalette::WindowText, tokens.color(ColorRole::TextSecondary));
        sub->setPalette(subPalette);
        column->addWidget(sub);
    }
    column->addStretch(1);
    row->addLayout(column, 1);

    if (_fields.offersChooseTask) {
        _choose = new AppButton(QStringLiteral("Choose task"));
        _choose->setVariant(AppButtonVariant::outline);
        _choose->setSize(AppButtonSize::xs);
        connect(_choose, &AppInteraction::tapped, this, &TrackedBlockLine::chooseTaskRequested);
        row->addWidget(_choose);
    }
    row->addWidget(tabularLabel(_duration, meta, tokens.color(ColorRole::TextPrimary)));
    outer->addWidget(_row);

    if (_fields.details) {
        outer->addWidget(_fields.details);
    } else {
        if (_fields.foot) {
            auto* indented = new QHBoxLayout;
            indented->setContentsMargins(timeWidth + kBarWidth + kFootGap, 0, 0, 4);
            indented->addWidget(_fields.foot);
            outer->addLayout(indented);
        }
        auto* divider = new QWidget;
        divider->setObjectName(QStringLiteral("trackedBlockDivider"));
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette dividerPalette = divider->palette();
        dividerPalette.setColor(QPalette::Window, tokens.color(ColorRole::Border));
        divider->setPalette(dividerPalette);
        outer->addWidget(divider);
    }
}

bool TrackedBlockLine::titleDimmed() const
{
    return _fields.entry.isUnsorted() || _fields.entry.notWork;
}

QColor TrackedBlockLine::barColor() const
{
    const AppTokens& tokens = currentTokens();
    const TimeEntry& entry = _fields.entry;
    if (entry.notWork)
        return tokens.ink(15);
    if (entry.isUnsorted())
        return tokens.colors.warning;
    if (entry.project) {
        for (std::size_t i = 0; i < _fields.projects.size(); ++i) {
            if (_fields.projects[i].projectId == entry.project->id)
                return trackedProjectColor(i);
        }
    }
    return tokens.ink(30);
}

QColor TrackedBlockLine::tagColor() const
{
    const AppTokens& tokens = currentTokens();
    const QString tag = _fields.tag.value_or(QString());
    if (tag == QLatin1String("Agent"))
        return tokens.colors.accentPurple;
    if (tag == QLatin1String("Link"))
        return tokens.colors.accentCyan;
    if (tag == QLatin1String("Draft"))
        return tokens.colors.warning;
    return tokens.color(ColorRole::Accent);
}

void TrackedBlockLine::paintEvent(QPaintEvent*)
{
    if (!isOpenCard())
        return;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = tokens.color(ColorRole::Accent);
    border.setAlphaF(0.45);
    painter.setPen(QPen(border, 1));
    painter.setBrush(tokens.ink(3));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.medium, tokens.radii.medium);
}

bool TrackedBlockLine::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == _titleLabel && _fields.titleLink) {
            Q_EMIT titleTapped();
            return true;
        }
        if (watched == _row && _fields.tappable) {
            Q_EMIT tapped();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
