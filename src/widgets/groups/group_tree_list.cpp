#include "widgets/groups/group_tree_list.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/teams/ordered_groups.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/feature_layout/entity_tree_row.h"
#include "widgets/groups/new_group_control.h"
#include "widgets/groups/no_groups_yet.h"
#include "widgets/people/initial_avatar.h"
#include "widgets/search/app_search_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>

namespace tolvik {

namespace {

constexpr char32_t kGroupTreeFunctionGlyph = 0xE1A4; // users
constexpr char32_t kGroupTreeProductGlyph = 0xE0A6;  // box
constexpr char32_t kGroupTreeOtherGlyph = 0xE076;    // circle
constexpr char32_t kGroupTreePlusGlyph = 0xE13D;     // plus

ThemedLabel* groupTreeText(const QString& text, double size, int ink)
{
    auto* label = new ThemedLabel(
        text, [size] { return AppleTypography::role(AppleTypography::regular(), size).toFont(); },
        [ink] { return currentTokens().ink(ink); });
    label->setTextFormat(Qt::PlainText);
    return label;
}

char32_t groupTreeKindGlyph(const QString& kind)
{
    if (kind == u"function")
        return kGroupTreeFunctionGlyph;
    if (kind == u"product")
        return kGroupTreeProductGlyph;
    return kGroupTreeOtherGlyph;
}

} // namespace

GroupTreeList::GroupTreeList(GroupTreeInputs inputs, QWidget* parent) : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("group-tree"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 0);
    column->setSpacing(8);
    _field = new AppSearchField(AppSearchFieldVariant::standard, this);
    _field->setObjectName(QStringLiteral("group-tree-search"));
    _field->setHintText(QStringLiteral("Search groups"));
    connect(_field, &AppSearchField::changed, this, [this](const QString& text) {
        _search = text;
        rebuild();
    });
    column->addWidget(_field);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(_scroll, 1);
    _narrow = !isDesktopWidth(this);
    rebuild();
}

GroupTreeList::~GroupTreeList() = default;

void GroupTreeList::setInputs(GroupTreeInputs inputs)
{
    _inputs = std::move(inputs);
    rebuild();
}

QList<Team> GroupTreeList::matching(const QList<Team>& groups, const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return groups;
    QList<Team> kept;
    for (const Team& group : groups) {
        if (group.name.toLower().contains(q) || group.description.value_or(QString()).toLower().contains(q))
            kept.append(group);
    }
    return kept;
}

QString GroupTreeList::trailingText(const std::optional<GroupSummary>& summary, int depth, bool narrow)
{
    if (!summary)
        return {};
    const QString count = QString::number(summary->members.size());
    if (narrow && depth == 0) {
        const QList<GroupPerson> leads = summary->leads();
        if (!leads.isEmpty())
            return leads.first().name + QStringLiteral(" · ") + count;
    }
    return count;
}

void GroupTreeList::setSearchText(const QString& text)
{
    _field->setValue(text);
    _search = text;
    rebuild();
}

void GroupTreeList::toggleGroup(const QString& groupId)
{
    if (!_collapsedGroups.remove(groupId))
        _collapsedGroups.insert(groupId);
    rebuild();
}

void GroupTreeList::toggleSection(const QString& kind)
{
    if (!_collapsedSections.remove(kind))
        _collapsedSections.insert(kind);
    rebuild();
}

void GroupTreeList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool narrow = !isDesktopWidth(this);
    if (narrow != _narrow) {
        _narrow = narrow;
        rebuild();
    }
}

