#include "widgets/chat/agents/browser_task_card.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/agents/agent_block_parts.h"
#include "widgets/chat/agents/agent_outside_image.h"
#include "widgets/display/web_link.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/glyph_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kBrowserDoneGlyph = 0xE06C;     // check
constexpr char32_t kBrowserFailedGlyph = 0xE077;   // alert-circle
constexpr char32_t kBrowserNeedsYouGlyph = 0xE19F; // user
constexpr char32_t kBrowserStoppedGlyph = 0xE167;  // square
constexpr char32_t kBrowserTaskGlyph = 0xE16A;     // check-square
constexpr char32_t kBrowserDocumentGlyph = 0xE0CC; // file-text
constexpr char32_t kBrowserOpenGlyph = 0xE06F;     // chevron-right

char32_t browserOutcomeGlyph(BrowserTaskOutcome outcome)
{
    switch (outcome) {
    case BrowserTaskOutcome::completed: return kBrowserDoneGlyph;
    case BrowserTaskOutcome::needsUser: return kBrowserNeedsYouGlyph;
    case BrowserTaskOutcome::stopped: return kBrowserStoppedGlyph;
    case BrowserTaskOutcome::goalNotAchieved:
    case BrowserTaskOutcome::error: return kBrowserFailedGlyph;
    }
    return kBrowserFailedGlyph;
}

QColor browserMuted()
{
    return currentTokens().colors.secondaryLabel;
}

AppButton* browserTextButton(const QString& text)
{
    auto* button = new AppButton(text);
    button->setVariant(AppButtonVariant::link);
    button->setSize(AppButtonSize::xs);
    return button;
}

// Draft fields whose values read as paragraphs.
bool draftFieldIsLong(const QString& key)
{
    return key == QLatin1String("description") || key == QLatin1String("quest_document")
           || key == QLatin1String("key_results") || key == QLatin1String("content");
}

} // namespace

QColor browserTaskToneColor(BrowserTaskTone tone)
{
    const AppTokens& tokens = currentTokens();
    switch (tone) {
    case BrowserTaskTone::success: return tokens.colors.success;
    case BrowserTaskTone::danger: return tokens.colors.destructive;
    case BrowserTaskTone::warning: return tokens.colors.warning;
    case BrowserTaskTone::muted: return tokens.colors.secondaryLabel;
    }
    return tokens.colors.secondaryLabel;
}

