#include "widgets/work/reference_chip.h"

#include "core/goals/short_day.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/person_avatar.h"
#include "widgets/shell/work_ref_opener.h"
#include "widgets/tasks/row/task_colors.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/controls/glyph_icon.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/title_line_pill.h"
#include "widgets/ui/controls/color_dot.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tolvik {
namespace {

constexpr char32_t kRefChipExternalLink = 0xE0B9;

OverflowTooltipText* refChipText(const QString& text, const QColor& color, const QString& name)
{
    auto* label = new OverflowTooltipText(text, AppleTypography::captionStyle().toFont(), 1, QString());
    label->setObjectName(name);
    label->setColor(color);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

char32_t RefChip::glyphFor(WorkRefKind kind)
{
    switch (kind) {
    case WorkRefKind::task: return 0xE16A;
    case WorkRefKind::document: return 0xE0CC;
    case WorkRefKind::message: return 0xE117;
    case WorkRefKind::room: return 0xE1A4;
    case WorkRefKind::contact: return 0xE10F;
    case WorkRefKind::link: return 0xE102;
    case WorkRefKind::actor: return 0;
    }
    return 0;
}

std::optional<QString> RefChip::detail(const WorkRef& ref)
{
    if (ref.kind != WorkRefKind::task)
        return std::nullopt;
    QStringList parts;
    if (ref.assigneeName && !ref.assigneeName->isEmpty())
        parts << *ref.assigneeName;
    if (!ref.dueDate.isEmpty())
        parts << shortDay(ref.dueDate);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString RefChip::tooltipFor(const WorkRef& ref)
{
    if (ref.kind == WorkRefKind::link)
        return ref.url.isEmpty() ? ref.name() : ref.url;
    QStringList parts;
    if (ref.kind == WorkRefKind::contact) {
        if (!ref.title.isEmpty())
            parts << ref.title;
        if (!ref.email.isEmpty())
            parts << ref.email;
    } else {
        parts << ref.name();
        if (const auto d = detail(ref))
            parts << *d;
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

RefChip::RefChip(WorkRef workRef, std::function<void(const WorkRef&)> onOpen, QWidget* parent)
    : QWidget(parent), _ref(std::move(workRef)), _onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("ref-chip-") + workRefKindWireName(_ref.kind));
    setToolTip(tooltipFor(_ref));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    const AppTokens& tokens = currentTokens();
    const bool canOpen = opens();

    auto* row = new QWidget;
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QWidget* lead = nullptr;
    if (const auto status = _ref.taskStatus()) {
        lead = new ColorDot(6, taskStatusColor(*status));
        lead->setObjectName(QStringLiteral("ref-chip-status"));
    } else if (_ref.kind == WorkRefKind::actor) {
        PersonAvatarConfig config;
        config.name = _ref.name();
        config.size = PersonAvatarSize::xs;
        lead = new PersonAvatar(config);
        lead->setObjectName(QStringLiteral("ref-chip-avatar"));
    } else {
        lead = new AppFilledIcon(glyphFor(_ref.kind), false, 12, tokens.ink(40));
        lead->setObjectName(QStringLiteral("ref-chip-glyph"));
    }
    layout->addWidget(lead, 0, Qt::AlignVCenter);
    layout->addWidget(refChipText(_ref.name(), tokens.ink(canOpen ? 80 : 50), QStringLiteral("ref-chip-name")), 1);
    if (const auto d = detail(_ref))
        layout->addWidget(refChipText(*d, tokens.ink(40), QStringLiteral("ref-chip-detail")), 1);
    if (_ref.kind == WorkRefKind::link) {
        auto* external = new AppFilledIcon(kRefChipExternalLink, false, 12, tokens.ink(40));
        external->setObjectName(QStringLiteral("ref-chip-external"));
        layout->addWidget(external, 0, Qt::AlignVCenter);
    }
    _pill = new TitleLinePill(row);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (!canOpen) {
        outer->addWidget(_pill);
        return;
    }
    _pressable = new Pressable;
    _pressable->setTouchTarget(std::nullopt);
    // Long names elide rather than push the chip past its line.
    _pressable->setShrinkable(true);
    auto* centre = new QWidget;
    auto* centreLayout = new QHBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->addWidget(_pill, 0, Qt::AlignCenter);
    _pressable->setContent(centre);
    _pressable->setAccessibleName(_ref.name());
    connect(_pressable, &AppInteraction::tapped, this, [this] { open(); });
    connect(_pressable, &AppInteraction::stateChanged, this,
            [this] { _pill->setHighlighted(_pressable->state().hovered); });
    outer->addWidget(_pressable);
}

bool RefChip::opens() const
{
    return workRefOpens(_ref);
}

bool RefChip::isHighlighted() const
{
    return _pill->isHighlighted();
}

void RefChip::open()
{
    if (_onOpen)
        _onOpen(_ref);
    else
        openWorkRef(this, _ref);
}

} // namespace tolvik
