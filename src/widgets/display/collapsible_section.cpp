#include "widgets/display/collapsible_section.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/controls/pressable.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kSectionChevronOpen = 0xE06D;
constexpr char32_t kSectionChevronClosed = 0xE06F;

} // namespace

CollapsibleSection::CollapsibleSection(const QString& title, std::optional<int> count, bool initiallyOpen,
                                       QWidget* body, QWidget* alphaTag, QWidget* parent)
    : QWidget(parent), _open(initiallyOpen), _count(count), _body(body)
{
    setObjectName(QStringLiteral("collapsibleSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* headerContent = new QWidget;
    auto* row = new QHBoxLayout(headerContent);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(4);
    _chevron = new GlyphLabel(chevronGlyph(), 12, [this] { return chevronColor(); });
    _chevron->setObjectName(QStringLiteral("sectionChevron"));
    row->addWidget(_chevron);
    auto* label = new SectionLabel(title, SectionLabelDensity::panel);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    label->setMinimumWidth(0);
    row->addWidget(label, 0);
    if (_count) {
        auto* countLabel = new ThemedLabel(
            countText(), [] { return AppleTypography::captionStyle().toFont(); },
            [] { return currentTokens().ink(InkStep::ink25); });
        countLabel->setObjectName(QStringLiteral("sectionCount"));
        row->addWidget(countLabel);
    }
    if (alphaTag)
        row->addWidget(alphaTag);
    row->addStretch(1);

    _header = new Pressable;
    _header->setObjectName(QStringLiteral("sectionHeader"));
    _header->setContent(headerContent);
    _header->setAccessibleName(title);
    connect(_header, &AppInteraction::tapped, this, [this] { toggle(); });
    connect(_header, &AppInteraction::stateChanged, _chevron, [this] { _chevron->update(); });
    column->addWidget(_header);
    if (_body) {
        column->addWidget(_body);
        _body->setVisible(_open);
    }
}

void CollapsibleSection::setOpen(bool open)
{
    if (_open == open)
        return;
    _open = open;
    _chevron->setGlyph(chevronGlyph());
    if (_body)
        _body->setVisible(_open);
    QAccessible::State state;
    state.expanded = true;
    QAccessibleStateChangeEvent event(_header, state);
    QAccessible::updateAccessibility(&event);
    Q_EMIT openChanged(_open);
}

QString CollapsibleSection::countText() const
{
    return _count ? QStringLiteral("(%1)").arg(*_count) : QString();
}

char32_t CollapsibleSection::chevronGlyph() const
{
    return _open ? kSectionChevronOpen : kSectionChevronClosed;
}

QColor CollapsibleSection::chevronColor() const
{
    const AppInteractionState state = _header ? _header->state() : AppInteractionState{};
    return currentTokens().ink(state.hovered || state.focused ? InkStep::ink50 : InkStep::ink30);
}

} // namespace tolvik
