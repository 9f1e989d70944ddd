#include "screens/marketplace/tool_detail_screen.h"

#include "core/features/app_feature.h"
#include "core/layout/breakpoints.h"
#include "core/links/internal_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"
#include "models/wallet/currency_theme.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/marketplace/tool_detail_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "screens/automations/create_trigger_sheet.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/web_link.h"
#include "screens/marketplace/tool_connections_section.h"
#include "screens/marketplace/tool_mail_views.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/routing/navigator.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/plain_text_label.h"
#include "widgets/wallet/wallet_card.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kToolCheckGlyph = 0xE06C;
constexpr char32_t kToolBackGlyph = 0xE048;
// The page's column: as wide as the connectors pages it is opened from, centred on wide windows.
constexpr int kToolPageColumnWidth = 672;

QLabel* toolPill(const QString& text, const QColor& color, double radius, const QString& name)
{
    auto* pill = new QLabel(text);
    pill->setObjectName(name);
    pill->setTextFormat(Qt::PlainText);
    QColor tint = color;
    tint.setAlphaF(0.12);
    // The size goes in the sheet at the user's text size, which a sheet's font would otherwise hide.
    const QFont font = AppleTypography::role(AppleTypography::semibold(), 12).toFont();
    pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: %6px;"
                                       " padding: 3px 8px; font-size: %7px; font-weight: 600; }")
                            .arg(color.name())
                            .arg(tint.red())
                            .arg(tint.green())
                            .arg(tint.blue())
                            .arg(tint.alphaF())
                            .arg(radius)
                            .arg(font.pixelSize()));
    return pill;
}

QLabel* toolMuted(const QString& text, int size = 13)
{
    return plainTextLabel(text, ColorRole::TextSecondary, size);
}

void toolSay(QWidget* context, const QString& text)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(context))
        host->show(SnackBarRequest{text});
}

Navigator* toolNavigatorAround(QWidget* context)
{
    for (QWidget* w = context; w; w = w->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(w))
            return navigator;
    return nullptr;
}

QString toolPrice(const std::optional<ToolOffer>& offer)
{
    if (!offer || offer->amount == 0)
        return {};
    return QStringLiteral(" (") + QString::number(offer->amount) + QLatin1Char(' ')
         + CurrencyTheme::name(offer->currency.value_or(QStringLiteral("credits"))) + QLatin1Char(')');
}

QCoro::Task<void> toolDetailAct(QPointer<ToolDetailScreen> screen, QPointer<ToolDetailNotifier> holder,
                                ToolScope scope, bool install, QString name, QString target)
{
    if (!screen || !holder)
        co_return;
    if (!install) {
        ConfirmAdaptiveOptions options;
        options.destructive = true;
        const bool confirmed = co_await confirmAdaptive(screen, QStringLiteral("Remove ") + name + QLatin1Char('?'),
                                                        QStringLiteral("It leaves ") + target
                                                            + QStringLiteral(". Nothing paid for it is refunded."),
                                                        QStringLiteral("Remove"), options);
        if (!confirmed || !screen || !holder)
            co_return;
    }
    QString said;
    try {
        const ToolCharge charge = co_await holder->setInstalled(scope, install);
        if (!install)
            said = name + QStringLiteral(" removed");
        else if (charge.charged > 0 && charge.currency)
            said = name + QStringLiteral(" added, ") + QString::number(charge.charged) + QLatin1Char(' ')
                 + CurrencyTheme::name(*charge.currency) + QStringLiteral(" charged");
        else
            said = name + QStringLiteral(" added");
    } catch (const std::exception&) {
        said = ToolDetailNotifier::refusalText(std::current_exception()).value_or(QStringLiteral("Could not update ") + name);
    }
    if (screen)
        toolSay(screen, said);
}

} // namespace

