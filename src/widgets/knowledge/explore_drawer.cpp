#include "widgets/knowledge/explore_drawer.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kDrawerConnectorsGlyph = 0xE37F; // plug
constexpr char32_t kDrawerSettingsGlyph = 0xE154;   // settings
constexpr char32_t kDrawerCloseGlyph = 0xE1B2;      // x
constexpr double kDrawerCornerRadius = 16;
constexpr int kDrawerEntryHeight = 44;

QFont drawerFont(int weight, double size)
{
    return AppleTypography::role(weight, size).toFont();
}

bool drawerLocationIn(const QString& location, const QString& path)
{
    return location.startsWith(path);
}

// A divider 24 high, indented 16 on both sides.
QWidget* drawerDivider(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setFixedHeight(24);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(16, 0, 16, 0);
    row->addWidget(new AppSeparator(Qt::Horizontal, std::nullopt, holder), 1, Qt::AlignVCenter);
    return holder;
}

} // namespace

const QList<ExploreDrawer::Entry>& ExploreDrawer::entries()
{
    static const QList<Entry> list{
        {kDrawerConnectorsGlyph, QStringLiteral("Connectors"), QStringLiteral("/more-apps")},
        {kDrawerSettingsGlyph, QStringLiteral("Settings"), QStringLiteral("/settings")},
    };
    return list;
}

ExploreDrawer::ExploreDrawer(ExploreDrawerValues values, QWidget* parent) : QWidget(parent), _values(std::move(values))
{
    setObjectName(QStringLiteral("exploreDrawer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 16);
    column->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    _close = new AppIconButton(kDrawerCloseGlyph, QStringLiteral("Close"), this);
    _close->setObjectName(QStringLiteral("exploreDrawerClose"));
    connect(_close, &AppInteraction::tapped, this, &ExploreDrawer::closeRequested);
    top->addWidget(_close);
    column->addLayout(top);

    // The header: avatar, name and e-mail; it leads to the profile.
    _header = new Pressable(this);
    _header->setObjectName(QStringLiteral("exploreDrawerHeader"));
    _header->setCursor(Qt::PointingHandCursor);
    auto* headerContent = new QWidget;
    auto* headerRow = new QHBoxLayout(headerContent);
    headerRow->setContentsMargins(12, 8, 12, 8);
    headerRow->setSpacing(12);
    PersonAvatarConfig avatar;
    avatar.name = shownName();
    avatar.id = _values.userId;
    avatar.avatarUrl = _values.avatarUrl;
    avatar.size = PersonAvatarSize::lg;
    headerRow->addWidget(new PersonAvatar(avatar, headerContent));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new ThemedLabel(
        shownName(), [] { return drawerFont(AppleTypography::semibold(), 16); },
        [] { return currentTokens().colors.label; }, headerContent);
    name->setObjectName(QStringLiteral("exploreDrawerName"));
    name->setTextFormat(Qt::PlainText);
    names->addWidget(name);
    if (!_values.email.isEmpty()) {
        auto* email = new ThemedLabel(
            _values.email, [] { return drawerFont(AppleTypography::regular(), 12); },
            [] { return currentTokens().colors.secondaryLabel; }, headerContent);
        email->setObjectName(QStringLiteral("exploreDrawerEmail"));
        email->setTextFormat(Qt::PlainText);
        names->addWidget(email);
    }
    headerRow->addLayout(names, 1);
    _header->setContent(headerContent);
    connect(_header, &AppInteraction::tapped, this, &ExploreDrawer::profileRequested);
    column->addWidget(_header);
    column->addSpacing(8);

    bool first = true;
    for (const Entry& entry : entries()) {
        if (!first)
            column->addWidget(drawerDivider(this));
        first = false;
        auto* button = new Pressable(this);
        button->setObjectName(QStringLiteral("exploreDrawerEntry:") + entry.path);
        button->setAccessibleName(entry.label);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(kDrawerEntryHeight);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const bool chosen = drawerLocationIn(_values.location, entry.path);
        button->setPaint([button, entry, chosen](QPainter& painter, const QRectF&, const AppInteractionState&) {
            const AppTokens& tokens = currentTokens();
            const QRectF box(button->rect());
            painter.setRenderHint(QPainter::Antialiasing);
            if (chosen) {
                QColor tint = tokens.colors.mePrimary;
                tint.setAlphaF(0.12);
                QPainterPath pill;
                pill.addRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
                painter.fillPath(pill, tint);
            }
            const QColor ink = chosen ? tokens.colors.mePrimary : tokens.colors.secondaryLabel;
            paintAppGlyph(painter, QRectF(box.left() + 12, box.top(), 24, box.height()), entry.glyph, 20, ink);
            painter.setFont(drawerFont(chosen ? AppleTypography::semibold() : AppleTypography::regular(), 15));
            painter.setPen(chosen ? tokens.colors.mePrimary : tokens.colors.label);
            painter.drawText(box.adjusted(48, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, entry.label);
        });
        connect(button, &AppInteraction::tapped, this, [this, path = entry.path] { Q_EMIT entryChosen(path); });
        column->addWidget(button);
        _entries.append(button);
    }
    column->addStretch(1);
}

QString ExploreDrawer::shownName() const
{
    return _values.displayName.trimmed().isEmpty() ? QStringLiteral("User") : _values.displayName;
}

Pressable* ExploreDrawer::entryButton(const QString& path) const
{
    for (qsizetype i = 0; i < entries().size(); ++i)
        if (entries()[i].path == path)
            return _entries.value(i);
    return nullptr;
}

bool ExploreDrawer::isHighlighted(const QString& path) const
{
    return drawerLocationIn(_values.location, path);
}

void ExploreDrawer::paintEvent(QPaintEvent*)
{
    // The primary sidebar's background, its right corners curved.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const double r = kDrawerCornerRadius;
    QPainterPath shape;
    shape.moveTo(box.topLeft());
    shape.lineTo(box.right() - r, box.top());
    shape.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
    shape.lineTo(box.right(), box.bottom() - r);
    shape.quadTo(box.bottomRight(), QPointF(box.right() - r, box.bottom()));
    shape.lineTo(box.bottomLeft());
    shape.closeSubpath();
    painter.fillPath(shape, AppleColors::getPrimarySidebarBackground(currentTokens().brightness));
}

} // namespace tolvik
