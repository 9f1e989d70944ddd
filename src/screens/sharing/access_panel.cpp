#include "screens/sharing/access_panel.h"

#include "core/config/app_constants.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/sharing/share_candidates.h"
#include "providers/sharing/share_chat_targets.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "utils/async/spawn.h"
#include "utils/paths/url_parts.h"
#include "widgets/access/access_candidate_tile.h"
#include "screens/sharing/access_panel_state.h"
#include "widgets/access/access_row_tile.h"
#include "widgets/access/access_ui.h"
#include "widgets/access/add_access_step.h"
#include "widgets/access/share_sheet_footer.h"
#include "widgets/access/work_above_step.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/clamped_text.h"
#include "widgets/mail/also_email_toggle.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/access/access_level_controls.h"
#include "screens/sharing/audience_menu.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/title_line_pill.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kPanelAddPerson = 0xE1A2;
constexpr char32_t kPanelPlus = 0xE13D;
constexpr char32_t kPanelChevron = 0xE06D;
constexpr char32_t kPanelLink = 0xE102;

void accessPanelFill(QPainter& painter, const QRectF& box, std::optional<int> ink, std::optional<int> border)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = tokens.radii.medium;
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (ink)
        painter.fillPath(path, tokens.ink(*ink));
    if (border) {
        painter.setPen(QPen(tokens.ink(*border), 1));
        painter.drawPath(path);
    }
}

// The synthetic "Everyone at <workspace>" row, when the item reaches the
// whole workspace without an audience that says so.
std::optional<AccessRow> accessPanelWorkspaceRow(const std::optional<ShareSummary>& summary)
{
    if (!summary || summary->state != ShareReach::Workspace || !summary->workspaceId)
        return std::nullopt;
    for (const ShareAudience& audience : summary->audiences) {
        if (audience.isWorkspace)
            return std::nullopt;
    }
    AccessRow row;
    row.id = *summary->workspaceId;
    row.name = QStringLiteral("Everyone at ") + summary->workspaceName.value_or(QStringLiteral("the workspace"));
    row.level = AccessLevel::Member;
    row.detail = QStringLiteral("Everyone in this workspace");
    row.isGroup = true;
    return row;
}

} // namespace

std::optional<QString> accessPanelLinkUrl(const AccessTarget& target, const AccessPanelDerived& derived)
{
    if (!derived.loaded && !derived.loadError)
        return std::nullopt;
    const QString web = AppConstants::webBaseUrl();
    if (derived.link.enabled && derived.link.linkToken)
        return web + QStringLiteral("/share/") + encodeLinkId(*derived.link.linkToken);
    const QString kind = target.resourceType == ResourceType::Task ? QStringLiteral("tasks") : QStringLiteral("docs");
    return web + QStringLiteral("/app/") + kind + QLatin1Char('/') + encodeLinkId(target.resourceId);
}

