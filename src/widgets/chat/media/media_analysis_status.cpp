#include "widgets/chat/media/media_analysis_status.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/message_text_spans.h"
#include "utils/async/spawn.h"
#include "widgets/chat/transcript/chat_plain_label.h"
#include "widgets/chat/transcript/message_text_part.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/pressable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kMediaAnalysisFailedGlyph = 0xE077; // alert-circle
constexpr char32_t kMediaAnalysisChevronDown = 0xE06D;
constexpr char32_t kMediaAnalysisChevronUp = 0xE070;

TextTheme mediaAnalysisTheme()
{
    return AppleTypography::createTextTheme(currentTokens().brightness);
}

// One glyph of a fixed size in a colour.
class MediaAnalysisGlyph final : public QWidget
{
public:
    MediaAnalysisGlyph(char32_t glyph, int size, QColor color) : _glyph(glyph), _color(std::move(color))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintAppGlyph(p, QRectF(rect()), _glyph, width(), _color);
    }

private:
    char32_t _glyph;
    QColor _color;
};

// The details toggle's chevron and label, in the primary colour.
class MediaAnalysisToggleLine final : public QWidget
{
public:
    MediaAnalysisToggleLine(QString label, QFont font, std::function<bool()> expanded)
        : _label(std::move(label)), _font(std::move(font)), _expanded(std::move(expanded))
    {
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(_font);
        return {int(std::ceil(16 + 2 + metrics.horizontalAdvance(_label))) + 1,
                int(std::ceil(std::max(16.0, metrics.height())))};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = currentTokens().colors.mePrimary;
        paintAppGlyph(p, QRectF(0, (height() - 16) / 2.0, 16, 16),
                      _expanded() ? kMediaAnalysisChevronUp : kMediaAnalysisChevronDown, 16, primary);
        p.setFont(_font);
        p.setPen(primary);
        p.drawText(QRectF(18, 0, width() - 18, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    }

private:
    QString _label;
    QFont _font;
    std::function<bool()> _expanded;
};

} // namespace

MediaAnalysisInProgressRow::MediaAnalysisInProgressRow(const QString& text, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mediaAnalysisInProgress"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* spinner = new AppSpinner(AppSpinnerSize::xs);
    spinner->setFixedSize(12, 12);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    QFont font = mediaAnalysisTheme().bodySmall.toFont();
    font.setItalic(true);
    row->addWidget(chatPlainLabel(text, font, currentTokens().colors.secondaryLabel));
    row->addStretch(1);
}

MediaAnalysisDetailsText::MediaAnalysisDetailsText(const QString& markdown, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mediaAnalysisDetails"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const AppTokens tokens = currentTokens();
    MessageTextPart::Options options;
    options.spans = markdownBodySpans(markdown, MessageTextContext{});
    options.look = mediaAnalysisTheme().bodySmall.withColor(tokens.colors.secondaryLabel);
    _part = std::make_unique<MessageTextPart>(std::move(options), tokens);
    _part->setHost(this);
}

MediaAnalysisDetailsText::~MediaAnalysisDetailsText() = default;

QString MediaAnalysisDetailsText::plainText() const
{
    return _part->accessibleText();
}

int MediaAnalysisDetailsText::heightForWidth(int width) const
{
    return _part->layout(std::max(1, width)).height();
}

QSize MediaAnalysisDetailsText::sizeHint() const
{
    return {280, heightForWidth(280)};
}

void MediaAnalysisDetailsText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    _part->paint(p, QPoint(0, 0));
}

void MediaAnalysisDetailsText::resizeEvent(QResizeEvent*)
{
    _part->layout(std::max(1, width()));
}

MediaAnalysisResultCard::MediaAnalysisResultCard(Inputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("mediaAnalysisResultCard"));
    const AppTokens& tokens = currentTokens();
    const TextTheme theme = mediaAnalysisTheme();
    const QColor muted = tokens.colors.secondaryLabel;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(4);
    head->addWidget(new MediaAnalysisGlyph(_in.icon, 14, muted), 0, Qt::AlignVCenter);
    QLabel* title = chatPlainLabel(_in.title, theme.bodySmall.withWeight(600).toFont(), muted);
    title->setObjectName(QStringLiteral("mediaAnalysisTitle"));
    head->addWidget(title, 1);
    column->addLayout(head);
    if (!_in.summary.isEmpty()) {
        column->addSpacing(4);
        QLabel* summary = chatPlainLabel(_in.summary, theme.bodySmall.toFont(), muted);
        summary->setObjectName(QStringLiteral("mediaAnalysisSummary"));
        column->addWidget(summary);
    }
    if (_in.details && !_in.details->isEmpty()) {
        column->addSpacing(4);
        auto* toggle = new Pressable;
        toggle->setObjectName(QStringLiteral("media-analysis-details-toggle"));
        const QString label = _in.detailsLabel.value_or(QStringLiteral("Details"));
        toggle->setAccessibleName(label);
        QPointer<MediaAnalysisResultCard> self(this);
        toggle->setContent(new MediaAnalysisToggleLine(label, theme.bodySmall.withWeight(600).toFont(),
                                                       [self] { return self && self->isExpanded(); }));
        connect(toggle, &AppInteraction::tapped, this, &MediaAnalysisResultCard::toggleDetails);
        _toggle = toggle;
        column->addWidget(toggle, 0, Qt::AlignLeft);
        _details = new MediaAnalysisDetailsText(*_in.details);
        _details->hide();
        column->addWidget(_details);
    }
}

