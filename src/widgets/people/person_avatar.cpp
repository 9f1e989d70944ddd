#include "widgets/people/person_avatar.h"

#include "core/colors/domain_colors.h"
#include "core/text/display_names.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/avatar_image.h"
#include "widgets/people/person_directory.h"

#include <QPainter>

namespace tolvik {

PersonAvatar::PersonAvatar(PersonAvatarConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _source(new AvatarImageSource(this))
{
    setObjectName(QStringLiteral("personAvatar"));
    const int d = diameter();
    setFixedSize(d, d);
    PersonDirectory& directory = PersonDirectory::instance();
    _watch = directory.watchIdentity(_config.id);
    connect(&directory, &PersonDirectory::userChanged, this, [this](const QString& id) {
        if (!_config.id.isEmpty() && id == _config.id)
            refresh();
    });
    connect(&directory, &PersonDirectory::rolesChanged, this, [this] {
        if (!_config.roomId.isEmpty())
            update();
    });
    connect(&ThemeController::instance(), &ThemeController::changed, this, qOverload<>(&QWidget::update));
    connect(_source, &AvatarImageSource::changed, this, qOverload<>(&QWidget::update));
    refresh();
}

PersonAvatar::~PersonAvatar() = default;

void PersonAvatar::setConfig(PersonAvatarConfig config)
{
    const bool otherPerson = config.id != _config.id;
    _config = std::move(config);
    const int d = diameter();
    setFixedSize(d, d);
    // The new person is watched before the old one is let go.
    if (otherPerson)
        _watch = PersonDirectory::instance().watchIdentity(_config.id);
    refresh();
}

int PersonAvatar::diameter() const
{
    return _config.diameter.value_or(diameterOf(_config.size));
}

QSize PersonAvatar::sizeHint() const
{
    return {diameter(), diameter()};
}

void PersonAvatar::refresh()
{
    _identity = resolvePersonIdentity(PersonDirectory::instance(), _config.name, _config.id, _config.avatarUrl);
    _initials = avatarInitials(_identity.displayName);
    setAccessibleName(prettyDisplayName(_identity.displayName));
    _source->setUrl(_identity.photoUrl);
    update();
}

QString PersonAvatar::initials() const
{
    return _initials;
}

void PersonAvatar::setTextLines(std::shared_ptr<RowTextLines> lines)
{
    _lines = std::move(lines);
}

QColor PersonAvatar::fillColor() const
{
    const AppTokens& tokens = currentTokens();
    const QColor hue = personAvatarHue(PersonDirectory::instance(), _config.roomId, _config.id,
                                       _identity.displayName, tokens.brightness);
    const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), tokens.brightness);
    return personFill(hue, scheme.surface);
}

bool PersonAvatar::showsPhoto() const
{
    return !_identity.photoUrl.isEmpty() && _source->hasPhoto();
}

void PersonAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double d = diameter();
    const QRectF rect(0, 0, d, d);
    if (showsPhoto()) {
        paintAvatarPhoto(painter, rect, _source->pixmap());
        return;
    }
    const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), currentTokens().brightness);
    // The fitted font is kept while the initials, size and base font stay.
    const QFont base = avatarDiscBaseFont(rect, 0.38);
    if (!_discFont || _discFont->text != _initials || _discFont->diameter != d || _discFont->base != base)
        _discFont = DiscFont{_initials, d, base, avatarDiscFont(base, rect, _initials)};
    paintAvatarDisc(painter, rect, fillColor(), scheme.onSurface, _initials, _discFont->font, _lines.get());
}

} // namespace tolvik
