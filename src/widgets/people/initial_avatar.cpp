#include "widgets/people/initial_avatar.h"

#include "core/text/display_names.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/avatar_image.h"
#include "widgets/people/person_identity.h"

#include <QPainter>

namespace tolvik {

InitialAvatar::InitialAvatar(InitialAvatarConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _source(new AvatarImageSource(this))
{
    setObjectName(QStringLiteral("initialAvatar"));
    setFixedSize(_config.size, _config.size);
    setAccessibleName(prettyDisplayName(_config.name));
    repaintOnThemeChange(this);
    connect(_source, &AvatarImageSource::changed, this, qOverload<>(&QWidget::update));
    _source->setUrl(_config.photoUrl);
}

InitialAvatar::~InitialAvatar() = default;

void InitialAvatar::setConfig(InitialAvatarConfig config)
{
    if (config == _config)
        return;
    _config = std::move(config);
    setFixedSize(_config.size, _config.size);
    setAccessibleName(prettyDisplayName(_config.name));
    _source->setUrl(_config.photoUrl);
    update();
}

QString InitialAvatar::initials() const
{
    return avatarInitialsText(_config.name, _config.fullInitials);
}

QColor InitialAvatar::fillColor() const
{
    return _config.fill.value_or(currentTokens().ink(InkStep::ink08));
}

QColor InitialAvatar::textColor() const
{
    return _config.textColor.value_or(currentTokens().ink(InkStep::ink60));
}

bool InitialAvatar::showsPhoto() const
{
    return !_config.photoUrl.isEmpty() && _source->hasPhoto();
}

void InitialAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF rect(0, 0, _config.size, _config.size);
    if (showsPhoto())
        paintAvatarPhoto(painter, rect, _source->pixmap());
    else
        paintAvatarDisc(painter, rect, fillColor(), textColor(), initials(), 0.4);
}

} // namespace tolvik