ToolDetailScreen::ToolDetailScreen(StateContainer& state, QString slug, QString name,
                                   std::optional<QString> returnRoom, QWidget* parent)
    : QWidget(parent), _state(&state), _slug(std::move(slug)), _name(std::move(name)),
      _returnRoom(std::move(returnRoom))
{
    setObjectName(QStringLiteral("toolDetailScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    auto* back = new AppIconButton(kToolBackGlyph, QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("toolDetailBack"));
    connect(back, &AppInteraction::tapped, this, [this] {
        if (Navigator* navigator = toolNavigatorAround(this); navigator && navigator->canPop())
            navigator->pop();
    });
    bar->addWidget(back);
    _title = plainTextLabel(_name, ColorRole::TextPrimary, 17, true);
    _title->setObjectName(QStringLiteral("toolDetailTitle"));
    bar->addWidget(_title, 1);
    outer->addLayout(bar);
    _content = new QVBoxLayout;
    _content->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(_content, 1);

    bind();
    StateContainer* scope = _state;
    for (StateNotifierBase* input : std::initializer_list<StateNotifierBase*>{
             &scope->read(activeWorkspaceTeamIdProvider), &scope->read(isActiveTeamAdminProvider)})
        connect(input, &StateNotifierBase::changed, this, [this] { render(); });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { render(); });
}

void ToolDetailScreen::bind()
{
    if (!_state)
        return;
    ToolDetailNotifier& holder = _state->read(toolDetailProvider(_slug));
    _holder = &holder;
    if (_connections) {
        _connections->deleteLater(); // it writes through the holder it was made with
        _connections = nullptr;
    }
    // The workspace's name as the user's teams list it.
    auto& name = _state->read(workspaceNameProvider(holder.teamId()));
    connect(&name, &StateNotifierBase::changed, this, [this] { render(); });
    listen(holder, this, [this](const ToolDetailState&) { render(); }, true);
    // A new user or workspace renews the holder: follow the new one.
    connect(&holder, &StateNotifierBase::disposing, this, [this] {
        QMetaObject::invokeMethod(this, [this] { bind(); }, Qt::QueuedConnection);
    });
}

ToolScope ToolDetailScreen::selectedScope() const
{
    if (_picked)
        return *_picked;
    if (_holder && _holder->state().tool) {
        const StoreTool& tool = *_holder->state().tool;
        if (!tool.offerFor(ToolScope::user) && tool.offerFor(ToolScope::team))
            return ToolScope::team;
    }
    return ToolScope::user;
}

std::optional<QString> ToolDetailScreen::workspaceName() const
{
    if (!_state)
        return std::nullopt;
    const std::optional<QString> teamId = _state->read(activeWorkspaceTeamIdProvider).state();
    if (!teamId)
        return std::nullopt;
    return _state->read(workspaceNameProvider(teamId)).state();
}

QString ToolDetailScreen::target(ToolScope scope) const
{
    if (scope == ToolScope::user)
        return QStringLiteral("your stack");
    return workspaceName().value_or(QStringLiteral("your team"));
}

void ToolDetailScreen::render()
{
    if (!_holder || _holder->isDisposed())
        return;
    const ToolDetailState& state = _holder->state();
    _title->setText(state.tool ? state.tool->name : _name);
    int scrolled = 0;
    if (auto* area = qobject_cast<QScrollArea*>(_shown))
        scrolled = area->verticalScrollBar()->value();
    // The connections card lives across renders: it holds the chosen scope, typed values and running saves.
    if (_connections) {
        _connections->hide();
        _connections->setParent(this);
    }
    // Adding, removing or picking a scope builds the page again: Tab goes on from the control just
    // used, not from the window's first stop.
    FocusSpot focus = focusSpotIn(_shown);
    if (_focusToRestore.held() && QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()))
        focus = _focusToRestore;
    _focusToRestore = FocusSpot();
    if (_shown) {
        discardLayoutWidget(_content, _shown);
        _shown = nullptr;
    }
    if (!state.tool) {
        auto* holder = new QWidget;
        auto* centre = new QVBoxLayout(holder);
        if (state.isLoading) {
            auto* spinner = new AppSpinner(AppSpinnerSize::md);
            spinner->setObjectName(QStringLiteral("toolDetailLoading"));
            centre->addWidget(spinner, 0, Qt::AlignCenter);
        } else {
            QLabel* text = toolMuted(state.notFound ? QStringLiteral("This tool is not in the catalog.")
                                                    : QStringLiteral("Couldn't load this tool."),
                                     14);
            text->setObjectName(QStringLiteral("toolDetailMessage"));
            text->setWordWrap(false);
            text->setAlignment(Qt::AlignCenter);
            centre->addWidget(text, 0, Qt::AlignCenter);
        }
        _shown = holder;
        _content->addWidget(holder);
        _focusToRestore = focus; // given back once the tool is on show again
        return;
    }
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("toolDetailScroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The body keeps to one centred column; a wider window widens the margins, not the cards.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("toolDetailPage"));
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    QWidget* body = buildBody(state);
    body->setMaximumWidth(kToolPageColumnWidth + 32);
    // Only the body stretches: the margins take what is left once it is at its widest.
    centre->addStretch(0);
    centre->addWidget(body, 1);
    centre->addStretch(0);
    area->setWidget(page);
    _shown = area;
    _content->addWidget(area);
    if (isVisible())
        area->show();
    area->verticalScrollBar()->setValue(scrolled);
    if (!restoreFocusSpot(area, focus))
        _focusToRestore = focus;
}

QWidget* ToolDetailScreen::buildBody(const ToolDetailState& state)
{
    const AppTokens& tokens = currentTokens();
    const StoreTool& tool = *state.tool;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("toolDetailBody"));
    auto* column = new QVBoxLayout(body);
    // Room at the end for the bar that floats over the page's bottom (the phone's bottom bar).
    column->setContentsMargins(16, 16, 16, std::max(16, floatingComposerClearance(window()->width())));
    column->setSpacing(12);

    auto* pills = new QHBoxLayout;
    pills->setSpacing(6);
    pills->addWidget(toolPill(toolIntegrationLabel(tool.integration), tokens.color(ColorRole::Accent),
                              tokens.radii.large, QStringLiteral("toolPillIntegration")));
    if (tool.comingSoon)
        pills->addWidget(toolPill(QStringLiteral("Integration coming soon"), tokens.colors.warning, tokens.radii.large,
                                  QStringLiteral("toolPillComingSoon")));
    pills->addStretch(1);
    column->addLayout(pills);
    if (tool.vendor && *tool.vendor != tool.name) {
        QLabel* vendor = toolMuted(QStringLiteral("by ") + *tool.vendor);
        vendor->setObjectName(QStringLiteral("toolVendor"));
        column->addWidget(vendor);
    }
    if (!tool.tagline.isEmpty()) {
        QLabel* tagline = plainTextLabel(tool.tagline, ColorRole::TextPrimary, 20, true);
        tagline->setObjectName(QStringLiteral("toolTagline"));
        column->addWidget(tagline);
    }
    auto* about = new WalletCard;
    about->setObjectName(QStringLiteral("toolAboutCard"));
    if (!tool.longDescription.isEmpty())
        about->column()->addWidget(plainTextLabel(tool.longDescription, ColorRole::TextPrimary, 14));
    about->column()->addWidget(toolMuted(toolIntegrationDescription(tool.integration), 12));
    column->addWidget(about);

    auto* install = new WalletCard;
    install->setObjectName(QStringLiteral("toolInstallCard"));
    install->column()->addWidget(
        plainTextLabel(QStringLiteral("Add ") + tool.name + QStringLiteral(" to your stack"), ColorRole::TextPrimary, 15, true));
    install->column()->addWidget(buildInstallActions(tool, state));
    column->addWidget(install);

    if (!state.selfServeMethods().isEmpty())
    {
        const ToolConnectionsContext context{workspaceName(), _state && _state->read(isActiveTeamAdminProvider).state()};
        if (_connections)
            _connections->setState(state, context);
        else
            _connections = new ToolConnectionsSection(*_holder, state, context, _returnRoom);
        column->addWidget(_connections);
        _connections->show();
    } else if (_connections) {
        _connections->deleteLater();
        _connections = nullptr;
    }
    column->addWidget(buildFacts(tool, state));
    if (QWidget* links = buildLinks(tool))
        column->addWidget(links);
    if (QWidget* related = buildRelated(state))
        column->addWidget(related);
    column->addStretch(1);
    return body;
}

