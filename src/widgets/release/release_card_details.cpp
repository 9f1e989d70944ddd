#include "widgets/release/release_card_details.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/format/chat_time_format.h"
#include "utils/time/iso_time.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace release_details_detail {

constexpr char32_t kDetailsCheckGlyph = 0xE06C;
constexpr int kRailWidth = 20;
constexpr int kCircle = 18;
constexpr double kHeavyLine = 2;

ThemedLabel* detailsLabel(const QString& text, const QString& key, std::function<QFont()> font,
                          std::function<QColor()> color, bool wrap = false)
{
    auto* label = new ThemedLabel(text, std::move(font), std::move(color));
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

QFont detailsBodyFont()
{
    return AppleTypography::bodySmStyle().toFont();
}

QFont detailsMetaFont()
{
    return AppleTypography::metaStyle().toFont();
}

QColor detailsLabelColor()
{
    return currentTokens().colors.label;
}

QColor detailsSecondaryColor()
{
    return currentTokens().colors.secondaryLabel;
}

QColor detailsFaintColor()
{
    return currentTokens().colors.tertiaryLabel;
}


// "Assigned · " and a name, on a faint fill.
QLabel* assigneeChip(const QString& name)
{
    auto* chip = detailsLabel(QStringLiteral("Assigned · ") + name, QStringLiteral("release-assignee-chip"),
                              detailsMetaFont, detailsSecondaryColor);
    chip->setContentsMargins(8, 2, 8, 2);
    return chip;
}

AppButton* linkChip(const ReleaseLink& link, ReleaseLinkOpener open)
{
    auto* chip = new AppButton(link.label + QStringLiteral(" ↗"));
    chip->setObjectName(QStringLiteral("release-link-") + link.label);
    chip->setVariant(AppButtonVariant::link);
    chip->setSize(AppButtonSize::xs);
    chip->setMaximumWidth(320);
    QObject::connect(chip, &AppInteraction::tapped, chip, [open = std::move(open), url = link.url] {
        if (open)
            open(url);
    });
    return chip;
}

} // namespace release_details_detail

ThreadRowKind releaseWorkRowKind(const QString& kind)
{
    if (kind == QLatin1String("pr") || kind == QLatin1String("pull_request"))
        return ThreadRowKind::pr;
    if (kind == QLatin1String("staging") || kind == QLatin1String("production"))
        return ThreadRowKind::run;
    if (kind == QLatin1String("review") || kind == QLatin1String("approval"))
        return ThreadRowKind::approval;
    if (kind == QLatin1String("watch"))
        return ThreadRowKind::goal;
    if (kind == QLatin1String("release_notes"))
        return ThreadRowKind::doc;
    if (kind == QLatin1String("doc_comment"))
        return ThreadRowKind::docComment;
    return ThreadRowKind::task;
}

ThreadRowInputs releaseWorkRowInputs(const ReleaseCardData& card, const ReleaseRow& row, ReleaseLinkOpener open)
{
    ThreadRowInputs inputs;
    inputs.kind = releaseWorkRowKind(row.kind);
    inputs.quoted = row.kind == QLatin1String("doc_comment");
    inputs.ring = ThreadRowState{QStringLiteral("idle")};
    inputs.title = row.title;
    inputs.meta = {row.state, row.localCi.value_or(row.risk.value_or(QStringLiteral("release")))};
    if (row.state == QLatin1String("failed"))
        inputs.chip = ThreadRowChip{QStringLiteral("Needs attention"), QStringLiteral("failure")};
    else if (row.state == QLatin1String("done"))
        inputs.chip = ThreadRowChip{QStringLiteral("Done"), QStringLiteral("success")};
    else
        inputs.chip = ThreadRowChip{QStringLiteral("Tracked"), QStringLiteral("neutral")};
    inputs.replyCount = row.taskId ? 1 : 0;
    inputs.status = ThreadRowReplyStatus{ThreadReplySummary{QStringLiteral("Wendo"), row.title, 0, 0}};
    inputs.key = QStringLiteral("release-work-row");
    if (card.taskId && open) {
        const QString rowTask = QStringLiteral("task:") + row.taskId.value_or(*card.taskId);
        inputs.opens = true; // the row opens the release task
        inputs.linkAction = [open, rowTask] { open(rowTask); };
        inputs.linkLabel = row.taskId ? QStringLiteral("Open bug task") : QStringLiteral("Open release task");
    }
    return inputs;
}

