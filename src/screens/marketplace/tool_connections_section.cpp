#include "screens/marketplace/tool_connections_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/marketplace/tool_detail_notifier.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_mark.h"
#include "widgets/menus/menu_row.h"
#include "widgets/routing/navigator.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/plain_text_label.h"

#include <nlohmann/json.hpp>

#include <QAccessible>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kToolConnLinkGlyph = 0xE102;   // link
constexpr char32_t kToolConnStatusGlyph = 0xE07C; // check-circle
constexpr int kToolConnStatusSpacing = 4;
constexpr int kToolConnRowSpacing = 8;
constexpr char32_t kToolConnRemoveGlyph = 0xE18D; // trash-2
constexpr char32_t kToolConnTeamGlyph = 0xE1A4;   // users
constexpr char32_t kToolConnUserGlyph = 0xE19F;   // user

void toolConnSay(const QPointer<SnackBarHost>& host, const QString& text)
{
    if (host)
        host->show(SnackBarRequest{text});
}

QColor toolConnMuted()
{
    return currentTokens().colors.secondaryLabel;
}

QLabel* toolConnText(const QString& text, const QColor& ink, int size, bool bold = false)
{
    QLabel* label = plainTextLabel(text, ink, size, bold);
    label->setWordWrap(true);
    return label;
}

QString toolConnWorkspace(const std::optional<QString>& name)
{
    return name.value_or(QStringLiteral("this workspace"));
}

Navigator* toolConnNavigator(QWidget* context)
{
    for (QWidget* w = context; w; w = w->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(w))
            return navigator;
    return nullptr;
}

} // namespace

QList<ToolConnectionScope> toolConnectionScopes(const ToolDetailState& state, bool isAdmin)
{
    QList<ToolConnectionScope> scopes;
    if (state.teamInstallationId && isAdmin)
        scopes.append({ToolScope::team, *state.teamInstallationId});
    if (state.userInstallationId)
        scopes.append({ToolScope::user, *state.userInstallationId});
    return scopes;
}

QString toolConnectionsBlurb(const QString& name, const QList<ConnectionMethod>& methods)
{
    const bool cli = std::any_of(methods.begin(), methods.end(),
                                 [](const ConnectionMethod& m) { return m.kind == QLatin1String("cli"); });
    const bool http = std::any_of(methods.begin(), methods.end(),
                                  [](const ConnectionMethod& m) { return m.kind == QLatin1String("http"); });
    if (!cli)
        return QStringLiteral("Wendo reads ") + name
            + QStringLiteral(" with these credentials, and only the calls the catalog allows.");
    if (http)
        return QStringLiteral("Wendo reads ") + name
            + QStringLiteral(" with these credentials, and only what the catalog allows. The API method is called from "
                             "Tolvik; the command-line one runs on a cloud computer.");
    return QStringLiteral("Wendo uses ") + name
        + QStringLiteral(" with these credentials, on a cloud computer where it runs a command-line tool, and only the "
                         "reads the catalog allows.");
}

ToolConnectionStatus toolConnectionStatus(const ToolConnection& connection)
{
    if (connection.status == QLatin1String("healthy"))
        return {QStringLiteral("Connected"), ToolConnectionStatus::Tone::success};
    if (connection.status == QLatin1String("pending"))
        return {QStringLiteral("Checked the first time Wendo runs it"), ToolConnectionStatus::Tone::muted};
    return {connection.lastErrorCode.value_or(connection.status), ToolConnectionStatus::Tone::warning};
}

// --- a connection row ---

