#include "widgets/groups/move_to_group_panel.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/teams/ordered_groups.h"
#include "widgets/common/clear_scroll_area.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/people/avatar_image.h"
#include "widgets/people/person_identity.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr int kMoveAvatarSize = 18;
constexpr int kMoveIndentPerDepth = 12;
constexpr int kMoveHeaderGap = 4;

ThemedLabel* moveGroupNote(const QString& text, InkStep ink)
{
    auto* label = new ThemedLabel(
        text, [] { return typeRole(currentTokens().typography, 400, 12).toFont(); },
        [ink] { return currentTokens().ink(ink); });
    label->setWordWrap(true);
    return label;
}

QWidget* moveGroupRow(const Team& group, int depth, MoveToGroupPanel* panel)
{
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(kMoveIndentPerDepth * depth, 0, 0, 0);
    line->setSpacing(0);
    auto* row = new MenuRow(group.name);
    row->setObjectName(QStringLiteral("move-target-") + group.id);
    const QString initials = avatarInitialsText(group.name, false);
    row->setLeading(MenuMark::ofPainter(kMoveAvatarSize, [initials](QPainter& painter, const QRectF& box, const QColor&) {
        paintAvatarDisc(painter, box, currentTokens().ink(InkStep::ink08), currentTokens().ink(InkStep::ink60), initials,
                        0.4);
    }));
    QObject::connect(row, &MenuRow::tapped, panel, [panel, group] { Q_EMIT panel->picked(group); });
    line->addWidget(row, 1);
    return holder;
}

} // namespace

MoveToGroupPanel::MoveToGroupPanel(const Team& current, const QList<Team>& groups, const QString& personName,
                                   QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("move-to-group-panel"));
    _title = AdaptivePanel::titleText(QStringLiteral("Move ") + personName + QStringLiteral(" to another group"));
    _title->setParent(this);
    _title->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Under the title, as the first line of the body: a wrapping title and note in one holder
    // lose their height in the panel's column.
    column->addWidget(moveGroupNote(QStringLiteral("They leave ") + current.name +
                                        QStringLiteral(" and join the group you pick."),
                                    InkStep::ink50));
    column->addSpacing(12);
    const GroupMoveTargets targets = moveTargets(groups, current);
    if (targets.siblings.isEmpty() && targets.others.isEmpty()) {
        auto* none = moveGroupNote(QStringLiteral("This workspace has no other group."), InkStep::ink35);
        none->setObjectName(QStringLiteral("move-to-group-none"));
        column->addWidget(none);
        return;
    }

    auto* entries = new QWidget;
    auto* rows = new QVBoxLayout(entries);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto header = [&](const QString& text) {
        if (_entries > 0)
            rows->addSpacing(kMoveHeaderGap);
        rows->addWidget(new SectionLabel(text, SectionLabelDensity::panel));
        ++_entries;
    };
    if (!targets.siblings.isEmpty()) {
        header(QStringLiteral("Beside ") + current.name);
        for (const Team& sibling : targets.siblings) {
            rows->addWidget(moveGroupRow(sibling, 0, this));
            ++_entries;
        }
    }
    if (!targets.others.isEmpty()) {
        header(targets.siblings.isEmpty() ? QStringLiteral("Groups") : QStringLiteral("Other groups"));
        for (const OrderedGroup& other : targets.others) {
            rows->addWidget(moveGroupRow(other.group, other.depth, this));
            ++_entries;
        }
    }
    rows->addStretch(1);

    _list = makeClearScrollArea(QStringLiteral("move-to-group-list"), this);
    _list->setWidgetResizable(true);
    _list->setWidget(entries);
    // A short list is as high as its entries; a long one scrolls at the full height.
    const int natural = entries->sizeHint().height();
    _list->setFixedHeight(_entries > kEntriesWithoutScrolling ? kListHeight : std::min(natural, kListHeight));
    column->addWidget(_list);
}

QWidget* MoveToGroupPanel::takeTitle()
{
    QWidget* title = _title;
    if (title) {
        title->setParent(nullptr);
        title->show();
    }
    _title = nullptr;
    return title;
}

AdaptivePanel* MoveToGroupPanel::intoAdaptivePanel()
{
    return new AdaptivePanel(takeTitle(), this, {}, kWidth, 0, false, true);
}

QCoro::Task<std::optional<Team>> showMoveToGroupPanel(QWidget* context, Team current, QList<Team> groups,
                                                      QString personName)
{
    AdaptivePanelOptions options;
    auto job = [current, groups, personName](PanelRoute& route) -> QWidget* {
        auto* panel = new MoveToGroupPanel(current, groups, personName);
        QObject::connect(panel, &MoveToGroupPanel::picked, &route, [&route](const Team& group) { route.close(group); });
        return panel->intoAdaptivePanel();
    };
    co_return co_await showAdaptivePanel<Team>(context, std::move(job), options);
}

} // namespace tolvik
