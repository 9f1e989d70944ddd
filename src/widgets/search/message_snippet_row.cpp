#include "widgets/search/message_snippet_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/room_list_preview.h"
#include "utils/time/local_zone.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace snippet_row_detail {

constexpr int kLineGap = 2;

TextStyle snippetNameStyle()
{
    return AppleTypography::captionStyle().withWeight(500);
}

TextStyle snippetDayStyle()
{
    return AppleTypography::role(400, 10);
}

// The two text lines, painted so both elide to the room they get: the name
// gives way before the day does.
class SnippetText : public QWidget
{
public:
    explicit SnippetText(const MessageSnippetRow* row) : _row(row)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QFontMetricsF top(snippetNameStyle().toFont());
        const QFontMetricsF bottom(AppleTypography::captionStyle().toFont());
        setFixedHeight(int(std::ceil(top.height() + kLineGap + bottom.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter p(this);
        const QFont nameFont = snippetNameStyle().toFont();
        const QFont dayFont = snippetDayStyle().toFont();
        const QFont previewFont = AppleTypography::captionStyle().toFont();
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF dayMetrics(dayFont);
        const QFontMetricsF previewMetrics(previewFont);
        const QString day = _row->dayText();
        const double dayWidth = std::min<double>(width(), dayMetrics.horizontalAdvance(day));
        const double nameRoom = std::max(0.0, width() - dayWidth - 8);
        const QString name = nameMetrics.elidedText(_row->senderText(), Qt::ElideRight, nameRoom);
        const double nameWidth = std::min(nameRoom, nameMetrics.horizontalAdvance(name));
        p.setFont(nameFont);
        p.setPen(tokens.ink(50));
        p.drawText(QRectF(0, 0, nameWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
        p.setFont(dayFont);
        p.setPen(tokens.ink(25));
        const double dayX = name.isEmpty() ? 0 : nameWidth + 8;
        p.drawText(QRectF(dayX, 0, dayWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, day);
        p.setFont(previewFont);
        p.setPen(tokens.ink(60));
        const double y = nameMetrics.height() + kLineGap;
        p.drawText(QRectF(0, y, width(), previewMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   previewMetrics.elidedText(_row->previewText(), Qt::ElideRight, width()));
    }

private:
    const MessageSnippetRow* _row;
};

} // namespace snippet_row_detail

MessageSnippetRow::MessageSnippetRow(ChatMessage message, QWidget* parent)
    : QWidget(parent), _message(std::move(message)), _row(new QHBoxLayout(this)),
      _column(new QVBoxLayout), _text(new snippet_row_detail::SnippetText(this))
{
    setObjectName(QStringLiteral("message-snippet-row"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(senderText() + QStringLiteral(", ") + previewText());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _row->setContentsMargins(16, 8, 16, 8);
    _row->setSpacing(8);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(2);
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
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(_message.createdAt.millis(), localTimeZone());
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(local.date(), QStringLiteral("MMM d"));
}

QString MessageSnippetRow::previewText() const
{
    return pinnedMessagePreview(_message);
}

void MessageSnippetRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The receiver may remove this row: touch nothing after it.
    Q_EMIT tapped();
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