QString releaseStageStateWord(ReleaseStageState state)
{
    switch (state) {
    case ReleaseStageState::done:
        return QStringLiteral("done");
    case ReleaseStageState::current:
        return QStringLiteral("now");
    case ReleaseStageState::failed:
        return QStringLiteral("stopped here");
    case ReleaseStageState::pending:
        return QStringLiteral("next");
    case ReleaseStageState::skipped:
        break;
    }
    return QStringLiteral("not reached");
}

QString releaseStageMeta(const ReleaseStage& stage, Instant now)
{
    QStringList parts{stage.info.owner, releaseStageStateWord(stage.state)};
    if (stage.at) {
        if (const std::optional<Instant> at = parseIsoLenient(*stage.at))
            parts.append(formatRelativeTime(*at, now));
    }
    return parts.join(QStringLiteral(" · "));
}

QString releaseCheckDetail(const ReleaseCheck& check)
{
    if (!check.detail.isEmpty())
        return check.detail;
    switch (check.result) {
    case ReleaseCheckResult::failed:
        return QStringLiteral("failed — see the bug task");
    case ReleaseCheckResult::notRun:
        return QStringLiteral("not run");
    case ReleaseCheckResult::pending:
        return QStringLiteral("waiting for the verdict");
    case ReleaseCheckResult::unknown:
        return QStringLiteral("not reported");
    case ReleaseCheckResult::passed:
        break;
    }
    return {};
}

ReleaseWorkRows::ReleaseWorkRows(const ReleaseCardData& card, ReleaseLinkOpener open, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("release-work-rows"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new ReleaseSectionLabel(QStringLiteral("In this release")));
    for (const ReleaseRow& row : card.inRelease) {
        auto* rowView = new ThreadRow(releaseWorkRowInputs(card, row, open));
        if (rowView->inputs().opens) {
            const QString releaseTask = QStringLiteral("task:") + *card.taskId;
            connect(rowView, &ThreadRow::openRequested, rowView, [open, releaseTask] { open(releaseTask); });
        }
        column->addWidget(rowView);
    }
}