AccessPanel::AccessPanel(StateContainer& container, AccessTarget target, bool showHeading, QWidget* parent)
    : QWidget(parent), _container(&container), _target(std::move(target)), _showHeading(showHeading)
{
    setObjectName(QStringLiteral("access-panel"));
    QPointer<AccessPanel> self(this);
    _state = new AccessPanelState(
        container, _target,
        [self](const QString& line) {
            if (SnackBarHost* host = self ? SnackBarHost::forWidget(self) : nullptr)
                host->show(SnackBarRequest{line, {}, {}, 4000});
        },
        this);
    _state->setUndoNotice([self](const QString& text, UndoStep undo) {
        showUndoSnackBar(self ? SnackBarHost::forWidget(self) : nullptr, text, std::move(undo));
    });

    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(0, 0, 0, 0);
    _outer->setSpacing(0);

    _cardView = new QWidget(this);
    auto* cardOuter = new QVBoxLayout(_cardView);
    cardOuter->setContentsMargins(0, 0, 0, 0);
    cardOuter->setSpacing(0);
    auto* scroll = new QScrollArea(_cardView);
    scroll->setObjectName(QStringLiteral("access-panel-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    _cardColumn = new QVBoxLayout(content);
    _cardColumn->setContentsMargins(0, 0, 0, 0);
    _cardColumn->setSpacing(0);
    if (_showHeading) {
        _cardColumn->addWidget(accessInkText(QStringLiteral("Access"), 15, 600, InkStep::ink90, content));
        _cardColumn->addSpacing(8);
        auto* title = accessInkText(_target.title, 12, 400, InkStep::ink40, content);
        title->setObjectName(QStringLiteral("access-panel-title"));
        _cardColumn->addWidget(title);
        _cardColumn->addSpacing(12);
    }
    _whoSlot = new QWidget(content);
    auto* whoLayout = new QVBoxLayout(_whoSlot);
    whoLayout->setContentsMargins(0, 0, 0, 0);
    _cardColumn->addWidget(_whoSlot);
    _top = new QWidget(content);
    _cardColumn->addWidget(_top);
    _aboveSlot = new QWidget(content);
    auto* aboveLayout = new QVBoxLayout(_aboveSlot);
    aboveLayout->setContentsMargins(0, 12, 0, 0);
    _cardColumn->addWidget(_aboveSlot);
    _bottom = new QWidget(content);
    _cardColumn->addWidget(_bottom);
    _cardColumn->addStretch(1);
    scroll->setWidget(content);
    cardOuter->addWidget(scroll, 1);
    _footer = new ShareSheetFooter(ShareSheetFooterConfig{std::nullopt, _target.title, nullptr}, _cardView);
    cardOuter->addWidget(_footer);
    _outer->addWidget(_cardView);

    const auto rerender = [self](const auto&) {
        if (self)
            self->render();
    };
    listen(container.read(shareProvider(_target.key())), this, rerender);
    listen(container.read(shareSummaryProvider(_target.key())), this, rerender);
    listen(container.read(myTeamsProvider), this, rerender);
    listen(container.read(shareChatTargetsProvider), this, rerender);
    connect(_state, &AccessPanelState::changed, this, &AccessPanel::render);
    render();
    // An offer the audience menu made just before the panel opened.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->_state->takeOffer();
        },
        Qt::QueuedConnection);
}

AccessPanel::~AccessPanel()
{
    _state->close();
}

void AccessPanel::setSystemShare(SystemShare* share)
{
    auto* next = new ShareSheetFooter(ShareSheetFooterConfig{std::nullopt, _target.title, share}, _cardView);
    delete _cardView->layout()->replaceWidget(_footer, next);
    _footer->deleteLater();
    _footer = next;
    render();
}

QWidget* AccessPanel::errorLine(const QString& text, const QString& key)
{
    auto* line = new ClampedText(
        text,
        [] {
            TextStyle style = AppleTypography::bodyStyle();
            style.size = 12;
            return style.toFont();
        },
        [] { return currentTokens().colors.destructive; }, 3);
    line->setObjectName(QStringLiteral("access-error-") + key);
    line->setContentsMargins(8, 0, 8, 0);
    return line;
}

void AccessPanel::render()
{
    // A write may finish while its own control is drawing.
    if (_rendering) {
        _renderAgain = true;
        return;
    }
    _rendering = true;
    do {
        _renderAgain = false;
        const AccessPanelDerived derived = _state->derive();
        if (_state->step() == AccessPanelStep::Add)
            renderAdd(derived);
        else
            renderCard(derived);
    } while (_renderAgain);
    _rendering = false;
}

QWidget* AccessPanel::buildBanner(const AccessPanelDerived& derived)
{
    const std::optional<AccessAdded>& added = _state->added();
    if (!added)
        return nullptr;
    AccessAddedBannerConfig banner;
    banner.name = added->name;
    for (const ShareRow& row : derived.rows) {
        if (row.row.id == added->rowId) {
            banner.row = row.row;
            break;
        }
    }
    banner.options = derived.options;
    banner.busy = _state->isBusy(added->rowId);
    QPointer<AccessPanelState> state = _state;
    const AccessAdded taken = *added;
    banner.onLevel = [state, taken](AccessLevel level) {
        if (state)
            spawn(state->changeLevel(taken.rowId, taken.share.id, level), "access.bannerLevel");
    };
    banner.onUndo = [state, taken] {
        if (state)
            spawn(state->undoAdded(taken), "access.bannerUndo");
    };
    auto* widget = new AccessAddedBanner(banner);
    widget->setObjectName(QStringLiteral("access-added-banner"));
    return widget;
}

