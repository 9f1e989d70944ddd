#include "widgets/release/release_review_card.h"

#include "core/text/inline_links.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/release/release_card.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace release_review_card_detail {

constexpr char32_t kReviewSuccessGlyph = 0xE07C; // check-circle
constexpr char32_t kReviewFailureGlyph = 0xE077; // alert-circle
constexpr int kFieldLabelWidth = 80;

// The verdict's badge: its icon on its colour at 14 %.
class ReviewVerdictBadge : public QWidget
{
public:
    explicit ReviewVerdictBadge(ReleaseVerdict verdict) : _verdict(verdict)
    {
        setObjectName(QStringLiteral("release-review-badge"));
        setFixedSize(32, 32);
        connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        const QColor tone = _verdict == ReleaseVerdict::success ? tokens.colors.success : tokens.colors.destructive;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(tone, 0.14));
        p.drawRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
        paintAppGlyph(p, QRectF(rect()),
                      _verdict == ReleaseVerdict::success ? kReviewSuccessGlyph : kReviewFailureGlyph, 18, tone);
    }

private:
    ReleaseVerdict _verdict;
};

// The card's column. The frame aligns its children to the start, which would
// size them by their hints; this one asks for the frame's full inner width so
// wrapped texts get their real height.
class ReviewCardColumn : public QWidget
{
public:
    ReviewCardColumn() : _column(new QVBoxLayout(this))
    {
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(0);
    }
    void add(QWidget* child, Qt::Alignment alignment = {}) { _column->addWidget(child, 0, alignment); }
    QSize sizeHint() const override
    {
        const int width = ChatCardFrame::kMaxWidth - 24;
        return {width, heightForWidth(width)};
    }

private:
    QVBoxLayout* _column;
};

ThemedLabel* reviewTextLabel(const QString& text, const QString& key, std::function<QFont()> font,
                             std::function<QColor()> color)
{
    auto* label = new ThemedLabel(text, std::move(font), std::move(color));
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace release_review_card_detail

ReleaseSectionLabel::ReleaseSectionLabel(const QString& text, QWidget* parent) : QLabel(text.toUpper(), parent)
{
    setObjectName(QStringLiteral("release-section-label"));
    setTextFormat(Qt::PlainText);
    restyle();
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { restyle(); });
}

void ReleaseSectionLabel::restyle()
{
    QFont font = AppleTypography::microStyle().withWeight(AppleTypography::semibold()).toFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, kReleaseWider);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, currentTokens().colors.tertiaryLabel);
    setPalette(palette);
}

