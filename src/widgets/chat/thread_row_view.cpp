#include "widgets/chat/thread_row_view.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/app_button.h"
#include "widgets/ui/app_glyph.h"
#include "widgets/ui/glyph_label.h"
#include "widgets/ui/themed_label.h"

#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace thread_row_view_detail {

constexpr char32_t kThreadRowCheckGlyph = 0xE06C;
constexpr char32_t kThreadRowFallbackGlyph = 0xE116; // message-circle

// The icon font's code points of the names threadKindIcon picks.
char32_t threadRowKindGlyph(ThreadRowKind kind)
{
    static const QHash<QString, char32_t> codes{
        {QStringLiteral("bot"), 0xE1BB},          {QStringLiteral("shield-check"), 0xE1FF},
        {QStringLiteral("phone"), 0xE133},        {QStringLiteral("phone-missed"), 0xE137},
        {QStringLiteral("file-text"), 0xE0CC},    {QStringLiteral("message-circle"), 0xE116},
        {QStringLiteral("mail"), 0xE10F},         {QStringLiteral("folder"), 0xE0D7},
        {QStringLiteral("target"), 0xE180},       {QStringLiteral("calendar"), 0xE063},
        {QStringLiteral("git-pull-request"), 0xE0E5}, {QStringLiteral("workflow"), 0xE425},
        {QStringLiteral("database"), 0xE0AD},     {QStringLiteral("rocket"), 0xE286},
        {QStringLiteral("play"), 0xE13C},         {QStringLiteral("share-2"), 0xE156},
        {QStringLiteral("check-square"), 0xE16A},
    };
    return codes.value(threadKindIcon(kind), kThreadRowFallbackGlyph);
}

QColor threadRowChipColor(const AppTokens& tokens, const QString& tone)
{
    if (tone == QLatin1String("success"))
        return tokens.colors.success;
    if (tone == QLatin1String("failure"))
        return tokens.colors.destructive;
    if (tone == QLatin1String("running"))
        return tokens.color(ColorRole::Accent);
    if (tone == QLatin1String("warning") || tone == QLatin1String("needs-you"))
        return tokens.colors.warning;
    return tokens.colors.secondaryLabel;
}

ThemedLabel* threadRowLabel(const QString& text, const QString& key, std::function<QFont()> font,
                            std::function<QColor()> color)
{
    auto* label = new ThemedLabel(text, std::move(font), std::move(color));
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A chip: the label in the tone's colour on the tone at 12 %.
class ThreadRowChipLabel : public QWidget
{
public:
    explicit ThreadRowChipLabel(ThreadRowChip chip) : _chip(std::move(chip))
    {
        setObjectName(QStringLiteral("thread-row-chip"));
        setAccessibleName(_chip.label);
        connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(chipFont());
        return {metrics.horizontalAdvance(_chip.label) + 14, metrics.height() + 4};
    }
    QFont chipFont() const { return AppleTypography::microStyle().withWeight(600).toFont(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor tone = threadRowChipColor(currentTokens(), _chip.tone);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(tone, 0.12));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(tone);
        p.setFont(chipFont());
        p.drawText(box, Qt::AlignCenter, _chip.label);
    }

private:
    ThreadRowChip _chip;
};

} // namespace thread_row_view_detail

QString threadRowReplyText(qint64 replyCount)
{
    if (replyCount <= 0)
        return {};
    return QStringLiteral("%1 %2 ›").arg(replyCount).arg(replyCount == 1 ? QStringLiteral("reply")
                                                                         : QStringLiteral("replies"));
}

