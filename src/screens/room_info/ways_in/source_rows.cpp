#include "screens/room_info/ways_in/source_rows.h"

#include "core/config/app_constants.h"
#include "core/features/app_feature.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/room_info/room_ways_in_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/chat/ways_in/form_source_editor.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ways_in/ways_in_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace source_rows_detail {

constexpr char32_t kFormGlyph = 0xE0CC;    // file-text

QFont noteFont()
{
    return AppleTypography::role(AppleTypography::regular(), AppFontSizes::caption()).toFont();
}

QFont urlFont()
{
    QFont font = noteFont();
    font.setFamily(AppleTypography::monoFontFamily());
    return font;
}

QVBoxLayout* wrapRow(QWidget* owner, WaysInRow* row)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(row);
    return column;
}

RoomWaysInNotifier* holderOf(const QPointer<StateContainer>& state, const QString& roomId)
{
    if (!state)
        return nullptr;
    return &state->read(roomWaysInProvider(roomId));
}

bool featureAllowed(StateContainer& state, AppFeature feature)
{
    return state.read(featurePolicyDecisionProvider(feature)).state().available;
}

// Kept out of the coroutine lambda: the holder may be gone when the editor saves.
QCoro::Task<bool> saveFormThrough(QPointer<RoomWaysInNotifier> holder, EventSource source, SourceFormSettings form)
{
    if (!holder || holder->isDisposed())
        co_return false;
    const bool saved = co_await holder->saveForm(std::move(source), std::move(form));
    co_return saved;
}

FormSaveAction formSaveActionFor(QPointer<RoomWaysInNotifier> holder, EventSource source)
{
    return [holder, source](SourceFormSettings form) { return saveFormThrough(holder, source, std::move(form)); };
}

FormErrorReader formErrorReaderFor(QPointer<RoomWaysInNotifier> holder, QString sourceId)
{
    return [holder, sourceId]() -> std::optional<QString> {
        if (!holder || !holder->state().errors.contains(sourceId))
            return std::nullopt;
        return holder->state().errors.value(sourceId);
    };
}


} // namespace source_rows_detail