ReleasePlainOrLink::ReleasePlainOrLink(const QString& text, ReleaseLinkOpener openLink, QWidget* parent)
    : QLabel(parent), _text(text), _openLink(std::move(openLink))
{
    setObjectName(QStringLiteral("release-plain-or-link"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    _link = isHttpUrl(text.trimmed());
    _monospace = !_link && looksLikeReleaseId(text);
    if (_link) {
        setText(text.trimmed());
        setCursor(Qt::PointingHandCursor);
        // Two lines at most: a long address is cut with an ellipsis.
        setToolTip(text.trimmed());
    } else {
        setText(text);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    restyle();
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { restyle(); });
}

void ReleasePlainOrLink::restyle()
{
    const AppTokens& tokens = currentTokens();
    QFont font = AppleTypography::bodySmStyle().toFont();
    if (_monospace)
        font.setFamilies({AppleTypography::monoFontFamily(), QStringLiteral("monospace")});
    font.setUnderline(_link);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, _link ? tokens.color(ColorRole::Accent) : tokens.colors.label);
    setPalette(palette);
    if (_link) {
        const QFontMetrics metrics(font);
        setMaximumHeight(metrics.lineSpacing() * 2 + 2);
    }
}

void ReleasePlainOrLink::activate()
{
    if (_link && _openLink)
        _openLink(_text.trimmed());
}

void ReleasePlainOrLink::mouseReleaseEvent(QMouseEvent* event)
{
    if (_link && event->button() == Qt::LeftButton)
        activate();
    QLabel::mouseReleaseEvent(event);
}

ReleaseFieldRow::ReleaseFieldRow(const QString& label, const QString& value, ReleaseLinkOpener openLink,
                                 QWidget* parent)
    : QWidget(parent)
{
    namespace d = release_review_card_detail;
    setObjectName(QStringLiteral("release-field-row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    auto* caption = d::reviewTextLabel(label, QStringLiteral("release-field-label"),
                                       [] { return AppleTypography::bodySmStyle().toFont(); },
                                       [] { return currentTokens().colors.secondaryLabel; });
    caption->setFixedWidth(d::kFieldLabelWidth);
    row->addWidget(caption, 0, Qt::AlignTop);
    row->addWidget(new ReleasePlainOrLink(value, std::move(openLink)), 1, Qt::AlignTop);
}

QString releaseGatesLabel(const QString& gates)
{
    if (gates == QLatin1String("clear"))
        return QStringLiteral("Clear");
    if (gates == QLatin1String("held"))
        return QStringLiteral("Held");
    if (gates == QLatin1String("waiting"))
        return QStringLiteral("Waiting");
    if (gates == QLatin1String("ungated"))
        return QStringLiteral("No gates");
    return {};
}

ReleaseReviewCard::ReleaseReviewCard(ReleaseReviewCardData review, std::function<void()> onOpenTask,
                                     ReleaseLinkOpener openLink, QWidget* parent)
    : ChatCardFrame({}, 0, parent), _review(std::move(review))
{
    namespace d = release_review_card_detail;
    setObjectName(QStringLiteral("release-review-card"));
    auto* content = new d::ReviewCardColumn;

    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 8);
    headerRow->setSpacing(10);
    headerRow->addWidget(new d::ReviewVerdictBadge(_review.verdict), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(d::reviewTextLabel(
        _review.title, QStringLiteral("release-review-title"),
        [] { return AppleTypography::bodyStyle().withWeight(AppleTypography::semibold()).toFont(); },
        [] { return currentTokens().colors.label; }));
    QStringList subtitle{QStringLiteral("Release review"), _review.sha};
    if (!_review.repo.isEmpty())
        subtitle.append(_review.repo);
    auto* sub = d::reviewTextLabel(subtitle.join(QStringLiteral(" · ")), QStringLiteral("release-review-subtitle"),
                                   [] { return AppleTypography::metaStyle().toFont(); },
                                   [] { return currentTokens().colors.secondaryLabel; });
    sub->setMaximumWidth(ChatCardFrame::kMaxWidth - 140);
    titles->addWidget(sub);
    headerRow->addLayout(titles, 1);
    headerRow->addWidget(new AlphaTag(false), 0, Qt::AlignTop);
    content->add(header);

    if (!_review.summary.isEmpty()) {
        auto* summary = d::reviewTextLabel(_review.summary, QStringLiteral("release-review-summary"),
                                           [] { return AppleTypography::bodySmStyle().toFont(); },
                                           [] { return currentTokens().colors.label; });
        summary->setWordWrap(true);
        summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
        content->add(summary);
    }
    if (!_review.evidence.isEmpty()) {
        content->add(new ReleaseSectionLabel(QStringLiteral("Evidence")));
        for (const QString& entry : _review.evidence)
            content->add(new ReleasePlainOrLink(entry, openLink));
    }
    if (_review.gates) {
        const QString gates = releaseGatesLabel(*_review.gates);
        if (!gates.isEmpty())
            content->add(new ReleaseFieldRow(QStringLiteral("Gates"), gates, openLink));
    }
    if (onOpenTask) {
        auto* open = new AppButton(QStringLiteral("Open task"));
        open->setObjectName(QStringLiteral("release-review-open-task"));
        open->setVariant(AppButtonVariant::link);
        open->setSize(AppButtonSize::sm);
        QObject::connect(open, &AppInteraction::tapped, open, [onOpenTask] { onOpenTask(); });
        content->add(open, Qt::AlignLeft);
    }
    addChild(content);
}

} // namespace tolvik