void MediaAnalysisResultCard::toggleDetails()
{
    if (!_details)
        return;
    _expanded = !_expanded;
    _details->setVisible(_expanded);
    if (auto* toggle = qobject_cast<Pressable*>(_toggle); toggle && toggle->content())
        toggle->content()->update();
    updateGeometry();
}

void MediaAnalysisResultCard::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(tokens.colors.label, 0.1), 1));
    p.setBrush(withOpacity(tokens.colors.surfaceHighest, 0.3));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.small, tokens.radii.small);
}

struct MediaAnalysisStatusOps
{
    static QCoro::Task<void> retry(QPointer<MediaAnalysisStatus> self, MediaAnalysisStatus::Retry onRetry)
    {
        std::exception_ptr failure;
        try {
            co_await onRetry();
        } catch (...) {
            failure = std::current_exception();
        }
        if (self) {
            self->_retrying = false;
            self->rebuild();
        }
        // The caller marks the work failed again; the error itself goes on to the
        // process's handler of stray failures.
        if (failure)
            std::rethrow_exception(failure);
    }
};

MediaAnalysisStatus::MediaAnalysisStatus(bool inProgress, bool failed, MediaAnalysisLabels labels, Retry onRetry,
                                         MediaAnalysisResultCard* result, QWidget* parent)
    : QWidget(parent), _inProgress(inProgress), _failed(failed), _labels(std::move(labels)),
      _onRetry(std::move(onRetry)), _result(result)
{
    setObjectName(QStringLiteral("mediaAnalysisStatus"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    if (_result)
        _result->setParent(this);
    rebuild();
}

MediaAnalysisStatus::Shown MediaAnalysisStatus::shown() const
{
    if (_failed)
        return _retrying ? Shown::retrying : Shown::retry;
    if (_inProgress)
        return Shown::inProgress;
    return _result ? Shown::result : Shown::nothing;
}

QString MediaAnalysisStatus::failedText() const
{
    return _onRetry ? _labels.failed + QStringLiteral(" · Retry") : _labels.failed;
}

void MediaAnalysisStatus::retry()
{
    if (!_failed || !_onRetry || _retrying)
        return;
    _retrying = true;
    rebuild();
    spawn(MediaAnalysisStatusOps::retry(QPointer<MediaAnalysisStatus>(this), _onRetry), "media analysis retry");
}

void MediaAnalysisStatus::rebuild()
{
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && widget != _result)
            widget->deleteLater();
        delete item;
    }
    if (_result)
        _result->hide();
    const Shown now = shown();
    // Nothing to say takes no room; a parentless status is not made a window.
    if (now == Shown::nothing)
        hide();
    else if (parentWidget() && isHidden())
        show();
    switch (now) {
    case Shown::nothing: break;
    case Shown::retrying:
    case Shown::inProgress: _column->addWidget(new MediaAnalysisInProgressRow(_labels.inProgress)); break;
    case Shown::result:
        _column->addWidget(_result);
        _result->show();
        break;
    case Shown::retry: {
        const QColor muted = currentTokens().colors.secondaryLabel;
        auto* row = new Pressable;
        row->setObjectName(QStringLiteral("mediaAnalysisRetry"));
        row->setInteractionEnabled(bool(_onRetry));
        row->setCursorOverride(_onRetry ? std::optional<Qt::CursorShape>(Qt::PointingHandCursor) : std::nullopt);
        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new MediaAnalysisGlyph(kMediaAnalysisFailedGlyph, 12, muted), 0, Qt::AlignVCenter);
        QLabel* text = chatPlainLabel(failedText(), mediaAnalysisTheme().bodySmall.toFont(), muted);
        text->setObjectName(QStringLiteral("mediaAnalysisFailedText"));
        line->addWidget(text);
        line->addStretch(1);
        row->setContent(content);
        connect(row, &AppInteraction::tapped, this, &MediaAnalysisStatus::retry);
        _column->addWidget(row);
        break;
    }
    }
    updateGeometry();
}

} // namespace tolvik
