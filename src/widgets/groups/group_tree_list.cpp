#include "widgets/groups/group_tree_list.h"

#include "core/layout/breakpoints.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/teams/ordered_groups.h"
#include "widgets/common/keyed_list.h"
#include "widgets/feature_layout/entity_tree_row.h"
#include "widgets/groups/new_group_control.h"
#include "widgets/groups/no_groups_yet.h"
#include "widgets/people/initial_avatar.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QPointer>
#include <QHBoxLayout>
#include <QStackedLayout>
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

// Rows are made per kind (each section its own kind, since a header keeps its label) and bound
// to a key; a group row's taps read the key it is bound to now.
class GroupTreeList::Delegate final : public KeyedListDelegate
{
public:
    explicit Delegate(GroupTreeList& tree) : _tree(tree) {}

    QString rowKind(const QString& key) const override
    {
        const auto line = _tree._lines.constFind(key);
        if (line == _tree._lines.constEnd())
            return QStringLiteral("end");
        return line->kind == u"section" ? key : line->kind;
    }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        QPointer<GroupTreeList> tree(&_tree);
        if (kind == u"group") {
            auto* row = new EntityTreeRow(parent);
            connect(row, &AppInteraction::tapped, row, [tree, row] {
                const QString id = row->property("groupId").toString();
                if (tree && !id.isEmpty())
                    Q_EMIT tree->openGroup(id);
            });
            connect(row, &EntityTreeRow::expandToggled, row, [tree, row] {
                if (tree)
                    tree->toggleLater(QStringLiteral("g:") + row->property("groupId").toString());
            });
            return row;
        }
        if (kind.startsWith(u"s:")) {
            const Line line = _tree._lines.value(kind);
            const char32_t glyph = groupTreeKindGlyph(line.sectionKind);
            auto* icon = new ThemedLabel(
                QString::fromUcs4(&glyph, 1), [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
                [] { return currentTokens().ink(40); });
            auto* header = new EntityTreeGroupHeader(line.label, icon, line.count, false, parent);
            header->setObjectName(QStringLiteral("group-tree-section-") + line.sectionKind);
            const QString key = kind;
            connect(header, &AppInteraction::tapped, header, [tree, key] {
                if (tree)
                    tree->toggleLater(key);
            });
            return header;
        }
        if (kind == u"new") {
            auto* holder = new QWidget(parent);
            auto* line = new QHBoxLayout(holder);
            line->setContentsMargins(0, 4, 0, 4);
            line->addWidget(new NewGroupControl(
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
                                holder),
                            0, Qt::AlignLeft);
            line->addStretch(1);
            return holder;
        }
        if (kind == u"note") {
            auto* note = groupTreeText(QString(), 12, 40);
            note->setParent(parent);
            note->setContentsMargins(8, 8, 8, 8);
            return note;
        }
        auto* end = new QWidget(parent);
        end->setFixedHeight(floatingComposerClearance(_tree.window()->width()));
        return end;
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        const Line line = _tree._lines.value(key);
        if (line.kind == u"group") {
            auto* tree = static_cast<EntityTreeRow*>(row);
            const QString id = line.group.id;
            tree->setProperty("groupId", id);
            tree->setObjectName(QStringLiteral("group-tree-") + id);
            const auto summary = _tree._inputs.summaries.constFind(id);
            const QString trailing = trailingText(
                summary == _tree._inputs.summaries.constEnd() ? std::nullopt : std::optional<GroupSummary>(*summary),
                line.depth, _tree._narrow);
            if (auto* text = tree->findChild<ThemedLabel*>(QStringLiteral("group-tree-trailing"), Qt::FindDirectChildrenOnly)) {
                text->setText(trailing);
                text->adjustSize();
            } else {
                text = groupTreeText(trailing, 10, 40);
                text->setObjectName(QStringLiteral("group-tree-trailing"));
                tree->setTrailing(text);
            }
            // Placed after the trailing label changed, so the row lays out its new width.
            tree->setDepth(line.depth);
            tree->setTitle(line.group.name);
            // A recycled row keeps its avatar and trailing label: nothing is deleted while the list shows.
            const InitialAvatarConfig avatar{18, line.group.name, {}, {}, line.group.avatarUrl.value_or(QString()), false};
            if (auto* shown = tree->findChild<InitialAvatar*>(QString(), Qt::FindDirectChildrenOnly))
                shown->setConfig(avatar);
            else
                tree->setLeading(new InitialAvatar(avatar));
            tree->setSelected(_tree._inputs.selected == id);
            tree->setExpanded(!_tree._collapsedGroups.contains(id));
            tree->setHasChildren(line.hasChildren);
        } else if (line.kind == u"section") {
            auto* header = static_cast<EntityTreeGroupHeader*>(row);
            header->setCount(line.count);
            header->setCollapsed(_tree._collapsedSections.contains(line.sectionKind));
        } else if (line.kind == u"note") {
            auto* note = static_cast<ThemedLabel*>(row);
            note->setText(line.label);
            note->setObjectName(key == u"none" ? QStringLiteral("group-tree-no-match") : QStringLiteral("group-tree-truncated"));
        }
    }

