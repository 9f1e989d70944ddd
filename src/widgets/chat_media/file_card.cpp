#include "widgets/chat_media/file_card.h"

#include "core/files/file_type_meta.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat_media/pdf_first_page_thumbnail.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

namespace {

QFont fileCardLabelFont(double letterSpacing)
{
    TextStyle style = AppleTypography::microStyle();
    style.size = 10;
    style.weight = 800;
    QFont font = style.toFont();
    if (letterSpacing > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

} // namespace

// The coloured header: the kind's icon over its label.
class FileCard::Header : public QWidget
{
public:
    Header(FileTypeMeta meta, FileTypeIcon icon, QWidget* parent)
        : QWidget(parent), _meta(std::move(meta)), _icon(icon)
    {
        setObjectName(QStringLiteral("fileCardHeader"));
        setFixedHeight(FileCard::kHeaderHeight);
    }

    void showFile(FileTypeMeta meta, FileTypeIcon icon)
    {
        _meta = std::move(meta);
        _icon = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = currentTokens().radii.medium;
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, radius), radius, radius);
        painter.setClipPath(clip);
        painter.fillRect(rect(), _meta.color);
        const QColor ink = AppleColors::onAccent(_meta.color);
        const QFont font = fileCardLabelFont(1.2);
        const int labelHeight = QFontMetrics(font).height();
        const double top = (height() - (32 + 4 + labelHeight)) / 2.0;
        paintAppGlyph(painter, QRectF((width() - 32) / 2.0, top, 32, 32), fileTypeIconGlyph(_icon), 32,
                      withOpacity(ink, 0.95));
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRectF(0, top + 36, width(), labelHeight), Qt::AlignCenter, _meta.label);
    }

private:
    FileTypeMeta _meta;
    FileTypeIcon _icon;
};

// The small badge of the lower row.
class FileCard::Badge : public QWidget
{
public:
    Badge(FileTypeMeta meta, QWidget* parent) : QWidget(parent), _meta(std::move(meta))
    {
        setObjectName(QStringLiteral("fileCardBadge"));
        setFixedSize(28, 32);
    }

    void showFile(FileTypeMeta meta)
    {
        _meta = std::move(meta);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = currentTokens().radii.small;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(path, _meta.color);
        painter.setFont(fileCardLabelFont(0));
        painter.setPen(AppleColors::onAccent(_meta.color));
        painter.drawText(rect(), Qt::AlignCenter, _meta.label);
    }

private:
    FileTypeMeta _meta;
};

FileCard::FileCard(FileCardInput input, QWidget* parent) : QWidget(parent), _input(std::move(input))
{
    setObjectName(QStringLiteral("fileCard"));
    setAccessibleName(_input.fileName);
    setFixedWidth(kWidth);
    if (_input.tapOffered)
        setCursor(Qt::PointingHandCursor);
    const FileTypeMeta meta = FileTypeMeta::ofName(_input.fileName);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* header = new Header(meta, fileTypeIcon(_input.fileName), nullptr);
    if (showsPdfPage(_input)) {
        _thumbnail = new PdfFirstPageThumbnail(*_input.pdfAddress, kHeaderHeight, _input.mediaId, _input.fetchBytes, header, this);
        _thumbnail->setTopCornerRadius(currentTokens().radii.medium);
        column->addWidget(_thumbnail);
    } else {
        header->setParent(this);
        column->addWidget(header);
        _header = header;
    }

    auto* lower = new QHBoxLayout;
    _lower = lower;
    lower->setContentsMargins(10, 10, 6, 10);
    lower->setSpacing(0);
    _badge = new Badge(meta, this);
    lower->addWidget(_badge, 0, Qt::AlignVCenter);
    lower->addSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto* name = new ClampedText(
        _input.fileName, [] { return AppleTypography::bodyStyle().withWeight(AppleTypography::semibold()).toFont(); },
        [this] { return textColor(); }, 1, this);
    name->setObjectName(QStringLiteral("fileCardName"));
    _name = name;
    texts->addWidget(name);
    auto* details = new ClampedText(
        detailsLine(_input.fileName, _input.size, _input.note), [] { return AppleTypography::captionStyle().toFont(); },
        [this] { return withOpacity(textColor(), 0.6); }, 1, this);
    details->setObjectName(QStringLiteral("fileCardDetails"));
    _details = details;
    texts->addWidget(details);
    lower->addLayout(texts, 1);
    if (_input.trailing) {
        _input.trailing->setParent(this);
        lower->addWidget(_input.trailing, 0, Qt::AlignVCenter);
    }
    column->addLayout(lower);
    repaintOnThemeChange(this);
}

FileCard::~FileCard() = default;

bool FileCard::showsPdfPage(const FileCardInput& input)
{
    return input.fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) && input.pdfAddress
        && !input.pdfAddress->isEmpty();
}

bool FileCard::canRebind(const FileCardInput& input) const
{
    if (_header)
        return !showsPdfPage(input);
    // The same file keeps its page view: a new one would download it again, and a
    // page that failed to render would be fetched on every bind of its row.
    return _thumbnail && showsPdfPage(input) && input.fileName == _input.fileName
        && input.pdfAddress == _input.pdfAddress && input.mediaId == _input.mediaId;
}

bool FileCard::rebind(FileCardInput input)
{
    if (!canRebind(input)) {
        delete input.trailing;
        return false;
    }
    if (_input.trailing && _input.trailing != input.trailing) {
        // The old control may be mid-signal; it leaves with the event loop.
        _lower->removeWidget(_input.trailing);
        _input.trailing->hide();
        _input.trailing->deleteLater();
    }
    if (input.trailing && input.trailing != _input.trailing) {
        input.trailing->setParent(this);
        _lower->addWidget(input.trailing, 0, Qt::AlignVCenter);
        input.trailing->show();
    }
    const bool nameChanged = input.fileName != _input.fileName;
    _input = std::move(input);
    if (nameChanged && _header) {
        const FileTypeMeta meta = FileTypeMeta::ofName(_input.fileName);
        _header->showFile(meta, fileTypeIcon(_input.fileName));
        _badge->showFile(meta);
        setAccessibleName(_input.fileName);
    }
    _name->setText(_input.fileName);
    _details->setText(detailsLine(_input.fileName, _input.size, _input.note));
    if (_input.tapOffered)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    _pressed = false;
    // Colours are read at paint.
    update();
    _name->update();
    _details->update();
    return true;
}

PdfFirstPageThumbnail* FileCard::thumbnail() const
{
    return _thumbnail;
}

QString FileCard::detailsLine(const QString& fileName, std::optional<qint64> size, const std::optional<QString>& note)
{
    QStringList parts{FileTypeMeta::ofName(fileName).description};
    if (size)
        parts << formatFileSize(*size);
    if (note)
        parts << *note;
    return parts.join(QStringLiteral(" • "));
}

QColor FileCard::textColor() const
{
    return _input.textColor.value_or(currentTokens().colors.label);
}

void FileCard::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = tokens.radii.medium;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, _input.background.value_or(tokens.ink(InkStep::ink05)));
    painter.setPen(QPen(_input.border.value_or(tokens.ink(InkStep::ink08)), 1));
    painter.drawPath(path);
}

void FileCard::mousePressEvent(QMouseEvent* event)
{
    _pressed = _input.tapOffered && event->button() == Qt::LeftButton;
    event->setAccepted(_pressed);
}

void FileCard::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    event->setAccepted(tap);
    if (tap && _input.tapOffered)
        Q_EMIT tapped();
}

} // namespace tolvik
