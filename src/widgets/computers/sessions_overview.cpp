#include "widgets/computers/sessions_overview.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/panels/section_flow_layout.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kSessionsTerminalGlyph = 0xE181; // terminal-square
constexpr char32_t kSessionsBranchGlyph = 0xE0E2;   // git-branch
constexpr char32_t kSessionsOpenGlyph = 0xE049;     // arrow-right

QFont sessionsCaption()
{
    return AppleTypography::captionStyle().toFont();
}

ThemedLabel* sessionsCaptionLabel(const QString& text, std::function<QColor()> color, QWidget* parent)
{
    return new ThemedLabel(text, [] { return sessionsCaption(); }, std::move(color), parent);
}

} // namespace

SessionOverviewRow::SessionOverviewRow(SessionRow row, QWidget* parent)
    : QWidget(parent)
    , _row(std::move(row))
{
    setObjectName(QStringLiteral("session-row-") + _row.latest.id);
    if (!_row.current)
        setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);

    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    auto* title = new ThemedLabel(_row.title, [] { return AppleTypography::bodyStyle().toFont(); },
                                  [] { return currentTokens().ink(90); }, this);
    title->setObjectName(QStringLiteral("session-title"));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // one line, cut at the edge
    top->addWidget(title, 1);
    if (_row.status) {
        const bool attention = _row.attention;
        auto* status = sessionsCaptionLabel(*_row.status, [attention] {
            return attention ? currentTokens().colors.warning : currentTokens().ink(50);
        }, this);
        status->setObjectName(QStringLiteral("session-status"));
        top->addWidget(status);
    }
    top->addSpacing(6);
    if (_row.current) {
        auto* here = sessionsCaptionLabel(placeText(), [] { return currentTokens().ink(50); }, this);
        here->setObjectName(QStringLiteral("session-here"));
        top->addWidget(here);
    } else {
        auto* open = new GlyphLabel(kSessionsOpenGlyph, 14, [] { return currentTokens().ink(40); }, this);
        open->setToolTip(QStringLiteral("Open in its task"));
        top->addWidget(open);
    }
    column->addLayout(top);

    auto* details = new QWidget(this);
    details->setObjectName(QStringLiteral("session-details"));
    auto* flow = new SectionFlowLayout(details, 8);
    const auto muted = [] { return currentTokens().ink(50); };
    const QString label = _row.run.label();
    flow->addWidget(sessionsCaptionLabel(label, muted, details));
    if (_row.latest.location && *_row.latest.location != label)
        flow->addWidget(sessionsCaptionLabel(*_row.latest.location, muted, details));
    if (const std::optional<TerminalWorkspace>& workspace = _row.latest.workspace) {
        if (workspace->branch) {
            auto* branch = new QWidget(details);
            auto* branchRow = new QHBoxLayout(branch);
            branchRow->setContentsMargins(0, 0, 0, 0);
            branchRow->setSpacing(4);
            branchRow->addWidget(new GlyphLabel(kSessionsBranchGlyph, 12, muted, branch));
            auto* name = new ThemedLabel(*workspace->branch, [] {
                QFont font = sessionsCaption();
                font.setFamily(AppleTypography::monoFontFamily());
                return font;
            }, muted, branch);
            name->setObjectName(QStringLiteral("session-branch"));
            branchRow->addWidget(name);
            flow->addWidget(branch);
        }
        if (const std::optional<ChangedFilesText> changes = changedFilesText(*workspace)) {
            auto* counts = new QWidget(details);
            counts->setObjectName(QStringLiteral("session-changes"));
            auto* countsRow = new QHBoxLayout(counts);
            countsRow->setContentsMargins(0, 0, 0, 0);
            countsRow->setSpacing(4);
            countsRow->addWidget(sessionsCaptionLabel(changes->files, muted, counts));
            countsRow->addWidget(sessionsCaptionLabel(changes->added, [] { return currentTokens().colors.success; }, counts));
            countsRow->addWidget(
                sessionsCaptionLabel(changes->removed, [] { return currentTokens().colors.destructive; }, counts));
            flow->addWidget(counts);
        }
        if (workspace->pullRequest)
            flow->addWidget(sessionsCaptionLabel(QStringLiteral("#") + QString::number(workspace->pullRequest->number),
                                                 muted, details));
        for (const ListeningPort& port : workspace->ports) {
            auto* portText = sessionsCaptionLabel(QStringLiteral(":") + QString::number(port.port), muted, details);
            portText->setToolTip(port.process.value_or(QStringLiteral("A server")) + QStringLiteral(" on port ")
                                 + QString::number(port.port) + QStringLiteral(" of ")
                                 + _row.latest.location.value_or(QStringLiteral("the session's computer"))
                                 + QStringLiteral("; open it there"));
            flow->addWidget(portText);
        }
    }
    column->addWidget(details);

    if (_row.attentionTitle) {
        auto* needs = sessionsCaptionLabel(*_row.attentionTitle, [] { return currentTokens().colors.warning; }, this);
        needs->setObjectName(QStringLiteral("session-attention"));
        needs->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(needs);
    }
}