ToolConnectionRow::ToolConnectionRow(QPointer<ToolDetailNotifier> holder, ToolConnection connection,
                                     std::optional<QString> workspaceName, bool removable, QWidget* parent)
    : QWidget(parent), _holder(std::move(holder)), _connection(std::move(connection)), _removable(removable)
{
    setObjectName(QStringLiteral("toolConnectionRow_") + _connection.id);
    const ThemePackColors& colors = currentTokens().colors;
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(kToolConnRowSpacing);
    line->addWidget(new GlyphLabel(kToolConnLinkGlyph, 16, toolConnMuted), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    QLabel* name = plainTextLabel(_connection.displayName, colors.label, 14);
    name->setObjectName(QStringLiteral("toolConnectionName"));
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(name);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(kToolConnStatusSpacing);
    const ToolConnectionStatus status = toolConnectionStatus(_connection);
    const QColor tone = status.tone == ToolConnectionStatus::Tone::success ? colors.success
        : status.tone == ToolConnectionStatus::Tone::warning               ? colors.warning
                                                                           : colors.secondaryLabel;
    auto* mark = new GlyphLabel(kToolConnStatusGlyph, 12, [tone] { return tone; });
    mark->setObjectName(QStringLiteral("toolConnectionStatusMark"));
    mark->setProperty("toneColor", tone);
    QLabel* statusText = plainTextLabel(status.text, colors.secondaryLabel, 12);
    statusText->setObjectName(QStringLiteral("toolConnectionStatus"));
    auto* tag = _connection.scope == ToolScope::team ? new ScopeTag(SettingScope::workspace, workspaceName.value_or(QString()))
                                                     : new ScopeTag(SettingScope::personal);
    tag->setObjectName(QStringLiteral("toolConnectionScope"));
    // The mark and the tag sit on the text's first line; a wrapped status runs on below it.
    const int textLine = QFontMetrics(statusText->font()).height();
    const int markHeight = mark->sizeHint().height();
    const int tagHeight = tag->sizeHint().height();
    const int base = std::max({0, (markHeight - textLine) / 2, (tagHeight - textLine) / 2});
    const auto onFirstLine = [statusLine](QWidget* part, int top) {
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, top, 0, 0);
        column->setSpacing(0);
        column->addWidget(part);
        column->addStretch(1);
        statusLine->addLayout(column);
    };
    _name = name;
    _statusMark = mark;
    _statusText = statusText;
    _statusTag = tag;
    onFirstLine(mark, base + (textLine - markHeight) / 2);
    onFirstLine(statusText, base);
    onFirstLine(tag, base + (textLine - tagHeight) / 2);
    statusLine->addStretch(1);
    text->addLayout(statusLine);
    line->addLayout(text, 1);
    if (_removable) {
        _remove = new AppIconButton(kToolConnRemoveGlyph, QStringLiteral("Remove ") + _connection.displayName);
        _remove->setObjectName(QStringLiteral("toolConnectionRemove"));
        connect(_remove, &AppInteraction::tapped, this, &ToolConnectionRow::remove);
        line->addWidget(_remove, 0, Qt::AlignVCenter);
        _spinner = new AppSpinner(AppSpinnerSize::sm);
        _spinner->setFixedSize(14, 14);
        _spinner->setObjectName(QStringLiteral("toolConnectionRemoving"));
        line->addWidget(_spinner, 0, Qt::AlignVCenter);
        placeEnd();
    }
}

ToolConnectionRow::~ToolConnectionRow()
{
    _alive.invalidate();
}

void ToolConnectionRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitStatus();
}

void ToolConnectionRow::fitStatus()
{
    // A wrapped label asks for a quarter of a line when its text is short: the status gets the one
    // line it needs, as far as the row has room, and wraps only past that.
    // Measured from the row's own width: the column may still be held wide by the last minimum.
    int end = 0;
    if (QWidget* shown = _removing ? static_cast<QWidget*>(_spinner) : static_cast<QWidget*>(_remove))
        end = shown->sizeHint().width() + kToolConnRowSpacing;
    const int column = width() - _name->mapTo(this, QPoint(0, 0)).x() - end;
    const int room = column - _statusMark->sizeHint().width() - _statusTag->sizeHint().width() - 3 * kToolConnStatusSpacing;
    const int oneLine = QFontMetrics(_statusText->font()).horizontalAdvance(_statusText->text()) + 1;
    const int wanted = std::max(0, std::min(oneLine, room));
    if (_statusText->minimumWidth() != wanted)
        _statusText->setMinimumWidth(wanted);
}

void ToolConnectionRow::placeEnd()
{
    if (_remove)
        _remove->setVisible(!_removing);
    if (_spinner)
        _spinner->setVisible(_removing);
}

void ToolConnectionRow::remove()
{
    if (_removing || !_holder)
        return;
    _removing = true;
    placeEnd();
    const QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    const QString name = _connection.displayName;
    QCoro::Task<void> work = _holder->disconnect(_connection.id);
    spawn([](QCoro::Task<void> work, QPointer<SnackBarHost> snacks, QString name, AliveGuard alive,
             QPointer<ToolConnectionRow> self) -> QCoro::Task<void> {
              try {
                  co_await std::move(work);
                  toolConnSay(snacks, name + QStringLiteral(" removed"));
              } catch (...) {
                  const std::exception_ptr error = std::current_exception();
                  toolConnSay(snacks, ToolDetailNotifier::refusalText(error).value_or(QStringLiteral("Couldn't remove ") + name));
              }
              if (alive.isAlive() && self) {
                  self->_removing = false;
                  self->placeEnd();
              }
          }(std::move(work), snacks, name, _alive.guard(), QPointer<ToolConnectionRow>(this)),
          "tool connection remove");
}

