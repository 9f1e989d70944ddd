#include "screens/settings/ai/wendo_monitor_parts.h"
#include "screens/settings/ai/wendo_monitor_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/admin/wendo_monitor_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <any>
#include <exception>

namespace tolvik {

namespace {

constexpr char32_t kWendoChevronGlyph = 0xE06F; // chevron-right

void wendoSnack(QWidget* anchor, const QString& text)
{
    if (SnackBarHost* host = anchor ? SnackBarHost::forWidget(anchor) : nullptr)
        host->show(SnackBarRequest{text, {}, {}, 4000});
}

QCoro::Task<void> wendoSetUserCap(QPointer<StateContainer> state, QPointer<QWidget> anchor, QString userId, double cap)
{
    if (!state)
        co_return;
    try {
        co_await setWendoUserCap(*state, userId, cap);
    } catch (...) {
        if (anchor)
            wendoSnack(anchor, QStringLiteral("Failed: ") + exceptionText(std::current_exception()));
    }
}

} // namespace

LimitsTab::LimitsTab(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("wendo-limits"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = wendoScrollColumn(this, &column, 0);
    scroll->setObjectName(QStringLiteral("wendo-limits-scroll"));
    outer->addWidget(scroll);
    _globalSlot = new QVBoxLayout;
    _globalSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_globalSlot);
    column->addSpacing(8);
    column->addWidget(new SectionLabel(QStringLiteral("PER-USER AI SPEND"), SectionLabelDensity::panel, std::nullopt));
    _usersSlot = new QVBoxLayout;
    _usersSlot->setContentsMargins(0, 0, 0, 0);
    _usersSlot->setSpacing(0);
    column->addLayout(_usersSlot);
    column->addStretch(1);

    auto& global = state.read(wendoGlobalLimitProvider);
    auto& users = state.read(wendoUserUsageProvider);
    global.ensureLoaded();
    users.ensureLoaded();
    listen(global, this, [this](const TeamLoadState<GlobalLimit>&) { renderGlobal(); });
    listen(users, this, [this](const TeamLoadState<UserUsage>&) { renderUsers(); });
    renderGlobal();
    renderUsers();
}

void LimitsTab::renderGlobal()
{
    if (!_state)
        return;
    const TeamLoadState<GlobalLimit>& global = _state->read(wendoGlobalLimitProvider).state();
    const bool failed = global.error && !global.isLoading;
    // The card stays while a limit is shown, so its field keeps what was typed.
    if (!failed && global.value && global.value->enabled && _card) {
        _card->setLimit(*global.value);
        return;
    }
    if (_globalBody) {
        discardLayoutWidget(_globalSlot, _globalBody);
        _globalBody = nullptr;
        _card = nullptr;
    }
    if (failed)
        _globalBody = wendoFailure(*global.error);
    else if (global.value && global.value->enabled)
        _globalBody = _card = new WendoGlobalLimitCard(*_state, *global.value);
    if (_globalBody)
        _globalSlot->addWidget(_globalBody);
}

void LimitsTab::renderUsers()
{
    if (!_state)
        return;
    if (_usersBody) {
        discardLayoutWidget(_usersSlot, _usersBody);
        _usersBody = nullptr;
    }
    const TeamLoadState<UserUsage>& users = _state->read(wendoUserUsageProvider).state();
    if (users.error && !users.isLoading) {
        _usersBody = wendoFailure(*users.error);
    } else if (!users.value) {
        _usersBody = wendoSpinnerBox();
    } else if (users.value->users.isEmpty()) {
        _usersBody = wendoText(QStringLiteral("No users."), WendoTone::muted, AppleTypography::bodyStyle(),
                               "wendo-users-empty");
    } else {
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const UserUsageRow& row : users.value->users)
            rows->addWidget(new WendoUserRow(*_state, row, users.value->capDefault));
        _usersBody = list;
    }
    _usersSlot->addWidget(_usersBody);
}

// Global limit card

