#include "widgets/people/avatar_photo.h"

#include "widgets/people/avatar_image.h"

#include <QPainter>

namespace tolvik {

AvatarPhoto::AvatarPhoto(const QString& url, int diameter, QWidget* fallback, QWidget* parent)
    : QWidget(parent), _diameter(diameter), _fallback(fallback), _source(new AvatarImageSource(this))
{
    setObjectName(QStringLiteral("avatarPhoto"));
    setFixedSize(diameter, diameter);
    if (_fallback) {
        _fallback->setParent(this);
        _fallback->setGeometry(0, 0, diameter, diameter);
    }
    connect(_source, &AvatarImageSource::changed, this, &AvatarPhoto::sync);
    _source->setUrl(url);
    sync();
}

AvatarPhoto::~AvatarPhoto() = default;

bool AvatarPhoto::hasPhoto() const
{
    return _source->hasPhoto();
}

void AvatarPhoto::sync()
{
    if (_fallback)
        _fallback->setVisible(!_source->hasPhoto());
    update();
}

void AvatarPhoto::paintEvent(QPaintEvent*)
{
    if (!_source->hasPhoto())
        return;
    QPainter painter(this);
    paintAvatarPhoto(painter, QRectF(0, 0, _diameter, _diameter), _source->pixmap());
}

} // namespace tolvik
