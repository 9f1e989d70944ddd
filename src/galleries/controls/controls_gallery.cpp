#include "galleries/controls/controls_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/row_action_buttons.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/title_line_pill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace gallery_detail {

QHBoxLayout* galleryRow(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addLayout(row);
    return row;
}

AppButton* galleryButton(const QString& label, AppButtonVariant variant, AppButtonSize size = AppButtonSize::md)
{
    auto* b = new AppButton(label);
    b->setVariant(variant);
    b->setSize(size);
    return b;
}

constexpr char32_t kGalleryGlyphUsers = 0xE1A4;
constexpr char32_t kGalleryGlyphSettings = 0xE154;
constexpr char32_t kGalleryGlyphTrash = 0xE18E;

} // namespace gallery_detail

ControlsGallery::ControlsGallery(QWidget* parent) : QWidget(parent)
{
    namespace gd = gallery_detail;
    setObjectName(QStringLiteral("controls-gallery"));
    // Wide enough for the desktop layout: no touch boxes here.
    resize(960, 980);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 4, 24, 24);
    column->setSpacing(8);

    column->addWidget(new AppSectionHeader(QStringLiteral("Buttons")));
    auto* variants = gd::galleryRow(column);
    variants->addWidget(gd::galleryButton(QStringLiteral("Primary"), AppButtonVariant::primary));
    variants->addWidget(gd::galleryButton(QStringLiteral("Secondary"), AppButtonVariant::secondary));
    variants->addWidget(gd::galleryButton(QStringLiteral("Outline"), AppButtonVariant::outline));
    variants->addWidget(gd::galleryButton(QStringLiteral("Ghost"), AppButtonVariant::ghost));
    variants->addWidget(gd::galleryButton(QStringLiteral("Delete"), AppButtonVariant::destructive));
    variants->addWidget(gd::galleryButton(QStringLiteral("Link"), AppButtonVariant::link));

    auto* sizes = gd::galleryRow(column);
    for (auto [label, size] : {std::pair{"xs", AppButtonSize::xs}, std::pair{"sm", AppButtonSize::sm},
                               std::pair{"md", AppButtonSize::md}, std::pair{"lg", AppButtonSize::lg}}) {
        auto* b = gd::galleryButton(QString::fromLatin1(label), AppButtonVariant::secondary, size);
        b->setIcon(glyphs::kPlus);
        sizes->addWidget(b);
    }
    for (AppButtonSize size : {AppButtonSize::iconXs, AppButtonSize::iconSm, AppButtonSize::icon, AppButtonSize::iconLg}) {
        auto* b = gd::galleryButton(QString(), AppButtonVariant::outline, size);
        b->setIcon(gd::kGalleryGlyphSettings);
        b->setTooltip(QStringLiteral("Settings"));
        sizes->addWidget(b);
    }

    auto* states = gd::galleryRow(column);
    auto* loading = gd::galleryButton(QStringLiteral("Saving"), AppButtonVariant::primary);
    loading->setLoading(true);
    states->addWidget(loading);
    auto* disabled = new AppButton(QStringLiteral("Disabled"));
    disabled->setInteractionEnabled(false);
    states->addWidget(disabled);
    auto* left = gd::galleryButton(QStringLiteral("Merge"), AppButtonVariant::primary);
    left->setJoin(AppButtonJoin::end);
    auto* right = gd::galleryButton(QString(), AppButtonVariant::primary, AppButtonSize::icon);
    right->setIcon(glyphs::kChevronDown);
    right->setTooltip(QStringLiteral("More merge options"));
    right->setJoin(AppButtonJoin::start);
    auto* group = new QHBoxLayout;
    group->setSpacing(1);
    group->addWidget(left);
    group->addWidget(right);
    states->addLayout(group);
    auto* trailing = gd::galleryButton(QStringLiteral("Next"), AppButtonVariant::outline);
    trailing->setTrailingIcon(glyphs::kChevronDown);
    states->addWidget(trailing);
    auto* add = new AppDashedAddButton(QStringLiteral("Add"));
    states->addWidget(add);

    auto* icons = gd::galleryRow(column);
    auto* plain = new AppIconButton(gd::kGalleryGlyphSettings, QStringLiteral("Settings"));
    icons->addWidget(plain);
    auto* tinted = new AppIconButton(gd::kGalleryGlyphUsers, QStringLiteral("Following"));
    tinted->setTinted(true);
    icons->addWidget(tinted);
    auto* busy = new AppIconButton(gd::kGalleryGlyphTrash, QStringLiteral("Deleting"));
    busy->setLoading(true);
    icons->addWidget(busy);
    icons->addSpacing(16);
    for (auto tone : {SmallButtonTone::ghost, SmallButtonTone::primary, SmallButtonTone::outline}) {
        auto* s = new SmallButton(tone == SmallButtonTone::primary ? QStringLiteral("Publish")
                                  : tone == SmallButtonTone::outline ? QStringLiteral("Outline")
                                                                     : QStringLiteral("Ghost"),
                                  tone);
        if (tone == SmallButtonTone::outline)
            s->setIcon(glyphs::kPlus);
        icons->addWidget(s);
    }
    auto* ghost = new GhostIconButton(gd::kGalleryGlyphTrash, QStringLiteral("Delete"));
    icons->addWidget(ghost);

    auto* rowActions = gd::galleryRow(column);
    rowActions->addWidget(new RestoreButton([]() -> QCoro::Task<void> { co_return; }));
    rowActions->addWidget(new InlineRetryButton(QStringLiteral("Could not save"), QStringLiteral("Retry saving")));
    auto* follow = new FollowToggle(QStringLiteral("gallery-follow"));
    follow->setFollowState(true, QString(), false);
    rowActions->addWidget(follow);
    auto* notFollowing = new FollowToggle(QStringLiteral("gallery-follow-off"));
    notFollowing->setFollowState(false, QString(), false);
    rowActions->addWidget(notFollowing);
    rowActions->addWidget(new CommentActions(true, true));

    auto* header = new AppSectionHeader(QStringLiteral("Surfaces"));
    header->setCount(12);
    auto* headerAction = new AppIconButton(glyphs::kPlus, QStringLiteral("New"));
    headerAction->setInteractionEnabled(false);
    header->addAction(headerAction);
    column->addWidget(header);
    column->addWidget(new AppSectionDivider);

    auto* surfaces = gd::galleryRow(column);
    auto* restCard = new AppCard(new QLabel(QStringLiteral("A resting card")));
    restCard->setPadding(QMargins(16, 16, 16, 16));
    restCard->setFixedWidth(220);
    surfaces->addWidget(restCard);
    auto* tapCard = new AppCard(new QLabel(QStringLiteral("A card that opens")));
    tapCard->setPadding(QMargins(16, 16, 16, 16));
    tapCard->setFixedWidth(220);
    tapCard->setTappable(true);
    surfaces->addWidget(tapCard);
    auto* pillContent = new QLabel(QStringLiteral("Alpha"));
    surfaces->addWidget(new TitleLinePill(pillContent));
    surfaces->addWidget(new TitleLinePill(new QLabel(QStringLiteral("Selected")), true));
    surfaces->addWidget(new AppDropdownCaret);
    surfaces->addWidget(new AppSeparator(Qt::Vertical));
    for (AppSpinnerSize size : {AppSpinnerSize::xs, AppSpinnerSize::sm, AppSpinnerSize::md, AppSpinnerSize::lg})
        surfaces->addWidget(new AppSpinner(size));

    column->addWidget(new AppSectionHeader(QStringLiteral("Fields")));
    auto* fields = gd::galleryRow(column);
    auto* search = new AppInput;
    search->setHintText(QStringLiteral("Search people"));
    search->setPrefixIcon(gd::kGalleryGlyphUsers);
    search->setFixedWidth(240);
    fields->addWidget(search, 0, Qt::AlignTop);
    auto* named = new AppInput;
    named->setLabel(QStringLiteral("Name"));
    named->setText(QStringLiteral("Ada Lovelace"));
    named->setSupportText(QStringLiteral("Shown to your team"));
    named->setFixedWidth(200);
    fields->addWidget(named, 0, Qt::AlignTop);
    auto* wrong = new AppInput;
    wrong->setLabel(QStringLiteral("Budget"));
    wrong->setPrefixText(QStringLiteral("$"));
    wrong->setText(QStringLiteral("-5"));
    wrong->setErrorText(QStringLiteral("Must be positive"));
    wrong->setFixedWidth(160);
    fields->addWidget(wrong, 0, Qt::AlignTop);
    auto* compactField = new AppInput(AppInputVariant::compact);
    compactField->setHintText(QStringLiteral("Compact"));
    compactField->setFixedWidth(120);
    fields->addWidget(compactField, 0, Qt::AlignTop);
    auto* inlineField = new AppInput(AppInputVariant::inline_);
    inlineField->setText(QStringLiteral("Inline title"));
    inlineField->setFixedWidth(120);
    fields->addWidget(inlineField, 0, Qt::AlignTop);

    auto* empties = gd::galleryRow(column);
    auto* empty = new AppEmptyState(QStringLiteral("No groups yet"), AppEmptyStateVariant::compact);
    empty->setIcon(gd::kGalleryGlyphUsers, true);
    empty->setMessage(QStringLiteral("Create the first one: a team, a project, a council."));
    auto* newGroup = gd::galleryButton(QStringLiteral("New group"), AppButtonVariant::primary, AppButtonSize::sm);
    newGroup->setIcon(glyphs::kPlus);
    empty->setAction(newGroup);
    empties->addWidget(empty);
    auto* quiet = new AppEmptyState(QStringLiteral("Nothing selected"), AppEmptyStateVariant::compact);
    quiet->setIcon(gd::kGalleryGlyphSettings);
    empties->addWidget(quiet);
    column->addStretch(1);

    repaintOnThemeChange(this);
}

void ControlsGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
