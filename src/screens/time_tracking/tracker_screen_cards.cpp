#include "screens/time_tracking/tracker_screen_cards.h"

#include "core/formatting/tracked_time_format.h"
#include "core/links/internal_links.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "screens/time_tracking/tracker_actions_client.h"
#include "screens/time_tracking/tracker_block_details_view.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "widgets/common/tabular_figures.h"
#include "widgets/display/clamped_text.h"
#include "widgets/time_tracking/tracker_app_square.h"
#include "widgets/time_tracking/tracker_title_link.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kCardPauseGlyph = 0xE12E;   // pause
constexpr char32_t kCardPlayGlyph = 0xE13C;    // play
constexpr char32_t kCardStopGlyph = 0xE083;    // circle-stop
constexpr char32_t kCardManualGlyph = 0xE250;  // clock
constexpr char32_t kCardChangeGlyph = 0xE1F9;  // pencil
constexpr char32_t kCardApproveGlyph = 0xE07C; // check
constexpr char32_t kCardTimerGlyph = 0xE250;   // clock
constexpr char32_t kCardWatchGlyph = 0xE0BA;   // eye
constexpr char32_t kCardJudgeGlyph = 0xE1BB;   // bot
constexpr char32_t kCardHiddenGlyph = 0xE0BB;  // eye-off

