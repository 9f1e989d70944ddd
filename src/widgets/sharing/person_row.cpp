#include "widgets/sharing/person_row.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/display/clamped_text.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

PersonRow::PersonRow(PersonRowConfig config, QWidget* parent)
    : AppInteraction(parent), _onTap(std::move(config.onTap))
{
    setObjectName(QStringLiteral("personRow"));
    setTouchTarget(false);
    setFillWidth(true);
    setShrinkable(true);
    setTapAvailable(static_cast<bool>(_onTap));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(this, &AppInteraction::tapped, this, [this] {
        // The handler may delete this row.
        std::function<void()> onTap = _onTap;
        if (onTap)
            onTap();
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(0);

    if (config.avatar) {
        _avatar = config.avatar;
    } else if (config.agent) {
        _avatar = new AssistantAvatar(kAvatarSize, config.agentSeatId, config.avatarUrl);
    } else {
        PersonAvatarConfig face;
        face.name = config.name;
        face.id = config.id.value_or(QString());
        face.avatarUrl = config.avatarUrl.value_or(QString());
        face.size = PersonAvatarSize::md;
        face.diameter = kAvatarSize;
        _avatar = new PersonAvatar(face);
    }
    _avatar->setParent(this);
    _avatar->setFixedSize(kAvatarSize, kAvatarSize);
    row->addWidget(_avatar, 0, Qt::AlignVCenter);
    row->addSpacing(10);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    PersonNameConfig name;
    name.name = config.name;
    name.id = config.id.value_or(QString());
    TextStyle nameStyle = AppleTypography::bodyStyle();
    nameStyle.size = 14;
    name.style = nameStyle;
    if (config.nameSuffix) {
        const QString suffix = *config.nameSuffix;
        name.format = [suffix](const QString& shown) { return std::optional<QString>(shown + suffix); };
    }
    auto* nameWidget = new PersonName(name, this);
    nameWidget->setObjectName(QStringLiteral("personRowName"));
    _name = nameWidget;
    column->addWidget(_name);
    if (config.detail && !config.detail->isEmpty()) {
        _detail = new ClampedText(*config.detail, [] { return AppleTypography::captionStyle().toFont(); },
                                  [] { return currentTokens().ink(InkStep::ink40); }, 1, this);
        _detail->setObjectName(QStringLiteral("personRowDetail"));
        column->addWidget(_detail);
    }
    row->addLayout(column, 1);

    for (QWidget* trailing : config.trailing) {
        row->addSpacing(8);
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    repaintOnThemeChange(this);
}

QString PersonRow::shownName() const
{
    return static_cast<PersonName*>(_name)->text();
}

QSize PersonRow::contentSize() const
{
    return layout()->sizeHint();
}

QSize PersonRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void PersonRow::paintContent(QPainter& painter, const QRectF&, const AppInteractionState& state)
{
    if (!state.hovered)
        return;
    const double radius = AppRadii::current().base();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, currentTokens().ink(InkStep::ink05));
}

} // namespace tolvik