void GroupTreeList::rebuild()
{
    const int scrolled = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    _shown.clear();
    _list = new QWidget;
    auto* rows = new QVBoxLayout(_list);
    rows->setContentsMargins(0, 0, 0, floatingComposerClearance(window()->width()));
    rows->setSpacing(0);
    QPointer<GroupTreeList> self(this);
    if (!_inputs.groups) {
        auto* spinner = new AppSpinner(AppSpinnerSize::md, _list);
        rows->addStretch(1);
        rows->addWidget(spinner, 0, Qt::AlignHCenter);
        rows->addStretch(1);
    } else if (_inputs.groups->isEmpty()) {
        rows->addWidget(new NoGroupsYet(_inputs.admin, _list));
        rows->addStretch(1);
    } else {
        if (_inputs.truncated) {
            auto* note = groupTreeText(QStringLiteral("Showing the first 2,000 groups"), 12, 40);
            note->setObjectName(QStringLiteral("group-tree-truncated"));
            note->setContentsMargins(8, 4, 8, 4);
            rows->addWidget(note);
        }
        const QList<GroupTreeSection> sections = groupTree(matching(*_inputs.groups, _search));
        std::function<void(const GroupTreeNode&, int)> addNode = [&](const GroupTreeNode& node, int depth) {
            const QString id = node.team.id;
            auto* row = new EntityTreeRow(_list);
            row->setObjectName(QStringLiteral("group-tree-") + id);
            row->setDepth(depth);
            row->setTitle(node.team.name);
            row->setLeading(new InitialAvatar(
                InitialAvatarConfig{18, node.team.name, {}, {}, node.team.avatarUrl.value_or(QString()), false}));
            row->setSelected(_inputs.selected == id);
            const bool expanded = !_collapsedGroups.contains(id);
            row->setExpanded(expanded);
            row->setHasChildren(!node.children.isEmpty());
            const auto summary = _inputs.summaries.constFind(id);
            const QString trailing = trailingText(
                summary == _inputs.summaries.constEnd() ? std::nullopt : std::optional<GroupSummary>(*summary), depth,
                _narrow);
            if (!trailing.isEmpty()) {
                auto* text = groupTreeText(trailing, 10, 40);
                text->setObjectName(QStringLiteral("group-tree-trailing"));
                row->setTrailing(text);
            }
            connect(row, &AppInteraction::tapped, this, [self, id] {
                if (self)
                    Q_EMIT self->openGroup(id);
            });
            connect(row, &EntityTreeRow::expandToggled, this, [self, id] {
                if (self)
                    QMetaObject::invokeMethod(self, [self, id] { if (self) self->toggleGroup(id); }, Qt::QueuedConnection);
            });
            rows->addWidget(row);
            _shown << id;
            if (expanded) {
                for (const GroupTreeNode& child : node.children)
                    addNode(child, depth + 1);
            }
        };
        for (const GroupTreeSection& section : sections) {
            const bool collapsed = _collapsedSections.contains(section.kind);
            const char32_t glyph = groupTreeKindGlyph(section.kind);
            auto* icon = new ThemedLabel(
                QString::fromUcs4(&glyph, 1), [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
                [] { return currentTokens().ink(40); });
            auto* header = new EntityTreeGroupHeader(section.label, icon, int(section.roots.size()), collapsed, _list);
            header->setObjectName(QStringLiteral("group-tree-section-") + section.kind);
            const QString kind = section.kind;
            connect(header, &AppInteraction::tapped, this, [self, kind] {
                if (self)
                    QMetaObject::invokeMethod(self, [self, kind] { if (self) self->toggleSection(kind); }, Qt::QueuedConnection);
            });
            rows->addWidget(header);
            if (!collapsed) {
                for (const GroupTreeNode& root : section.roots)
                    addNode(root, 0);
            }
        }
        if (sections.isEmpty()) {
            auto* none = groupTreeText(QStringLiteral("No group matches."), 12, 40);
            none->setObjectName(QStringLiteral("group-tree-no-match"));
            none->setContentsMargins(8, 8, 8, 8);
            rows->addWidget(none);
        }
        if (_inputs.admin) {
            auto* control = new NewGroupControl(
                [](bool creating, std::function<void()> create) -> QWidget* {
                    auto* button = new AppButton(QStringLiteral("New group"));
                    button->setObjectName(QStringLiteral("group-tree-new"));
                    button->setVariant(AppButtonVariant::ghost);
                    button->setSize(AppButtonSize::sm);
                    if (!creating)
                        button->setIcon(kGroupTreePlusGlyph);
                    button->setLoading(creating);
                    QObject::connect(button, &AppInteraction::tapped, button, [create] {
                        if (create)
                            create();
                    });
                    return button;
                },
                _list);
            rows->addWidget(control, 0, Qt::AlignLeft);
        }
        rows->addStretch(1);
    }
    delete _scroll->takeWidget();
    _scroll->setWidget(_list);
    if (_scroll->verticalScrollBar())
        _scroll->verticalScrollBar()->setValue(scrolled);
}

} // namespace tolvik
