#include "screens/settings/phone_numbers_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/pickers/country_picker.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace tolvik {

namespace {

constexpr int kPhoneNumbersMaxWidth = 640;
constexpr char32_t kPhoneNumbersAddGlyph = 0xE13D;    // plus
constexpr char32_t kPhoneNumbersDeleteGlyph = 0xE18D; // trash-2

Country phoneNumbersStartCountry()
{
    if (const std::optional<Country> india = countryByIso(QStringLiteral("IN")))
        return *india;
    return countries().isEmpty() ? Country{} : countries().first();
}

QString phoneNumbersErrorText(const std::exception_ptr& error)
{
    return exceptionText(error, QStringLiteral("Unknown error"));
}

Json phoneNumbersBody(const QStringList& numbers)
{
    Json list = Json::array();
    for (const QString& number : numbers)
        list.push_back(number.toStdString());
    Json body = Json::object();
    body["phone_numbers"] = std::move(list);
    return body;
}

} // namespace

// ---- dialog ----------------------------------------------------------------

PhoneNumberDialog::PhoneNumberDialog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("add-phone-dialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(8);
    auto* title = new ThemedLabel(
        QStringLiteral("Add Phone Number"), [] { return AppleTypography::role(AppleTypography::semibold(), 18).toFont(); },
        [] { return currentTokens().color(ColorRole::TextPrimary); }, this);
    column->addWidget(title);
    column->addSpacing(8);
    column->addWidget(new SettingsText(QStringLiteral("Country"), SettingsText::Role::caption, {}, this));
    _countryField = new AppPickerField(QString(), this);
    _countryField->setObjectName(QStringLiteral("add-phone-country"));
    column->addWidget(_countryField);
    _number = new AppInput(AppInputVariant::standard, 1, this);
    _number->setObjectName(QStringLiteral("add-phone-number"));
    _number->setLabel(QStringLiteral("Phone Number"));
    _number->setHintText(QStringLiteral("98765 43210"));
    if (auto* line = qobject_cast<QLineEdit*>(_number->editor()))
        line->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(_number);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    _cancel = new AppButton(QStringLiteral("Cancel"), this);
    _cancel->setObjectName(QStringLiteral("add-phone-cancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    _add = new AppButton(QStringLiteral("Add"), this);
    _add->setObjectName(QStringLiteral("add-phone-add"));
    _add->setVariant(AppButtonVariant::primary);
    buttons->addWidget(_cancel);
    buttons->addWidget(_add);
    column->addLayout(buttons);

    setCountry(phoneNumbersStartCountry());
    connect(_cancel, &AppInteraction::tapped, this, [this] { Q_EMIT cancelled(); });
    connect(_add, &AppInteraction::tapped, this, [this] {
        if (const std::optional<QString> result = entry())
            Q_EMIT added(*result);
    });
    connect(_number, &AppInput::submitted, this, [this](const QString&) {
        if (const std::optional<QString> result = entry())
            Q_EMIT added(*result);
    });
    QPointer<PhoneNumberDialog> self(this);
    connect(_countryField, &AppInteraction::tapped, this, [self] {
        if (self)
            spawn(self->pickCountry(), "settings.phone country");
    });
}

QSize PhoneNumberDialog::sizeHint() const
{
    return QSize(400, QWidget::sizeHint().height());
}

void PhoneNumberDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), tokens.radii.large, tokens.radii.large);
    painter.fillPath(path, tokens.color(ColorRole::Surface));
}

void PhoneNumberDialog::setCountry(const Country& country)
{
    _country = country;
    _countryField->setValue(country.flag + QStringLiteral("  ") + country.name);
    _countryField->setSemanticLabel(QStringLiteral("Country: ") + country.name);
    _number->setPrefixText(country.dialCode);
    if (auto* line = qobject_cast<QLineEdit*>(_number->editor())) {
        // Digits only, never more than the country's numbers have.
        const QString pattern = QStringLiteral("\\d{0,%1}").arg(std::max(0, country.maxDigits));
        line->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QRegularExpression::anchoredPattern(pattern)), line));
        if (line->text().size() > country.maxDigits)
            line->setText(line->text().left(country.maxDigits));
    }
}

std::optional<QString> PhoneNumberDialog::entry() const
{
    const QString digits = _number->text().trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    return _country.dialCode + QLatin1Char(' ') + digits;
}

QCoro::Task<void> PhoneNumberDialog::pickCountry()
{
    QPointer<PhoneNumberDialog> self(this);
    const std::optional<Country> chosen = co_await showCountryPicker(this, _country);
    if (chosen && self)
        self->setCountry(*chosen);
}