QColor cardFaint(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QColor cardInk()
{
    return currentTokens().colors.label;
}

QColor cardMuted()
{
    return currentTokens().colors.tertiaryLabel;
}

ThemedLabel* cardLabel(const QString& text, std::function<QFont()> font, std::function<QColor()> color, bool wrap = true)
{
    auto* label = new ThemedLabel(text, std::move(font), std::move(color));
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFont cardCaption()
{
    return AppleTypography::captionStyle().toFont();
}

// A box tinted and bordered faintly in its colour (neutral ink without one).
class TrackerCardBox : public QWidget
{
public:
    explicit TrackerCardBox(std::optional<QColor> tint, QWidget* parent = nullptr) : QWidget(parent), _tint(tint)
    {
        repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor base = _tint.value_or(cardInk());
        painter.setPen(QPen(cardFaint(base, 0.22), 1));
        painter.setBrush(cardFaint(base, 0.06));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    std::optional<QColor> _tint;
};

// A compact tag in a colour ("Draft", "Agent").
class TrackerCardTag : public QWidget
{
public:
    TrackerCardTag(const QString& text, QColor color, QWidget* parent = nullptr) : QWidget(parent), _text(text), _color(color)
    {
        setObjectName(QStringLiteral("tracker-tag"));
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(AppleTypography::microStyle().toFont());
        return {metrics.horizontalAdvance(_text) + 10, metrics.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(cardFaint(_color, 0.16));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        painter.setPen(_color);
        painter.setFont(AppleTypography::microStyle().toFont());
        painter.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    QString _text;
    QColor _color;
};

SmallButtonTone cardTone(int tone)
{
    return static_cast<SmallButtonTone>(tone);
}

QString cardTimeOfDay(Instant at)
{
    return formatTrackedTimeOfDay(toLocalDateTime(at).time());
}

} // namespace

QFont trackerHeadingFont()
{
    QFont font = AppleTypography::captionStyle().toFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

QLabel* makeTrackerFigures(const QString& text)
{
    auto* label = new TabularFigureLabel;
    label->setText(text);
    label->setFont(cardCaption());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().colors.secondaryLabel);
    label->setPalette(palette);
    return label;
}

QFont trackerTitleFont()
{
    QFont font = AppleTypography::subheadStyle().toFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

// ---- the live clock ----

TrackerLiveClock::TrackerLiveClock(Instant start, std::optional<Instant> heldAt, const Clock& clock, Scheduler& scheduler,
                                   QWidget* parent)
    : QWidget(parent), _start(start), _heldAt(heldAt), _clock(clock), _scheduler(scheduler)
{
    setObjectName(QStringLiteral("tracker-live-clock"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

TrackerLiveClock::~TrackerLiveClock()
{
    _tick.cancel();
}

QString TrackerLiveClock::text() const
{
    const Instant now = _clock.now();
    const Instant end = _heldAt && *_heldAt < now ? *_heldAt : now;
    return formatTrackerClock(end.millisSince(_start) / 1000);
}

QSize TrackerLiveClock::sizeHint() const
{
    QFont font = AppleTypography::headingXlStyle().toFont();
    font.setWeight(QFont::Bold);
    const QFontMetricsF metrics(font);
    // Wide enough for two-digit hours, and for whatever the clock reads beyond them.
    const QString shown = text();
    const qreal width = std::max(tabularFiguresWidth(metrics, QStringLiteral("00:00:00")), tabularFiguresWidth(metrics, shown));
    return {int(std::ceil(width)) + 2, int(std::ceil(metrics.height()))};
}

void TrackerLiveClock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont font = AppleTypography::headingXlStyle().toFont();
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(muted() ? cardMuted() : cardInk());
    drawTabularFigures(painter, QRectF(rect()), Qt::AlignRight | Qt::AlignVCenter, text());
}

void TrackerLiveClock::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_tick.isActive())
        return;
    QPointer<TrackerLiveClock> self(this);
    _tick = _scheduler.periodic(1000, [self] {
        if (!self || !self->isVisible())
            return;
        if (self->text().size() != self->_shownLength) {
            self->_shownLength = self->text().size();
            self->updateGeometry();
        }
        self->update();
    });
}

void TrackerLiveClock::hideEvent(QHideEvent* event)
{
    _tick.cancel();
    QWidget::hideEvent(event);
}

// ---- the banner ----

TrackerBanner::TrackerBanner(char32_t icon, QColor color, const QString& text, const QString& actionLabel,
                             std::function<void()> action, QWidget* parent)
    : QWidget(parent), _icon(icon), _color(color), _text(text)
{
    setObjectName(QStringLiteral("tracker-banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(8);
    // The icon is painted by the banner itself at the left edge.
    row->addSpacing(18);
    row->addWidget(cardLabel(text, cardCaption, cardInk), 1);
    if (!actionLabel.isEmpty() && action) {
        _button = new SmallButton(actionLabel, SmallButtonTone::ghost);
        _button->setObjectName(QStringLiteral("tracker-banner-action"));
        connect(_button, &AppInteraction::tapped, this, [action] { action(); });
        row->addWidget(_button, 0, Qt::AlignVCenter);
    }
    repaintOnThemeChange(this);
}

void TrackerBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(cardFaint(_color, 0.12));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    paintAppGlyph(painter, QRectF(10, (height() - 16) / 2.0, 16, 16), _icon, 14, _color);
}

// ---- app chip ----

TrackerAppChip::TrackerAppChip(const TrackerNowApp& app, QWidget* parent)
    : QWidget(parent), _text(app.name + QLatin1Char(' ') + formatTrackedDuration(app.minutes))
{
    setObjectName(QStringLiteral("tracker-app-chip"));
    setAccessibleName(_text);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(6);
    row->addWidget(new TrackerAppSquare(app.name, 12), 0, Qt::AlignVCenter);
    row->addWidget(cardLabel(_text, cardCaption, [] { return currentTokens().colors.secondaryLabel; }, false));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

void TrackerAppChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(cardFaint(cardInk(), 0.12), 1));
    painter.setBrush(cardFaint(cardInk(), 0.04));
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

// ---- watch badge and summary ----

TrackerWatchBadge::TrackerWatchBadge(char32_t icon, QColor color, int count, const QString& text, QWidget* parent)
    : QWidget(parent), _icon(icon), _color(color), _count(count), _text(text)
{
    setObjectName(QStringLiteral("tracker-watch-badge"));
    setToolTip(text);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

QSize TrackerWatchBadge::sizeHint() const
{
    int width = 22;
    if (showsCount())
        width += 4 + int(std::ceil(tabularFiguresWidth(QFontMetricsF(cardCaption()), QString::number(_count))));
    return {width, 22};
}

void TrackerWatchBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(cardFaint(_color, 0.16));
    const QRectF circle(0, 0, 22, 22);
    painter.drawEllipse(circle);
    paintAppGlyph(painter, circle, _icon, 13, _color);
    if (showsCount()) {
        painter.setFont(cardCaption());
        painter.setPen(currentTokens().colors.secondaryLabel);
        drawTabularFigures(painter, QRectF(26, 0, width() - 26, 22), Qt::AlignLeft | Qt::AlignVCenter, QString::number(_count));
    }
}

QWidget* makeTrackerWatchSummary(const TrackerView& view)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("tracker-watching"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QStringList observed;
    QStringList judged;
    for (const TrackerWatch& watch : view.watching)
        (watch.kind == TrackerWatchKind::judging ? judged : observed).append(watch.line());
    const auto text = [](const QStringList& lines, const QString& one, const QString& many) {
        QString head = lines.size() == 1 ? one : QString::number(lines.size()) + many;
        for (const QString& line : lines)
            head += QStringLiteral("\n\u2022 ") + line;
        return head;
    };
    const AppTokens& tokens = currentTokens();
    if (!observed.isEmpty())
        layout->addWidget(new TrackerWatchBadge(kCardWatchGlyph, tokens.colors.warning, int(observed.size()),
                                                text(observed, QStringLiteral("1 under observation"),
                                                     QStringLiteral(" under observation"))));
    if (!judged.isEmpty())
        layout->addWidget(new TrackerWatchBadge(kCardJudgeGlyph, tokens.colors.accentPurple, int(judged.size()),
                                                text(judged, QStringLiteral("1 being judged by Wendo"),
                                                     QStringLiteral(" being judged by Wendo"))));
    if (view.notTrackedSince)
        layout->addWidget(new TrackerWatchBadge(
            kCardHiddenGlyph, tokens.colors.tertiaryLabel, 1,
            QStringLiteral("A window you never track is in front. Nothing counts until you leave it.")));
    layout->addStretch(1);
    return row;
}

// ---- agent question ----

TrackerAgentQuestion::TrackerAgentQuestion(std::function<void(bool)> onAnswer, bool busy, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tracker-agent-ask"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new WrapRow(6);
    row->add(new TrackerCardTag(QStringLiteral("Agent"), currentTokens().colors.accentPurple));
    row->add(cardLabel(QStringLiteral("Your coding agent: still running?"), cardCaption, cardInk, false));
    _yes = new SmallButton(QStringLiteral("Yes"), SmallButtonTone::outline);
    _yes->setObjectName(QStringLiteral("tracker-agent-yes"));
    _yes->setLoading(busy);
    _no = new SmallButton(QStringLiteral("No"), SmallButtonTone::ghost);
    _no->setObjectName(QStringLiteral("tracker-agent-no"));
    _yes->setEnabled(!busy && bool(onAnswer));
    _no->setEnabled(!busy && bool(onAnswer));
    connect(_yes, &AppInteraction::tapped, this, [onAnswer, busy] {
        if (!busy && onAnswer)
            onAnswer(true);
    });
    connect(_no, &AppInteraction::tapped, this, [onAnswer, busy] {
        if (!busy && onAnswer)
            onAnswer(false);
    });
    row->add(_yes);
    row->add(_no);
    row->fillWidth(320);
    layout->addWidget(row);
}

// ---- shared button ----

SmallButton* TrackerCardContext::button(const QString& key, const QString& label, char32_t icon, int tone,
                                        std::function<QCoro::Task<void>()> action, bool keepsHandlerWhileBusy) const
{
    auto* button = new SmallButton(label, cardTone(tone));
    button->setObjectName(QStringLiteral("tracker-button-") + key);
    if (icon)
        button->setIcon(icon);
    const bool busyNow = isBusy(key);
    button->setLoading(busyNow);
    const bool live = (keepsHandlerWhileBusy || !busyNow) && bool(action) && bool(run);
    button->setEnabled(live);
    if (live) {
        QObject::connect(button, &AppInteraction::tapped, button, [run = run, key, action] { run(key, action); });
    }
    return button;
}

// ---- now card ----

namespace {

enum CardTone { kGhost = int(SmallButtonTone::ghost), kPrimary = int(SmallButtonTone::primary), kOutline = int(SmallButtonTone::outline) };

// A small dot in the accent (muted without a task), the title or its link, the watch mark, the
// line under it and the live clock at the right.
QWidget* nowCardHead(const TrackerCardContext& context, std::optional<QColor> accent, const std::optional<TrackerWatch>& watch,
                     const QString& title, bool dim, const std::optional<QString>& line, const std::optional<QString>& taskId)
{
    const TrackerView& view = *context.view;
    auto* head = new QWidget;
    head->setObjectName(QStringLiteral("tracker-now-head"));
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* dot = new QWidget;
    dot->setFixedSize(8, 8);
    dot->setObjectName(QStringLiteral("tracker-now-dot"));
    const QColor dotColor = taskId && accent ? *accent : cardMuted();
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(dotColor.name(QColor::HexArgb)));
    // Lowered onto the title's first line (set below, once the title is made); a wrapped title runs on under it.
    auto* dotColumn = new QVBoxLayout;
    dotColumn->setContentsMargins(0, 0, 0, 0);
    dotColumn->addWidget(dot);
    dotColumn->addStretch(1);
    row->addLayout(dotColumn);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    const auto color = [dim] { return dim ? cardMuted() : cardInk(); };
    QWidget* titleLabel = nullptr;
    if (taskId) {
        const QString key = QStringLiteral("open:") + *taskId;
        TrackerRunner run = context.run;
        TrackerActionsClient* actions = context.actions;
        const QString route = taskRoute(*taskId);
        TextStyle style = AppleTypography::subheadStyle().withWeight(600);
        if (dim)
            style = style.withColor(cardMuted());
        auto* link = new TrackerTitleLink(title, style, 2);
        QObject::connect(link, &TrackerTitleLink::tapped, link, [run, key, actions, route] {
            if (run && actions)
                run(key, [actions, route]() -> QCoro::Task<void> { co_await actions->openInApp(route); });
        });
        titleLabel = link;
    } else {
        titleLabel = new ClampedText(title, trackerTitleFont, color, 2);
        titleLabel->setObjectName(QStringLiteral("tracker-now-title"));
    }
    titleLabel->setProperty("dimmed", dim);
    const int oneLine = titleLabel->heightForWidth(QWIDGETSIZE_MAX);
    dotColumn->setContentsMargins(0, std::max(0, (oneLine - dot->height()) / 2), 0, 0);
    // A link is as wide as its title (narrower when the row is), so the watch mark follows it.
    titleRow->addWidget(titleLabel, taskId ? 0 : 1);
    if (watch)
        titleRow->addWidget(new TrackerWatchMark(*watch), 0, Qt::AlignVCenter);
    if (taskId)
        titleRow->addStretch(1);
    texts->addLayout(titleRow);
    if (line) {
        auto* lineLabel = cardLabel(*line, cardCaption, [] { return currentTokens().colors.secondaryLabel; });
        lineLabel->setObjectName(QStringLiteral("tracker-now-line"));
        texts->addWidget(lineLabel);
    }
    row->addLayout(texts, 1);
    if (view.now.since && context.clock && context.scheduler)
        row->addWidget(new TrackerLiveClock(*view.now.since, view.clockHeldAt, *context.clock, *context.scheduler), 0,
                       Qt::AlignTop);
    return head;
}

QWidget* nowActionRow(const TrackerCardContext& context, const QList<QWidget*>& buttons, bool menu,
                      const std::function<void(const TrackerNeverTarget&, TrackerLevel)>& onNever)
{
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("tracker-now-actions"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* wrap = new WrapRow(6);
    for (QWidget* button : buttons)
        wrap->add(button);
    wrap->fillWidth(300);
    layout->addWidget(wrap, 1);
    if (menu) {
        const TrackerNowView& now = context.view->now;
        std::vector<std::pair<std::optional<QString>, QString>> pairs;
        for (const TrackerNowApp& app : now.apps)
            pairs.emplace_back(app.appId, app.name);
        const std::vector<TrackerNeverTarget> targets = neverTrackTargets(pairs, now.domains);
        if (!targets.empty())
            layout->addWidget(makeTrackerMoreMenu(targets, onNever, {}, context.isBusy(QStringLiteral("now-never")), true), 0,
                              Qt::AlignTop);
    }
    return line;
}

} // namespace

QWidget* makeTrackerNowCard(const TrackerCardContext& context, std::function<void()> onChange,
                            std::function<void(const TrackerNeverTarget&, TrackerLevel)> onNever)
{
    const TrackerView& view = *context.view;
    const TrackerNowView& now = view.now;
    TrackerActionsClient* actions = context.actions;
    std::optional<TrackerWatch> watch;
    if (now.clientId)
        for (const TrackerWatch& w : view.watching)
            if (w.onActivity({*now.clientId})) {
                watch = w;
                break;
            }
    const bool trackingTask = view.running && now.phase == TrackerPhase::tracking && !now.notWork && now.taskId;
    const AppTokens& tokens = currentTokens();
    std::optional<QColor> accent;
    if (now.phase == TrackerPhase::supervising)
        accent = tokens.colors.accentPurple;
    else if (trackingTask)
        accent = tokens.colors.accentCyan;

    auto* card = new TrackerCardBox(accent);
    card->setObjectName(QStringLiteral("tracker-now-card"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    const auto head = [&](const QString& title, bool dim = false, std::optional<QString> line = std::nullopt,
                          std::optional<QString> taskId = std::nullopt) {
        column->addWidget(nowCardHead(context, accent, watch, title, dim, line, taskId));
    };
    const auto caption = [&](const QString& text, bool indent) {
        auto* label = cardLabel(text, cardCaption, [] { return currentTokens().colors.secondaryLabel; });
        label->setObjectName(QStringLiteral("tracker-now-caption"));
        label->setContentsMargins(indent ? 16 : 0, 0, 0, 0);
        column->addWidget(label);
    };
    const auto button = [&](const QString& key, const QString& label, char32_t icon, int tone,
                            std::function<QCoro::Task<void>()> action) {
        return context.button(key, label, icon, tone, std::move(action));
    };
    const auto changeButton = [&] {
        auto* change = new SmallButton(now.taskId ? QStringLiteral("Change task") : QStringLiteral("Choose task"),
                                       SmallButtonTone::outline);
        change->setObjectName(QStringLiteral("tracker-button-now-change"));
        change->setIcon(kCardChangeGlyph);
        const bool busy = context.isBusy(QStringLiteral("now-change"));
        change->setLoading(busy);
        change->setEnabled(!busy && bool(onChange));
        if (!busy && onChange)
            QObject::connect(change, &AppInteraction::tapped, change, [onChange] { onChange(); });
        return change;
    };
    const auto notWorkButton = [&] {
        return button(QStringLiteral("now-not-work"), QStringLiteral("Not work"), 0, kGhost,
                      [actions]() -> QCoro::Task<void> { co_await actions->chooseNow(true); });
    };
    const auto pauseButton = [&] {
        return button(QStringLiteral("pause"), QStringLiteral("Pause"), kCardPauseGlyph, kGhost,
                      [actions]() -> QCoro::Task<void> { co_await actions->pause(); });
    };
    const auto actionRow = [&](const QList<QWidget*>& buttons, bool menu = false) {
        column->addWidget(nowActionRow(context, buttons, menu, onNever));
    };

    if (!view.supported) {
        head(QStringLiteral("Time tracker"), false, QStringLiteral("Tracking runs in the Tolvik desktop app on this computer."));
    } else if (view.running && now.phase == TrackerPhase::idle) {
        head(QStringLiteral("Nothing tracked right now"), false, QStringLiteral("Work as usual; your time appears here."));
    } else if (view.running && now.phase == TrackerPhase::away) {
        head(QStringLiteral("You're away"), false,
             QStringLiteral("Time stopped at your last activity. It starts again when you are back."));
    } else if (view.running && now.phase == TrackerPhase::workingOut) {
        head(QStringLiteral("Working out\u2026"), true, now.front);
        actionRow({changeButton(), notWorkButton()});
    } else if (view.running && now.phase == TrackerPhase::tracking && now.manual && now.taskId) {
        head(now.title.value_or(QStringLiteral("Manual timer")), false, now.meta, now.taskId);
        if (now.reason)
            caption(*now.reason, true);
        const QString taskId = *now.taskId;
        actionRow({button(QStringLiteral("now-stop-timer"), QStringLiteral("Stop timer"), kCardStopGlyph, kGhost,
                          [actions, taskId]() -> QCoro::Task<void> { co_await actions->stopTimer(taskId); })});
    } else if (view.running && now.phase == TrackerPhase::tracking) {
        head(now.title.value_or(QStringLiteral("Tracking")), now.notWork || !now.taskId, now.meta,
             now.notWork ? std::nullopt : now.taskId);
        if (!now.apps.empty()) {
            auto* chips = new WrapRow(6);
            chips->setObjectName(QStringLiteral("tracker-app-chips"));
            for (std::size_t i = 0; i < now.apps.size() && i < 3; ++i)
                chips->add(new TrackerAppChip(now.apps[i]));
            chips->fillWidth(300);
            column->addWidget(chips);
        }
        if (now.reason)
            caption(*now.reason, true);
        QList<QWidget*> buttons{changeButton(), pauseButton()};
        if (!now.notWork)
            buttons.append(notWorkButton());
        if (now.taskId && !now.notWork) {
            const QString taskId = *now.taskId;
            buttons.append(button(QStringLiteral("now-manual"), QStringLiteral("Switch to manual"), kCardManualGlyph, kGhost,
                                  [actions, taskId]() -> QCoro::Task<void> { co_await actions->switchToManual(taskId); }));
        }
        actionRow(buttons, true);
    } else if (view.running && now.phase == TrackerPhase::supervising) {
        head(now.title.value_or(QStringLiteral("A coding agent")), false, QStringLiteral("Supervising"), now.taskId);
        if (now.since)
            caption(QStringLiteral("A coding agent you started has been running since ") + cardTimeOfDay(*now.since)
                        + QStringLiteral(", its time shared with your other work."),
                    false);
        actionRow({pauseButton()});
    } else {
        head(view.paused ? QStringLiteral("Tracking is paused") : QStringLiteral("Time tracker is off"), false,
             QStringLiteral("Your timers still work. Turn it on to put your time on tasks as you work."));
        const bool paused = view.paused;
        actionRow({button(QStringLiteral("turn-on"), paused ? QStringLiteral("Resume") : QStringLiteral("Turn on"),
                          kCardPlayGlyph, kPrimary, [actions, paused]() -> QCoro::Task<void> {
                              if (paused)
                                  co_await actions->resume();
                              else
                                  co_await actions->turnOn();
                          })});
    }
    return card;
}

// ---- needs you ----

int trackerNeedsYouCount(const TrackerView& view)
{
    return int(view.drafts.size()) + (view.away ? 1 : 0) + (view.offerTitle ? 1 : 0) + (view.neverOfferName ? 1 : 0);
}

QWidget* makeTrackerNeedsYou(const TrackerCardContext& context, std::function<void(QString taskId, bool keep)> onResolve,
                             std::function<void(const TrackerDraft&)> onChangeDraft)
{
    const TrackerView& view = *context.view;
    const int count = trackerNeedsYouCount(view);
    if (count == 0)
        return nullptr;
    TrackerActionsClient* actions = context.actions;
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("tracker-needs-you"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = cardLabel(QStringLiteral("Needs you  ") + QString::number(count), trackerHeadingFont,
                              [] { return currentTokens().colors.secondaryLabel; }, false);
    heading->setObjectName(QStringLiteral("tracker-needs-you-heading"));
    column->addWidget(heading);
    const auto item = [&](std::optional<QColor> tint) {
        auto* box = new TrackerCardBox(tint);
        box->setObjectName(QStringLiteral("tracker-needs-item"));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(10, 8, 10, 8);
        inner->setSpacing(6);
        column->addWidget(box);
        return inner;
    };
    const auto buttons = [](QVBoxLayout* inner, const QList<QWidget*>& list) {
        auto* row = new WrapRow(6);
        for (QWidget* b : list)
            row->add(b);
        row->fillWidth(280);
        inner->addWidget(row);
    };
    const auto text = [](QVBoxLayout* inner, const QString& t) {
        auto* label = cardLabel(t, [] { return AppleTypography::bodySmStyle().toFont(); }, cardInk);
        label->setObjectName(QStringLiteral("tracker-needs-text"));
        inner->addWidget(label);
    };
    const QColor agent = currentTokens().colors.accentPurple;
    for (const TrackerDraft& draft : view.drafts) {
        QVBoxLayout* inner = item(agent);
        auto* top = new QHBoxLayout;
        top->setSpacing(6);
        top->addWidget(new TrackerCardTag(QStringLiteral("Draft"), agent), 0, Qt::AlignVCenter);
        const QString key = QStringLiteral("open:") + draft.taskId;
        const QString route = taskRoute(draft.taskId);
        TrackerRunner run = context.run;
        auto* title = new TrackerTitleLink(draft.title && !draft.title->isEmpty() ? *draft.title : QStringLiteral("Untitled task"),
                                           AppleTypography::bodySmStyle(), 1);
        QObject::connect(title, &TrackerTitleLink::tapped, title, [run, key, actions, route] {
            if (run && actions)
                run(key, [actions, route]() -> QCoro::Task<void> { co_await actions->openInApp(route); });
        });
        top->addWidget(title, 0);
        top->addStretch(1);
        QLabel* minutes = makeTrackerFigures(formatTrackedDuration(draft.minutes));
        top->addWidget(minutes, 0, Qt::AlignVCenter);
        inner->addLayout(top);
        QStringList parts;
        if (draft.projectTitle && !draft.projectTitle->isEmpty())
            parts.append(*draft.projectTitle);
        parts.append(QStringLiteral("In Progress"));
        parts.append(QStringLiteral("from what you worked in"));
        auto* sub = cardLabel(parts.join(QStringLiteral(" \u00B7 ")), cardCaption, cardMuted);
        sub->setObjectName(QStringLiteral("tracker-draft-caption"));
        inner->addWidget(sub);
        const QString base = QStringLiteral("draft:") + draft.taskId;
        const QString taskId = draft.taskId;
        // These keep their handlers while busy; the flows' runner ignores a repeat.
        const auto flowButton = [&](const QString& key, const QString& label, char32_t icon, SmallButtonTone tone,
                                    std::function<void()> onPress) {
            auto* b = new SmallButton(label, tone);
            b->setObjectName(QStringLiteral("tracker-button-") + key);
            if (icon)
                b->setIcon(icon);
            b->setLoading(context.isBusy(key));
            b->setEnabled(bool(onPress));
            if (onPress)
                QObject::connect(b, &AppInteraction::tapped, b, [onPress] { onPress(); });
            return b;
        };
        buttons(inner, {flowButton(base + QStringLiteral(":keep"), QStringLiteral("Approve"), kCardApproveGlyph,
                                   SmallButtonTone::primary,
                                   onResolve ? std::function<void()>([onResolve, taskId] { onResolve(taskId, true); }) : nullptr),
                        flowButton(base + QStringLiteral(":change"), QStringLiteral("Change"), 0, SmallButtonTone::outline,
                                   onChangeDraft ? std::function<void()>([onChangeDraft, draft] { onChangeDraft(draft); })
                                                 : nullptr),
                        flowButton(base + QStringLiteral(":discard"), QStringLiteral("Reject"), 0, SmallButtonTone::ghost,
                                   onResolve ? std::function<void()>([onResolve, taskId] { onResolve(taskId, false); })
                                             : nullptr)});
    }
    if (view.away) {
        QVBoxLayout* inner = item(std::nullopt);
        text(inner, QStringLiteral("You were away ") + formatTrackedDuration(view.away->minutes) + QStringLiteral(". Keep it on ")
                        + view.away->title + QStringLiteral("?"));
        buttons(inner, {context.button(QStringLiteral("away-keep"), QStringLiteral("Keep"), 0, kPrimary,
                                       [actions]() -> QCoro::Task<void> { co_await actions->answerAway(true); }),
                        context.button(QStringLiteral("away-discard"), QStringLiteral("Discard"), 0, kGhost,
                                       [actions]() -> QCoro::Task<void> { co_await actions->answerAway(false); })});
        inner->addWidget(cardLabel(QStringLiteral("Discarded if not answered"), cardCaption, cardMuted));
    }
    if (view.offerTitle) {
        QVBoxLayout* inner = item(std::nullopt);
        text(inner, QStringLiteral("Is it this one? ") + *view.offerTitle);
        buttons(inner, {context.button(QStringLiteral("offer-yes"), QStringLiteral("Yes, put it there"), 0, kPrimary,
                                       [actions]() -> QCoro::Task<void> { co_await actions->answerExisting(true); }),
                        context.button(QStringLiteral("offer-no"), QStringLiteral("No"), 0, kGhost,
                                       [actions]() -> QCoro::Task<void> { co_await actions->answerExisting(false); })});
    }
    if (view.neverOfferName) {
        QVBoxLayout* inner = item(std::nullopt);
        text(inner, QStringLiteral("Never track ") + *view.neverOfferName + QStringLiteral("? You marked it Not work twice."));
        buttons(inner, {context.button(QStringLiteral("never-yes"), QStringLiteral("Never track"), 0, kPrimary,
                                       [actions]() -> QCoro::Task<void> { co_await actions->answerNeverOffer(true); }),
                        context.button(QStringLiteral("never-no"), QStringLiteral("Not now"), 0, kGhost,
                                       [actions]() -> QCoro::Task<void> { co_await actions->answerNeverOffer(false); })});
    }
    return card;
}

// ---- timers ----

namespace {

class TrackerTimerRow : public QWidget
{
public:
    TrackerTimerRow(const TrackerTimerView& timer, std::function<void()> onOpen) : _onOpen(std::move(onOpen))
    {
        setObjectName(QStringLiteral("tracker-timer-row"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(8);
        row->addSpacing(18); // the icon is painted there
        auto* title = new ClampedText(timer.title, [] { return AppleTypography::bodySmStyle().toFont(); }, cardInk, 1);
        title->setObjectName(QStringLiteral("tracker-timer-title"));
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(title, 1);
        auto* since = cardLabel(QStringLiteral("Running since ") + cardTimeOfDay(timer.since), cardCaption,
                                [] { return currentTokens().colors.secondaryLabel; }, false);
        since->setObjectName(QStringLiteral("tracker-timer-since"));
        row->addWidget(since);
        repaintOnThemeChange(this);
    }

    void open()
    {
        if (_onOpen)
            _onOpen();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, QRectF(4, (height() - 16) / 2.0, 16, 16), kCardTimerGlyph, 14, currentTokens().colors.mePrimary);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            open();
    }

private:
    std::function<void()> _onOpen;
};

} // namespace

QWidget* makeTrackerTimers(const std::vector<TrackerTimerView>& timers, std::function<void(const QString&)> onOpen)
{
    if (timers.empty())
        return nullptr;
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("tracker-timers"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(cardLabel(QStringLiteral("Your timers  ") + QString::number(timers.size()), trackerHeadingFont,
                                [] { return currentTokens().colors.secondaryLabel; }, false));
    for (const TrackerTimerView& timer : timers) {
        const QString taskId = timer.taskId;
        column->addWidget(new TrackerTimerRow(timer, [onOpen, taskId] {
            if (onOpen)
                onOpen(taskId);
        }));
    }
    return card;
}

} // namespace tolvik
