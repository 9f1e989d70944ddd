#include "screens/mail/mail_addresses_block.h"

#include "widgets/ui/focus_carry.h"

#include "widgets/ui/controls/app_foundations.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/display/retry_line.h"
#include "screens/people/workspace_people_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kMailBlockChevronDown = 0xE06D;
constexpr char32_t kMailBlockChevronRight = 0xE06F;
constexpr char32_t kMailBlockAddressGlyph = 0xE04E;
constexpr char32_t kMailBlockPersonGlyph = 0xE19F;
constexpr char32_t kMailBlockAgentGlyph = 0xE412;
constexpr char32_t kMailBlockRemoveGlyph = 0xE1B2;
constexpr char32_t kMailBlockPlusGlyph = 0xE13D;

TextStyle mailBlockSmallLabel()
{
    TextStyle style = AppleTypography::captionStyle();
    style.weight = 500;
    return style;
}

QColor mailBlockOutline()
{
    return currentTokens().colors.secondaryLabel;
}

ThemedLabel* mailBlockLabel(const QString& text, std::function<TextStyle()> style, std::function<QColor()> color)
{
    auto* label = new ThemedLabel(text, [style] { return style().toFont(); }, std::move(color));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* mailBlockSpinner()
{
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 4, 0, 4);
    line->addStretch(1);
    line->addWidget(new AppSpinner(AppSpinnerSize::sm));
    line->addStretch(1);
    return holder;
}

} // namespace

MailAddressesBlock::MailAddressesBlock(StateContainer& container, QWidget* parent)
    : MailAddressesBlock(container, Options{}, parent)
{
}