    int estimateHeight(const QString& key, int) const override
    {
        const auto line = _tree._lines.constFind(key);
        return line != _tree._lines.constEnd() && line->kind == u"group" ? 32 : 36;
    }

private:
    GroupTreeList& _tree;
};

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
    auto* body = new QWidget(this);
    _stack = new QStackedLayout(body);
    _list = new KeyedList(body);
    _list->setObjectName(QStringLiteral("group-tree-list"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setDelegate(std::make_unique<Delegate>(*this));
    _stack->addWidget(_list);
    column->addWidget(body, 1);
    _narrow = !isDesktopWidth(this);
    rebuild();
}

GroupTreeList::~GroupTreeList()
{
    // The rows' delegate reads this tree: let the list go first.
    delete _list;
    _list = nullptr;
}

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

void GroupTreeList::toggleLater(const QString& key)
{
    // After the tap has been handled: the toggle rebinds the row that told it.
    QPointer<GroupTreeList> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, key] {
            if (!self)
                return;
            if (key.startsWith(u"g:"))
                self->toggleGroup(key.mid(2));
            else
                self->toggleSection(self->_lines.value(key).sectionKind);
        },
        Qt::QueuedConnection);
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
    _shown.clear();
    delete _state;
    _state = nullptr;
    if (!_inputs.groups || _inputs.groups->isEmpty()) {
        _lines.clear();
        _list->setKeys({});
        if (!_inputs.groups) {
            _state = new QWidget;
            auto* centre = new QVBoxLayout(_state);
            centre->addStretch(1);
            centre->addWidget(new AppSpinner(AppSpinnerSize::md, _state), 0, Qt::AlignHCenter);
            centre->addStretch(1);
        } else {
            _state = new NoGroupsYet(_inputs.admin);
        }
        _stack->addWidget(_state);
        _stack->setCurrentWidget(_state);
        return;
    }
    QHash<QString, Line> lines;
    QStringList keys;
    const auto add = [&](Line line) {
        keys << line.key;
        lines.insert(line.key, std::move(line));
    };
    if (_inputs.truncated)
        add(Line{QStringLiteral("truncated"), QStringLiteral("note"), {}, 0, false, {}, QStringLiteral("Showing the first 2,000 groups"), 0});
    const QList<GroupTreeSection> sections = groupTree(matching(*_inputs.groups, _search));
    std::function<void(const GroupTreeNode&, int)> addNode = [&](const GroupTreeNode& node, int depth) {
        Line line;
        line.key = QStringLiteral("g:") + node.team.id;
        line.kind = QStringLiteral("group");
        line.group = node.team;
        line.depth = depth;
        line.hasChildren = !node.children.isEmpty();
        _shown << node.team.id;
        const bool expanded = !_collapsedGroups.contains(node.team.id);
        add(std::move(line));
        if (expanded) {
            for (const GroupTreeNode& child : node.children)
                addNode(child, depth + 1);
        }
    };
    for (const GroupTreeSection& section : sections) {
        add(Line{QStringLiteral("s:") + section.kind, QStringLiteral("section"), {}, 0, false, section.kind, section.label,
                 int(section.roots.size())});
        if (_collapsedSections.contains(section.kind))
            continue;
        for (const GroupTreeNode& root : section.roots)
            addNode(root, 0);
    }
    if (sections.isEmpty())
        add(Line{QStringLiteral("none"), QStringLiteral("note"), {}, 0, false, {}, QStringLiteral("No group matches."), 0});
    if (_inputs.admin)
        add(Line{QStringLiteral("new"), QStringLiteral("new"), {}, 0, false, {}, {}, 0});
    add(Line{QStringLiteral("end"), QStringLiteral("end"), {}, 0, false, {}, {}, 0});
    _lines = std::move(lines);
    _list->setKeys(keys);
    // Rows that stay are bound again: their selection, counts and collapsed marks may have changed.
    _list->keysChanged(_list->liveKeys());
    _stack->setCurrentWidget(_list);
}

} // namespace tolvik