WendoGlobalLimitCard::WendoGlobalLimitCard(StateContainer& state, const GlobalLimit& limit, QWidget* parent)
    : QWidget(parent), _state(&state), _limit(limit)
{
    setObjectName(QStringLiteral("wendo-global-limit"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    _month = wendoText(QString(), WendoTone::muted, AppleTypography::captionStyle(), "wendo-global-month");
    column->addWidget(_month);
    _spend = wendoText(QString(), WendoTone::normal, AppleTypography::role(AppleTypography::bold(), AppFontSizes::body()),
                       "wendo-global-spend");
    column->addWidget(_spend);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    _field = new AppInput(AppInputVariant::standard, 1);
    _field->setObjectName(QStringLiteral("wendo-global-field"));
    if (auto* edit = qobject_cast<QLineEdit*>(_field->editor()))
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
    // Filled once; a reload leaves what is typed alone.
    _field->setText(wendoGlobalFieldText(limit));
    connect(_field, &AppInput::submitted, this, [this] { save(); });
    row->addWidget(_field, 1);
    _button = new AppButton;
    _button->setObjectName(QStringLiteral("wendo-global-save"));
    _button->setVariant(AppButtonVariant::primary);
    connect(_button, &AppInteraction::tapped, this, [this] { save(); });
    row->addWidget(_button, 0, Qt::AlignVCenter);
    column->addLayout(row);
    refresh();
}

void WendoGlobalLimitCard::setLimit(const GlobalLimit& limit)
{
    _limit = limit;
    refresh();
}

QColor WendoGlobalLimitCard::borderColor() const
{
    return _limit.tripped ? wendoToneColor(WendoTone::error) : currentTokens().color(ColorRole::Border);
}

QString WendoGlobalLimitCard::spendText() const
{
    return wendoGlobalSpendText(_limit);
}

void WendoGlobalLimitCard::refresh()
{
    _month->setText(QStringLiteral("GLOBAL AI SPEND · ") + _limit.month);
    _spend->setText(spendText());
    const bool tripped = _limit.tripped;
    _spend->setColorSource([tripped] { return wendoToneColor(tripped ? WendoTone::error : WendoTone::normal); });
    _button->setLabel(tripped ? QStringLiteral("Raise limit") : QStringLiteral("Set limit"));
    _button->setLoading(_saving);
    _button->setInteractionEnabled(!_saving);
    _field->setFieldEnabled(!_saving);
    update();
}

void WendoGlobalLimitCard::save()
{
    if (_saving)
        return;
    const std::optional<qint64> cap = wendoGlobalCapFrom(_field->text());
    if (!cap)
        return;
    spawn(saveNow(*cap), "wendo monitor.global limit");
}

QCoro::Task<void> WendoGlobalLimitCard::saveNow(qint64 cap)
{
    QPointer<WendoGlobalLimitCard> self(this);
    QPointer<StateContainer> state = _state;
    if (!state)
        co_return;
    _saving = true;
    refresh();
    std::optional<QString> failure;
    try {
        co_await setWendoGlobalLimit(*state, cap);
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure)
        wendoSnack(self, QStringLiteral("Failed: ") + *failure);
    self->_saving = false;
    self->refresh();
}

void WendoGlobalLimitCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
    painter.fillPath(path, tokens.color(ColorRole::Surface));
    painter.setPen(QPen(borderColor(), 1));
    painter.drawPath(path);
}

// User rows

WendoUserRow::WendoUserRow(StateContainer& state, UserUsageRow row, double capDefault, QWidget* parent)
    : QWidget(parent), _state(&state), _row(std::move(row)), _capDefault(capDefault)
{
    setObjectName(QStringLiteral("wendo-user-") + _row.userId);
    setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(4, 6, 4, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(wendoText(titleText(), WendoTone::normal, AppleTypography::bodyStyle(), "wendo-user-name"));
    texts->addWidget(wendoText(subtitleText(), WendoTone::muted, AppleTypography::captionStyle(), "wendo-user-spend"));
    line->addLayout(texts, 1);
    if (showsOver()) {
        line->addWidget(wendoText(QStringLiteral("OVER"), WendoTone::error,
                                  AppleTypography::role(AppleTypography::bold(), AppFontSizes::caption()),
                                  "wendo-user-over"),
                        0, Qt::AlignVCenter);
    } else {
        auto* chevron = new GlyphLabel(kWendoChevronGlyph, 14, [] { return wendoToneColor(WendoTone::neutral); });
        chevron->setObjectName(QStringLiteral("wendo-user-chevron"));
        line->addWidget(chevron, 0, Qt::AlignVCenter);
    }
}

QString WendoUserRow::titleText() const
{
    return _row.displayName();
}

QString WendoUserRow::subtitleText() const
{
    return wendoUserSubtitle(_row);
}

bool WendoUserRow::showsOver() const
{
    return _row.overCap;
}

void WendoUserRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

void WendoUserRow::tap()
{
    spawn(editCap(), "wendo monitor.user cap");
}

QCoro::Task<void> WendoUserRow::editCap()
{
    QPointer<WendoUserRow> self(this);
    QPointer<StateContainer> state = _state;
    const QString userId = _row.userId;
    QCoro::Task<std::optional<double>> asking = showWendoCapDialog(this, titleText(), wendoCapDialogText(_row, _capDefault));
    const std::optional<double> cap = co_await std::move(asking);
    if (!cap || !state)
        co_return;
    QCoro::Task<void> saving = wendoSetUserCap(state, self.data(), userId, *cap);
    co_await std::move(saving);
}

// Cap dialog

WendoCapDialog::WendoCapDialog(const QString& name, const QString& initial, QWidget* parent)
    : QWidget(parent), _title(QStringLiteral("Set cap for ") + name)
{
    setObjectName(QStringLiteral("wendo-cap-dialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(14);
    auto* title = wendoText(_title, WendoTone::normal, AppleTypography::headingStyle(), "wendo-cap-title");
    title->setWordWrap(true);
    column->addWidget(title);
    _field = new AppInput(AppInputVariant::standard, 1);
    _field->setObjectName(QStringLiteral("wendo-cap-field"));
    _field->setPrefixText(QStringLiteral("₹"));
    _field->setText(initial);
    if (auto* edit = qobject_cast<QLineEdit*>(_field->editor()))
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(_field, &AppInput::submitted, this, [this] { save(); });
    column->addWidget(_field);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new AppButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("wendo-cap-cancel"));
    cancel->setVariant(AppButtonVariant::ghost);
    connect(cancel, &AppInteraction::tapped, this, [this] { Q_EMIT cancelled(); });
    actions->addWidget(cancel);
    auto* saveButton = new AppButton(QStringLiteral("Save"));
    saveButton->setObjectName(QStringLiteral("wendo-cap-save"));
    saveButton->setVariant(AppButtonVariant::primary);
    connect(saveButton, &AppInteraction::tapped, this, [this] { save(); });
    actions->addWidget(saveButton);
    column->addLayout(actions);
}

std::optional<double> WendoCapDialog::save()
{
    const std::optional<double> cap = wendoCapDialogValue(_field->text());
    if (cap)
        Q_EMIT saved(*cap);
    return cap;
}

QSize WendoCapDialog::sizeHint() const
{
    return {360, QWidget::sizeHint().height()};
}

void WendoCapDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), tokens.radii.large, tokens.radii.large);
    painter.fillPath(path, tokens.color(ColorRole::Surface));
}

QCoro::Task<std::optional<double>> showWendoCapDialog(QWidget* context, QString name, QString initial)
{
    auto* dialog = new WendoCapDialog(name, initial);
    PanelRouteOptions options;
    options.presentation = PanelPresentation::dialog;
    PanelRoute* route = PanelRoute::open(context, dialog, options);
    if (route->isFinished()) {
        delete dialog;
        co_return std::nullopt;
    }
    QPointer<PanelRoute> guard(route);
    QObject::connect(dialog, &WendoCapDialog::cancelled, route, [guard] {
        if (guard)
            guard->dismiss();
    });
    QObject::connect(dialog, &WendoCapDialog::saved, route, [guard](double cap) {
        if (guard)
            guard->close(cap);
    });
    dialog->field()->setFocus();
    if (QWidget* editor = dialog->field()->editor())
        editor->setFocus();
    QCoro::Task<std::optional<std::any>> waiting = route->result();
    const std::optional<std::any> value = co_await waiting;
    if (!value || !value->has_value())
        co_return std::nullopt;
    if (const auto* typed = std::any_cast<double>(&*value))
        co_return *typed;
    co_return std::nullopt;
}

} // namespace tolvik
