#include "widgets/knowledge/knowledge_picture.h"

#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace tolvik {

KnowledgePicture::KnowledgePicture(std::optional<QString> url, KnowledgeImageLoader loader, Look look, QWidget* parent)
    : QWidget(parent), _url(std::move(url)), _loader(std::move(loader)), _look(look)
{
    setObjectName(QStringLiteral("knowledgePicture"));
    if (_url && _url->trimmed().isEmpty())
        _url.reset();
}

KnowledgePicture::~KnowledgePicture() = default;

void KnowledgePicture::setBox(QSize fixed)
{
    _aspect = 0;
    setFixedSize(fixed);
}

void KnowledgePicture::setAspect(double widthOverHeight)
{
    _aspect = widthOverHeight;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    updateGeometry();
}

int KnowledgePicture::heightForWidth(int width) const
{
    return _aspect > 0 ? int(width / _aspect) : -1;
}

QSize KnowledgePicture::sizeHint() const
{
    return _aspect > 0 ? QSize(320, int(320 / _aspect)) : QWidget::sizeHint();
}

void KnowledgePicture::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
}

void KnowledgePicture::load()
{
    if (_started)
        return;
    _started = true;
    if (!_url || !_loader) {
        _failed = _url.has_value();
        Q_EMIT settled();
        return;
    }
    const int decodeWidth = std::max(width(), std::max(sizeHint().width(), 80)) * 2;
    spawn(fetch(*_url, decodeWidth), "loading a knowledge picture");
}

QCoro::Task<void> KnowledgePicture::fetch(QString url, int width)
{
    QPointer<KnowledgePicture> self(this);
    QImage image;
    try {
        QCoro::Task<QImage> loading = _loader(url, width);
        image = co_await std::move(loading);
    } catch (const std::exception&) {
        image = QImage();
    }
    if (!self)
        co_return;
    _image = image;
    _failed = image.isNull();
    update();
    Q_EMIT settled();
}

void KnowledgePicture::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), _look.radius, _look.radius);
    if (!_image.isNull()) {
        painter.setClipPath(box);
        // Cover: the picture scaled to fill the box, its middle kept.
        const QSizeF scaled = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        painter.drawImage(target, _image);
        return;
    }
    painter.fillPath(box, _look.fill.value_or(tokens.colors.surfaceHighest));
    if (_look.glyph)
        paintAppGlyph(painter, QRectF(rect()), _look.glyph, _look.glyphSize,
                      _look.glyphInk.value_or(tokens.colors.secondaryLabel));
}

} // namespace tolvik