ReleaseStopBox::ReleaseStopBox(const ReleaseStop& stop, ReleaseLinkOpener open, QWidget* parent) : QWidget(parent)
{
    namespace d = release_details_detail;
    setObjectName(QStringLiteral("release-card-stop"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto* heading = d::detailsLabel((QStringLiteral("Where it stopped · ") + stop.stageTitle).toUpper(),
                                    QStringLiteral("release-stop-heading"),
                                    [] {
                                        QFont font = AppleTypography::microStyle()
                                                         .withWeight(AppleTypography::semibold())
                                                         .toFont();
                                        font.setLetterSpacing(QFont::AbsoluteSpacing, kReleaseWider);
                                        return font;
                                    },
                                    [] { return currentTokens().colors.destructive; });
    column->addWidget(heading);
    if (!stop.reason.isEmpty())
        column->addWidget(d::detailsLabel(stop.reason, QStringLiteral("release-stop-reason"), d::detailsBodyFont,
                                          d::detailsLabelColor, true));
    if (!stop.remedy.isEmpty())
        column->addWidget(d::detailsLabel(stop.remedy, QStringLiteral("release-stop-remedy"), d::detailsBodyFont,
                                          d::detailsSecondaryColor, true));
    if (stop.action) {
        auto* button = new AppButton(stop.action->label + QStringLiteral(" ↗"));
        button->setObjectName(QStringLiteral("release-card-action-") + stop.action->kind);
        button->setVariant(AppButtonVariant::primary);
        button->setSize(AppButtonSize::sm);
        QObject::connect(button, &AppInteraction::tapped, button, [open = std::move(open), url = stop.action->url] {
            if (open)
                open(url);
        });
        column->addWidget(button, 0, Qt::AlignLeft);
    }
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void ReleaseStopBox::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(withOpacity(tokens.colors.destructive, 0.08));
    p.setPen(QPen(withOpacity(tokens.colors.destructive, 0.4), 1));
    p.drawRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
}

ReleaseCheckRow::ReleaseCheckRow(const ReleaseCheck& check, QWidget* parent) : QWidget(parent)
{
    namespace d = release_details_detail;
    setObjectName(QStringLiteral("release-check-") + check.key + QLatin1Char('-')
                  + releaseCheckResultWire(check.result));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    QString mark = QStringLiteral("·");
    std::function<QColor()> markColor = d::detailsFaintColor;
    switch (check.result) {
    case ReleaseCheckResult::passed:
        mark = QStringLiteral("✓");
        markColor = [] { return currentTokens().colors.success; };
        break;
    case ReleaseCheckResult::failed:
        mark = QStringLiteral("✕");
        markColor = [] { return currentTokens().colors.destructive; };
        break;
    case ReleaseCheckResult::pending:
        mark = QStringLiteral("…");
        markColor = [] { return currentTokens().colors.meSecondary; };
        break;
    case ReleaseCheckResult::notRun:
    case ReleaseCheckResult::unknown:
        break;
    }
    auto* markLabel = d::detailsLabel(mark, QStringLiteral("release-check-mark"), d::detailsBodyFont, markColor);
    markLabel->setFixedWidth(14);
    row->addWidget(markLabel, 0, Qt::AlignTop);
    row->addWidget(d::detailsLabel(check.label, QStringLiteral("release-check-label"), d::detailsBodyFont,
                                   d::detailsLabelColor),
                   0, Qt::AlignTop);
    const QString detail = releaseCheckDetail(check);
    if (!detail.isEmpty()) {
        row->addSpacing(2);
        row->addWidget(d::detailsLabel(detail, QStringLiteral("release-check-detail"), d::detailsBodyFont,
                                       d::detailsSecondaryColor, true),
                       1, Qt::AlignTop);
    } else {
        row->addStretch(1);
    }
}

ReleaseTimelineRow::ReleaseTimelineRow(const ReleaseStage& stage, bool last, const QList<ReleaseCheck>& checks,
                                       Instant now, QWidget* parent)
    : QWidget(parent), _stage(stage), _last(last)
{
    namespace d = release_details_detail;
    setObjectName(QStringLiteral("release-timeline-") + stage.info.key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(d::kRailWidth + 10, 0, 0, last ? 0 : 12);
    column->setSpacing(2);
    const ReleaseStageState state = stage.state;
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(0);
    const bool faint = state == ReleaseStageState::pending || state == ReleaseStageState::skipped;
    titleLine->addWidget(d::detailsLabel(
        stage.info.title, QStringLiteral("release-timeline-title"),
        [] { return AppleTypography::bodySmStyle().withWeight(AppleTypography::semibold()).toFont(); },
        [state, faint] {
            if (state == ReleaseStageState::failed)
                return currentTokens().colors.destructive;
            return faint ? currentTokens().colors.tertiaryLabel : currentTokens().colors.label;
        }));
    titleLine->addWidget(d::detailsLabel(QStringLiteral("  ") + releaseStageMeta(stage, now),
                                         QStringLiteral("release-timeline-meta"), d::detailsMetaFont,
                                         d::detailsSecondaryColor));
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    column->addWidget(d::detailsLabel(stage.info.description, QStringLiteral("release-timeline-explanation"),
                                      d::detailsMetaFont, d::detailsSecondaryColor, true));
    for (const ReleaseCheck& check : checks)
        column->addWidget(new ReleaseCheckRow(check));
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void ReleaseTimelineRow::paintEvent(QPaintEvent*)
{
    namespace d = release_details_detail;
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double centre = d::kRailWidth / 2.0;
    const QRectF circle(centre - d::kCircle / 2.0 + 0.5, 1.5, d::kCircle - 1, d::kCircle - 1);
    if (!_last) {
        const QColor line = _stage.state == ReleaseStageState::done ? tokens.colors.success : tokens.ink(InkStep::ink15);
        p.setPen(QPen(line, d::kHeavyLine));
        p.drawLine(QPointF(centre, circle.bottom() + 1), QPointF(centre, height()));
    }
    const std::optional<QColor> fill = releaseStageFill(tokens, _stage.state);
    if (fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(*fill);
    } else {
        p.setPen(QPen(tokens.ink(InkStep::ink20), 1.5));
        p.setBrush(tokens.colors.systemBackground);
    }
    p.drawEllipse(circle);
    const QColor onFill = tokens.color(ColorRole::OnAccent);
    switch (_stage.state) {
    case ReleaseStageState::done:
        paintAppGlyph(p, circle, d::kDetailsCheckGlyph, 11, onFill);
        break;
    case ReleaseStageState::current:
    case ReleaseStageState::failed: {
        QFont font = AppleTypography::microStyle().withWeight(AppleTypography::bold()).toFont();
        p.setFont(font);
        p.setPen(onFill);
        p.drawText(circle, Qt::AlignCenter,
                   _stage.state == ReleaseStageState::current ? QStringLiteral("•") : QStringLiteral("!"));
        break;
    }
    case ReleaseStageState::pending:
    case ReleaseStageState::skipped:
        break;
    }
}

ReleaseRefChip::ReleaseRefChip(const QString& ref, QWidget* parent) : QLabel(parent), _ref(ref)
{
    setObjectName(QStringLiteral("release-ref-chip"));
    setTextFormat(Qt::PlainText);
    setMaximumWidth(320);
    setContentsMargins(8, 2, 8, 2);
    QFont font = AppleTypography::metaStyle().toFont();
    font.setFamilies({AppleTypography::monoFontFamily(), QStringLiteral("monospace")});
    setFont(font);
    setText(ref);
    setToolTip(ref);
}

void ReleaseRefChip::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokens.ink(InkStep::ink05));
    p.drawRoundedRect(QRectF(rect()), tokens.radii.small, tokens.radii.small);
    const QRect text = contentsRect();
    p.setPen(tokens.colors.secondaryLabel);
    p.setFont(font());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(_ref, Qt::ElideRight, text.width()));
}

ReleaseBugTaskTile::ReleaseBugTaskTile(const ReleaseBugTask& task, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap))
{
    namespace d = release_details_detail;
    setObjectName(QStringLiteral("release-bug-task-") + task.taskId);
    setAccessibleName(QStringLiteral("Open bug task ") + task.title);
    setMinimumHeight(44);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    column->addWidget(d::detailsLabel(
        task.title, QStringLiteral("release-bug-task-title"),
        [] { return AppleTypography::bodySmStyle().withWeight(AppleTypography::medium()).toFont(); },
        d::detailsLabelColor, true));
    if (!task.evidence.isEmpty())
        column->addWidget(d::detailsLabel(task.evidence, QStringLiteral("release-bug-task-evidence"),
                                          d::detailsMetaFont, d::detailsSecondaryColor, true));
    if (!task.assignee.isEmpty() || !task.ref.isEmpty()) {
        auto* chips = new WrapRow(6);
        chips->holdWrappedHeight(320);
        chips->setObjectName(QStringLiteral("release-bug-task-chips"));
        if (!task.assignee.isEmpty())
            chips->add(d::assigneeChip(task.assignee));
        if (!task.ref.isEmpty())
            chips->add(new ReleaseRefChip(task.ref));
        column->addWidget(chips);
    }
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void ReleaseBugTaskTile::tap()
{
    if (_onTap)
        _onTap();
}

void ReleaseBugTaskTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

void ReleaseBugTaskTile::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens.ink(InkStep::ink10), 1));
    p.setBrush(tokens.ink(InkStep::ink03));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.medium, tokens.radii.medium);
}

