#include "widgets/chat/composer/composer_attachment_chips.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/picture_rect.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

namespace tolvik {

namespace composer_chip_parts {

// An 80-point thumbnail cropped to fill, or the muted placeholder.
class PhotoThumb : public QWidget
{
public:
    PhotoThumb(const QString& path, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _onTap(std::move(onTap))
    {
        setFixedSize(80, 80);
        setCursor(Qt::PointingHandCursor);
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        if (full.isValid() && !full.isEmpty()) {
            const QSize target = full.scaled(160, 160, Qt::KeepAspectRatioByExpanding);
            reader.setScaledSize(target);
        }
        _image = reader.read();
        setObjectName(_image.isNull() ? QStringLiteral("composerChipPhotoMissing") : QStringLiteral("composerChipPhoto"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = tokens.radii.medium / 2;
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), radius, radius);
        painter.setClipPath(clip);
        if (_image.isNull()) {
            painter.fillRect(rect(), tokens.color(ColorRole::RaisedSurface));
            QFont font = painter.font();
            font.setPixelSize(32);
            painter.setFont(font);
            painter.setPen(tokens.color(ColorRole::TextSecondary));
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("🖼"));
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(pictureRect(_image.size(), QRectF(rect())), _image);
    }

private:
    QImage _image;
    std::function<void()> _onTap;
};

// The 14-point ring: the progress, or a quarter arc while there is none.
class ProgressRing : public QWidget
{
public:
    ProgressRing(std::optional<double> value, QWidget* parent) : QWidget(parent), _value(value)
    {
        setFixedSize(14, 14);
        setObjectName(QStringLiteral("composerChipRing"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(currentTokens().color(ColorRole::Accent), 2, Qt::SolidLine, Qt::RoundCap));
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const double span = _value ? std::clamp(*_value, 0.0, 1.0) * 360.0 : 90.0;
        painter.drawArc(box, 90 * 16, -int(span * 16));
    }

private:
    std::optional<double> _value;
};

class ChipBox : public QWidget
{
public:
    ChipBox(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (_onTap && rect().contains(event->position().toPoint()))
            _onTap();
    }
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QColor fill = tokens.color(ColorRole::Accent);
        fill.setAlphaF(0.3 * 0.35);
        QColor edge = tokens.color(ColorRole::Accent);
        edge.setAlphaF(0.3);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.medium,
                                tokens.radii.medium);
    }

private:
    std::function<void()> _onTap;
};

} // namespace composer_chip_parts

std::optional<QString> attachmentChipStatus(const PendingAttachment& attachment)
{
    if (!attachment.isUploading)
        return std::nullopt;
    if (attachment.isProcessing)
        return QStringLiteral("Processing");
    if (!attachment.progress)
        return QStringLiteral("Uploading");
    const double percent = std::clamp(*attachment.progress * 100.0, 0.0, 100.0);
    return QString::number(qRound(percent)) + QLatin1Char('%');
}

ComposerAttachmentChips::ComposerAttachmentChips(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("composerAttachmentChips"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(8);
    _row->addStretch(1);
}

ComposerAttachmentChips::~ComposerAttachmentChips() = default;

void ComposerAttachmentChips::setAttachments(const QList<PendingAttachment>& all)
{
    QList<PendingAttachment> shown;
    for (const PendingAttachment& a : all) {
        if (!a.pendingMessageId)
            shown.append(a);
    }
    if (shown == _shown && _chips.size() == shown.size())
        return;
    _shown = shown;
    for (QWidget* chip : std::as_const(_chips)) {
        _row->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    _chips.clear();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i).pendingMessageId)
            continue;
        QWidget* chip = buildChip(all.at(i), int(i));
        _row->insertWidget(_row->count() - 1, chip, 0, Qt::AlignBottom);
        _chips.append(chip);
    }
}

QWidget* ComposerAttachmentChips::buildChip(const PendingAttachment& attachment, int position)
{
    const AppTokens& tokens = currentTokens();
    QPointer<ComposerAttachmentChips> self(this);
    const QString id = attachment.id;
    const auto remove = [self, id] {
        if (self)
            Q_EMIT self->removeRequested(id);
    };
    const auto open = [self, position] {
        if (self)
            Q_EMIT self->previewRequested(position);
    };

    if (attachment.type == MessageType::image) {
        auto* chip = new QWidget(this);
        chip->setObjectName(QStringLiteral("composerPhotoChip"));
        chip->setFixedSize(84, 84);
        auto* thumb = new composer_chip_parts::PhotoThumb(attachment.localFilePath, open, chip);
        thumb->move(0, 4);
        auto* close = new QToolButton(chip);
        close->setObjectName(QStringLiteral("composerChipRemove"));
        close->setAccessibleName(QStringLiteral("Remove attachment"));
        close->setText(QStringLiteral("✕"));
        close->setFixedSize(18, 18);
        close->move(84 - 18, 0);
        close->setCursor(Qt::PointingHandCursor);
        close->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(0,0,0,179); border: none;"
                                            " border-radius: 9px; font-size: 10px; padding: 3px; }"));
        connect(close, &QToolButton::clicked, this, remove);
        return chip;
    }

    const bool video = attachment.type == MessageType::video;
    auto* chip = new composer_chip_parts::ChipBox(video ? std::function<void()>(open) : std::function<void()>(), this);
    chip->setObjectName(video ? QStringLiteral("composerVideoChip") : QStringLiteral("composerFileChip"));
    auto* line = new QHBoxLayout(chip);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(0);
    auto* icon = new QLabel(video ? QStringLiteral("🎬") : QStringLiteral("📄"), chip);
    icon->setFixedSize(20, 20);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(tokens.color(ColorRole::Accent).name()));
    line->addWidget(icon);
    line->addSpacing(4);
    auto* name = new QLabel(chip);
    name->setObjectName(QStringLiteral("composerChipName"));
    name->setTextFormat(Qt::PlainText);
    QFont nameFont = AppleTypography::role(AppleTypography::regular(), 12).toFont();
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(tokens.color(ColorRole::TextPrimary).name()));
    name->setText(QFontMetrics(nameFont).elidedText(attachment.fileName, Qt::ElideRight, 180));
    name->setToolTip(attachment.fileName);
    line->addWidget(name);
    if (const std::optional<QString> status = attachmentChipStatus(attachment)) {
        line->addSpacing(6);
        const bool spinning = attachment.isProcessing || !attachment.progress;
        line->addWidget(new composer_chip_parts::ProgressRing(
            spinning ? std::nullopt : attachment.progress, chip));
        line->addSpacing(6);
        auto* label = new QLabel(*status, chip);
        label->setObjectName(QStringLiteral("composerChipStatus"));
        QFont statusFont = AppleTypography::role(AppleTypography::regular(), 11).toFont();
        statusFont.setWeight(QFont::DemiBold);
        label->setFont(statusFont);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(tokens.color(ColorRole::Accent).name()));
        line->addWidget(label);
    }
    line->addSpacing(4);
    auto* close = new QToolButton(chip);
    close->setObjectName(QStringLiteral("composerChipRemove"));
    close->setAccessibleName(QStringLiteral("Remove attachment"));
    close->setText(QStringLiteral("✕"));
    close->setFixedSize(24, 24);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: 13px; padding: 4px; }")
                             .arg(tokens.color(ColorRole::TextSecondary).name()));
    connect(close, &QToolButton::clicked, this, remove);
    line->addWidget(close);
    return chip;
}

} // namespace tolvik
