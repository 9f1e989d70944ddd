#include "widgets/groups/group_page_view.h"

#include "core/layout/breakpoints.h"
#include "core/team/team_routes.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/teams/ordered_groups.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/people/initial_avatar.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>

namespace tolvik {

namespace {

constexpr char32_t kGroupPageMenuGlyph = 0xE0B6;    // ellipsis
constexpr char32_t kGroupPageChevronGlyph = 0xE06F; // chevron-right
constexpr char32_t kGroupPagePlusGlyph = 0xE13D;    // plus
constexpr char32_t kGroupPageChatGlyph = 0xE116;    // message-circle
constexpr char32_t kGroupPageTasksGlyph = 0xE16A;   // check-square
constexpr char32_t kGroupPageGoalsGlyph = 0xE180;   // target
constexpr char32_t kGroupPageDocsGlyph = 0xE0CC;    // file-text
constexpr char32_t kGroupPageDeleteGlyph = 0xE18D;  // trash
constexpr char32_t kGroupPageWendoGlyph = 0xE154;   // settings
constexpr char32_t kGroupPageGroupGlyph = 0xE1A4;   // users

ThemedLabel* groupPageText(const QString& text, double size, int weight, int ink, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [size, weight] { return AppleTypography::role(weight, size).toFont(); },
        [ink] { return currentTokens().ink(ink); }, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

ThemedLabel* groupPageGlyph(char32_t glyph, double size, int ink, QWidget* parent)
{
    auto* label = groupPageText(QString::fromUcs4(&glyph, 1), size, AppleTypography::regular(), ink, parent);
    return label;
}

// A row of a card that does something when pressed.
class GroupPageRow final : public QWidget
{
public:
    explicit GroupPageRow(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    void setTapEnabled(bool enabled) { _enabled = enabled; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (_enabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
    bool _enabled = true;
};

} // namespace

GroupPageView::GroupPageView(QString groupId, bool standalone, GroupPageHandlers handlers, QWidget* parent)
    : QWidget(parent), _groupId(std::move(groupId)), _standalone(standalone), _handlers(std::move(handlers))
{
    setObjectName(QStringLiteral("group-detail"));
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(0, 0, 0, 0);
    _outer->setSpacing(0);
    if (_standalone) {
        _bar = new QWidget(this);
        _bar->setObjectName(QStringLiteral("group-detail-bar"));
        auto* line = new QHBoxLayout(_bar);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(8);
        auto* back = new PanelBackButton(QStringLiteral("Back to groups"), _bar);
        back->setObjectName(QStringLiteral("group-back"));
        connect(back, &AppInteraction::tapped, this, [this] { Q_EMIT openLocation(QStringLiteral("/team/groups")); });
        line->addWidget(back);
        line->addStretch(1);
        _outer->addWidget(_bar);
    }
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("group-detail-body"));
    _bodyColumn = new QVBoxLayout(_body);
    _bodyColumn->setSpacing(0);
    _scroll->setWidget(_body);
    _scroll->viewport()->installEventFilter(this);
    _outer->addWidget(_scroll, 1);
    rebuild();
}

GroupPageView::~GroupPageView() = default;

void GroupPageView::setInputs(GroupPageInputs inputs)
{
    _inputs = std::move(inputs);
    rebuild();
}

void GroupPageView::rebuild()
{
    if (!_inputs.found) {
        delete _state;
        if (_inputs.listLoaded) {
            auto* empty = new AppEmptyState(QStringLiteral("Group not found"), AppEmptyStateVariant::list);
            empty->setObjectName(QStringLiteral("group-not-found"));
            empty->setMessage(QStringLiteral("It may have been deleted, or it belongs to another workspace."));
            auto* all = new AppButton(QStringLiteral("All groups"));
            all->setVariant(AppButtonVariant::outline);
            all->setSize(AppButtonSize::sm);
            connect(all, &AppInteraction::tapped, this, [this] { Q_EMIT openLocation(QStringLiteral("/team/groups")); });
            empty->setAction(all);
            _state = empty;
        } else {
            auto* holder = new QWidget;
            holder->setObjectName(QStringLiteral("group-loading"));
            auto* centre = new QVBoxLayout(holder);
            centre->addStretch(1);
            centre->addWidget(new AppSpinner(AppSpinnerSize::md, holder), 0, Qt::AlignHCenter);
            centre->addStretch(1);
            _state = holder;
        }
        _bodyColumn->addWidget(_state, 1);
        if (_header)
            _header->hide();
        if (_columns)
            _main->parentWidget()->hide();
        return;
    }
    delete _state;
    _state = nullptr;
    _facts = groupPageFacts(_inputs.source);
    buildFound();
    relayout();
}

QStringList GroupPageView::menuEntries() const
{
    QStringList entries;
    if (!_inputs.found)
        return entries;
    if (_facts.mayManage)
        entries << QStringLiteral("group-menu-add-people") << QStringLiteral("group-menu-add-group");
    if (_inputs.canConfigureWendo)
        entries << QStringLiteral("group-menu-wendo");
    if (_facts.mayDelete)
        entries << QStringLiteral("group-delete");
    return entries;
}

QWidget* GroupPageView::buildMenu()
{
    if (menuEntries().isEmpty())
        return nullptr;
    QPointer<GroupPageView> self(this);
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::end;
    options.width = 256;
    options.sheetHeight = MenuSheetHeight::content;
    auto* menu = new AnchoredMenu(
        [self](AnchoredMenuController& controller) -> QWidget* {
            auto* button = new AppIconButton(kGroupPageMenuGlyph, QStringLiteral("Group actions"));
            button->setObjectName(QStringLiteral("group-menu"));
            button->setIconSize(16);
            button->setFixedSize(32, 32);
            if (self) {
                self->_menuButton = button;
                button->setInteractionEnabled(!self->_deleting);
            }
            QObject::connect(button, &AppInteraction::tapped, button, [&controller] { controller.toggle(); });
            return button;
        },
        [self](AnchoredMenuController& controller) -> QList<QWidget*> {
            QList<QWidget*> rows;
            if (!self)
                return rows;
            const auto entry = [&](const QString& label, const QString& id, char32_t glyph, std::function<void()> act) {
                auto* row = new MenuRow(label);
                row->setObjectName(id);
                row->setLeading(MenuMark::ofGlyph(glyph));
                QObject::connect(row, &AppInteraction::tapped, row, [&controller, act] {
                    controller.close();
                    act();
                });
                return row;
            };
            const QStringList ids = self->menuEntries();
            if (ids.contains(QStringLiteral("group-menu-add-people")))
                rows << entry(QStringLiteral("Add people"), QStringLiteral("group-menu-add-people"), kGroupPagePlusGlyph,
                              [self] { if (self) self->openAddPeople(); });
            if (ids.contains(QStringLiteral("group-menu-add-group")))
                rows << entry(QStringLiteral("Add a group inside"), QStringLiteral("group-menu-add-group"),
                              kGroupPageGroupGlyph, [self] { if (self) self->addGroupInside(); });
            if (ids.contains(QStringLiteral("group-menu-wendo")))
                rows << entry(QStringLiteral("Configure its Wendo"), QStringLiteral("group-menu-wendo"), kGroupPageWendoGlyph,
                              [self] { if (self) Q_EMIT self->configureWendo(); });
            if (ids.contains(QStringLiteral("group-delete"))) {
                if (!rows.isEmpty())
                    rows << new MenuSeparator;
                MenuRow* remove = entry(QStringLiteral("Delete group"), QStringLiteral("group-delete"), kGroupPageDeleteGlyph,
                                        [self] { if (self) spawn(self->deleteGroup(), "groups.page delete"); });
                remove->setDestructive(true);
                rows << remove;
            }
            return rows;
        },
        options);
    menu->setObjectName(QStringLiteral("group-menu-anchor"));
    return menu;
}

void GroupPageView::buildFound()
{
    const GroupPageSource& source = _inputs.source;
    QWidget* menu = buildMenu();
    GroupHeaderInputs header;
    header.group = source.group;
    header.ancestors = _facts.ancestors;
    header.leadNames = _facts.leadNames;
    header.peopleCount = _facts.peopleCount;
    header.guestCount = _facts.guestCount;
    header.mayManage = _facts.mayManage;
    if (!_standalone)
        header.menu = menu;
    if (_bar) {
        // The bar holds the menu of a page of its own.
        QLayout* line = _bar->layout();
        while (line->count() > 2) {
            QLayoutItem* item = line->takeAt(2);
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        if (menu)
            line->addWidget(menu);
    }
    if (!_header) {
        _header = new GroupHeader(header, _handlers.header, _body);
        connect(_header, &GroupHeader::openLocation, this, &GroupPageView::openLocation);
        connect(_header, &GroupHeader::openChat, this, &GroupPageView::openChat);
        _bodyColumn->addWidget(_header);
        _bodyColumn->addSpacing(16);
        auto* columns = new QWidget(_body);
        _columns = new QBoxLayout(QBoxLayout::LeftToRight, columns);
        _columns->setContentsMargins(0, 0, 0, 0);
        _columns->setSpacing(16);
        _main = new QWidget(columns);
        auto* mainColumn = new QVBoxLayout(_main);
        mainColumn->setContentsMargins(0, 0, 0, 0);
        mainColumn->setSpacing(0);
        _side = new QWidget(columns);
        auto* sideColumn = new QVBoxLayout(_side);
        sideColumn->setContentsMargins(0, 0, 0, 0);
        sideColumn->setSpacing(0);
        _columns->addWidget(_main, 1, Qt::AlignTop);
        _columns->addWidget(_side, 0, Qt::AlignTop);
        _bodyColumn->addWidget(columns);
        _bodyColumn->addStretch(1);

        GroupAccessCardInputs card;
        card.workspaceId = source.workspaceId;
        card.group = source.group;
        card.groups = source.groups;
        card.people = source.people;
        card.standing = _facts.standing;
        card.myUserId = source.myUserId;
        card.mayManage = _facts.mayManage;
        card.workspacePeople = _inputs.workspacePeople;
        card.presence = _handlers.presence;
        if (_inputs.shareHistoryFeature)
            card.shareHistorySwitch = _handlers.shareHistorySwitch;
        _card = _handlers.peopleCard ? _handlers.peopleCard(card, _handlers.access, _main) : nullptr;
        if (_card)
            mainColumn->addWidget(_card);
        if (_handlers.sideSlot)
            _slot = _handlers.sideSlot();
    } else {
        _header->show();
        _main->parentWidget()->show();
        _header->setInputs(header);
        if (_card) {
            GroupAccessCardInputs card = _card->inputs();
            card.group = source.group;
            card.groups = source.groups;
            card.people = source.people;
            card.standing = _facts.standing;
            card.myUserId = source.myUserId;
            card.mayManage = _facts.mayManage;
            card.workspacePeople = _inputs.workspacePeople;
            card.shareHistorySwitch = _inputs.shareHistoryFeature ? _handlers.shareHistorySwitch : nullptr;
            _card->setInputs(card);
        }
    }

    auto* mainColumn = static_cast<QVBoxLayout*>(_main->layout());
    delete _note;
    _note = nullptr;
    delete _inside;
    _inside = nullptr;
    if (_facts.parent && !_facts.parentLeadsMissing.isEmpty()) {
        auto* note = groupPageText(parentLeadNote(_facts.parentLeadsMissing, _facts.parent->name, source.group.name), 12,
                                   AppleTypography::regular(), 40, _main);
        note->setObjectName(QStringLiteral("group-parent-lead-note"));
        note->setWordWrap(true);
        note->setContentsMargins(0, 8, 0, 0);
        _note = note;
        mainColumn->addWidget(_note);
    }
    if (!_facts.inside.isEmpty() || _facts.mayManage) {
        _inside = buildInside();
        mainColumn->addWidget(_inside);
    }

    auto* sideColumn = static_cast<QVBoxLayout*>(_side->layout());
    delete _work;
    _work = buildWork();
    sideColumn->insertWidget(0, _work);
    if (_slot && sideColumn->indexOf(_slot) < 0) {
        sideColumn->addSpacing(16);
        sideColumn->addWidget(_slot);
    }
}

QWidget* GroupPageView::buildInside()
{
    const Team& group = _inputs.source.group;
    auto* section = new QWidget(_main);
    section->setObjectName(QStringLiteral("group-children"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new SectionLabel(QStringLiteral("Groups inside"), SectionLabelDensity::panel, std::nullopt, section));
    if (!_facts.inside.isEmpty()) {
        auto* caption = groupPageText(QStringLiteral("everyone in them is also in ") + group.name, 10,
                                      AppleTypography::regular(), 30, section);
        caption->setObjectName(QStringLiteral("group-children-caption"));
        heading->addWidget(caption, 1);
    } else {
        heading->addStretch(1);
    }
    column->addLayout(heading);
    auto* rows = new QWidget;
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(4, 4, 4, 4);
    list->setSpacing(0);
    QPointer<GroupPageView> self(this);
    for (const Team& inside : _facts.inside) {
        const QString location = teamGroupRoute(inside.id);
        auto* row = new GroupPageRow([self, location] {
            if (self)
                Q_EMIT self->openLocation(location);
        });
        row->setObjectName(QStringLiteral("group-child-") + inside.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(10);
        line->addWidget(new InitialAvatar(InitialAvatarConfig{28, inside.name, {}, {}, inside.avatarUrl.value_or(QString()), false}, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(groupPageText(inside.name, 14, AppleTypography::medium(), 90, row));
        QStringList parts;
        const auto summary = _inputs.source.summaries.constFind(inside.id);
        if (summary != _inputs.source.summaries.constEnd()) {
            QStringList leads;
            for (const GroupPerson& lead : summary->leads())
                leads << lead.name;
            if (!leads.isEmpty())
                parts << QStringLiteral("Led by ") + listNames(leads);
            parts << groupPeopleLabel(int(summary->members.size()));
        }
        if (!parts.isEmpty()) {
            auto* detail = groupPageText(parts.join(QStringLiteral(" · ")), 12, AppleTypography::regular(), 40, row);
            detail->setObjectName(QStringLiteral("group-child-detail"));
            texts->addWidget(detail);
        }
        line->addLayout(texts, 1);
        line->addWidget(groupPageGlyph(kGroupPageChevronGlyph, 12, 40, row));
        list->addWidget(row);
    }
    if (_facts.mayManage) {
        auto* add = new GroupPageRow([self] {
            if (self)
                self->addGroupInside();
        });
        add->setObjectName(QStringLiteral("group-add-child"));
        add->setTapEnabled(!_addingInside);
        auto* line = new QHBoxLayout(add);
        line->setContentsMargins(8, 8, 8, 8);
        line->setSpacing(8);
        if (_addingInside)
            line->addWidget(new AppSpinner(AppSpinnerSize::sm, add));
        else
            line->addWidget(groupPageGlyph(kGroupPagePlusGlyph, 14, 40, add));
        line->addWidget(groupPageText(QStringLiteral("Add a group in ") + group.name, 12, AppleTypography::medium(), 50, add), 1);
        list->addWidget(add);
    }
    auto* card = new AppCard(rows, section);
    card->setPadding(QMargins(0, 0, 0, 0));
    column->addWidget(card);
    return section;
}

QWidget* GroupPageView::buildWork()
{
    auto* section = new QWidget(_side);
    section->setObjectName(QStringLiteral("group-work"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new SectionLabel(QStringLiteral("Work"), SectionLabelDensity::panel, std::nullopt, section));
    auto* rows = new QWidget;
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(4, 4, 4, 4);
    list->setSpacing(0);
    QPointer<GroupPageView> self(this);
    const auto link = [&](const QString& label, char32_t glyph, std::function<void()> act) {
        auto* row = new GroupPageRow(std::move(act));
        row->setObjectName(QStringLiteral("group-link-") + label);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        line->setSpacing(10);
        line->addWidget(groupPageGlyph(glyph, 14, 50, row));
        line->addWidget(groupPageText(label, 14, AppleTypography::medium(), 80, row), 1);
        line->addWidget(groupPageGlyph(kGroupPageChevronGlyph, 12, 40, row));
        list->addWidget(row);
    };
    const std::optional<QString> room = _inputs.source.group.chatRoomId;
    if (room && !room->isEmpty()) {
        const QString id = *room;
        link(QStringLiteral("Chat"), kGroupPageChatGlyph, [self, id] {
            if (self)
                Q_EMIT self->openChat(id);
        });
    }
    for (const auto& [label, location, glyph] :
         {std::tuple{QStringLiteral("Tasks"), QStringLiteral("/tasks"), kGroupPageTasksGlyph},
          std::tuple{QStringLiteral("Goals"), QStringLiteral("/goals"), kGroupPageGoalsGlyph},
          std::tuple{QStringLiteral("Docs"), QStringLiteral("/documents"), kGroupPageDocsGlyph}}) {
        const QString to = location;
        link(label, glyph, [self, to] {
            if (self)
                Q_EMIT self->openLocation(to);
        });
    }
    auto* card = new AppCard(rows, section);
    card->setPadding(QMargins(0, 0, 0, 0));
    column->addWidget(card);
    return section;
}

void GroupPageView::relayout()
{
    const int width = _scroll->viewport()->width() > 0 ? _scroll->viewport()->width() : this->width();
    _margin = groupPageMargin(width);
    _twoColumns = groupPageTwoColumns(width);
    _bodyColumn->setContentsMargins(_margin, 16, _margin, floatingComposerClearance(window()->width()));
    if (!_columns)
        return;
    _columns->setDirection(_twoColumns ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (_twoColumns) {
        _side->setMaximumWidth(320);
        _side->setMinimumWidth(qMin(320, qMax(0, (width - 2 * _margin - 16) / 3)));
    } else {
        _side->setMaximumWidth(QWIDGETSIZE_MAX);
        _side->setMinimumWidth(0);
    }
}

void GroupPageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool GroupPageView::eventFilter(QObject* watched, QEvent* event)
{
    // The body's width is the view's: it decides the margins and the columns.
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void GroupPageView::openAddPeople()
{
    if (_card)
        _card->openAddSheet();
}

void GroupPageView::addGroupInside()
{
    if (_addingInside || !_handlers.addGroupInside)
        return;
    _addingInside = true;
    if (_inputs.found)
        rebuild();
    QPointer<GroupPageView> self(this);
    spawn(
        [](QPointer<GroupPageView> page, QCoro::Task<bool> adding) -> QCoro::Task<void> {
            (void)co_await std::move(adding);
            if (!page)
                co_return;
            page->_addingInside = false;
            if (page->_inputs.found)
                page->rebuild();
        }(self, _handlers.addGroupInside()),
        "groups.page add inside");
}

QCoro::Task<void> GroupPageView::deleteGroup()
{
    if (_deleting || !_handlers.deleteGroup)
        co_return;
    QPointer<GroupPageView> self(this);
    QStringList names;
    for (const Team& inside : _facts.inside)
        names << inside.name;
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    const bool yes = co_await confirmAdaptive(this, QStringLiteral("Delete ") + _inputs.source.group.name + QLatin1Char('?'),
                                              groupDeleteMessage(names), QStringLiteral("Delete"), options);
    if (!yes || !self)
        co_return;
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    QPointer<RouterView> router(routerViewAbove(this));
    _deleting = true;
    if (_menuButton)
        _menuButton->setInteractionEnabled(false);
    const std::optional<QString> refusal = co_await _handlers.deleteGroup();
    if (self) {
        self->_deleting = false;
        if (self->_menuButton)
            self->_menuButton->setInteractionEnabled(true);
    }
    if (refusal) {
        if (snacks)
            snacks->show(SnackBarRequest{*refusal, {}, {}, 4000});
        co_return;
    }
    if (router)
        router->go(QStringLiteral("/team/groups"));
}

} // namespace tolvik
