#include "widgets/chat/composer/composer_reply_bar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/message_row_rules.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/chat/media/reply_thumbnail.h"
#include "widgets/ui/controls/app_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kReplyBarCloseGlyph = 0xE1B2; // x

// At most `maxLines` lines of `text` at `width`, the last one cut with an ellipsis.
QString replyBarFitLines(const QString& text, const QFont& font, int width, int maxLines)
{
    if (width <= 0)
        return text;
    const QFontMetrics metrics(font);
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QString out;
    for (int line = 0; line < maxLines; ++line) {
        QTextLine row = layout.createLine();
        if (!row.isValid())
            break;
        row.setLineWidth(width);
        const QString part = flat.mid(row.textStart(), row.textLength());
        if (line == maxLines - 1 && row.textStart() + row.textLength() < flat.size()) {
            out += metrics.elidedText(flat.mid(row.textStart()), Qt::ElideRight, width);
            break;
        }
        out += part;
    }
    layout.endLayout();
    return out;
}

// The 2 by 16 bar in the primary colour.
class ReplyBarAccent : public QWidget
{
public:
    explicit ReplyBarAccent(QWidget* parent) : QWidget(parent) { setFixedSize(2, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().color(ColorRole::Accent));
    }
};

// Paints the reply thumbnail of its holder.
class ReplyBarThumb : public QWidget
{
public:
    ReplyBarThumb(QWidget* parent, ReplyThumbnail** source) : QWidget(parent), _source(source) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!*_source)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        (*_source)->paint(painter, QRectF(rect()));
    }

private:
    ReplyThumbnail** _source;
};

// One line cut with an ellipsis at whatever width the row gives it.
class ReplyBarHeading : public QLabel
{
public:
    using QLabel::QLabel;
    void setFullText(const QString& text)
    {
        _full = text;
        setText(text);
        setToolTip(text);
        update();
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(_full, Qt::ElideRight, width()));
    }

private:
    QString _full;
};

} // namespace

ComposerReplyBar::ComposerReplyBar(ChatMediaServices media, QWidget* parent) : QWidget(parent), _media(media)
{
    setObjectName(QStringLiteral("composerReplyBar"));
    auto* content = new QWidget;
    auto* accent = new ReplyBarAccent(content);
    _heading = new ReplyBarHeading(content);
    _heading->setObjectName(QStringLiteral("composerReplyHeading"));
    _heading->setTextFormat(Qt::PlainText);
    // Cut to the room the row gives, never widening it.
    _heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _preview = new QLabel(content);
    _preview->setObjectName(QStringLiteral("composerReplyPreview"));
    _preview->setTextFormat(Qt::PlainText);
    _preview->setWordWrap(true);
    _preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(_heading);
    texts->addWidget(_preview);
    _thumbBox = new ReplyBarThumb(content, &_thumbnail);
    _thumbBox->setObjectName(QStringLiteral("composerReplyThumbnail"));
    _thumbBox->hide();
    _cancel = new AppButton(QString(), content);
    _cancel->setObjectName(QStringLiteral("composerReplyCancel"));
    _cancel->setIcon(kReplyBarCloseGlyph);
    _cancel->setVariant(AppButtonVariant::ghost);
    _cancel->setSize(AppButtonSize::iconSm);
    _cancel->setTooltip(QStringLiteral("Cancel reply"));
    connect(_cancel, &AppInteraction::tapped, this, &ComposerReplyBar::cancelled);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(accent, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(_thumbBox, 0, Qt::AlignVCenter);
    row->addWidget(_cancel, 0, Qt::AlignVCenter);
    auto* card = new ComposerCard(content, 0, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(card);
    applyTheme();
}

void ComposerReplyBar::setTarget(const ChatMessage& message)
{
    _headingText = composerReplyHeading(message);
    _previewText = composerReplyPreview(message);
    const bool image = message.messageType == MessageType::image && message.fileUrl && !message.fileUrl->isEmpty();
    const QString key = image ? *message.fileUrl + QLatin1Char('|') + message.id : QString();
    if (key != _thumbnailKey) {
        _thumbnailKey = key;
        delete _thumbnail;
        _thumbnail = nullptr;
        if (image) {
            _thumbnail = new ReplyThumbnail(*message.fileUrl, message.id, _media, this);
            connect(_thumbnail, &ReplyThumbnail::changed, _thumbBox, qOverload<>(&QWidget::update));
        }
    }
    _thumbBox->setVisible(image);
    fitTexts();
}

bool ComposerReplyBar::showsThumbnail() const
{
    return _thumbnail != nullptr;
}

void ComposerReplyBar::applyTheme()
{
    const AppTokens& tokens = currentTokens();
    _heading->setFont(AppleTypography::role(AppleTypography::medium(), 10).toFont());
    QPalette headingPalette = _heading->palette();
    headingPalette.setColor(QPalette::WindowText, tokens.color(ColorRole::Accent));
    _heading->setPalette(headingPalette);
    _preview->setFont(AppleTypography::captionStyle().toFont());
    QPalette previewPalette = _preview->palette();
    previewPalette.setColor(QPalette::WindowText, tokens.ink(30));
    _preview->setPalette(previewPalette);
}

void ComposerReplyBar::fitTexts()
{
    static_cast<ReplyBarHeading*>(_heading)->setFullText(_headingText);
    _preview->setText(replyBarFitLines(_previewText, _preview->font(), _preview->width(), 3));
}

void ComposerReplyBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTexts();
}

void ComposerReplyBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyTheme();
}

} // namespace tolvik