QCoro::Task<std::optional<QString>> showAddPhoneDialog(QWidget* context)
{
    auto* dialog = new PhoneNumberDialog();
    PanelRouteOptions options;
    options.presentation = PanelPresentation::dialog;
    options.title = QStringLiteral("Add Phone Number");
    PanelRoute* route = PanelRoute::open(context, dialog, options);
    if (route->isFinished()) {
        delete dialog;
        co_return std::nullopt;
    }
    QPointer<PanelRoute> guard(route);
    QObject::connect(dialog, &PhoneNumberDialog::cancelled, route, [guard] {
        if (guard)
            guard->dismiss();
    });
    QObject::connect(dialog, &PhoneNumberDialog::added, route, [guard](const QString& entry) {
        if (guard)
            guard->close(entry);
    });
    dialog->numberField()->editor()->setFocus();
    QCoro::Task<std::optional<std::any>> waiting = route->result();
    const std::optional<std::any> value = co_await waiting;
    if (!value || !value->has_value())
        co_return std::nullopt;
    if (const auto* typed = std::any_cast<QString>(&*value))
        co_return *typed;
    co_return std::nullopt;
}

// ---- section ---------------------------------------------------------------

QString PhoneNumbersSection::flagForPhone(const QString& phone)
{
    QList<Country> byCode = countries();
    // Longest code first, so "+1-684" wins over "+1".
    std::stable_sort(byCode.begin(), byCode.end(),
                     [](const Country& a, const Country& b) { return a.dialCode.size() > b.dialCode.size(); });
    for (const Country& country : std::as_const(byCode)) {
        if (!country.dialCode.isEmpty() && phone.startsWith(country.dialCode))
            return country.flag;
    }
    return QStringLiteral("📞");
}

PhoneNumbersSection::PhoneNumbersSection(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options)), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("phone-numbers-section"));
    _column->setContentsMargins(0, 0, 0, 0);
    if (!_options.edits.updateUser)
        _options.edits = OwnProfileEdits::forWindow(state);
    if (!_options.currentUser)
        listen(state.read(authProvider), this, [this](const AppAuthState&) { refresh(); });
    refresh();
}

PhoneNumbersSection::~PhoneNumbersSection() = default;

std::optional<User> PhoneNumbersSection::currentUser() const
{
    if (_options.currentUser)
        return _options.currentUser();
    return _state->read(authProvider).state().user;
}

void PhoneNumbersSection::replaceUser(const User& user)
{
    if (_options.replaceUser)
        _options.replaceUser(user);
    else
        _state->read(authProvider).updateCurrentUser(user);
}

void PhoneNumbersSection::showNote(const QString& text)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(this))
        host->show(SnackBarRequest{text, {}, {}, 4000});
}

