#include "widgets/mail/mail_attachment_widget.h"

#include "core/config/app_constants.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/clamped_text.h"
#include "widgets/display/web_link.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/pressable.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {

namespace {

constexpr char32_t kMailAttachmentImage = 0xE0F6;
constexpr char32_t kMailAttachmentVideo = 0xE1A5;
constexpr char32_t kMailAttachmentAudio = 0xE0F1;
constexpr char32_t kMailAttachmentDocument = 0xE0CC;
constexpr char32_t kMailAttachmentFile = 0xE0C0;
constexpr char32_t kMailAttachmentDownload = 0xE0B2;
constexpr char32_t kMailAttachmentSummary = 0xE412;
constexpr double kMailAttachmentRadius = 10;

char32_t mailAttachmentGlyph(MailAttachmentIcon icon)
{
    switch (icon) {
    case MailAttachmentIcon::image:
        return kMailAttachmentImage;
    case MailAttachmentIcon::video:
        return kMailAttachmentVideo;
    case MailAttachmentIcon::audio:
        return kMailAttachmentAudio;
    case MailAttachmentIcon::document:
        return kMailAttachmentDocument;
    case MailAttachmentIcon::file:
        return kMailAttachmentFile;
    }
    return kMailAttachmentFile;
}

bool mailAttachmentIsWebLink(const QString& url)
{
    const QString lower = url.trimmed().toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
}

// A glyph drawn at a fixed size in a colour read from the theme on paint.
class MailAttachmentGlyph : public QWidget
{
public:
    MailAttachmentGlyph(char32_t glyph, int size, std::function<QColor()> color, QWidget* parent)
        : QWidget(parent), _glyph(glyph), _color(std::move(color))
    {
        setFixedSize(size, size);
    }
    char32_t glyph() const { return _glyph; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, QRectF(rect()), _glyph, width() * 0.85, _color());
    }

private:
    char32_t _glyph;
    std::function<QColor()> _color;
};

// The rounded box of the summary, in the tertiary tint.
class MailAttachmentSummaryBox : public QWidget
{
public:
    explicit MailAttachmentSummaryBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, withOpacity(currentTokens().colors.meTertiary, 0.14));
    }
};

} // namespace

MailAttachmentWidget::MailAttachmentWidget(const Json& attachment, bool isOwn, QString messageId, QWidget* parent)
    : QWidget(parent), _attachment(MailAttachment::fromJson(attachment)), _isOwn(isOwn),
      _messageId(std::move(messageId)), _downloadUrl(downloadUrlFor(_messageId, attachment))
{
    setObjectName(QStringLiteral("mailAttachment"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const Qt::Alignment side = _isOwn ? Qt::AlignRight : Qt::AlignLeft;

    auto* chip = new Pressable(this);
    chip->setObjectName(QStringLiteral("mailAttachmentChip"));
    chip->setAccessibleName(_attachment.name);
    chip->setInteractionEnabled(isOpenable());
    const bool own = _isOwn;
    chip->setPaint([own](QPainter& painter, const QRectF& box, const AppInteractionState& state) {
        const AppTokens& tokens = currentTokens();
        const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), tokens.brightness);
        QColor fill = own ? withOpacity(scheme.primaryContainer, 0.6) : scheme.surfaceContainerHighest;
        if (state.hot())
            fill = mixColors(fill, tokens.ink(InkStep::ink10), 0.3);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(box, kMailAttachmentRadius, kMailAttachmentRadius);
        painter.fillPath(path, fill);
    });
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    auto* icon = new MailAttachmentGlyph(mailAttachmentGlyph(mailAttachmentIcon(_attachment.type, _attachment.name)), 20,
                                         [] { return currentTokens().ink(InkStep::ink60); }, content);
    icon->setObjectName(QStringLiteral("mailAttachmentIcon"));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    auto* name = new ClampedText(
        _attachment.name, [] { return AppleTypography::bodyStyle().withWeight(AppleTypography::medium()).toFont(); },
        [] { return currentTokens().colors.label; }, 1, content);
    name->setObjectName(QStringLiteral("mailAttachmentName"));
    texts->addWidget(name);
    if (_attachment.size) {
        auto* size = new ClampedText(
            mailAttachmentSizeText(*_attachment.size), [] { return AppleTypography::bodySmStyle().toFont(); },
            [] { return currentTokens().colors.secondaryLabel; }, 1, content);
        size->setObjectName(QStringLiteral("mailAttachmentSize"));
        texts->addWidget(size);
    }
    row->addLayout(texts, 1);
    if (isOpenable()) {
        auto* marker = new MailAttachmentGlyph(kMailAttachmentDownload, 14,
                                               [] { return currentTokens().ink(InkStep::ink40); }, content);
        marker->setObjectName(QStringLiteral("mailAttachmentDownloadMarker"));
        row->addWidget(marker, 0, Qt::AlignVCenter);
    }
    chip->setContent(content);
    chip->setMaximumWidth(320);
    connect(chip, &AppInteraction::tapped, this, &MailAttachmentWidget::open);
    _chip = chip;
    column->addWidget(chip, 0, side);

    if (_attachment.summary) {
        auto* summary = new MailAttachmentSummaryBox(this);
        summary->setObjectName(QStringLiteral("mailAttachmentSummary"));
        auto* summaryRow = new QHBoxLayout(summary);
        summaryRow->setContentsMargins(8, 6, 8, 6);
        summaryRow->setSpacing(6);
        summaryRow->addWidget(new MailAttachmentGlyph(kMailAttachmentSummary, 12,
                                                      [] { return currentTokens().colors.meTertiary; }, summary),
                              0, Qt::AlignTop);
        auto* text = new ClampedText(
            *_attachment.summary,
            [] {
                QFont font = AppleTypography::bodySmStyle().toFont();
                font.setItalic(true);
                return font;
            },
            [] { return currentTokens().colors.secondaryLabel; }, 2, summary);
        text->setObjectName(QStringLiteral("mailAttachmentSummaryText"));
        summaryRow->addWidget(text, 1);
        summary->setMaximumWidth(320);
        _summary = summary;
        column->addWidget(summary, 0, side);
    }
    repaintOnThemeChange(this);
}

std::optional<QString> MailAttachmentWidget::downloadUrlFor(const QString& messageId, const Json& attachment)
{
    return mailAttachmentDownloadUrl(AppConstants::backendUrl(), messageId, MailAttachment::fromJson(attachment));
}

bool MailAttachmentWidget::isOpenable() const
{
    return _downloadUrl.has_value() || (_attachment.plainUrl && mailAttachmentIsWebLink(*_attachment.plainUrl));
}

void MailAttachmentWidget::open()
{
    if (_downloadUrl) {
        Q_EMIT downloadRequested(*_downloadUrl, _attachment.name);
        return;
    }
    if (_attachment.plainUrl && mailAttachmentIsWebLink(*_attachment.plainUrl))
        sayIfNotOpened(this, openWebLink(*_attachment.plainUrl));
}

} // namespace tolvik
