#include "screens/chat/views/transcript/pr_review_message.h"

#include "core/theme/apple_typography.h"
#include "providers/connectivity/gateway_follow.h"
#include "core/theme/theme_controller.h"
#include "utils/json/json_read.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/common/discard_layout_items.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>
#include <memory>

namespace tolvik {

namespace pr_review_message_detail {

constexpr char32_t kPrReviewDoneGlyph = 0xE07C;    // check-circle
constexpr char32_t kPrReviewFailedGlyph = 0xE077;  // alert-circle
constexpr char32_t kPrReviewWaitingGlyph = 0xE250; // clock-3

// Loads the summary once; a failure is dropped and the card keeps what it shows.
QCoro::Task<void> prReviewLoad(QPointer<PrReviewMessage> card, std::function<QCoro::Task<Json>(QString)> fetch,
                               QString taskId)
{
    Json answer;
    try {
        answer = co_await fetch(taskId);
    } catch (const std::exception&) {
        co_return; // the next event or reconnect tries again
    }
    if (card)
        card->applyAnswer(answer);
}

// The box of the card: ink 10 border, radius 8, the theme's shadow colour.
class PrReviewBox : public QWidget
{
public:
    PrReviewBox()
    {
        setObjectName(QStringLiteral("pr-review-box"));
        connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokens.ink(InkStep::ink10), 1));
        p.setBrush(AppTokens::blackAlpha(tokens.isDark() ? 0.30 : 0.08));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// The failure's message on the error colour at 10 %.
class PrReviewErrorBox : public QWidget
{
public:
    explicit PrReviewErrorBox(const QString& message)
    {
        setObjectName(QStringLiteral("pr-review-error"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        auto* text = new ThemedLabel(
            message, [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
            [] { return currentTokens().color(ColorRole::Error); });
        text->setObjectName(QStringLiteral("pr-review-error-text"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        column->addWidget(text);
        connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(currentTokens().color(ColorRole::Error), 0.10));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
};

QWidget* prReviewStatusMark(const QString& status)
{
    if (status == QLatin1String("running")) {
        auto* spinner = new AppSpinner(AppSpinnerSize::xs);
        spinner->setFixedSize(16, 16);
        spinner->setObjectName(QStringLiteral("pr-review-mark-running"));
        return spinner;
    }
    char32_t glyph = kPrReviewWaitingGlyph;
    std::function<QColor()> color = [] { return currentTokens().colors.secondaryLabel; };
    QString key = QStringLiteral("pr-review-mark-waiting");
    if (status == QLatin1String("completed")) {
        glyph = kPrReviewDoneGlyph;
        color = [] { return currentTokens().colors.success; };
        key = QStringLiteral("pr-review-mark-completed");
    } else if (status == QLatin1String("failed")) {
        glyph = kPrReviewFailedGlyph;
        color = [] { return currentTokens().colors.destructive; };
        key = QStringLiteral("pr-review-mark-failed");
    }
    auto* mark = new GlyphLabel(glyph, 14, std::move(color));
    mark->setBoxSize({16, 16});
    mark->setObjectName(key);
    return mark;
}

QWidget* prReviewStepRow(const PrReviewStep& step)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("pr-review-step-") + step.key);
    row->setProperty("status", step.status);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    line->addWidget(prReviewStatusMark(step.status));
    auto* label = new ThemedLabel(step.label, [] { return AppleTypography::bodySmStyle().toFont(); },
                                  [] { return currentTokens().colors.label; });
    label->setObjectName(QStringLiteral("pr-review-step-label"));
    label->setTextFormat(Qt::PlainText);
    line->addWidget(label);
    if (step.summary && !step.summary->isEmpty()) {
        auto* summary = new ThemedLabel(QStringLiteral("— ") + *step.summary,
                                        [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
                                        [] { return currentTokens().ink(InkStep::ink50); });
        summary->setObjectName(QStringLiteral("pr-review-step-summary"));
        summary->setTextFormat(Qt::PlainText);
        summary->setMinimumWidth(0);
        summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(summary, 1);
    } else {
        line->addStretch(1);
    }
    return row;
}

// The review as Markdown; raw HTML in it is shown as text.
QLabel* prReviewResult(const QString& markdown)
{
    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                   | QTextDocument::MarkdownNoHTML));
    auto* result = new QLabel;
    result->setObjectName(QStringLiteral("pr-review-result"));
    result->setTextFormat(Qt::RichText);
    result->setText(document.toHtml());
    result->setWordWrap(true);
    result->setOpenExternalLinks(false);
    result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result->setProperty("markdown", markdown);
    return result;
}

} // namespace pr_review_message_detail

PrReviewMessage::PrReviewMessage(QString agentTaskId, PrReviewMessageSources sources, QWidget* parent)
    : QWidget(parent), _taskId(std::move(agentTaskId)), _column(new QVBoxLayout(this))
{
    namespace d = pr_review_message_detail;
    setObjectName(QStringLiteral("pr-review-message"));
    _column->setContentsMargins(0, 0, 0, 0);
    rebuild();

    // Without a fetch the card shows its loading state: nothing reads the task for it.
    auto fetch = sources.fetch ? sources.fetch : [](QString) -> QCoro::Task<Json> {
        throw std::runtime_error("the review card has no task source");
        co_return Json();
    };
    const auto watchRun = sources.watchRun;
    GatewayFollow::Options options;
    options.onConnect = sources.onReconnect;
    QPointer<PrReviewMessage> self(this);
    const QString taskId = _taskId;
    _live = std::make_unique<GatewayFollow>(
        [self, fetch, taskId](InboxEvent) { return d::prReviewLoad(self, fetch, taskId); },
        [self, fetch, taskId]() { return d::prReviewLoad(self, fetch, taskId); },
        [watchRun, taskId](std::function<void(InboxEvent)> sink) -> std::function<void()> {
            if (!watchRun)
                return [] {};
            return watchRun(taskId, std::move(sink));
        },
        std::move(options));
}

PrReviewMessage::~PrReviewMessage()
{
    if (_live)
        _live->dispose();
}

void PrReviewMessage::applyAnswer(const Json& answer)
{
    std::optional<PrReviewTask> task = PrReviewTask::fromRow(answer);
    if (!task)
        return;
    _summary = std::move(task);
    rebuild();
}

void PrReviewMessage::toggleSteps()
{
    _stepsShown = !_stepsShown;
    rebuild();
}

void PrReviewMessage::rebuild()
{
    namespace d = pr_review_message_detail;
    QWidget* body = nullptr;
    if (!_summary) {
        body = new QWidget;
        auto* pad = new QHBoxLayout(body);
        pad->setContentsMargins(16, 16, 16, 16);
        auto* spinner = new AppSpinner(AppSpinnerSize::xs);
        spinner->setObjectName(QStringLiteral("pr-review-spinner"));
        spinner->setFixedSize(16, 16);
        pad->addWidget(spinner);
        pad->addStretch(1);
    } else {
        const PrReviewTask& task = *_summary;
        body = new d::PrReviewBox;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(0);
        auto* header = new QHBoxLayout;
        const QString title = task.isCompleted() ? QStringLiteral("PR Review complete")
                              : task.isFailed()  ? QStringLiteral("PR Review failed")
                                                 : QStringLiteral("Reviewing PR…");
        auto* heading = new ThemedLabel(
            title, [] { return AppleTypography::bodySmStyle().withWeight(AppleTypography::semibold()).toFont(); },
            [] { return currentTokens().colors.label; });
        heading->setObjectName(QStringLiteral("pr-review-header"));
        heading->setTextFormat(Qt::PlainText);
        header->addWidget(heading, 1);
        if (task.isCompleted()) {
            auto* toggle = new AppButton(_stepsShown ? QStringLiteral("Hide steps") : QStringLiteral("Show steps"));
            toggle->setObjectName(QStringLiteral("pr-review-toggle"));
            toggle->setVariant(AppButtonVariant::ghost);
            toggle->setSize(AppButtonSize::xs);
            connect(toggle, &AppInteraction::tapped, this, [this] { toggleSteps(); });
            header->addWidget(toggle);
        }
        column->addLayout(header);
        column->addSpacing(8);
        if (!task.isCompleted() || _stepsShown) {
            for (const PrReviewStep& step : task.steps())
                column->addWidget(d::prReviewStepRow(step));
        }
        if (task.isFailed() && task.errorMessage) {
            column->addSpacing(8);
            column->addWidget(new d::PrReviewErrorBox(*task.errorMessage));
        }
        if (task.isCompleted() && task.resultText) {
            column->addSpacing(8);
            column->addWidget(new AppSeparator);
            column->addSpacing(8);
            column->addWidget(d::prReviewResult(*task.resultText));
        }
    }
    if (_body)
        discardLayoutWidget(_column, _body);
    _body = body;
    _column->addWidget(_body);
}

} // namespace tolvik