void PhoneNumbersSection::refresh()
{
    const std::optional<User> user = currentUser();
    QWidget* next = nullptr;
    if (!user) {
        auto* empty = new SettingsText(QStringLiteral("No user found"), SettingsText::Role::body, {}, this);
        empty->setObjectName(QStringLiteral("phone-numbers-no-user"));
        empty->setAlignment(Qt::AlignCenter);
        next = empty;
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* page = new QWidget(scroll);
        auto* centre = new QHBoxLayout(page);
        const QWidget* frame = window();
        centre->setContentsMargins(16, 16, 16, floatingComposerClearance(frame ? frame->width() : width()));
        auto* holder = new QWidget(page);
        holder->setMaximumWidth(kPhoneNumbersMaxWidth);
        centre->addWidget(holder, 1, Qt::AlignTop);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(new SectionLabel(QStringLiteral("PHONE NUMBERS"), SectionLabelDensity::panel, std::nullopt,
                                           holder));
        auto* rows = new QWidget(holder);
        auto* rowColumn = new QVBoxLayout(rows);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(0);
        QPointer<PhoneNumbersSection> self(this);
        if (user->phoneNumbers.isEmpty()) {
            auto* none = new SettingsText(QStringLiteral("No phone numbers added"), SettingsText::Role::body,
                                          [](const AppTokens& tokens) { return tokens.ink(50); }, rows);
            none->setObjectName(QStringLiteral("phone-numbers-empty"));
            none->setContentsMargins(16, 12, 16, 12);
            rowColumn->addWidget(none);
            rowColumn->addWidget(new SettingsDivider(SettingsDividerInset::none, rows));
        }
        for (qsizetype i = 0; i < user->phoneNumbers.size(); ++i) {
            const QString& number = user->phoneNumbers[i];
            auto* flag = new QLabel(flagForPhone(number), rows);
            flag->setObjectName(QStringLiteral("phone-number-flag"));
            flag->setTextFormat(Qt::PlainText);
            flag->setFont(AppleTypography::role(AppleTypography::regular(), 20).toFont());
            auto* title = new SettingsText(number, SettingsText::Role::body, {}, rows);
            title->setTextFormat(Qt::PlainText);
            auto* remove = new AppIconButton(kPhoneNumbersDeleteGlyph, QStringLiteral("Remove ") + number, rows);
            remove->setObjectName(QStringLiteral("phone-number-remove"));
            remove->setIdleColor(currentTokens().color(ColorRole::Error));
            remove->setHoverColor(currentTokens().color(ColorRole::Error));
            remove->setBoxSize(28);
            remove->setIconSize(16);
            const int index = static_cast<int>(i);
            connect(remove, &AppInteraction::tapped, this, [self, index] {
                if (self)
                    spawn(self->removePhone(index), "settings.phone remove");
            });
            auto* row = new SettingsRow(title, flag, {}, remove, SettingsRow::defaultPadding(), rows);
            row->setObjectName(QStringLiteral("phone-number-row-") + QString::number(i));
            rowColumn->addWidget(row);
            rowColumn->addWidget(new SettingsDivider(SettingsDividerInset::none, rows));
        }
        auto* add = new AppButton(QStringLiteral("Add phone number"), rows);
        add->setObjectName(QStringLiteral("phone-number-add"));
        add->setVariant(AppButtonVariant::ghost);
        add->setIcon(kPhoneNumbersAddGlyph);
        add->setForegroundColor(currentTokens().color(ColorRole::Accent));
        connect(add, &AppInteraction::tapped, this, [self] {
            if (self)
                spawn(self->addPhone(), "settings.phone add");
        });
        auto* addLine = new QHBoxLayout();
        addLine->setContentsMargins(8, 6, 8, 6);
        addLine->addWidget(add);
        addLine->addStretch(1);
        rowColumn->addLayout(addLine);
        column->addWidget(new SettingsCard(rows, holder));
        column->addStretch(1);
        scroll->setWidget(page);
        next = scroll;
    }
    if (_content) {
        _column->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _content = next;
    _column->addWidget(next);
}

QCoro::Task<void> PhoneNumbersSection::addPhone()
{
    QPointer<PhoneNumbersSection> self(this);
    std::function<QCoro::Task<std::optional<QString>>(QWidget*)> ask = _options.askNumber;
    std::optional<QString> entry;
    if (ask)
        entry = co_await ask(this);
    else
        entry = co_await showAddPhoneDialog(this);
    if (!entry || entry->isEmpty() || !self)
        co_return;
    co_await self->saveAdded(*entry);
}

QCoro::Task<void> PhoneNumbersSection::saveAdded(QString entry)
{
    const std::optional<User> user = currentUser();
    if (!user)
        co_return;
    QStringList numbers = user->phoneNumbers;
    numbers.append(entry);
    PhoneWrite write{std::move(numbers), QStringLiteral("Failed to add phone number: "), QStringLiteral("Phone number added"),
                     entry};
    co_await writePhones(std::move(write));
}

QCoro::Task<void> PhoneNumbersSection::removePhone(int index)
{
    const std::optional<User> user = currentUser();
    if (!user || index < 0 || index >= user->phoneNumbers.size())
        co_return;
    QStringList numbers = user->phoneNumbers;
    numbers.removeAt(index);
    PhoneWrite write{std::move(numbers), QStringLiteral("Failed to remove phone number: "),
                     QStringLiteral("Phone number removed"), std::nullopt};
    co_await writePhones(std::move(write));
}

QCoro::Task<void> PhoneNumbersSection::writePhones(PhoneWrite write)
{
    QPointer<PhoneNumbersSection> self(this);
    const auto updateUser = _options.edits.updateUser;
    std::exception_ptr failure;
    std::optional<User> refreshed;
    try {
        refreshed = co_await updateUser(phoneNumbersBody(write.numbers));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        self->showNote(write.failurePrefix + phoneNumbersErrorText(failure));
    } else if (!refreshed || (write.mustHold && !refreshed->phoneNumbers.contains(*write.mustHold))) {
        self->showNote(QStringLiteral("Failed to save — please sign out and sign in again"));
    } else {
        self->replaceUser(*refreshed);
        self->showNote(write.done);
    }
}

} // namespace tolvik