// --- a method's form ---

ToolConnectionForm::ToolConnectionForm(QPointer<ToolDetailNotifier> holder, StoreTool tool, ConnectionMethod method,
                                       QString installationId, std::optional<QString> returnRoomId, QWidget* parent)
    : QWidget(parent), _holder(std::move(holder)), _tool(std::move(tool)), _method(std::move(method)),
      _installationId(std::move(installationId)), _returnRoomId(std::move(returnRoomId))
{
    setObjectName(QStringLiteral("toolConnectionForm_") + _method.key);
    const ThemePackColors& colors = currentTokens().colors;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    if (_method.label) {
        QLabel* label = toolConnText(*_method.label, colors.label, 12, true);
        label->setObjectName(QStringLiteral("toolConnectionMethod"));
        column->addWidget(label);
    }
    _name = new AppInput;
    _name->setObjectName(QStringLiteral("toolConnectionNameInput"));
    _name->setLabel(QStringLiteral("Name it"));
    _name->setHintText(_tool.name + QStringLiteral(" production"));
    column->addWidget(_name);
    _inputs.append(_name);
    const auto addField = [&](const ConnectionField& field, bool secret) {
        auto* input = new AppInput;
        input->setObjectName(QStringLiteral("toolConnectionField_") + field.name);
        input->setLabel(field.label);
        input->setObscureText(secret);
        if (field.help)
            input->setSupportText(*field.help);
        if (!secret && field.type == QLatin1String("url"))
            input->editor()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
        connect(input, &AppInput::textChanged, this, [this] { refresh(); });
        column->addWidget(input);
        _inputs.append(input);
        if (AppInput* earlier = _values.value(field.name))
            earlier->hide(); // the later field of the same name is the one sent
        _values.insert(field.name, input);
    };
    for (const ConnectionField& field : _method.credentialFields)
        addField(field, true);
    for (const ConnectionField& field : _method.configFields)
        addField(field, false);
    _errorLabel = toolConnText(QString(), colors.destructive, 12);
    _errorLabel->setObjectName(QStringLiteral("toolConnectionError"));
    _errorLabel->hide();
    column->addWidget(_errorLabel);
    _button = new SmallButton(QStringLiteral("Connect"), SmallButtonTone::primary);
    _button->setObjectName(QStringLiteral("toolConnectionConnect"));
    connect(_button, &AppInteraction::tapped, this, &ToolConnectionForm::save);
    auto* buttonLine = new QHBoxLayout;
    buttonLine->addWidget(_button);
    buttonLine->addStretch(1);
    column->addLayout(buttonLine);
    refresh();
}

ToolConnectionForm::~ToolConnectionForm()
{
    _alive.invalidate();
}

bool ToolConnectionForm::isReady() const
{
    return std::all_of(_values.begin(), _values.end(),
                       [](const AppInput* input) { return !input->text().trimmed().isEmpty(); });
}

void ToolConnectionForm::refresh()
{
    for (AppInput* input : _inputs)
        input->setFieldEnabled(!_saving);
    _button->setLabel(_error ? QStringLiteral("Try again") : QStringLiteral("Connect"));
    _button->setLoading(_saving);
    _button->setInteractionEnabled(isReady() && !_saving);
    const QString shown = _error.value_or(QString());
    if (_errorLabel->text() != shown) {
        _errorLabel->setText(shown);
        if (!shown.isEmpty()) {
            QAccessibleEvent announce(_errorLabel, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&announce);
        }
    }
    _errorLabel->setVisible(_error.has_value());
}