ThreadRowRingMark::ThreadRowRingMark(ThreadRowRing ring, QWidget* parent) : QWidget(parent), _ring(std::move(ring))
{
    setObjectName(QStringLiteral("thread-row-ring"));
    setFixedSize(18, 18);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void ThreadRowRingMark::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    const auto* state = std::get_if<ThreadRowState>(&_ring);
    if (state && state->state == QLatin1String("done")) {
        p.setPen(Qt::NoPen);
        p.setBrush(tokens.colors.success);
        p.drawEllipse(box);
        paintAppGlyph(p, box, thread_row_view_detail::kThreadRowCheckGlyph, 10, tokens.color(ColorRole::OnAccent));
        return;
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(tokens.ink(InkStep::ink15), 2));
    p.drawEllipse(box);
    double fraction = 0;
    QColor arc = tokens.color(ColorRole::Accent);
    if (const auto* progress = std::get_if<ThreadRowProgress>(&_ring)) {
        fraction = progress->total > 0 ? double(std::clamp(progress->done, qint64(0), progress->total)) / progress->total : 0;
    } else if (state && state->state == QLatin1String("working")) {
        fraction = 0.3;
    } else if (state && state->state == QLatin1String("needs-you")) {
        fraction = 1;
        arc = tokens.colors.warning;
    }
    if (fraction <= 0)
        return;
    p.setPen(QPen(arc, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(box, 90 * 16, -int(std::round(fraction * 360 * 16)));
}

ThreadRow::ThreadRow(ThreadRowInputs inputs, QWidget* trailing, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs))
{
    namespace d = thread_row_view_detail;
    if (!_inputs.key.isEmpty())
        setObjectName(_inputs.key);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    if (_inputs.onTap)
        setCursor(Qt::PointingHandCursor);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(_inputs.docComment ? 12 : 8, 6, 8, 6);
    row->setSpacing(8);

    auto* marks = new QHBoxLayout;
    marks->setSpacing(4);
    auto* glyph = new GlyphLabel(d::threadRowKindGlyph(_inputs.kind), 16,
                                 [] { return currentTokens().colors.secondaryLabel; });
    glyph->setObjectName(QStringLiteral("thread-row-kind"));
    glyph->setBoxSize({18, 18});
    marks->addWidget(glyph, 0, Qt::AlignTop);
    if (_inputs.ring)
        marks->addWidget(new ThreadRowRingMark(*_inputs.ring), 0, Qt::AlignTop);
    row->addLayout(marks);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    auto* title = d::threadRowLabel(
        _inputs.title, QStringLiteral("thread-row-title"),
        [] { return AppleTypography::bodySmStyle().withWeight(AppleTypography::semibold()).toFont(); },
        [] { return currentTokens().colors.label; });
    title->setWordWrap(true);
    titleLine->addWidget(title);
    if (_inputs.chip)
        titleLine->addWidget(new d::ThreadRowChipLabel(*_inputs.chip), 0, Qt::AlignTop);
    titleLine->addStretch(1);
    column->addLayout(titleLine);

    const auto secondary = [] { return currentTokens().colors.secondaryLabel; };
    const auto meta = [] { return AppleTypography::metaStyle().toFont(); };
    for (const QString& line : _inputs.meta) {
        if (!line.isEmpty())
            column->addWidget(d::threadRowLabel(line, QStringLiteral("thread-row-meta"), meta, secondary));
    }
    if (_inputs.status && !(_inputs.status->sender.isEmpty() && _inputs.status->text.isEmpty())) {
        const QString text = _inputs.status->sender.isEmpty() ? _inputs.status->text
                                                               : _inputs.status->sender + QStringLiteral(": ")
                                                                     + _inputs.status->text;
        auto* status = d::threadRowLabel(text, QStringLiteral("thread-row-status"), meta, secondary);
        status->setWordWrap(true);
        column->addWidget(status);
    }
    const QString replies = threadRowReplyText(_inputs.replyCount);
    if (!replies.isEmpty() || _inputs.unreadCount > 0) {
        auto* counts = new QHBoxLayout;
        counts->setSpacing(6);
        if (!replies.isEmpty()) {
            counts->addWidget(d::threadRowLabel(replies, QStringLiteral("thread-row-replies"), meta, [] {
                return currentTokens().color(ColorRole::Accent);
            }));
        }
        if (_inputs.unreadCount > 0) {
            counts->addWidget(d::threadRowLabel(QStringLiteral("%1 unread").arg(_inputs.unreadCount),
                                                QStringLiteral("thread-row-unread"),
                                                [] { return AppleTypography::microStyle().withWeight(600).toFont(); },
                                                [] { return currentTokens().color(ColorRole::Accent); }));
        }
        counts->addStretch(1);
        column->addLayout(counts);
    }
    row->addLayout(column, 1);

    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    if (_inputs.onOpen) {
        auto* open = new AppButton(_inputs.openLabel);
        open->setObjectName(QStringLiteral("thread-row-open"));
        open->setVariant(AppButtonVariant::link);
        open->setSize(AppButtonSize::xs);
        connect(open, &AppInteraction::tapped, this, [this] {
            if (_inputs.onOpen)
                _inputs.onOpen();
        });
        row->addWidget(open, 0, Qt::AlignVCenter);
    }
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void ThreadRow::tap()
{
    if (_inputs.onTap)
        _inputs.onTap();
}

void ThreadRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

void ThreadRow::paintEvent(QPaintEvent*)
{
    if (!_inputs.docComment)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(currentTokens().colors.meSecondary);
    p.drawRoundedRect(QRectF(2, 6, 3, height() - 12), 1.5, 1.5);
}

} // namespace tolvik