QWidget* ToolDetailScreen::buildInstallActions(const StoreTool& tool, const ToolDetailState& state)
{
    const AppTokens& tokens = currentTokens();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("toolInstallActions"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const std::optional<ToolOffer> userOffer = tool.offerFor(ToolScope::user);
    const std::optional<ToolOffer> teamOffer = tool.offerFor(ToolScope::team);
    if (!userOffer && !teamOffer) {
        QLabel* none = toolMuted(tool.name + QStringLiteral(" is not currently available to install."));
        none->setObjectName(QStringLiteral("toolNotInstallable"));
        column->addWidget(none);
        return box;
    }
    const std::optional<QString> teamId = _state->read(activeWorkspaceTeamIdProvider).state();
    const std::optional<QString> wsName = workspaceName();
    const bool isAdmin = _state->read(isActiveTeamAdminProvider).state();
    const ToolScope scope = selectedScope();
    const bool locked = scope == ToolScope::team && !isAdmin;
    const bool running = state.busyScope.has_value();
    const bool busyHere = state.busyScope == scope;

    if (userOffer && teamOffer) {
        auto* chips = new QHBoxLayout;
        const auto chip = [&](ToolScope chipScope, const QString& label, const QString& name) {
            auto* button = new AppButton(label);
            button->setObjectName(name);
            button->setSize(AppButtonSize::sm);
            button->setVariant(scope == chipScope ? AppButtonVariant::secondary : AppButtonVariant::outline);
            button->setProperty("selected", scope == chipScope);
            button->setInteractionEnabled(!running && (chipScope == ToolScope::user || teamId.has_value()));
            connect(button, &AppInteraction::tapped, this, [this, chipScope] { pickScope(chipScope); });
            chips->addWidget(button);
        };
        chip(ToolScope::user, QStringLiteral("For me"), QStringLiteral("toolScopeUser"));
        chip(ToolScope::team, wsName ? QStringLiteral("For ") + *wsName : QStringLiteral("For my team"),
             QStringLiteral("toolScopeTeam"));
        chips->addStretch(1);
        column->addLayout(chips);
    }

    auto* main = new QHBoxLayout;
    main->setSpacing(8);
    if (!state.installsKnown) {
        auto* loading = new AppButton(QStringLiteral("Loading..."));
        loading->setObjectName(QStringLiteral("toolInstallLoading"));
        loading->setLoading(true);
        loading->setInteractionEnabled(false);
        main->addWidget(loading);
    } else if (state.installedAt(scope)) {
        auto* remove = new AppButton(QStringLiteral("Remove"));
        remove->setObjectName(QStringLiteral("toolRemove"));
        remove->setVariant(AppButtonVariant::ghost);
        remove->setLoading(busyHere);
        remove->setInteractionEnabled(!running && !locked);
        connect(remove, &AppInteraction::tapped, this, [this] { act(false); });
        main->addWidget(remove);
        auto* check = new QLabel;
        check->setObjectName(QStringLiteral("toolInstalledCheck"));
        const char32_t glyph = kToolCheckGlyph;
        QFont iconFont(ThemeFonts::iconFamily());
        iconFont.setPixelSize(16);
        check->setFont(iconFont);
        check->setText(QString::fromUcs4(&glyph, 1));
        check->setStyleSheet(QStringLiteral("color: %1;").arg(tokens.colors.success.name()));
        main->addWidget(check);
        QLabel* installed = plainTextLabel(QStringLiteral("Installed"), tokens.colors.success, 14, true);
        installed->setObjectName(QStringLiteral("toolInstalled"));
        main->addWidget(installed);
        auto* tag = new ScopeTag(scope == ToolScope::user ? SettingScope::personal : SettingScope::workspace,
                                 wsName.value_or(QString()));
        tag->setObjectName(QStringLiteral("toolInstalledScope"));
        main->addWidget(tag);
    } else {
        const std::optional<ToolOffer>& offer = scope == ToolScope::user ? userOffer : teamOffer;
        auto* add = new AppButton(QStringLiteral("Add to ") + target(scope) + toolPrice(offer));
        add->setObjectName(QStringLiteral("toolAdd"));
        add->setIcon(glyphs::kPlus);
        add->setLoading(busyHere);
        add->setInteractionEnabled(!running && !locked && (scope == ToolScope::user || teamId.has_value()));
        connect(add, &AppInteraction::tapped, this, [this] { act(true); });
        main->addWidget(add);
    }
    main->addStretch(1);
    column->addLayout(main);

    if (tool.slug == QLatin1String("tolvik-mail") && state.installsKnown && state.installedAt(scope)
        && _state->read(featurePolicyDecisionProvider(AppFeature::hostedMail)).state().available) {
        if (QWidget* mail = toolHostedMailSection(*_state, scope == ToolScope::user ? state.userInstallationId
                                                                                  : std::nullopt))
            column->addWidget(mail);
    }
    if (locked) {
        QLabel* line = toolMuted(QStringLiteral("Only a team owner or admin can change ")
                                 + wsName.value_or(QStringLiteral("the team")) + QStringLiteral("'s stack."));
        line->setObjectName(QStringLiteral("toolLockedLine"));
        column->addWidget(line);
    }
    return box;
}

QWidget* ToolDetailScreen::buildFacts(const StoreTool& tool, const ToolDetailState& state)
{
    auto* card = new WalletCard;
    card->setObjectName(QStringLiteral("toolFacts"));
    const auto offerLabel = [&](ToolScope scope) {
        const std::optional<ToolOffer> offer = tool.offerFor(scope);
        return offer ? offer->label() : QStringLiteral("Not available");
    };
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("Category"), state.categoryName.value_or(QStringLiteral("Other"))},
        {QStringLiteral("Integration"), toolIntegrationLabel(tool.integration)},
        {QStringLiteral("Authentication"), tool.authTypeLabel()},
        {QStringLiteral("For an individual"), offerLabel(ToolScope::user)},
        {QStringLiteral("For a team"), offerLabel(ToolScope::team)},
    };
    for (const auto& [caption, value] : rows) {
        auto* row = new QHBoxLayout;
        row->addWidget(toolMuted(caption), 1);
        QLabel* shown = plainTextLabel(value, ColorRole::TextPrimary, 13);
        shown->setObjectName(QStringLiteral("toolFact_") + caption);
        shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(shown);
        card->column()->addLayout(row);
    }
    return card;
}