void ToolConnectionForm::save()
{
    if (_saving || !isReady() || !_holder)
        return;
    const QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    _saving = true;
    _error.reset();
    refresh();
    const QString typedName = _name->text().trimmed();
    const QString displayName = typedName.isEmpty() ? _tool.name : typedName;
    QHash<QString, QString> typed;
    for (auto it = _values.constBegin(); it != _values.constEnd(); ++it)
        if (it.value())
            typed.insert(it.key(), it.value()->text());
    QCoro::Task<bool> work = _holder->connect(_method.configFrom(typed), _method.credentialsFrom(typed), displayName,
                                              _installationId, _method, _returnRoomId);
    spawn([](QCoro::Task<bool> work, QPointer<SnackBarHost> snacks, AliveGuard alive,
             QPointer<ToolConnectionForm> self, QString toolName, bool hasReturnRoom) -> QCoro::Task<void> {
              std::optional<QString> failure;
              bool resumed = false;
              try {
                  resumed = co_await std::move(work);
              } catch (...) {
                  const std::exception_ptr error = std::current_exception();
                  failure = ToolDetailNotifier::refusalText(error).value_or(QStringLiteral("Couldn't connect ") + toolName
                                                                             + QStringLiteral("."));
              }
              const bool shown = alive.isAlive() && self;
              if (!failure) {
                  if (shown) {
                      for (AppInput* input : self->_inputs)
                          input->setText(QString());
                  }
                  if (hasReturnRoom && resumed) {
                      toolConnSay(snacks, toolName + QStringLiteral(" connected - Wendo is picking the work back up"));
                      if (shown) {
                          if (Navigator* navigator = toolConnNavigator(self); navigator && navigator->canPop())
                              navigator->pop();
                      }
                  } else {
                      toolConnSay(snacks, toolName + QStringLiteral(" connected"));
                  }
              }
              if (alive.isAlive() && self) {
                  self->_error = failure;
                  self->_saving = false;
                  self->refresh();
              }
          }(std::move(work), snacks, _alive.guard(), QPointer<ToolConnectionForm>(this), _tool.name, _returnRoomId.has_value()),
          "tool connect");
}

// --- the section ---

ToolConnectionsSection::ToolConnectionsSection(ToolDetailNotifier& holder, const ToolDetailState& state,
                                               ToolConnectionsContext context, std::optional<QString> returnRoomId,
                                               QWidget* parent)
    : WalletCard(parent), _holder(&holder), _state(std::make_unique<ToolDetailState>(state)),
      _context(std::move(context)), _returnRoomId(std::move(returnRoomId))
{
    setObjectName(QStringLiteral("toolConnectionsSection"));
    column()->setSpacing(0);
    _title = plainTextLabel(QString(), currentTokens().colors.label, 15, true);
    _title->setObjectName(QStringLiteral("toolConnectionsTitle"));
    column()->addWidget(_title);
    column()->addSpacing(4);
    _blurb = toolConnText(QString(), toolConnMuted(), 12);
    _blurb->setObjectName(QStringLiteral("toolConnectionsBlurb"));
    column()->addWidget(_blurb);
    rebuild();
}

ToolConnectionsSection::~ToolConnectionsSection() = default;

void ToolConnectionsSection::setState(const ToolDetailState& state, ToolConnectionsContext context)
{
    *_state = state;
    _context = std::move(context);
    rebuild();
}

void ToolConnectionsSection::chooseScope(ToolScope scope)
{
    _chosen = scope;
    rebuild();
}

std::optional<ToolConnectionScope> ToolConnectionsSection::currentScope() const
{
    const QList<ToolConnectionScope> usable = toolConnectionScopes(*_state, _context.isAdmin);
    for (const ToolConnectionScope& each : usable)
        if (each.scope == _chosen)
            return each;
    if (!usable.isEmpty())
        return usable.first();
    return std::nullopt;
}

QWidget* ToolConnectionsSection::scopePicker(const ToolConnectionScope& current)
{
    const QString workspace = QStringLiteral("For ") + toolConnWorkspace(_context.workspaceName);
    const auto titleOf = [workspace](ToolScope scope) {
        return scope == ToolScope::team ? workspace : QStringLiteral("Just for me");
    };
    const auto glyphOf = [](ToolScope scope) { return scope == ToolScope::team ? kToolConnTeamGlyph : kToolConnUserGlyph; };
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::end;
    options.width = 256;
    QPointer<ToolConnectionsSection> self(this);
    const ToolScope shown = current.scope;
    auto* menu = new AnchoredMenu(
        [titleOf, glyphOf, shown](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new SmallButton(titleOf(shown), SmallButtonTone::ghost);
            trigger->setObjectName(QStringLiteral("toolConnectionScopeTrigger"));
            trigger->setIcon(glyphOf(shown));
            QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller] { controller.toggle(); });
            return trigger;
        },
        [self, titleOf, glyphOf, shown](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (ToolScope scope : {ToolScope::team, ToolScope::user}) {
                auto* row = new MenuRow(titleOf(scope));
                row->setObjectName(scope == ToolScope::team ? QStringLiteral("toolConnectionScopeTeam")
                                                            : QStringLiteral("toolConnectionScopeUser"));
                row->setSubtitle(scope == ToolScope::team ? QStringLiteral("Every member can use it")
                                                          : QStringLiteral("Only you can use it"));
                row->setLeading(MenuMark::ofGlyph(glyphOf(scope)));
                row->setSelected(scope == shown);
                QObject::connect(row, &AppInteraction::tapped, row, [self, scope, &controller] {
                    controller.close();
                    if (self) {
                        // The picker is rebuilt with the section: after the menu has let go of this row.
                        QMetaObject::invokeMethod(
                            self.data(), [self, scope] { if (self) self->chooseScope(scope); }, Qt::QueuedConnection);
                    }
                });
                rows.append(row);
            }
            return rows;
        },
        options);
    menu->setObjectName(QStringLiteral("toolConnectionScopePicker"));
    return menu;
}

