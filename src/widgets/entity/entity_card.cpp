#include "widgets/entity/entity_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/glyph_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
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

// A fact or the status: the text in its style on a pill of its colour, the kit's pill spacing
// around the text.
class EntityCardChip final : public QWidget
{
public:
    EntityCardChip(QString text, QColor color, TextStyle style, QWidget* parent = nullptr)
        : QWidget(parent), _text(std::move(text)), _color(std::move(color)), _style(std::move(style))
    {
        setObjectName(QStringLiteral("entityCard.chip"));
        setAccessibleName(_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(_style.toFont());
        const QMargins pad = entityCardChipPadding();
        return {metrics.horizontalAdvance(_text) + pad.left() + pad.right(), metrics.height() + pad.top() + pad.bottom()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(_color);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setFont(_style.toFont());
        painter.setPen(_style.color.isValid() ? _style.color : currentTokens().colors.secondaryLabel);
        painter.drawText(box.marginsRemoved(QMarginsF(entityCardChipPadding())), Qt::AlignCenter | Qt::TextSingleLine, _text);
    }

private:
    static QMargins entityCardChipPadding() { return pillPadding(QMargins(2, 2, 2, 2)); }

    QString _text;
    QColor _color;
    TextStyle _style;
};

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
        const TextStyle chipStyle =
            AppleTypography::captionStyle().withWeight(AppleTypography::medium()).withColor(tokens.colors.secondaryLabel);
        for (const QString& chip : _chips)
            chips->add(new EntityCardChip(chip, tokens.ink(InkStep::ink05), chipStyle));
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