BrowserTaskCard::BrowserTaskCard(const Json& task, BrowserTaskCardContext context, QWidget* parent)
    : QWidget(parent), _facts(BrowserTaskFacts::fromJson(task)), _context(std::move(context))
{
    setObjectName(QStringLiteral("browser-task-card"));
    const AppTokens& tokens = currentTokens();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 6, 0, 6);
    outer->setSpacing(0);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    const QColor tone = outcomeColor();
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* icon = new GlyphLabel(browserOutcomeGlyph(_facts.outcome), 14, [tone] { return tone; });
    icon->setBoxSize(QSize(14, 14));
    head->addWidget(icon, 0, Qt::AlignVCenter);
    _outcome = agentBlockText(browserTaskOutcomeWord(_facts.outcome).toUpper(), 11, tone, 600, false);
    _outcome->setObjectName(QStringLiteral("browser-task-outcome"));
    head->addWidget(_outcome, 0, Qt::AlignVCenter);
    auto* goal = new AgentElidedLabel(_facts.goal, typeRole(tokens.typography, 400, 14).toFont(), tokens.colors.label);
    goal->setObjectName(QStringLiteral("browser-task-goal"));
    head->addWidget(goal, 1, Qt::AlignVCenter);
    column->addLayout(head);

    for (const QString& paragraph : _facts.paragraphs)
        column->addWidget(agentBlockText(paragraph, 13, tokens.colors.label));
    if (_facts.resumable) {
        QLabel* resume = agentBlockText(
            QStringLiteral("The browser is still open where it stopped — say continue to carry on from here."), 13,
            tokens.colors.mePrimary);
        resume->setObjectName(QStringLiteral("browser-task-resumable"));
        column->addWidget(resume);
    }

    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    if (const std::optional<QString> steps = browserTaskStepText(_facts.stepCount)) {
        _steps = agentBlockText(*steps, 11, browserMuted(), 500, false);
        _steps->setObjectName(QStringLiteral("browser-task-steps"));
        footer->addWidget(_steps);
    }
    if (!_facts.recordings.isEmpty()) {
        _recording = browserTextButton(QStringLiteral("Recording"));
        _recording->setObjectName(QStringLiteral("browser-task-recording"));
        const QString address = _facts.recordings.first();
        connect(_recording, &AppButton::tapped, this, [this, address] {
            // Only web addresses open; anything else says so.
            const bool opened = _context.openWebLink ? _context.openWebLink(address) : openWebLink(address);
            sayIfNotOpened(this, opened);
        });
        footer->addWidget(_recording);
    }
    if (_facts.knowledgeDocumentId) {
        _report = browserTextButton(QStringLiteral("Report"));
        _report->setObjectName(QStringLiteral("browser-task-report"));
        const QString id = *_facts.knowledgeDocumentId;
        connect(_report, &AppButton::tapped, this, [this, id] { Q_EMIT documentOpenRequested(id); });
        footer->addWidget(_report);
    }
    if (_facts.cost) {
        QLabel* cost = agentBlockText(QStringLiteral("$") + *_facts.cost, 11, browserMuted(), 500, false);
        cost->setObjectName(QStringLiteral("browser-task-cost"));
        footer->addWidget(cost);
    }
    footer->addStretch(1);
    column->addLayout(footer);
    outer->addWidget(body);

    if (_context.evidenceVisible && _facts.knowledgeDocumentId) {
        // The saved evidence stands in for the step screenshots.
        if (_context.evidenceGallery && (_evidence = _context.evidenceGallery(*_facts.knowledgeDocumentId)))
            column->addWidget(_evidence);
        return;
    }
    if (_facts.screenshots.isEmpty())
        return;
    _screenshot = new AgentOutsideImage(_facts.screenshots.last(), AgentOutsideImage::Fit::cover, 140, 0, false,
                                        _context.media);
    _screenshot->setObjectName(QStringLiteral("browser-task-screenshot"));
    outer->addWidget(_screenshot);
    if (_facts.screenshots.size() < 2)
        return;
    _strip = new QScrollArea;
    _strip->setObjectName(QStringLiteral("browser-task-filmstrip"));
    _strip->setFixedHeight(60);
    _strip->setFrameShape(QFrame::NoFrame);
    _strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _strip->setWidgetResizable(true);
    _strip->viewport()->setAutoFillBackground(false);
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* thumbs = new QHBoxLayout(row);
    thumbs->setContentsMargins(4, 5, 4, 4);
    thumbs->setSpacing(4);
    // Right-aligned, oldest to newest: the newest is always in view.
    thumbs->addStretch(1);
    for (const QString& shot : _facts.screenshots) {
        auto* thumb = new AgentOutsideImage(shot, AgentOutsideImage::Fit::cover, 51, 4, false, _context.media);
        thumb->setFixedWidth(72);
        thumbs->addWidget(thumb);
        _thumbnails.append(thumb);
    }
    _strip->setWidget(row);
    outer->addWidget(_strip);
}

QString BrowserTaskCard::outcomeText() const
{
    return _outcome->text();
}

QColor BrowserTaskCard::outcomeColor() const
{
    return browserTaskToneColor(browserTaskOutcomeTone(_facts.outcome));
}

QString BrowserTaskCard::stepText() const
{
    return _steps ? _steps->text() : QString();
}

void BrowserTaskCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_strip)
        _strip->horizontalScrollBar()->setValue(_strip->horizontalScrollBar()->maximum());
}