QWidget* ToolDetailScreen::buildLinks(const StoreTool& tool)
{
    const bool debugging = tool.provides.contains(QStringLiteral("error_tracking"))
                        || tool.provides.contains(QStringLiteral("logs"));
    if (!debugging && !tool.websiteUrl && !tool.docsUrl)
        return nullptr;
    // The links wrap onto another line where the window is too narrow for them side by side.
    auto* row = new WrapRow(4);
    row->setObjectName(QStringLiteral("toolLinks"));
    row->fillWidth(240);
    const auto ghost = [&](const QString& label, const QString& name) {
        auto* button = new AppButton(label);
        button->setObjectName(name);
        button->setVariant(AppButtonVariant::ghost);
        button->setSize(AppButtonSize::sm);
        row->add(button);
        return button;
    };
    if (debugging) {
        AppButton* automation = ghost(QStringLiteral("Create a debugging automation"), QStringLiteral("toolAutomation"));
        connect(automation, &AppInteraction::tapped, this, [this] {
            if (_state)
                CreateTriggerSheet::open(this, *_state, CreateTriggerSheet::Options{.orchestration = true, .isTemplate = true});
        });
    }
    const auto link = [&](const std::optional<QString>& address, const QString& label, const QString& name) {
        if (!address)
            return;
        AppButton* button = ghost(label, name);
        const QString url = *address;
        connect(button, &AppInteraction::tapped, this, [this, url] { sayIfNotOpened(this, openWebLink(url)); });
    };
    link(tool.websiteUrl, QStringLiteral("Visit ") + tool.name, QStringLiteral("toolWebsite"));
    link(tool.docsUrl, QStringLiteral("Documentation"), QStringLiteral("toolDocs"));
    return row;
}

