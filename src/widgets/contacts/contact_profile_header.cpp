#include "widgets/contacts/contact_profile_header.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/user/chosen_status.h"
#include "widgets/people/avatar_image.h"
#include "widgets/people/avatar_photo.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr int kProfileHeaderAvatar = ContactProfileHeader::avatarDiameter;
constexpr int kProfileHeaderDot = 16;

// The base avatar of anything but a person: the initial on ink step 8.
class ProfileHeaderDisc : public QWidget
{
public:
    ProfileHeaderDisc(QString initial, QWidget* parent) : QWidget(parent), _initial(std::move(initial))
    {
        setFixedSize(kProfileHeaderAvatar, kProfileHeaderAvatar);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        paintAvatarDisc(painter, QRectF(rect()), tokens.ink(8), tokens.ink(60), _initial, 0.4);
    }

private:
    QString _initial;
};

// The status dot, ringed in the surface colour.
class ProfileHeaderDot : public QWidget
{
public:
    ProfileHeaderDot(UserStatus status, QWidget* parent) : QWidget(parent), _status(status)
    {
        setObjectName(QStringLiteral("contactProfileStatusDot"));
        setFixedSize(kProfileHeaderDot, kProfileHeaderDot);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        const double ring = tokens.spacing.borderWidthThick;
        painter.setPen(QPen(tokens.color(ColorRole::Surface), ring));
        painter.setBrush(userStatusColor(_status));
        painter.drawEllipse(QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }

private:
    UserStatus _status;
};

} // namespace

QString ContactProfileHeader::initialOf(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

ContactProfileHeader::ContactProfileHeader(ContactProfileHeaderConfig config, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("contactProfileHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 48, 24, 20);
    column->setSpacing(0);

    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("contactProfileAvatarArea"));
    area->setFixedSize(kProfileHeaderAvatar, kProfileHeaderAvatar);
    const QString avatarUrl = config.avatarUrl.value_or(QString());
    if (config.userId && !config.agent) {
        PersonAvatarConfig person;
        person.name = config.name;
        person.id = *config.userId;
        person.avatarUrl = avatarUrl;
        person.size = PersonAvatarSize::xl;
        person.diameter = kProfileHeaderAvatar;
        _avatar = new PersonAvatar(person, area);
        delete config.agentAvatar;
    } else {
        QWidget* base = nullptr;
        if (config.agent && config.agentAvatar) {
            base = config.agentAvatar;
        } else {
            _initial = initialOf(config.name);
            base = new ProfileHeaderDisc(_initial, nullptr);
        }
        _avatar = avatarUrl.isEmpty() ? base : new AvatarPhoto(avatarUrl, kProfileHeaderAvatar, base);
        _avatar->setParent(area);
    }
    _avatar->setGeometry(0, 0, kProfileHeaderAvatar, kProfileHeaderAvatar);
    if (config.status) {
        _dot = new ProfileHeaderDot(*config.status, area);
        _dot->move(kProfileHeaderAvatar - 2 - kProfileHeaderDot, kProfileHeaderAvatar - 2 - kProfileHeaderDot);
    }
    if (config.avatarUpload) {
        config.avatarUpload->setParent(area);
        config.avatarUpload->setGeometry(0, 0, kProfileHeaderAvatar, kProfileHeaderAvatar);
    }
    if (_dot)
        _dot->raise();
    if (config.avatarUpload)
        config.avatarUpload->raise();
    column->addWidget(area, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    if (config.title) {
        column->addWidget(config.title, 0, Qt::AlignHCenter);
    } else {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addStretch(1);
        PersonNameConfig name;
        name.name = config.name;
        name.id = config.userId.value_or(QString());
        TextStyle style = AppleTypography::role(AppleTypography::bold(), AppFontSizes::headingLg());
        style.color = currentTokens().ink(90);
        name.style = style;
        name.alignment = Qt::AlignCenter;
        auto* label = new PersonName(name, this);
        label->setObjectName(QStringLiteral("contactProfileName"));
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        line->addWidget(label, 0);
        if (config.mark)
            line->addWidget(config.mark, 0, Qt::AlignVCenter);
        line->addStretch(1);
        column->addLayout(line);
    }
    if (config.subtitle) {
        column->addSpacing(2);
        column->addWidget(config.subtitle, 0, Qt::AlignHCenter);
    }
}

} // namespace tolvik
