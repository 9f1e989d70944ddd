#include "galleries/controls/chips_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_chip.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/app_label_checklist.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/feature_layout/entity_tree_row.h"
#include "widgets/ui/controls/glyph_icon.h"
#include "widgets/work/reference_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QHBoxLayout* chipsGalleryRow(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    column->addLayout(row);
    return row;
}

WorkRef chipsGalleryRef(WorkRefKind kind, const QString& title)
{
    WorkRef ref;
    ref.kind = kind;
    ref.id = QStringLiteral("id-1");
    ref.title = title;
    return ref;
}

EntityTreeRow* chipsGalleryTreeRow(int depth, const QString& title, bool hasChildren, bool expanded)
{
    auto* row = new EntityTreeRow;
    row->setDepth(depth);
    row->setTitle(title);
    row->setHasChildren(hasChildren);
    row->setExpanded(expanded);
    row->setLeading(new AppFilledIcon(0xE16A, false, 12, currentTokens().ink(50)));
    return row;
}

} // namespace

ChipsGallery::ChipsGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chips-gallery"));
    resize(1000, 760);
    const AppTokens& tokens = currentTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    column->addWidget(new SectionLabel(QStringLiteral("Reference chips"), SectionLabelDensity::panel));
    auto* refs = chipsGalleryRow(column);
    WorkRef task = chipsGalleryRef(WorkRefKind::task, QStringLiteral("Write release notes"));
    task.status = QStringLiteral("in_progress");
    task.assigneeName = QStringLiteral("Ann Lee");
    task.dueDate = QStringLiteral("2031-03-14");
    refs->addWidget(new RefChip(task));
    refs->addWidget(new RefChip(chipsGalleryRef(WorkRefKind::document, QStringLiteral("Roadmap"))));
    WorkRef link = chipsGalleryRef(WorkRefKind::link, QStringLiteral("Docs"));
    link.url = QStringLiteral("https://example.org/docs");
    refs->addWidget(new RefChip(link));
    refs->addWidget(new RefChip(chipsGalleryRef(WorkRefKind::actor, QStringLiteral("Ada Lovelace"))));
    refs->addWidget(new RefChip(chipsGalleryRef(WorkRefKind::contact, QString())));
    refs->addStretch();

    column->addWidget(new SectionLabel(QStringLiteral("Tags"), SectionLabelDensity::panel));
    auto* tags = chipsGalleryRow(column);
    tags->addWidget(new ScopeTag(SettingScope::workspace));
    tags->addWidget(new ScopeTag(SettingScope::workspace, QStringLiteral("Acme"), true));
    tags->addWidget(new ScopeTag(SettingScope::personal));
    tags->addWidget(new ScopeTag(SettingScope::server));
    tags->addWidget(new AlphaTag(false));
    tags->addWidget(new AlphaTag(true));
    TagPillOptions neutral;
    neutral.icon = 0xE16A;
    tags->addWidget(new TagPill(QStringLiteral("Neutral"), tokens.ink(60), tokens.ink(8), std::nullopt, neutral));
    tags->addWidget(TagPill::tinted(AppleColors::getSuccess(tokens.brightness), QStringLiteral("Done")));
    tags->addStretch();

    column->addWidget(new SectionLabel(QStringLiteral("Labels"), SectionLabelDensity::sidebar));
    auto* labels = chipsGalleryRow(column);
    auto* checklist = new QVBoxLayout;
    checklist->setSpacing(0);
    checklist->addWidget(new ChecklistRow(QStringLiteral("Workspace created"), ChecklistRowState::done));
    checklist->addWidget(new ChecklistRow(QStringLiteral("Syncing messages"), ChecklistRowState::current));
    checklist->addWidget(new ChecklistRow(QStringLiteral("Inviting the team"), ChecklistRowState::pending));
    labels->addLayout(checklist);
    auto* overflow = new OverflowTooltipText(QStringLiteral("A name far too long to fit in this narrow space"),
                                             AppleTypography::bodyStyle().toFont(), 1, QStringLiteral("Full name"));
    overflow->setFixedWidth(160);
    labels->addWidget(overflow, 0, Qt::AlignTop);
    labels->addWidget(new BrandMark(40), 0, Qt::AlignTop);
    labels->addWidget(new VisibilityToggle(true), 0, Qt::AlignTop);
    labels->addStretch();

    column->addWidget(new SectionLabel(QStringLiteral("Tree"), SectionLabelDensity::sidebar));
    auto* tree = new QWidget;
    tree->setFixedWidth(320);
    auto* treeColumn = new QVBoxLayout(tree);
    treeColumn->setContentsMargins(0, 0, 0, 0);
    treeColumn->setSpacing(0);
    auto* icon = new AppFilledIcon(0xE1A4, false, 12, tokens.ink(50));
    treeColumn->addWidget(new EntityTreeGroupHeader(QStringLiteral("Projects"), icon, 3, false));
    treeColumn->addWidget(chipsGalleryTreeRow(0, QStringLiteral("Launch plan"), true, true));
    EntityTreeRow* selected = chipsGalleryTreeRow(1, QStringLiteral("Press kit with a very long title"), true, false);
    selected->setSelected(true);
    auto* count = new QLabel(QStringLiteral("4"));
    count->setFont(AppleTypography::captionStyle().toFont());
    selected->setTrailing(count);
    treeColumn->addWidget(selected);
    EntityTreeRow* privateRow = chipsGalleryTreeRow(1, QStringLiteral("Budget draft"), false, false);
    privateRow->setPrivate(true);
    treeColumn->addWidget(privateRow);
    EntityTreeRow* dimmed = chipsGalleryTreeRow(2, QStringLiteral("Archived notes"), false, false);
    dimmed->setDimmed(true);
    treeColumn->addWidget(dimmed);
    treeColumn->addWidget(new EntityTreeEmptyRow(3, QStringLiteral("No subtasks")));
    treeColumn->addWidget(new EntityTreeGroupHeader(QStringLiteral("Archive"), new AppFilledIcon(0xE1A4, false, 12,
                                                                                               tokens.ink(50)),
                                                    0, true));
    column->addWidget(tree);
    column->addStretch();
}

void ChipsGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