ReleaseCardDetails::ReleaseCardDetails(const ReleaseCardData& card, QWidget* footer, ReleaseLinkOpener open,
                                       Instant now, QWidget* parent)
    : QWidget(parent)
{
    namespace d = release_details_detail;
    setObjectName(QStringLiteral("release-card-details"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignTop);
    column->addWidget(new ReleaseWorkRows(card, open));
    if (card.stop)
        column->addWidget(new ReleaseStopBox(*card.stop, open));

    auto* stages = new QVBoxLayout;
    stages->setSpacing(0);
    stages->addWidget(new ReleaseSectionLabel(QStringLiteral("Stages")));
    stages->addSpacing(6);
    for (qsizetype i = 0; i < card.stages.size(); ++i) {
        const ReleaseStage& stage = card.stages.at(i);
        const QList<ReleaseCheck> checks = stage.info.key == QLatin1String("verdict") ? card.checks
                                                                                       : QList<ReleaseCheck>{};
        stages->addWidget(new ReleaseTimelineRow(stage, i == card.stages.size() - 1, checks, now));
    }
    column->addLayout(stages);

    if (!card.bugTasks.isEmpty()) {
        column->addWidget(new ReleaseSectionLabel(QStringLiteral("Bug tasks Wendo opened")));
        for (const ReleaseBugTask& task : card.bugTasks) {
            column->addWidget(new ReleaseBugTaskTile(task, [open, id = task.taskId] {
                if (open)
                    open(QStringLiteral("task:") + id);
            }));
        }
    }
    if (!card.links.isEmpty()) {
        column->addWidget(new ReleaseSectionLabel(QStringLiteral("Evidence")));
        auto* links = new WrapRow(6);
        links->holdWrappedHeight(320);
        links->setObjectName(QStringLiteral("release-links"));
        for (const ReleaseLink& link : card.links)
            links->add(d::linkChip(link, open));
        column->addWidget(links);
    }
    if (footer)
        column->addWidget(footer);
}

} // namespace tolvik
