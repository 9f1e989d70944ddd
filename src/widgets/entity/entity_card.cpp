#include "widgets/entity/entity_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/glyph_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

QLabel* entityCardLabel(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

EntityCard::EntityCard(EntityCardData data, QWidget* parent) : QWidget(parent), _data(std::move(data))
{
    setObjectName(QStringLiteral("entityCard"));
    const AppTokens& tokens = currentTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);

    QLabel* kind = entityCardLabel(_data.kindLabel, AppleTypography::captionStyle().withWeight(AppleTypography::semibold()),
                                   tokens.colors.mePrimary, this);
    kind->setObjectName(QStringLiteral("entityCard.kind"));
    column->addWidget(kind);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    if (_data.icon) {
        auto* icon = new GlyphLabel(_data.icon, 16, [] { return currentTokens().colors.secondaryLabel; }, this);
        icon->setBoxSize({20, 20});
        head->addWidget(icon, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new OverflowTooltipText(_data.title, AppleTypography::bodyStyle().withWeight(AppleTypography::semibold()).toFont(),
                                          2, _data.title, this);
    title->setObjectName(QStringLiteral("entityCard.title"));
    title->setColor(tokens.colors.label);
    texts->addWidget(title);
    if (_data.subtitle && !_data.subtitle->isEmpty()) {
        auto* subtitle = new OverflowTooltipText(*_data.subtitle, AppleTypography::metaStyle().toFont(), 1, *_data.subtitle, this);
        subtitle->setObjectName(QStringLiteral("entityCard.subtitle"));
        subtitle->setColor(tokens.colors.secondaryLabel);
        texts->addWidget(subtitle);
    }
    head->addLayout(texts, 1);
    column->addLayout(head);

    if (_data.status && !_data.status->isEmpty())
        _chips.append(statusText(*_data.status));
    _chips.append(_data.facts);
    if (!_chips.isEmpty()) {
        auto* chips = new WrapRow(6, this);
        chips->setObjectName(QStringLiteral("entityCard.chips"));
        for (const QString& chip : _chips)
            chips->add(new TagPill(chip, tokens.colors.secondaryLabel, tokens.ink(InkStep::ink05), tokens.ink(InkStep::ink10),
                                   TagPillOptions{.bordered = true, .compact = true, .fontWeight = AppleTypography::medium()}));
        chips->fillWidth(264);
        column->addWidget(chips);
    }

    if (!_data.people.isEmpty()) {
        const qsizetype shown = std::min<qsizetype>(_data.people.size(), kMaxPeople);
        _people = new QWidget(this);
        _people->setObjectName(QStringLiteral("entityCard.people"));
        _people->setFixedSize(peopleStripWidth(_data.people.size()), kAvatarSize);
        // Later avatars overlap the earlier ones from the right.
        for (qsizetype i = 0; i < shown; ++i) {
            const EntityCardPerson& person = _data.people[i];
            PersonAvatarConfig config;
            config.name = person.name;
            config.id = person.id.value_or(QString());
            config.avatarUrl = person.url.value_or(QString());
            config.size = PersonAvatarSize::sm;
            auto* avatar = new PersonAvatar(std::move(config), _people);
            avatar->setGeometry(int(i) * kAvatarStep, 0, kAvatarSize, kAvatarSize);
        }
        column->addWidget(_people, 0, Qt::AlignLeft);
    }
}

QStringList EntityCard::chipTexts() const
{
    return _chips;
}

QString EntityCard::statusText(const QString& status)
{
    return QString(status).replace(QLatin1Char('_'), QLatin1Char(' '));
}

int EntityCard::peopleStripWidth(qsizetype people)
{
    if (people <= 0)
        return 0;
    return kAvatarStep * int(std::min<qsizetype>(people, kMaxPeople) - 1) + kAvatarSize;
}

} // namespace tolvik