QWidget* ToolDetailScreen::buildRelated(const ToolDetailState& state)
{
    if (state.related.isEmpty())
        return nullptr;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("toolRelated"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    const QString category = state.categoryName ? state.categoryName->toLower() : QStringLiteral("related");
    QLabel* caption = plainTextLabel(QStringLiteral("Other ") + category + QStringLiteral(" tools"),
                                     ColorRole::TextSecondary, 13, true);
    caption->setObjectName(QStringLiteral("toolRelatedCaption"));
    column->addWidget(caption);
    for (const StoreTool& other : state.related) {
        // A card whose texts wrap, so a long tagline never holds the page wider than the window.
        auto* texts = new QWidget;
        auto* lines = new QVBoxLayout(texts);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        lines->addWidget(plainTextLabel(other.name, ColorRole::TextPrimary, 14, true));
        if (!other.tagline.isEmpty())
            lines->addWidget(plainTextLabel(other.tagline, ColorRole::TextSecondary, 13));
        auto* card = new AppCard(texts);
        card->setObjectName(QStringLiteral("toolRelated_") + other.slug);
        card->setPadding(QMargins(12, 8, 12, 8));
        card->setTappable(true);
        card->setAccessibleName(other.tagline.isEmpty() ? other.name : other.name + QStringLiteral(" — ") + other.tagline);
        connect(card, &AppInteraction::tapped, this, [this, other] { openRelated(other); });
        column->addWidget(card);
    }
    return box;
}

void ToolDetailScreen::pickScope(ToolScope scope)
{
    _picked = scope;
    render();
}

void ToolDetailScreen::act(bool install)
{
    if (!_holder || !_holder->state().tool)
        return;
    const ToolScope scope = selectedScope();
    spawn(toolDetailAct(QPointer<ToolDetailScreen>(this), _holder, scope, install, _holder->state().tool->name,
                        target(scope)),
          "tool install");
}

void ToolDetailScreen::openRelated(const StoreTool& tool)
{
    Navigator* navigator = toolNavigatorAround(this);
    if (!navigator || !_state)
        return;
    for (const NavigatorRoute& route : navigator->routes()) {
        if (route.widget == this) {
            navigator->replace(route.id, new ToolDetailScreen(*_state, tool.slug, tool.name, std::nullopt), false,
                               QStringLiteral("tool:") + tool.slug);
            return;
        }
    }
}

bool ToolDetailScreen::open(QWidget* context, StateContainer& state, const QString& name, const QString& slug,
                            std::optional<QString> returnRoom)
{
    Navigator* navigator = toolNavigatorAround(context);
    if (!navigator)
        return false;
    navigator->push(buildAdaptiveRoute(new ToolDetailScreen(state, slug, name, std::move(returnRoom))),
                    QStringLiteral("tool:") + slug);
    return true;
}

std::optional<ToolRouteTarget> ToolDetailScreen::routeTarget(const QString& link)
{
    const QUrl url(link);
    if (!url.isValid())
        return std::nullopt;
    const std::optional<QStringList> segments = linkSegments(link);
    const std::optional<QHash<QString, QString>> query = linkQuery(link);
    if (!segments || !query || segments->isEmpty())
        return std::nullopt;
    ToolRouteTarget target;
    target.slug = segments->last();
    if (query->contains(QStringLiteral("return_room")))
        target.returnRoom = query->value(QStringLiteral("return_room"));
    return target;
}

bool ToolDetailScreen::openRoute(QWidget* context, StateContainer& state, const QString& link)
{
    const std::optional<ToolRouteTarget> target = routeTarget(link);
    if (!target)
        return false;
    return open(context, state, target->slug, target->slug, target->returnRoom);
}

} // namespace tolvik
