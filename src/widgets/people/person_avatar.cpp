#include "widgets/people/person_avatar.h"

#include "core/colors/domain_colors.h"
#include "core/text/display_names.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/avatar_image.h"
#include "widgets/people/person_directory.h"

#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace tolvik {

PersonAvatar::PersonAvatar(PersonAvatarConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _source(new AvatarImageSource(this))
{
    setObjectName(QStringLiteral("personAvatar"));
    const int d = diameter();
    setFixedSize(d, d);
    repaintOnThemeChange(this);
    connect(_source, &AvatarImageSource::changed, this, qOverload<>(&QWidget::update));
    _directory = PersonDirectory::of(this);
    followDirectory();
    refresh();
}

bool PersonAvatar::event(QEvent* event)
{
    // Built before it is placed: the window's directory is known once it sits in one.
    if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Polish
         || event->type() == QEvent::Show)
        && PersonDirectory::of(this) != _directory) {
        _directory = PersonDirectory::of(this);
        followDirectory();
        refresh();
    }
    return QWidget::event(event);
}

void PersonAvatar::followDirectory()
{
    disconnect(_userChanged);
    disconnect(_rolesChanged);
    _watch = _directory ? _directory->watchIdentity(_config.id) : nullptr;
    if (!_directory)
        return;
    _userChanged = connect(_directory, &PersonDirectory::userChanged, this, [this](const QString& id) {
        if (!_config.id.isEmpty() && id == _config.id)
            refresh(false);
    });
    _rolesChanged = connect(_directory, &PersonDirectory::rolesChanged, this, [this] {
        // Roles tint the disc: repaint only when its colour moved.
        if (!_config.roomId.isEmpty() && _paintedFill && fillColor() != *_paintedFill)
            update();
    });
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
        _watch = _directory ? _directory->watchIdentity(_config.id) : nullptr;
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

void PersonAvatar::refresh(bool always)
{
    PersonIdentity identity = resolvePersonIdentity(_directory, _config.name, _config.id, _config.avatarUrl);
    if (!always && identity == _identity)
        return;
    _identity = std::move(identity);
    _initials = avatarInitials(_identity.displayName);
    setAccessibleName(prettyDisplayName(_identity.displayName));
    _source->setUrl(_identity.photoUrl);
    // The paint asked for reads the roles it paints with: a roles change before it (a new room's
    // team, learnt while the rows paint) must not compare against what another person's paint
    // left and ask for a second one.
    _paintedFill.reset();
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

namespace {

// A disc's fill follows the person (their id, else their name), their role in the room, the
// brightness and the pack's background. The same few people fill every row of a room and of the
// next one: the fill is worked out once for each of those (per thread: avatars paint on the pool too).
struct AvatarFillKey
{
    QString person;
    std::optional<QString> role;
    Brightness brightness{};
    QRgb background = 0;

    bool operator==(const AvatarFillKey&) const = default;
};

size_t qHash(const AvatarFillKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.person, key.role.value_or(QString()), key.role.has_value(), int(key.brightness),
                      key.background);
}

constexpr qsizetype kAvatarFillsKept = 256;

} // namespace

QColor PersonAvatar::fillColor() const
{
    const Brightness brightness = currentTokens().brightness;
    // The surface of the "me" scheme.
    const QColor background = AppleColors::getSystemBackground(brightness);
    AvatarFillKey key{_config.id.isEmpty() ? _identity.displayName : _config.id,
                      personRoleInRoom(_directory, _config.roomId, _config.id), brightness, background.rgba()};
    thread_local QHash<AvatarFillKey, QColor> fills;
    if (const auto it = fills.constFind(key); it != fills.constEnd())
        return *it;
    const QColor hue = personAvatarHue(key.role, _config.id, _identity.displayName, brightness);
    const QColor fill = personFill(hue, background);
    if (fills.size() >= kAvatarFillsKept)
        fills.clear();
    fills.insert(std::move(key), fill);
    return fill;
}

void PersonAvatar::prepareDiscs(PersonAvatarSize size, double devicePixelRatio)
{
    const Brightness brightness = currentTokens().brightness;
    const QColor background = AppleColors::getSystemBackground(brightness);
    const double d = diameterOf(size);
    QImage image(QSize(int(std::ceil(d * devicePixelRatio)), int(std::ceil(d * devicePixelRatio))),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    // The hues of personAvatarHue: a room's owner, its admins, and everyone else's own.
    QList<StatusHue> hues{StatusHue::yellow, StatusHue::blue};
    for (const StatusHue hue : participantHues())
        hues.append(hue);
    for (const StatusHue hue : std::as_const(hues))
        paintFilledDisc(painter, QRectF(0, 0, d, d), personFill(statusHueColor(hue, brightness), background));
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
        _paintedFill.reset();
        paintAvatarPhoto(painter, rect, _source->pixmap());
        return;
    }
    // The onSurface of the "me" scheme.
    const QColor text = AppleColors::getLabel(currentTokens().brightness);
    // The fitted font is kept while the initials, size and base font stay.
    const QFont base = avatarDiscBaseFont(rect, 0.38);
    if (!_discFont || _discFont->text != _initials || _discFont->diameter != d || _discFont->base != base)
        _discFont = DiscFont{_initials, d, base, avatarDiscFont(base, rect, _initials)};
    _paintedFill = fillColor();
    paintAvatarDisc(painter, rect, *_paintedFill, text, _initials, _discFont->font, _lines.get());
}

} // namespace tolvik
