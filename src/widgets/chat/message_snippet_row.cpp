#include "widgets/chat/message_snippet_row.h"

#include "core/chat/chat_preview_text.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"

#include <QDateTime>
#include <QTimeZone>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace snippet_row_detail {

constexpr int kLineGap = 2;

QFont snippetFont(double size, int weight)
{
    TextStyle style = AppleTypography::bodyStyle();
    style.size = size;
    style.weight = weight;
    return style.toFont();
}

// The two text lines, painted so both elide to the room they get.
class SnippetText : public QWidget
{
public:
    explicit SnippetText(const MessageSnippetRow* row) : _row(row)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QFontMetricsF top(snippetFont(13, 600));
        const QFontMetricsF bottom(snippetFont(13, 400));
        setFixedHeight(int(std::ceil(top.height() + kLineGap + bottom.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter p(this);
        const QFont nameFont = snippetFont(13, 600);
        const QFont dayFont = snippetFont(12, 400);
        const QFont previewFont = snippetFont(13, 400);
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF dayMetrics(dayFont);
        const QFontMetricsF previewMetrics(previewFont);
        const QString day = _row->dayText();
        const double dayWidth = dayMetrics.horizontalAdvance(day);
        const double nameWidth = std::max(0.0, width() - dayWidth - 8);
        p.setFont(nameFont);
        p.setPen(tokens.colors.label);
        p.drawText(QRectF(0, 0, nameWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(_row->senderText(), Qt::ElideRight, nameWidth));
        p.setFont(dayFont);
        p.setPen(tokens.colors.secondaryLabel);
        p.drawText(QRectF(width() - dayWidth, 0, dayWidth, nameMetrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                   day);
        p.setFont(previewFont);
        p.setPen(tokens.colors.secondaryLabel);
        const double y = nameMetrics.height() + kLineGap;
        p.drawText(QRectF(0, y, width(), previewMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   previewMetrics.elidedText(_row->previewText(), Qt::ElideRight, width()));
    }

private:
    const MessageSnippetRow* _row;
};

} // namespace snippet_row_detail

MessageSnippetRow::MessageSnippetRow(ChatMessage message, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _message(std::move(message)), _onTap(std::move(onTap)), _row(new QHBoxLayout(this)),
      _column(new QVBoxLayout), _text(new snippet_row_detail::SnippetText(this))
{
    setObjectName(QStringLiteral("message-snippet-row"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(senderText() + QStringLiteral(", ") + previewText());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _row->setContentsMargins(12, 8, 12, 8);
    _row->setSpacing(8);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(4);
    _column->addWidget(_text);
    _row->addLayout(_column, 1);
}

void MessageSnippetRow::setExtraRow(QWidget* extra)
{
    _column->addWidget(extra);
}

void MessageSnippetRow::setTrailing(QWidget* trailing)
{
    _row->addWidget(trailing, 0, Qt::AlignVCenter);
}

QString MessageSnippetRow::senderText() const
{
    return _message.attributedSenderName();
}

QString MessageSnippetRow::dayText() const
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(_message.createdAt.millis(), QTimeZone::systemTimeZone());
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(local.date(), QStringLiteral("MMM d"));
}

QString MessageSnippetRow::previewText() const
{
    return chatPreviewText(_message.content);
}

void MessageSnippetRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !_onTap)
        return;
    // The action may remove this row: run a copy and touch nothing after it.
    const std::function<void()> tap = _onTap;
    tap();
}

void MessageSnippetRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    _hovered = true;
    update();
}

void MessageSnippetRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    update();
}

void MessageSnippetRow::paintEvent(QPaintEvent*)
{
    if (!_hovered)
        return;
    QPainter p(this);
    p.fillRect(rect(), currentTokens().ink(5));
}

} // namespace tolvik