void AccessPanel::renderAdd(const AccessPanelDerived& derived)
{
    _cardView->hide();
    _state->watchEmbeds(derived.itemTeamId);
    if (_addStep) {
        _addStep->setTakenIds(derived.takenIds);
        _addStep->setBanner(buildBanner(derived));
        _addStep->setEmbedsFailure(derived.embedsError);
        return;
    }
    AddAccessStepConfig config;
    config.subjectName = _target.title.isEmpty() ? QStringLiteral("this") : _target.title;
    QPointer<AccessPanelState> state = _state;
    config.search = [state](QString query) -> QCoro::Task<QList<AccessCandidate>> {
        if (!state)
            co_return QList<AccessCandidate>{};
        co_return co_await state->search(query);
    };
    config.takenIds = derived.takenIds;
    const QList<AccessLevelOption> options = derived.options;
    config.onPick = [state, options](AccessCandidate candidate) -> QCoro::Task<void> {
        if (state)
            co_await state->pick(candidate, options);
    };
    config.levelOptions = derived.options;
    config.suggestions = derived.suggestions;
    if (derived.summary && derived.summary->canShare && _container) {
        for (const ShareChatTarget& chat : _container->read(shareChatTargetsProvider).state())
            config.chats.append(AccessChat{chat.avatarUrl, chat.roomId, chat.name});
        config.onShareInChat = [state](AccessChat chat) -> QCoro::Task<void> {
            if (state)
                co_await state->shareInChat(chat);
        };
    }
    config.onBack = [state] {
        if (state)
            state->setStep(AccessPanelStep::Card);
    };
    config.banner = buildBanner(derived);
    if (_target.offersPlan) {
        config.addControls = [state](const QList<AccessCandidate>&) -> QWidget* {
            if (!state)
                return nullptr;
            auto* toggle = new AlsoEmailToggle(
                state->sharePlan(),
                [state](bool on) {
                    if (state)
                        state->setSharePlan(on);
                },
                QStringLiteral("Also share its strategies, milestones and projects with whoever you add."),
                AlsoEmailToggle::captionLabel(QStringLiteral("Its plan")));
            toggle->setObjectName(QStringLiteral("share-cascade-planning"));
            return toggle;
        };
    }
    _addStep = new AddAccessStep(config, this);
    _addStep->setObjectName(QStringLiteral("access-add-step"));
    _addStep->setEmbedsFailure(derived.embedsError);
    connect(_addStep, &AddAccessStep::retryEmbedsRequested, this, [state] {
        if (state)
            state->retryEmbeds();
    });
    _outer->addWidget(_addStep);
}