WaysInNotifySwitch::WaysInNotifySwitch(bool value, bool enabled, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("waysInNotify"));
    const QString text = QStringLiteral("Notify people in this room");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(new ThemedLabel(text, source_rows_detail::noteFont,
                                    [] { return currentTokens().color(ColorRole::TextPrimary); }, this));
    line->addStretch(1);
    _switch = new AppSwitch(this);
    _switch->setObjectName(QStringLiteral("waysInNotifySwitch"));
    _switch->setSemanticLabel(text);
    _switch->setValue(value);
    _switch->setInert(!enabled);
    connect(_switch, &AppSwitch::toggled, this, [onChanged = std::move(onChanged)](bool on) {
        if (onChanged)
            onChanged(on);
    });
    line->addWidget(_switch);
    column->addLayout(line);
    auto* note = new ThemedLabel(
        QStringLiteral("Off: events post quietly with no notification, and still show as new in the room."),
        source_rows_detail::noteFont, [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
    note->setWordWrap(true);
    column->addWidget(note);
}

WebhookSourceRow::WebhookSourceRow(StateContainer& state, QString roomId, EventSource source, QWidget* parent)
    : QWidget(parent), _state(&state), _roomId(std::move(roomId)), _source(std::move(source))
{
    setObjectName(QStringLiteral("waysInWebhook-") + _source.id);
    _row = new WaysInRow(glyphs::kGlobe, this);
    source_rows_detail::wrapRow(this, _row);
    // Only this source's busy mark, error and hook URL redraw the row.
    const QString id = _source.id;
    RoomWaysInNotifier& holder = state.read(roomWaysInProvider(_roomId));
    listen(select(holder, [id](const RoomWaysInState& s) {
               return std::make_tuple(s.isBusy(id), s.errors.value(id), s.hookUrls.value(id));
           }),
           this, [this](const auto&) { render(); });
    listen(state.read(featurePolicyDecisionProvider(AppFeature::chatInboxUpdates)), this,
           [this](const auto&) { render(); });
    render();
}

void WebhookSourceRow::setSource(EventSource source)
{
    if (source == _source)
        return;
    _source = std::move(source);
    render();
}

void WebhookSourceRow::render()
{
    RoomWaysInNotifier* holder = source_rows_detail::holderOf(_state, _roomId);
    if (!holder)
        return;
    const RoomWaysInState& s = holder->state();
    const QString id = _source.id;
    const bool accepting = _source.accepting;
    _row->setTitle(_source.displayName);
    if (!_source.canManage) {
        _row->setSubtitle(accepting ? QStringLiteral("Accepting events · set up by someone else")
                                    : QStringLiteral("Off · set up by someone else"));
        _row->setActions({});
        _row->setDetail(nullptr);
        _row->setError(std::nullopt);
        return;
    }
    const bool busy = s.isBusy(id);
    _row->setSubtitle(accepting ? QStringLiteral("Accepting events") : QStringLiteral("Off"));
    _row->setError(s.errors.contains(id) ? std::optional<QString>(s.errors.value(id)) : std::nullopt);

    QList<QWidget*> actions;
    AppButton* first = waysInActionButton(accepting ? QStringLiteral("New secret URL") : QStringLiteral("Turn on"),
                                          busy && !accepting, !busy);
    first->setObjectName(QStringLiteral("waysInRotate"));
    connect(first, &AppInteraction::tapped, this, [this] { spawn(askAndRotate(), "ways in rotate"); });
    actions.append(first);
    if (accepting) {
        AppButton* off = waysInActionButton(QStringLiteral("Turn off"), busy, !busy);
        off->setObjectName(QStringLiteral("waysInTurnOff"));
        QPointer<RoomWaysInNotifier> target(holder);
        connect(off, &AppInteraction::tapped, this, [this, target] {
            if (target)
                spawn(target->disable(_source), "ways in disable");
        });
        actions.append(off);
    }
    _row->setActions(actions);

    const QString hookUrl = s.hookUrls.value(id);
    const bool showUrl = !hookUrl.isEmpty() && accepting;
    const bool showNotify = _state && source_rows_detail::featureAllowed(*_state, AppFeature::chatInboxUpdates);
    if (!showUrl && !showNotify) {
        _row->setDetail(nullptr);
        return;
    }
    auto* detail = new QWidget;
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(4);
    if (showUrl) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* url = new ThemedLabel(hookUrl, source_rows_detail::urlFont,
                                    [] { return currentTokens().color(ColorRole::TextPrimary); }, detail);
        url->setObjectName(QStringLiteral("waysInHookUrl"));
        url->setTextFormat(Qt::PlainText);
        url->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        url->setAccessibleName(QStringLiteral("Secret webhook URL"));
        url->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(url, 1);
        line->addWidget(new WaysInCopyButton(QStringLiteral("Copy"), hookUrl, detail));
        column->addLayout(line);
        auto* note = new ThemedLabel(QStringLiteral("Shown once. Paste it into the service's webhook settings; "
                                                    "anything posted to it becomes a message here."),
                                     source_rows_detail::noteFont,
                                     [] { return currentTokens().color(ColorRole::TextSecondary); }, detail);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    if (showNotify) {
        QPointer<RoomWaysInNotifier> target(holder);
        const EventSource source = _source;
        column->addWidget(new WaysInNotifySwitch(_source.notify(), !busy, [target, source](bool on) {
            if (target)
                spawn(target->setNotify(source, on), "ways in notify");
        }, detail));
    }
    _row->setDetail(detail);
}

QCoro::Task<void> WebhookSourceRow::askAndRotate()
{
    QPointer<RoomWaysInNotifier> holder(source_rows_detail::holderOf(_state, _roomId));
    if (!holder)
        co_return;
    const EventSource source = _source;
    const bool accepting = source.accepting;
    const QString message = accepting
                                ? QStringLiteral("The current URL stops working at once. Paste the new one into the "
                                                 "service that posts here.")
                                : QStringLiteral("The webhook turns back on with a new URL.");
    ConfirmAdaptiveOptions options;
    options.destructive = accepting;
    const bool confirmed = co_await confirmAdaptive(this, QStringLiteral("Make a new secret URL?"), message,
                                                    QStringLiteral("New URL"), options);
    if (!confirmed || !holder || holder->isDisposed())
        co_return;
    co_await holder->rotate(source);
}

FormSourceRow::FormSourceRow(StateContainer& state, QString roomId, EventSource source, QString formTitle,
                             QWidget* parent)
    : QWidget(parent), _state(&state), _roomId(std::move(roomId)), _source(std::move(source)),
      _formTitle(std::move(formTitle))
{
    setObjectName(QStringLiteral("waysInForm-") + _source.id);
    _row = new WaysInRow(source_rows_detail::kFormGlyph, this);
    source_rows_detail::wrapRow(this, _row);
    const QString id = _source.id;
    RoomWaysInNotifier& holder = state.read(roomWaysInProvider(_roomId));
    listen(select(holder, [id](const RoomWaysInState& s) { return std::make_pair(s.isBusy(id), s.errors.value(id)); }),
           this, [this](const auto&) { render(); });
    render();
}

void FormSourceRow::setSource(EventSource source, QString formTitle)
{
    if (source == _source && formTitle == _formTitle)
        return;
    _source = std::move(source);
    _formTitle = std::move(formTitle);
    render();
}

void FormSourceRow::render()
{
    RoomWaysInNotifier* holder = source_rows_detail::holderOf(_state, _roomId);
    if (!holder)
        return;
    const RoomWaysInState& s = holder->state();
    const QString id = _source.id;
    const bool accepting = _source.accepting;
    const std::optional<SourceFormSettings> form = _source.form();
    // Before the environment is read the product's own address stands in.
    const QString web = AppConstants::isEnvironmentLoaded() ? AppConstants::webBaseUrl()
                                                            : AppConstants::defaultWebBaseUrl();
    const std::optional<QString> link = publicFormLink(_source.formUrl, web);
    _row->setTitle(form ? form->title : _source.displayName);
    _row->setDetail(nullptr);
    QList<QWidget*> actions;
    if (!_source.canManage) {
        _row->setSubtitle(accepting ? QStringLiteral("Accepting responses · set up by someone else")
                                    : QStringLiteral("Off · set up by someone else"));
        if (accepting && link)
            actions.append(new WaysInCopyButton(QStringLiteral("Copy link"), *link));
        _row->setActions(actions);
        _row->setError(std::nullopt);
        return;
    }
    const bool busy = s.isBusy(id);
    _row->setError(s.errors.contains(id) ? std::optional<QString>(s.errors.value(id)) : std::nullopt);
    QPointer<RoomWaysInNotifier> target(holder);
    if (!form) {
        _row->setSubtitle(busy ? QStringLiteral("Setting up…") : QStringLiteral("Not set up yet"));
        AppButton* finish = waysInActionButton(QStringLiteral("Finish setup"), busy, !busy);
        finish->setObjectName(QStringLiteral("waysInFinishSetup"));
        connect(finish, &AppInteraction::tapped, this, [this, target] {
            if (target)
                spawn(target->finishForm(_source, _formTitle), "ways in finish form");
        });
        _row->setActions({finish});
        return;
    }
    _row->setSubtitle(accepting ? QStringLiteral("Accepting responses · ") + QString::number(form->fields.size())
                                      + QStringLiteral(" fields")
                                : QStringLiteral("Off: the link does not work"));
    if (accepting && link)
        actions.append(new WaysInCopyButton(QStringLiteral("Copy link"), *link));
    AppButton* edit = waysInActionButton(QStringLiteral("Edit"), false, !busy);
    edit->setObjectName(QStringLiteral("waysInEditForm"));
    connect(edit, &AppInteraction::tapped, this, [this] { spawn(this->edit(), "ways in edit form"); });
    actions.append(edit);
    if (accepting) {
        AppButton* off = waysInActionButton(QStringLiteral("Turn off"), busy, !busy);
        off->setObjectName(QStringLiteral("waysInTurnOff"));
        connect(off, &AppInteraction::tapped, this, [this, target] {
            if (target)
                spawn(target->disable(_source), "ways in disable");
        });
        actions.append(off);
    } else {
        AppButton* on = waysInActionButton(QStringLiteral("Turn on"), busy, !busy);
        on->setObjectName(QStringLiteral("waysInRotate"));
        connect(on, &AppInteraction::tapped, this, [this] { spawn(askAndTurnOn(), "ways in turn on"); });
        actions.append(on);
    }
    _row->setActions(actions);
}

QCoro::Task<void> FormSourceRow::askAndTurnOn()
{
    QPointer<RoomWaysInNotifier> holder(source_rows_detail::holderOf(_state, _roomId));
    if (!holder)
        co_return;
    const EventSource source = _source;
    ConfirmAdaptiveOptions options;
    const bool confirmed = co_await confirmAdaptive(
        this, QStringLiteral("Turn the form back on?"),
        QStringLiteral("It gets a new link. The old link keeps not working, so share the new one."),
        QStringLiteral("Turn on"), std::move(options));
    if (!confirmed || !holder || holder->isDisposed())
        co_return;
    co_await holder->rotate(source);
}

QCoro::Task<void> FormSourceRow::edit()
{
    QPointer<RoomWaysInNotifier> holder(source_rows_detail::holderOf(_state, _roomId));
    const std::optional<SourceFormSettings> form = _source.form();
    if (!holder || !form)
        co_return;
    co_await showFormSourceEditor(this, source_rows_detail::formErrorReaderFor(holder, _source.id), *form,
                                  source_rows_detail::formSaveActionFor(holder, _source));
}

} // namespace tolvik