MailAddressesBlock::MailAddressesBlock(StateContainer& container, Options options, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _options(std::move(options))
    , _calls(_options.calls ? *_options.calls : mailAddressCallsForWindow(container))
{
    setObjectName(QStringLiteral("mailAddressesBlock"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    load();
}

MailAddressesBlock::~MailAddressesBlock()
{
    _alive.invalidate();
}

void MailAddressesBlock::load()
{
    spawn(loadAddresses(), "mail addresses load");
}

QCoro::Task<void> MailAddressesBlock::loadAddresses()
{
    const AliveGuard alive = _alive.guard();
    const MailAddressCalls mail = _calls;
    std::optional<QList<ManagedMailAddress>> loaded;
    try {
        loaded = co_await mail.listAddresses();
    } catch (const std::exception& error) {
        qWarning() << "mail addresses: load failed:" << error.what();
    }
    if (!alive)
        co_return;
    if (loaded)
        _addresses = std::move(loaded);
    else
        _loadFailed = true;
    rebuild();
}

void MailAddressesBlock::toggle(const QString& addressId)
{
    if (_expanded == addressId) {
        _expanded.reset();
    } else {
        _expanded = addressId;
        if (!_managements.contains(addressId)) {
            loadManagers(addressId);
            return;
        }
    }
    rebuild();
}

void MailAddressesBlock::loadManagers(const QString& addressId)
{
    _managerFailures.remove(addressId);
    rebuild();
    spawn(fetchManagers(addressId), "mail managers load");
}

QCoro::Task<void> MailAddressesBlock::fetchManagers(QString addressId)
{
    const AliveGuard alive = _alive.guard();
    const MailAddressCalls mail = _calls;
    std::optional<AddressManagement> loaded;
    try {
        loaded = co_await mail.listManagers(addressId);
    } catch (const std::exception& error) {
        qWarning() << "mail addresses: managers not loaded:" << error.what();
    }
    if (!alive)
        co_return;
    if (loaded)
        _managements.insert(addressId, *loaded);
    else
        _managerFailures.insert(addressId);
    rebuild();
}

void MailAddressesBlock::showSnack(const QString& text)
{
    if (SnackBarHost* snacks = SnackBarHost::forWidget(this))
        snacks->show(SnackBarRequest{text});
}

QCoro::Task<void> MailAddressesBlock::addManager(ManagedMailAddress address)
{
    if (!_managements.contains(address.addressId))
        co_return;
    const AliveGuard alive = _alive.guard();
    QPointer<MailAddressesBlock> self(this);
    const QString consequence = _managements.value(address.addressId).consequence(address.address);
    std::optional<User> picked;
    if (_options.pickManager) {
        picked = co_await _options.pickManager(this, address, consequence);
    } else {
        StateContainer& container = _container;
        picked = co_await openManagerPicker(container, this, address, consequence);
    }
    if (!alive || !picked)
        co_return;
    const MailAddressCalls mail = _calls;
    bool added = false;
    try {
        co_await mail.addManager(address.addressId, picked->id);
        added = true;
    } catch (const std::exception& error) {
        qWarning() << "mail addresses: manager not added:" << error.what();
    }
    if (!alive)
        co_return;
    if (!added) {
        self->showSnack(QStringLiteral("Couldn't add that manager"));
        co_return;
    }
    self->showSnack(picked->displayName + QStringLiteral(" now manages ") + address.address);
    self->loadManagers(address.addressId);
}

QCoro::Task<void> MailAddressesBlock::removeManager(ManagedMailAddress address, AddressManager manager)
{
    const AliveGuard alive = _alive.guard();
    QPointer<MailAddressesBlock> self(this);
    ConfirmAdaptiveOptions confirmOptions;
    confirmOptions.destructive = true;
    const bool confirmed = co_await confirmAdaptive(
        this, QStringLiteral("Remove ") + manager.displayName + QLatin1Char('?'),
        QStringLiteral("They stop reading ") + address.address
            + QStringLiteral("'s conversations. Adding them back gives that access back."),
        QStringLiteral("Remove"), confirmOptions);
    if (!confirmed || !alive)
        co_return;
    const MailAddressCalls mail = _calls;
    std::exception_ptr failure;
    try {
        co_await mail.removeManager(address.addressId, manager.actorId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        self->showSnack(mailFailureText(failure).value_or(QStringLiteral("Couldn't remove that manager")));
        co_return;
    }
    self->showSnack(manager.displayName + QStringLiteral(" no longer manages ") + address.address);
    self->loadManagers(address.addressId);
}

void MailAddressesBlock::rebuild()
{
    // The rows are made again: the focus goes back to the same row of the new copy.
    const FocusSpot spot = focusSpotIn(this);
    buildContent();
    if (spot.held()) {
        // The new copy is shown now, not on the layout's later turn, so it can take the focus.
        _content->show();
        restoreFocusSpot(this, spot);
    }
}

void MailAddressesBlock::buildContent()
{
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(this);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _layout->addWidget(_content);

    if (_loadFailed) {
        column->addWidget(new RetryLine(QStringLiteral("Couldn't load your addresses."), [this] {
            _loadFailed = false;
            rebuild();
            load();
        }));
        return;
    }
    if (_addresses && _addresses->isEmpty())
        return;

    auto* header = new QWidget;
    auto* headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(0, 8, 0, 4);
    headerLine->setSpacing(8);
    auto* title = mailBlockLabel(QStringLiteral("YOUR ADDRESSES"),
                                 [] {
                                     TextStyle style = mailBlockSmallLabel();
                                     style.letterSpacing = 0.8;
                                     return style;
                                 },
                                 mailBlockOutline);
    title->setObjectName(QStringLiteral("mailAddressesHeader"));
    headerLine->addWidget(title);
    bool alpha = false;
    try {
        alpha = _container.read(isAlphaFeatureProvider(QStringLiteral("hosted_mail"))).state();
    } catch (const std::exception& error) {
        qWarning() << "mail addresses: alpha flag unknown:" << error.what();
    }
    if (alpha) {
        auto* tag = new AlphaTag(true);
        tag->setObjectName(QStringLiteral("mailAddressesAlpha"));
        headerLine->addWidget(tag);
    }
    headerLine->addStretch(1);
    column->addWidget(header);

    if (!_addresses) {
        column->addWidget(mailBlockSpinner());
        return;
    }
    for (const ManagedMailAddress& address : *_addresses) {
        column->addWidget(addressRow(address));
        if (_expanded == address.addressId)
            column->addWidget(managersOf(address));
    }
}

QWidget* MailAddressesBlock::addressRow(const ManagedMailAddress& address)
{
    auto* row = new Pressable;
    row->setObjectName(QStringLiteral("mailAddressRow-") + address.addressId);
    row->setCursor(Qt::PointingHandCursor);
    row->setPaint([row](QPainter& painter, const QRectF& box, const AppInteractionState& state) {
        if (state.focused)
            paintFocusRing(painter, box, 6, currentTokens(), row->focusProgress());
    });
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(4, 6, 4, 6);
    line->setSpacing(8);
    const bool expanded = _expanded == address.addressId;
    line->addWidget(new GlyphLabel(expanded ? kMailBlockChevronDown : kMailBlockChevronRight, 14, mailBlockOutline));
    line->addWidget(new GlyphLabel(kMailBlockAddressGlyph, 16, [] { return currentTokens().colors.label; }));
    auto* text = mailBlockLabel(address.address, AppleTypography::bodyStyle, [] { return currentTokens().colors.label; });
    text->setObjectName(QStringLiteral("mailAddressText"));
    line->addWidget(text, 1);
    if (!address.canSend) {
        auto* readOnly = mailBlockLabel(QStringLiteral("Read only"), mailBlockSmallLabel, mailBlockOutline);
        readOnly->setObjectName(QStringLiteral("mailAddressReadOnly"));
        line->addWidget(readOnly);
    }
    row->setContent(content);
    const QString id = address.addressId;
    connect(row, &AppInteraction::tapped, this, [this, id] { toggle(id); });
    return row;
}

QWidget* MailAddressesBlock::managersOf(const ManagedMailAddress& address)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("mailAddressManagers"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(28, 0, 0, 8);
    column->setSpacing(2);
    if (_managerFailures.contains(address.addressId)) {
        const QString id = address.addressId;
        column->addWidget(new RetryLine(QStringLiteral("Couldn't load who manages this."), [this, id] { loadManagers(id); }));
        return box;
    }
    if (!_managements.contains(address.addressId)) {
        column->addWidget(mailBlockSpinner());
        return box;
    }
    const AddressManagement management = _managements.value(address.addressId);
    for (const AddressManager& manager : management.managers) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("mailManagerRow-") + manager.actorId);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(8);
        line->addWidget(new GlyphLabel(manager.isAgent() ? kMailBlockAgentGlyph : kMailBlockPersonGlyph, 14, mailBlockOutline));
        line->addWidget(mailBlockLabel(manager.displayName, mailBlockSmallLabel, mailBlockOutline), 1);
        if (mayRemoveManager(address, management.managers, manager)) {
            auto* remove = new GhostIconButton(kMailBlockRemoveGlyph, QStringLiteral("Remove ") + manager.displayName);
            remove->setObjectName(QStringLiteral("mailManagerRemove-") + manager.actorId);
            remove->setToolTip(QStringLiteral("Remove ") + manager.displayName);
            connect(remove, &AppInteraction::tapped, this, [this, address, manager] {
                spawn(removeManager(address, manager), "mail manager removal");
            });
            line->addWidget(remove);
        }
        column->addWidget(row);
    }
    if (mayChangeManagers(address)) {
        auto* add = new SmallButton(QStringLiteral("Add manager"));
        add->setIcon(kMailBlockPlusGlyph);
        add->setObjectName(QStringLiteral("mailAddManager"));
        connect(add, &AppInteraction::tapped, this, [this, address] { spawn(addManager(address), "mail manager pick"); });
        auto* line = new QHBoxLayout;
        line->addWidget(add);
        line->addStretch(1);
        column->addLayout(line);
    }
    return box;
}

QCoro::Task<std::optional<User>> MailAddressesBlock::openManagerPicker(StateContainer& container, QWidget* context,
                                                                       ManagedMailAddress address, QString consequence)
{
    QPointer<StateContainer> scope(&container);
    const QString title = QStringLiteral("Add a manager of ") + address.address;
    // Not a coroutine: the panel's builder is made here and handed over.
    PanelBuilder builder = [scope, title, consequence](PanelRoute& route) -> QWidget* {
        auto* body = new QWidget;
        body->setMinimumWidth(360);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto* sentence = mailBlockLabel(consequence, mailBlockSmallLabel, mailBlockOutline);
        sentence->setWordWrap(true);
        sentence->setObjectName(QStringLiteral("mailManagerConsequence"));
        column->addWidget(sentence);
        if (scope) {
            WorkspacePeoplePickerConfig config;
            config.teamId = scope->read(activeWorkspaceTeamIdProvider).state();
            config.hint = QStringLiteral("Search people and agents...");
            config.showAgents = true;
            config.showExternal = true;
            config.emptyText = QStringLiteral("No users found");
            config.autofocus = true;
            QPointer<PanelRoute> panel(&route);
            config.onPick = [panel](const User& user) {
                if (panel)
                    panel->close(std::any(user));
            };
            column->addWidget(new WorkspacePeoplePicker(*scope, config));
        }
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        cancel->setObjectName(QStringLiteral("mailManagerPickerCancel"));
        QPointer<PanelRoute> panel(&route);
        QObject::connect(cancel, &AppInteraction::tapped, cancel, [panel] {
            if (panel)
                panel->dismiss();
        });
        return new AdaptivePanel(AdaptivePanel::titleText(title), body, {cancel}, 360, 0, false, true);
    };
    return showAdaptivePanel<User>(context, std::move(builder));
}

} // namespace tolvik