void BrowserTaskCard::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 6.5, -0.5, -6.5);
    QPainterPath path;
    path.addRoundedRect(frame, 10, 10);
    p.fillPath(path, tokens.ink(3));
    p.setPen(QPen(tokens.colors.separator, 1));
    p.drawPath(path);
    if (_strip) {
        const double y = _strip->geometry().top() + 0.5;
        p.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
    }
}

FilingReachLine::FilingReachLine(const QStringList& names, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("filing-reach-line"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    _label = agentBlockText(QStringLiteral("Filing reaches ") + names.join(QStringLiteral(", ")), 12, browserMuted());
    column->addWidget(_label);
}

QString FilingReachLine::text() const
{
    return _label->text();
}

DraftFilingPreviewView::DraftFilingPreviewView(DraftFilingPreview preview, Context context, QWidget* parent)
    : QWidget(parent), _preview(std::move(preview)), _context(std::move(context))
{
    setObjectName(QStringLiteral("draft-filing-preview"));
    setCursor(Qt::PointingHandCursor);
    const AppTokens& tokens = currentTokens();
    const bool task = _preview.kind == QLatin1String("task");
    std::optional<QString> name;
    if (task && _context.taskTitle) {
        if (std::optional<QString> title = _context.taskTitle(_preview.sourceId); title && !title->isEmpty())
            name = title;
    }
    if (!name && _preview.title && !_preview.title->isEmpty())
        name = _preview.title;
    if (!name) {
        for (const auto& [key, value] : _preview.changes) {
            if (key == QLatin1String("title") && value.is_string() && !value.get<std::string>().empty())
                name = QString::fromStdString(value.get<std::string>());
        }
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* icon = new GlyphLabel(task ? kBrowserTaskGlyph : kBrowserDocumentGlyph, 14,
                                [] { return currentTokens().colors.secondaryLabel; });
    icon->setBoxSize(QSize(14, 14));
    head->addWidget(icon, 0, Qt::AlignVCenter);
    const QString headline = name ? QString(QStringLiteral("Draft change to “") + *name + QStringLiteral("”"))
                                  : QString(QStringLiteral("Draft change to a ")
                                            + (task ? QStringLiteral("task") : QStringLiteral("document")));
    _header = new AgentElidedLabel(headline, typeRole(tokens.typography, 500, 14).toFont(), tokens.colors.label);
    _header->setObjectName(QStringLiteral("draft-filing-header"));
    head->addWidget(_header, 1, Qt::AlignVCenter);
    auto* open = new GlyphLabel(kBrowserOpenGlyph, 12, [] { return currentTokens().colors.secondaryLabel; });
    open->setBoxSize(QSize(12, 12));
    head->addWidget(open, 0, Qt::AlignVCenter);
    column->addLayout(head);
    if (!_preview.summary.trimmed().isEmpty())
        column->addWidget(agentBlockText(_preview.summary, 13, tokens.colors.label));
    for (const auto& [key, value] : _preview.changes) {
        const QString label = entityDraftFieldLabel(key);
        const QString text = entityDraftValueText(value);
        if (draftFieldIsLong(key)) {
            column->addWidget(agentBlockText(label, 12, browserMuted(), 500));
            QLabel* shown = agentBlockText(text, 13, tokens.colors.label);
            shown->setMaximumHeight(shown->fontMetrics().lineSpacing() * 2);
            column->addWidget(shown);
            _changes.append(label + QLatin1Char('\n') + text);
        } else {
            const QString line = label + QStringLiteral("  ") + text;
            column->addWidget(new AgentElidedLabel(line, typeRole(tokens.typography, 400, 13).toFont(), tokens.colors.label));
            _changes.append(line);
        }
    }
    if (!_preview.beyond.isEmpty())
        column->addWidget(new FilingReachLine(_preview.beyond));
}

QString DraftFilingPreviewView::headerText() const
{
    return _header->text();
}

QStringList DraftFilingPreviewView::changeTexts() const
{
    return _changes;
}

void DraftFilingPreviewView::tap()
{
    if (_context.openEntityDraft)
        _context.openEntityDraft(_preview.draftId, _preview.entityId);
}

void DraftFilingPreviewView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

} // namespace tolvik