void AccessPanel::renderWho(const AccessPanelDerived& derived)
{
    _whoLabel = derived.summary ? shareChipLabel(*derived.summary) : QStringLiteral("…");
    const bool menu = derived.summary && !derived.summary->locked;
    if (menu && _audience) {
        if (_whoBox)
            _whoBox->update();
        return;
    }
    QLayout* slot = _whoSlot->layout();
    while (QLayoutItem* item = slot->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    _audience = nullptr;
    _whoBox = nullptr;
    QPointer<AccessPanel> self(this);
    const auto box = [self](bool chevron, std::function<void()> onTap) -> QWidget* {
        auto* pressable = new Pressable;
        pressable->setFillWidth(true);
        pressable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(12, 6, 12, 6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(accessInkText(QStringLiteral("Who can open this"), 11, 400, InkStep::ink40, inner));
        auto* label = accessInkText(self ? self->_whoLabel : QString(), 12, 500, InkStep::ink90, inner);
        label->setObjectName(QStringLiteral("access-who-label"));
        texts->addWidget(label);
        row->addLayout(texts, 1);
        row->setAlignment(texts, Qt::AlignVCenter);
        if (chevron)
            row->addWidget(new GlyphLabel(kPanelChevron, 14, [] { return currentTokens().ink(InkStep::ink30); }, inner),
                           0, Qt::AlignVCenter);
        inner->setMinimumHeight(44);
        pressable->setContent(inner);
        pressable->setPaint([](QPainter& painter, const QRectF& area, const AppInteractionState& state) {
            accessPanelFill(painter, area, state.hot() ? 5 : 3, std::nullopt);
        });
        if (onTap)
            QObject::connect(pressable, &AppInteraction::tapped, pressable, onTap);
        else
            pressable->setInteractionEnabled(false);
        return pressable;
    };
    if (!menu || !_container) {
        _whoBox = box(false, {});
        _whoBox->setObjectName(QStringLiteral("access-who-can-open"));
        slot->addWidget(_whoBox);
        return;
    }
    QPointer<AccessPanelState> state = _state;
    _audience = new AudienceMenu(
        *_container, _target,
        [self, box](AnchoredMenuController& controller) -> QWidget* {
            QWidget* trigger = box(true, [&controller] { controller.toggle(); });
            trigger->setObjectName(QStringLiteral("access-who-can-open"));
            trigger->setAccessibleName(QStringLiteral("Who can open this: ") + (self ? self->_whoLabel : QString()));
            if (self)
                self->_whoBox = trigger;
            return trigger;
        },
        [state] {
            if (state && state->derive().mayShare)
                state->setStep(AccessPanelStep::Add);
        },
        [state] {
            if (state)
                state->takeOffer();
        });
    slot->addWidget(_audience);
}

QWidget* AccessPanel::buildTop(const AccessPanelDerived& derived)
{
    auto* top = new QWidget;
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<AccessPanelState> state = _state;
    if (derived.mayShare) {
        column->addSpacing(8);
        auto* add = new Pressable;
        add->setObjectName(QStringLiteral("access-add-people"));
        add->setFillWidth(true);
        add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(8);
        row->addWidget(new GlyphLabel(kPanelAddPerson, 14, [] { return currentTokens().ink(InkStep::ink40); }, inner), 0,
                       Qt::AlignVCenter);
        row->addWidget(accessInkText(QStringLiteral("Add people or groups"), 12, 400, InkStep::ink40, inner), 1,
                       Qt::AlignVCenter);
        inner->setMinimumHeight(44);
        add->setContent(inner);
        add->setPaint([](QPainter& painter, const QRectF& area, const AppInteractionState& now) {
            accessPanelFill(painter, area, now.hot() ? std::optional<int>(3) : std::nullopt, 10);
        });
        connect(add, &AppInteraction::tapped, this, [state] {
            if (state)
                state->setStep(AccessPanelStep::Add);
        });
        column->addWidget(add);
        if (!derived.suggestions.isEmpty()) {
            column->addSpacing(8);
            auto* chips = new QWidget;
            auto* line = new QHBoxLayout(chips);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(4);
            const QList<AccessLevelOption> options = derived.options;
            for (const AccessCandidate& candidate : derived.suggestions.mid(0, 3)) {
                const bool running = _state->isBusy(QStringLiteral("quick:") + candidate.id);
                auto* chip = new Pressable;
                chip->setObjectName(QStringLiteral("access-quick-") + candidate.id);
                auto* face = new QWidget;
                auto* faceRow = new QHBoxLayout(face);
                faceRow->setContentsMargins(0, 0, 0, 0);
                faceRow->setSpacing(6);
                if (running) {
                    auto* spinner = new AppSpinner(AppSpinnerSize::xs, face);
                    faceRow->addWidget(spinner);
                } else {
                    faceRow->addWidget(
                        new GlyphLabel(kPanelPlus, 12, [] { return currentTokens().ink(InkStep::ink60); }, face));
                }
                faceRow->addWidget(accessInkText(candidate.name, 12, 500, InkStep::ink80, face));
                auto* pill = new TitleLinePill(face);
                chip->setContent(pill);
                connect(chip, &AppInteraction::stateChanged, pill,
                        [chip, pill] { pill->setHighlighted(chip->state().hot()); });
                chip->setInteractionEnabled(!running);
                connect(chip, &AppInteraction::tapped, this, [state, candidate, options] {
                    if (state)
                        spawn(state->quickPick(candidate, options), "access.quickPick");
                });
                line->addWidget(chip);
            }
            line->addStretch(1);
            column->addWidget(chips);
        }
    }
    if (QWidget* banner = buildBanner(derived)) {
        column->addSpacing(8);
        column->addWidget(banner);
    }
    if (const std::optional<QString> quick = _state->error(QStringLiteral("quick")))
        column->addWidget(errorLine(*quick, QStringLiteral("quick")));
    return top;
}

QWidget* AccessPanel::buildLink(const AccessPanelDerived& derived)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    column->addWidget(new SectionLabel(QStringLiteral("Link"), SectionLabelDensity::panel, std::nullopt, box));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    row->addWidget(new GlyphLabel(kPanelLink, 14, [] { return currentTokens().ink(InkStep::ink40); }, box));
    row->addSpacing(12);
    const bool on = derived.link.enabled;
    auto* text = accessInkText(on ? QStringLiteral("Anyone with the link can open it")
                                    : QStringLiteral("Only people with access can use the link"),
                                 12, 400, InkStep::ink70, box, 2);
    text->setObjectName(QStringLiteral("access-link-text"));
    row->addWidget(text, 1, Qt::AlignVCenter);
    QPointer<AccessPanelState> state = _state;
    const bool linkBusy = _state->isBusy(QStringLiteral("link"));
    if (on) {
        AccessLevelMenuConfig menu;
        menu.options = {
            AccessLevelOption{AccessLevel::Viewer, QStringLiteral("Can open and read it."), true,
                              QStringLiteral("Can view"), std::nullopt},
            AccessLevelOption{AccessLevel::Member, QStringLiteral("Can read, comment and change it."), true,
                              QStringLiteral("Can edit"), std::nullopt},
        };
        menu.level = !derived.link.permission || *derived.link.permission == SharePermission::View
                         ? AccessLevel::Viewer
                         : AccessLevel::Member;
        menu.canManage = derived.mayManage;
        menu.busy = linkBusy;
        menu.semanticLabel = QStringLiteral("Anyone with the link");
        menu.onChanged = [state](AccessLevel level) {
            if (state)
                spawn(state->setLink(true, level), "access.linkLevel");
        };
        auto* level = new AccessLevelMenu(menu, box);
        level->setObjectName(QStringLiteral("access-link-level"));
        row->addWidget(level, 0, Qt::AlignVCenter);
        row->addSpacing(8);
    }
    if (derived.mayManage) {
        auto* toggle = new AppSwitch(box);
        toggle->setObjectName(QStringLiteral("access-link-switch"));
        toggle->setSwitchSize(AppSwitchSize::md);
        toggle->setValue(on);
        toggle->setAccessibleName(QStringLiteral("Anyone with the link"));
        toggle->setInert(linkBusy);
        connect(toggle, &AppSwitch::toggled, this, [state](bool value) {
            if (state && !state->isBusy(QStringLiteral("link")))
                spawn(state->setLink(value), "access.linkSwitch");
        });
        row->addWidget(toggle, 0, Qt::AlignVCenter);
    }
    column->addLayout(row);
    if (const std::optional<QString> failed = _state->error(QStringLiteral("link")))
        column->addWidget(errorLine(*failed, QStringLiteral("link")));
    return box;
}

QWidget* AccessPanel::buildBottom(const AccessPanelDerived& derived)
{
    auto* bottom = new QWidget;
    auto* column = new QVBoxLayout(bottom);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!derived.loaded && derived.loadError)
        column->addWidget(errorLine(QStringLiteral("Could not load who has access"), QStringLiteral("load")));
    if (derived.loading && !derived.loaded) {
        column->addSpacing(12);
        auto* spinner = new AppSpinner(AppSpinnerSize::sm, bottom);
        spinner->setObjectName(QStringLiteral("access-loading"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addSpacing(12);
    }
    QPointer<AccessPanelState> state = _state;
    const auto tile = [this, state](const AccessRow& row, const std::optional<Share>& grant, const QString& key) {
        AccessRowTileConfig config;
        config.row = row;
        config.options = row.options.value_or(QList<AccessLevelOption>{});
        config.busy = _state->isBusy(row.id);
        config.error = _state->error(row.id);
        if (grant) {
            const QString rowId = row.id;
            const QString shareId = grant->id;
            config.onLevel = [state, rowId, shareId](AccessLevel level) {
                if (state)
                    spawn(state->changeLevel(rowId, shareId, level), "access.rowLevel");
            };
            config.onRemove = [state, rowId, shareId] {
                if (state)
                    spawn(state->remove(rowId, shareId), "access.rowRemove");
            };
        } else {
            config.onLevel = [](AccessLevel) {};
            config.onRemove = [] {};
        }
        auto* widget = new AccessRowTile(config);
        widget->setObjectName(key);
        return widget;
    };
    const std::optional<AccessRow> workspace = accessPanelWorkspaceRow(derived.summary);
    QList<const ShareRow*> groups;
    QList<const ShareRow*> people;
    QList<const ShareRow*> agents;
    for (const ShareRow& row : derived.rows) {
        if (row.row.isGroup)
            groups.append(&row);
        else if (row.row.showAgentAvatar)
            agents.append(&row);
        else
            people.append(&row);
    }
    const auto section = [column, bottom](const QString& label) {
        column->addSpacing(8);
        column->addWidget(new SectionLabel(label, SectionLabelDensity::panel, std::nullopt, bottom));
    };
    if (!groups.isEmpty() || workspace) {
        section(QStringLiteral("Groups"));
        if (workspace) {
            AccessRow row = *workspace;
            AccessRowTileConfig config;
            config.row = row;
            config.options = derived.options;
            config.onLevel = [](AccessLevel) {};
            config.onRemove = [] {};
            auto* widget = new AccessRowTile(config);
            widget->setObjectName(QStringLiteral("share-row-workspace"));
            column->addWidget(widget);
        }
        for (const ShareRow* row : groups)
            column->addWidget(tile(row->row, row->share, QStringLiteral("share-row-") + row->row.id));
    }
    if (!people.isEmpty()) {
        section(QStringLiteral("People"));
        for (const ShareRow* row : people)
            column->addWidget(tile(row->row, row->share, QStringLiteral("share-row-") + row->row.id));
    }
    if (!agents.isEmpty()) {
        section(QStringLiteral("Agents"));
        for (const ShareRow* row : agents)
            column->addWidget(tile(row->row, row->share, QStringLiteral("share-row-") + row->row.id));
    }
    if (derived.loaded)
        column->addWidget(buildLink(derived));
    return bottom;
}

void AccessPanel::renderCard(const AccessPanelDerived& derived)
{
    if (_addStep) {
        _state->watchEmbeds(std::nullopt);
        _addStep->hide();
        _addStep->deleteLater();
        _addStep = nullptr;
    }
    _cardView->show();
    renderWho(derived);

    QWidget* top = buildTop(derived);
    delete _cardColumn->replaceWidget(_top, top);
    _top->hide();
    _top->deleteLater();
    _top = top;

    const std::optional<AccessAdded>& added = _state->added();
    if (_state->step() == AccessPanelStep::Above && added) {
        if (_aboveStep && _aboveFor != added->rowId) {
            _aboveStep->hide();
            _aboveStep->deleteLater();
            _aboveStep = nullptr;
        }
        if (!_aboveStep) {
            _aboveFor = added->rowId;
            QPointer<AccessPanelState> state = _state;
            const AccessAdded taken = *added;
            WorkAboveStepConfig config;
            config.name = added->name;
            config.items = _state->above();
            config.onShare = [state, taken](QList<AboveItem> items) -> QCoro::Task<void> {
                if (state)
                    co_await state->shareAbove(taken, items);
            };
            config.onSkip = [state] {
                if (state)
                    state->setStep(AccessPanelStep::Card);
            };
            _aboveStep = new WorkAboveStep(config, _aboveSlot);
            _aboveStep->setObjectName(QStringLiteral("access-work-above"));
            _aboveSlot->layout()->addWidget(_aboveStep);
        } else {
            _aboveStep->setItems(_state->above());
        }
        _aboveSlot->show();
    } else {
        if (_aboveStep) {
            _aboveStep->hide();
            _aboveStep->deleteLater();
            _aboveStep = nullptr;
        }
        _aboveSlot->hide();
    }

    QWidget* bottom = buildBottom(derived);
    delete _cardColumn->replaceWidget(_bottom, bottom);
    _bottom->hide();
    _bottom->deleteLater();
    _bottom = bottom;

    _footer->setUrl(accessPanelLinkUrl(_target, derived));
}

} // namespace tolvik
