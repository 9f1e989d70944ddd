#include "galleries/calls/screen_share_picker_gallery.h"

#include "galleries/kit/gallery_backdrop.h"
#include "utils/async/spawn.h"
#include "widgets/calls/screen_share_picker.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

namespace tolvik {
namespace {

// A made-up desktop or window at 320x180, as the capturer would send it.
QByteArray galleryThumbnail(QColor top, QColor bottom, bool window)
{
    QImage image(320, 180, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, 0, 180);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.fillRect(image.rect(), fill);
    painter.setRenderHint(QPainter::Antialiasing);
    if (window) {
        painter.fillRect(QRect(0, 0, 320, 18), QColor(40, 40, 46));
        painter.setBrush(QColor(255, 255, 255, 230));
        painter.setPen(Qt::NoPen);
        for (int line = 0; line < 7; ++line)
            painter.drawRoundedRect(QRectF(20, 34 + line * 19, 180 + (line * 37) % 90, 8), 4, 4);
    } else {
        painter.fillRect(QRect(0, 166, 320, 14), QColor(20, 20, 24, 200));
        painter.setBrush(QColor(255, 255, 255, 210));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(40, 30, 150, 100), 6, 6);
        painter.setBrush(QColor(255, 255, 255, 140));
        painter.drawRoundedRect(QRectF(170, 60, 120, 80), 6, 6);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QList<ScreenShareSource> gallerySources()
{
    return {
        {QStringLiteral("screen:0"), QStringLiteral("Screen 1"), true,
         galleryThumbnail(QColor(70, 110, 200), QColor(150, 70, 160), false)},
        {QStringLiteral("screen:1"), QStringLiteral("Screen 2"), true,
         galleryThumbnail(QColor(40, 150, 120), QColor(30, 70, 90), false)},
        {QStringLiteral("window:1"), QStringLiteral("Notes"), false,
         galleryThumbnail(QColor(250, 240, 210), QColor(240, 225, 190), true)},
        {QStringLiteral("window:2"), QStringLiteral("Quarterly planning – Design review deck (final)"), false,
         galleryThumbnail(QColor(30, 34, 44), QColor(24, 26, 34), true)},
        {QStringLiteral("window:3"), QStringLiteral("Terminal"), false, std::nullopt},
    };
}

// A call behind the picker, which opens over it as the media controls open it.
class ScreenSharePickerGallery final : public GalleryBackdrop
{
public:
    ScreenSharePickerGallery(bool narrow, bool empty) : _empty(empty)
    {
        setObjectName(QStringLiteral("screenSharePickerGallery"));
        resize(narrow ? QSize(420, 760) : QSize(1100, 720));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        addConversationLines(column, {"Ada: can you show the dashboard?", "Grace: one moment, sharing now"});
        column->addStretch(1);
        hostOverlays();
    }

protected:
    void afterShown() override
    {
        if (_opened)
            return;
        _opened = true;
        QList<ScreenShareSource> sources = _empty ? QList<ScreenShareSource>{} : gallerySources();
        spawn(discardAnswer(showScreenSharePicker(this, std::move(sources))), "gallery: screen share picker");
    }

private:
    static QCoro::Task<void> discardAnswer(QCoro::Task<std::optional<ScreenShareSource>> answer)
    {
        co_await std::move(answer);
    }

    bool _empty = false;
    bool _opened = false;
};

} // namespace

std::unique_ptr<QWidget> createScreenSharePickerGallery(bool narrow, bool empty)
{
    return std::make_unique<ScreenSharePickerGallery>(narrow, empty);
}

} // namespace tolvik