void ToolConnectionsSection::rebuild()
{
    const ThemePackColors& colors = currentTokens().colors;
    const QString name = _state->tool ? _state->tool->name : QString();
    const QList<ConnectionMethod> methods = _state->selfServeMethods();
    _title->setText(QStringLiteral("Connect ") + name);
    _blurb->setText(toolConnectionsBlurb(name, methods));

    // Rows and forms outlive the body they sit in, so a running removal or save and typed values stay.
    for (const QPointer<ToolConnectionRow>& row : std::as_const(_rows))
        if (row) {
            row->hide();
            row->setParent(this);
        }
    for (const QPointer<ToolConnectionForm>& form : std::as_const(_forms))
        if (form) {
            form->hide();
            form->setParent(this);
        }
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("toolConnectionsBody"));
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    QMap<QString, QPointer<ToolConnectionRow>> rows;
    if (!_state->connections.isEmpty()) {
        body->addSpacing(16);
        for (const ToolConnection& connection : _state->connections) {
            const bool removable = connection.scope == ToolScope::user || _context.isAdmin;
            // A row's only state is a running removal: keep that one, draw the rest afresh.
            QPointer<ToolConnectionRow> row = _rows.value(connection.id);
            if (row && !row->isRemoving()) {
                row->deleteLater();
                row = nullptr;
            }
            if (!row)
                row = new ToolConnectionRow(_holder, connection, _context.workspaceName, removable);
            body->addWidget(row);
            row->show();
            rows.insert(connection.id, row);
        }
    }
    for (auto it = _rows.begin(); it != _rows.end(); ++it)
        if (it.value() && !rows.contains(it.key()))
            it.value()->deleteLater();
    _rows = rows;
    body->addSpacing(16);

    QMap<QString, QPointer<ToolConnectionForm>> forms;
    const std::optional<ToolConnectionScope> current = currentScope();
    if (!current) {
        const QString sentence = !_state->teamInstallationId
            ? QString(QStringLiteral("Add ") + name + QStringLiteral(" to your stack first, then connect it here."))
            : QString(QStringLiteral("Only a team owner or admin can connect ") + name + QStringLiteral(" for ")
                      + toolConnWorkspace(_context.workspaceName) + QStringLiteral("."));
        QLabel* line = toolConnText(sentence, colors.secondaryLabel, 13);
        line->setObjectName(QStringLiteral("toolConnectionsUnavailable"));
        body->addWidget(line);
    } else {
        if (toolConnectionScopes(*_state, _context.isAdmin).size() > 1) {
            auto* pickerLine = new QHBoxLayout;
            pickerLine->addStretch(1);
            pickerLine->addWidget(scopePicker(*current));
            body->addLayout(pickerLine);
        }
        for (const ConnectionMethod& method : methods) {
            const QString key = method.key + QLatin1Char(':') + current->installationId;
            QPointer<ToolConnectionForm> form = _forms.value(key);
            if (!form)
                form = new ToolConnectionForm(_holder, *_state->tool, method, current->installationId, _returnRoomId);
            body->addWidget(form);
            form->show();
            forms.insert(key, form);
        }
    }
    for (auto it = _forms.begin(); it != _forms.end(); ++it)
        if (it.value() && !forms.contains(it.key()))
            it.value()->deleteLater();
    _forms = forms;
    column()->addWidget(_body);
}

} // namespace tolvik
