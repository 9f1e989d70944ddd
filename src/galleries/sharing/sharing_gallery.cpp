#include "galleries/sharing/sharing_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/sharing/share_sources.h"
#include "widgets/access/access_level_controls.h"

#include <QGridLayout>
#include <QLabel>
#include <QPalette>

namespace tolvik {

SharingGallery::SharingGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sharing-gallery"));
    resize(720, 360);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextPrimary));
    setPalette(palette);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(14);
    int row = 0;
    const auto caption = [&](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        grid->addWidget(label, row, 0);
    };

    caption(QStringLiteral("Pills"));
    int column = 1;
    for (const AccessLevelPillLook& look :
         {AccessLevelPillLook{AccessLevel::Viewer, {}, {}, false, false, false},
          AccessLevelPillLook{AccessLevel::Commenter, {}, {}, true, false, false},
          AccessLevelPillLook{AccessLevel::Member, {}, {}, true, false, true},
          AccessLevelPillLook{AccessLevel::Manager, {}, {}, false, true, false}})
        grid->addWidget(new AccessLevelPill(look, this), row, column++, Qt::AlignLeft);
    ++row;

    caption(QStringLiteral("Menus"));
    AccessLevelMenuConfig editable;
    editable.level = AccessLevel::Member;
    editable.options = shareLevelOptions(ResourceType::Document, SharePermission::Edit);
    editable.canManage = true;
    editable.semanticLabel = QStringLiteral("Access for Bo");
    editable.removeLabel = QStringLiteral("Remove access");
    editable.onRemove = [] {};
    grid->addWidget(new AccessLevelMenu(editable, this), row, 1, Qt::AlignLeft);
    AccessLevelMenuConfig owner;
    owner.level = AccessLevel::Manager;
    owner.options = ownerOptions();
    grid->addWidget(new AccessLevelMenu(owner, this), row, 2, Qt::AlignLeft);
    ++row;

    caption(QStringLiteral("Glyphs"));
    column = 1;
    for (const PrincipalGlyphConfig& glyph :
         {PrincipalGlyphConfig{std::nullopt, QStringLiteral("Bo Berg"), QStringLiteral("u-bo"), {}, UserStatus::online},
          PrincipalGlyphConfig{std::nullopt, QStringLiteral("Cy Dahl"), QStringLiteral("u-cy"), {}, UserStatus::dnd},
          PrincipalGlyphConfig{std::nullopt, QStringLiteral("Dee"), QStringLiteral("u-dee"), {}, UserStatus::offline},
          PrincipalGlyphConfig{U'\uE1A4', {}, {}, {}, {}}, PrincipalGlyphConfig{U'\uE1BB', {}, {}, QString(), {}}})
        grid->addWidget(new PrincipalGlyph(glyph, this), row, column++, Qt::AlignLeft);
    ++row;
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(6, 1);
}

SharingGallery::~SharingGallery() = default;

} // namespace tolvik
