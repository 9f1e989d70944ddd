#include "screens/room_info/ways_in/intake_address_row.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/room_info/room_ways_in_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/room_info/ways_in_lookups.h"
#include "utils/async/spawn.h"
#include "widgets/ways_in/ways_in_row.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

namespace intake_row_detail {

QFont noteFont()
{
    return AppleTypography::role(AppleTypography::regular(), AppFontSizes::caption()).toFont();
}

ThemedLabel* note(const QString& text, ColorRole role, QWidget* parent)
{
    auto* label = new ThemedLabel(text, noteFont, [role] { return currentTokens().color(role); }, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

AppButton* smallButton(const QString& label, AppButtonVariant variant, QWidget* parent)
{
    auto* button = new AppButton(label, parent);
    button->setVariant(variant);
    button->setSize(AppButtonSize::sm);
    return button;
}

QString joinedAddresses(const RoomIntake& intake)
{
    QStringList addresses;
    for (const IntakeAddress& address : intake.addresses)
        addresses << address.address;
    return addresses.join(QStringLiteral(", "));
}

// The offer's failure counts as no offer; the candidates' failure is the picker's error.
QCoro::Task<std::optional<HostedMailOffer>> offerOrNone(WaysInLookups lookups, QString teamId)
{
    try {
        std::optional<HostedMailOffer> offer = co_await lookups.hostedMailOffer(std::move(teamId));
        co_return offer;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace intake_row_detail

IntakePicker::IntakePicker(WaysInLookups lookups, std::optional<QString> teamId, Choose choose,
                           std::function<void()> cancel, QWidget* parent)
    : QWidget(parent), _lookups(std::move(lookups)), _teamId(std::move(teamId)), _choose(std::move(choose)),
      _cancelAction(std::move(cancel))
{
    setObjectName(QStringLiteral("waysInIntakePicker"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 4, 0, 4);
    _column->setSpacing(6);
    render();
}

void IntakePicker::setBusy(bool busy)
{
    if (busy == _busy)
        return;
    _busy = busy;
    refreshButtons();
}

QCoro::Task<void> IntakePicker::load()
{
    QPointer<IntakePicker> self(this);
    const WaysInLookups lookups = _lookups;
    const std::optional<QString> teamId = _teamId;
    std::optional<QList<ManagedMailAddress>> candidates;
    std::optional<QString> error;
    // Both start at once; the offer is awaited after the candidates.
    std::optional<QCoro::Task<std::optional<HostedMailOffer>>> offering;
    if (teamId)
        offering.emplace(intake_row_detail::offerOrNone(lookups, *teamId));
    try {
        candidates = co_await lookups.intakeCandidates();
    } catch (const std::exception&) {
        error = WaysInLookups::failureText(std::current_exception());
    }
    std::optional<HostedMailOffer> offer;
    if (offering)
        offer = co_await std::move(*offering);
    if (!self)
        co_return;
    if (error) {
        self->_loadError = error;
    } else {
        self->_candidates = candidates;
        self->_offer = offer;
        if (offer && offer->domains.size() == 1)
            self->_chosenDomain = offer->domains.first();
    }
    self->render();
}

void IntakePicker::chooseAddress(const QString& addressId)
{
    _chosenAddress = addressId;
    refreshButtons();
}

void IntakePicker::chooseDomain(const QString& domain)
{
    _chosenDomain = domain;
    refreshButtons();
}

void IntakePicker::setName(const QString& name)
{
    _name = name;
    if (_nameInput && _nameInput->text() != name)
        _nameInput->setText(name);
    refreshButtons();
}

void IntakePicker::render()
{
    discardLayoutItems(_column);
    _use = nullptr;
    _create = nullptr;
    _cancel = nullptr;
    _nameInput = nullptr;
    if (_loadError) {
        auto* error = intake_row_detail::note(*_loadError, ColorRole::Error, this);
        error->setObjectName(QStringLiteral("waysInIntakePickerError"));
        _column->addWidget(error);
        return;
    }
    if (!_candidates) {
        _column->addWidget(intake_row_detail::note(QStringLiteral("Loading addresses…"), ColorRole::TextSecondary, this));
        return;
    }
    if (!_candidates->isEmpty()) {
        QList<AppMenuField::Entry> entries;
        for (const ManagedMailAddress& address : std::as_const(*_candidates))
            entries.append({address.addressId, address.address});
        auto* menu = new AppMenuField(entries, _chosenAddress ? QVariant(*_chosenAddress) : QVariant(),
                                      [this](const QVariant& value) { chooseAddress(value.toString()); }, QString(),
                                      this);
        menu->setObjectName(QStringLiteral("waysInIntakeAddresses"));
        menu->comboBox()->setPlaceholderText(QStringLiteral("Address you manage"));
        if (!_chosenAddress)
            menu->comboBox()->setCurrentIndex(-1);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(menu, 1);
        _use = intake_row_detail::smallButton(QStringLiteral("Use"), AppButtonVariant::primary, this);
        _use->setObjectName(QStringLiteral("waysInIntakeUse"));
        connect(_use, &AppInteraction::tapped, this, [this] {
            if (_chosenAddress && !_busy)
                _choose(_chosenAddress, std::nullopt);
        });
        line->addWidget(_use);
        _column->addLayout(line);
    }
    if (_offer) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        _nameInput = new AppInput(AppInputVariant::standard, 1, this);
        _nameInput->setObjectName(QStringLiteral("waysInIntakeName"));
        _nameInput->setLabel(QStringLiteral("New address name"));
        _nameInput->setHintText(QStringLiteral("jobs"));
        _nameInput->setText(_name);
        connect(_nameInput, &AppInput::textChanged, this, [this](const QString& text) {
            _name = text;
            refreshButtons();
        });
        line->addWidget(_nameInput, 1);
        line->addWidget(intake_row_detail::note(QStringLiteral("@"), ColorRole::TextSecondary, this), 0,
                        Qt::AlignBottom);
        QList<AppMenuField::Entry> domains;
        for (const QString& domain : std::as_const(_offer->domains))
            domains.append({domain, domain});
        auto* domainMenu = new AppMenuField(domains, _chosenDomain ? QVariant(*_chosenDomain) : QVariant(),
                                            [this](const QVariant& value) { chooseDomain(value.toString()); },
                                            QString(), this);
        domainMenu->setObjectName(QStringLiteral("waysInIntakeDomains"));
        domainMenu->comboBox()->setPlaceholderText(QStringLiteral("domain"));
        if (!_chosenDomain)
            domainMenu->comboBox()->setCurrentIndex(-1);
        line->addWidget(domainMenu, 1, Qt::AlignBottom);
        _create = intake_row_detail::smallButton(QStringLiteral("Create"), AppButtonVariant::primary, this);
        _create->setObjectName(QStringLiteral("waysInIntakeCreate"));
        connect(_create, &AppInteraction::tapped, this, [this] {
            const QString name = _name.trimmed();
            if (name.isEmpty() || !_chosenDomain || _busy || !_offer)
                return;
            _choose(std::nullopt, HostedIntakeAddress{_offer->installationId, name, *_chosenDomain});
        });
        line->addWidget(_create, 0, Qt::AlignBottom);
        _column->addLayout(line);
    }
    if (_candidates->isEmpty() && !_offer) {
        auto* none = intake_row_detail::note(QStringLiteral("You manage no address that can be used. A workspace "
                                                            "address set up in Mail settings can be bound here."),
                                             ColorRole::TextSecondary, this);
        none->setObjectName(QStringLiteral("waysInIntakeNone"));
        _column->addWidget(none);
    }
    auto* cancelLine = new QHBoxLayout;
    _cancel = intake_row_detail::smallButton(QStringLiteral("Cancel"), AppButtonVariant::ghost, this);
    _cancel->setObjectName(QStringLiteral("waysInIntakeCancel"));
    connect(_cancel, &AppInteraction::tapped, this, [this] {
        if (!_busy && _cancelAction)
            _cancelAction();
    });
    cancelLine->addWidget(_cancel);
    cancelLine->addStretch(1);
    _column->addLayout(cancelLine);
    refreshButtons();
}

void IntakePicker::refreshButtons()
{
    if (_use) {
        _use->setInteractionEnabled(_chosenAddress.has_value() && !_busy);
        _use->setLoading(_busy);
    }
    if (_create) {
        _create->setInteractionEnabled(!_name.trimmed().isEmpty() && _chosenDomain.has_value() && !_busy);
        _create->setLoading(_busy);
    }
    if (_cancel)
        _cancel->setInteractionEnabled(!_busy);
}

IntakeAddressRow::IntakeAddressRow(StateContainer& state, QString roomId, std::optional<QString> teamId, bool isAdmin,
                                   QWidget* parent)
    : QWidget(parent), _state(&state), _roomId(std::move(roomId)), _teamId(std::move(teamId)), _isAdmin(isAdmin)
{
    setObjectName(QStringLiteral("waysInIntake"));
    _row = new WaysInRow(glyphs::kMail, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_row);
    RoomWaysInNotifier& holder = state.read(roomWaysInProvider(_roomId));
    listen(select(holder, [](const RoomWaysInState& s) {
               return std::make_tuple(s.intake, s.isBusy(kWaysInIntake), s.errors.value(kWaysInIntake));
           }),
           this, [this](const auto&) { render(); });
    render();
}

void IntakeAddressRow::openPicker()
{
    if (!_isAdmin || _pickerOpen)
        return;
    _pickerOpen = true;
    render();
}

void IntakeAddressRow::closePicker()
{
    if (!_pickerOpen)
        return;
    _pickerOpen = false;
    render();
}

void IntakeAddressRow::render()
{
    if (!_state)
        return;
    RoomWaysInNotifier& holder = _state->read(roomWaysInProvider(_roomId));
    const RoomWaysInState& s = holder.state();
    const bool busy = s.isBusy(kWaysInIntake);
    _row->setError(s.errors.contains(kWaysInIntake) ? std::optional<QString>(s.errors.value(kWaysInIntake))
                                                    : std::nullopt);
    if (s.intake && !s.intake->addresses.isEmpty()) {
        const QString joined = intake_row_detail::joinedAddresses(*s.intake);
        _row->setTitle(joined);
        _row->setSubtitle(QStringLiteral("Email sent here lands in this room"));
        _row->setDetail(nullptr);
        _picker = nullptr;
        QList<QWidget*> actions{new WaysInCopyButton(QStringLiteral("Copy"), joined)};
        if (_isAdmin) {
            AppButton* remove = waysInActionButton(QStringLiteral("Remove"), busy, !busy);
            remove->setObjectName(QStringLiteral("waysInIntakeRemove"));
            QPointer<RoomWaysInNotifier> target(&holder);
            connect(remove, &AppInteraction::tapped, this, [this, target] {
                _pickerOpen = false;
                if (target)
                    spawn(target->releaseIntake(), "ways in release intake");
            });
            actions.append(remove);
        }
        _row->setActions(actions);
        return;
    }
    _row->setTitle(QStringLiteral("Email address"));
    if (!s.intake)
        _row->setSubtitle(QStringLiteral("Loading…"));
    else
        _row->setSubtitle(_isAdmin ? QStringLiteral("None yet") : QStringLiteral("None yet. A room admin can add one."));
    if (!_isAdmin) {
        _row->setActions({});
        _row->setDetail(nullptr);
        _picker = nullptr;
        return;
    }
    if (!_pickerOpen) {
        _row->setDetail(nullptr);
        _picker = nullptr;
        AppButton* add = waysInActionButton(QStringLiteral("Add email address"), false, true);
        add->setObjectName(QStringLiteral("waysInIntakeAdd"));
        connect(add, &AppInteraction::tapped, this, [this] { openPicker(); });
        _row->setActions({add});
        return;
    }
    _row->setActions({});
    if (!_picker) {
        auto* picker = new IntakePicker(
            waysInLookups(*_state), _teamId,
            [this](std::optional<QString> addressId, std::optional<HostedIntakeAddress> create) {
                spawn(choose(std::move(addressId), std::move(create)), "ways in bind intake");
            },
            [this] { closePicker(); });
        _picker = picker;
        _row->setDetail(picker);
        spawn(picker->load(), "ways in intake picker");
    }
    _picker->setBusy(busy);
}

QCoro::Task<void> IntakeAddressRow::choose(std::optional<QString> addressId, std::optional<HostedIntakeAddress> create)
{
    if (!_state)
        co_return;
    QPointer<IntakeAddressRow> self(this);
    QPointer<RoomWaysInNotifier> holder(&_state->read(roomWaysInProvider(_roomId)));
    if (!holder)
        co_return;
    const bool bound = co_await holder->bindIntake(std::move(addressId), std::move(create));
    if (bound && self)
        self->closePicker();
}

} // namespace tolvik