QString SessionOverviewRow::placeText() const
{
    return _row.current ? QStringLiteral("You're here") : QString();
}

QStringList SessionOverviewRow::detailTexts() const
{
    QStringList texts;
    const QString label = _row.run.label();
    texts.append(label);
    if (_row.latest.location && *_row.latest.location != label)
        texts.append(*_row.latest.location);
    if (const std::optional<TerminalWorkspace>& workspace = _row.latest.workspace) {
        if (workspace->branch)
            texts.append(*workspace->branch);
        if (const std::optional<ChangedFilesText> changes = changedFilesText(*workspace))
            texts.append(changes->joined());
        if (workspace->pullRequest)
            texts.append(QStringLiteral("#") + QString::number(workspace->pullRequest->number));
        for (const ListeningPort& port : workspace->ports)
            texts.append(QStringLiteral(":") + QString::number(port.port));
    }
    return texts;
}

void SessionOverviewRow::paintEvent(QPaintEvent*)
{
    if (!_row.current && !underMouse())
        return;
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentTokens().ink(5));
    painter.drawRect(rect());
}

void SessionOverviewRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !_row.current && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

SessionsOverview::SessionsOverview(QList<SessionRow> rows, QWidget* parent)
    : QWidget(parent)
    , _rows(std::move(rows))
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("sessions-overview"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    rebuild();
}

void SessionsOverview::setRows(QList<SessionRow> rows)
{
    if (rows == _rows)
        return;
    _rows = std::move(rows);
    rebuild();
}

QList<SessionOverviewRow*> SessionsOverview::rowWidgets() const
{
    QList<SessionOverviewRow*> widgets;
    for (int i = 0; i < _column->count(); ++i) {
        if (auto* row = qobject_cast<SessionOverviewRow*>(_column->itemAt(i)->widget()))
            widgets.append(row);
    }
    return widgets;
}

void SessionsOverview::rebuild()
{
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    if (_rows.isEmpty()) {
        auto* empty = new AppEmptyState(QStringLiteral("No live terminal sessions"), AppEmptyStateVariant::list, this);
        empty->setObjectName(QStringLiteral("sessions-empty"));
        empty->setIcon(kSessionsTerminalGlyph);
        empty->setMessage(QStringLiteral("Sessions you open from a task appear here while they run."));
        _column->addWidget(empty);
        return;
    }
    for (const SessionRow& row : _rows) {
        auto* widget = new SessionOverviewRow(row, this);
        widget->setAttribute(Qt::WA_Hover);
        const QString taskId = row.taskId;
        const QString executionId = row.latest.id;
        connect(widget, &SessionOverviewRow::tapped, this,
                [this, taskId, executionId] { Q_EMIT openRequested(taskId, executionId); });
        _column->addWidget(widget);
    }
    _column->addStretch(1);
}

} // namespace tolvik
