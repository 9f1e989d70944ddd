#include "screens/settings/connectors/tool_permissions.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/connectors/tool_permission_writes.h"
#include "providers/state/failed_read_retry.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/connectors/connector_card.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/motion/app_spinner.h"
#include "providers/connectors/connectors_notifier.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kToolGroupOpenGlyph = 0xE06D;   // chevron-down
constexpr char32_t kToolGroupClosedGlyph = 0xE06F; // chevron-right

QFont toolPermissionsRowFont()
{
    return AppleTypography::role(400, 14).toFont();
}

QColor toolPermissionsMuted(const AppTokens& tokens)
{
    return tokens.ink(50);
}

// The chevron and the group's title, one tap target.
class ToolGroupToggle : public AppInteraction
{
public:
    ToolGroupToggle(QString text, bool open, QWidget* parent) : AppInteraction(parent), _text(std::move(text)), _open(open)
    {
        setObjectName(QStringLiteral("tool-group-toggle"));
        setAccessibleName(_text);
        setTouchTarget(false);
        setShrinkable(true);
        setFillWidth(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursorOverride(Qt::PointingHandCursor);
    }

protected:
    QSize contentSize() const override
    {
        const QFontMetricsF metrics(toolPermissionsRowFont());
        return QSize(static_cast<int>(22 + metrics.horizontalAdvance(_text)) + 1, 28);
    }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&) override
    {
        const AppTokens& tokens = currentTokens();
        const QRectF chevron(box.left(), box.center().y() - 7, 14, 14);
        paintAppGlyph(painter, chevron, _open ? kToolGroupOpenGlyph : kToolGroupClosedGlyph, 14,
                      toolPermissionsMuted(tokens));
        painter.setFont(toolPermissionsRowFont());
        painter.setPen(tokens.colors.label);
        const QRectF textBox(box.left() + 22, box.top(), std::max(0.0, box.width() - 22), box.height());
        const QString shown =
            QFontMetricsF(painter.font()).elidedText(_text, Qt::ElideRight, textBox.width());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    double paintOpacity() const override { return 1.0; }

private:
    QString _text;
    bool _open;
};

OptionPicker* toolChoicePicker(const QString& label, std::optional<ToolChoice> value, bool busy,
                               std::function<void(ToolChoice)> choose, QWidget* parent)
{
    auto* picker = new OptionPicker(parent);
    QList<PickerOption> options;
    for (const ToolChoice choice : toolChoices())
        options.append(PickerOption{static_cast<int>(choice), toolChoiceLabel(choice), {}, 0, {}, {}, {}, false});
    picker->setOptions(std::move(options));
    picker->setPlaceholder(PickerPlaceholder{QStringLiteral("Custom"), 0});
    picker->setValue(value ? QVariant(static_cast<int>(*value)) : QVariant());
    picker->setSemanticLabel(label);
    picker->setDisabled(busy);
    picker->setPlacement(MenuSide::bottom, MenuAlign::end);
    picker->setOnChanged([choose = std::move(choose)](const QVariant& id) {
        if (id.isValid())
            choose(static_cast<ToolChoice>(id.toInt()));
    });
    return picker;
}

SettingsText* toolPermissionsCaption(const QString& text, QWidget* parent)
{
    return new SettingsText(text, SettingsText::Role::caption, toolPermissionsMuted, parent);
}

} // namespace

ToolPermissionGroup::ToolPermissionGroup(Inputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("tool-group-") + _in.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    auto* toggle = new ToolGroupToggle(headerText(), _in.open, this);
    _toggle = toggle;
    connect(toggle, &AppInteraction::tapped, this, [this] {
        if (_in.toggle)
            _in.toggle();
    });
    header->addWidget(toggle, 1);
    const QList<ConnectorTool> tunable = adjustable();
    if (!tunable.isEmpty()) {
        const Apply apply = _in.apply;
        _groupPicker = toolChoicePicker(_in.title + QStringLiteral(" permission"), sharedChoice(), _in.busy,
                                        [apply, tunable](ToolChoice target) {
                                            if (apply)
                                                apply(tunable, target);
                                        },
                                        this);
        header->addWidget(_groupPicker, 0, Qt::AlignVCenter);
    } else if (!_in.embed) {
        _headerNote = QStringLiteral("Always asks");
        header->addWidget(toolPermissionsCaption(_headerNote, this), 0, Qt::AlignVCenter);
    }
    column->addLayout(header);

    if (!_in.open)
        return;
    for (const ConnectorTool& tool : _in.tools) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(40, 0, 0, 0);
        row->setSpacing(8);
        const QString shownName = tool.title.isEmpty() ? tool.name : tool.title;
        row->addWidget(new ConnectorTextLine(shownName, toolPermissionsRowFont, {}, this), 1);
        if (!_in.embed && tool.waivable) {
            const Apply apply = _in.apply;
            OptionPicker* picker = toolChoicePicker(shownName + QStringLiteral(" permission"), tool.effectiveChoice(),
                                                    _in.busy,
                                                    [apply, tool](ToolChoice target) {
                                                        if (apply)
                                                            apply({tool}, target);
                                                    },
                                                    this);
            _toolPickers.insert(tool.name, picker);
            row->addWidget(picker, 0, Qt::AlignVCenter);
        } else {
            QString note;
            if (!_in.embed)
                note = QStringLiteral("Always asks");
            else if (tool.teamConfirm)
                note = QStringLiteral("Waits for a team member's Confirm");
            _toolNotes.insert(tool.name, note);
            if (!note.isEmpty())
                row->addWidget(toolPermissionsCaption(note, this), 0, Qt::AlignVCenter);
        }
        column->addLayout(row);
    }
    column->addSpacing(8);
}

QList<ConnectorTool> ToolPermissionGroup::adjustable() const
{
    QList<ConnectorTool> tools;
    if (_in.embed)
        return tools;
    for (const ConnectorTool& tool : _in.tools) {
        if (tool.waivable)
            tools.append(tool);
    }
    return tools;
}

std::optional<ToolChoice> ToolPermissionGroup::sharedChoice() const
{
    std::optional<ToolChoice> shared;
    for (const ConnectorTool& tool : adjustable()) {
        if (shared && *shared != tool.effectiveChoice())
            return std::nullopt;
        shared = tool.effectiveChoice();
    }
    return shared;
}

QString ToolPermissionGroup::headerText() const
{
    return _in.title + QStringLiteral(" (") + QString::number(_in.tools.size()) + QStringLiteral(")");
}

OptionPicker* ToolPermissionGroup::toolPicker(const QString& name) const
{
    return _toolPickers.value(name);
}

QString ToolPermissionGroup::toolNote(const QString& name) const
{
    return _toolNotes.value(name);
}

ToolPermissions::ToolPermissions(QString connectorId, std::optional<QString> embedName, Options options, QWidget* parent)
    : QWidget(parent), _connectorId(std::move(connectorId)), _embedName(std::move(embedName)), _calls(std::move(options))
{
    setObjectName(QStringLiteral("tool-permissions"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    if (Scheduler* retries = _calls.retries()) {
        QPointer<ToolPermissions> self(this);
        _retry = std::make_unique<FailedReadRetry>(
            *retries,
            [self](const QString&) {
                if (self)
                    spawn(self->load(), "tool permissions reread");
            },
            [self](const QString& connectorId) { return self && self->_failed && self->_connectorId == connectorId; });
    }
    render();
    spawn(load(), "tool permissions load");
}

ToolPermissions::~ToolPermissions()
{
    if (_retry)
        _retry->stop();
}

QString ToolPermissions::embedToolsNote(const QString& embedName)
{
    return QStringLiteral("This server's tools follow ") + embedName
           + QStringLiteral("'s rules: reads and routine writes run on request, important writes wait for a team "
                            "member's Confirm.");
}

void ToolPermissions::setConnectorId(const QString& connectorId)
{
    if (connectorId == _connectorId)
        return;
    if (_retry)
        _retry->forget(_connectorId);
    _connectorId = connectorId;
    _tools.reset();
    _failed = false;
    render();
    spawn(load(), "tool permissions load");
}

std::optional<QString> ToolPermissions::cacheKey() const
{
    return _calls.cacheKey(_connectorId);
}

QString ToolPermissions::introText() const
{
    return _embedName ? embedToolsNote(*_embedName)
                      : QStringLiteral("Choose when Wendo may use this connector's tools without asking you first.");
}

ToolPermissionGroup* ToolPermissions::group(const QString& title) const
{
    return _groups.value(title);
}

QString ToolPermissions::placeholderText() const
{
    return _placeholder;
}

QCoro::Task<void> ToolPermissions::load()
{
    QPointer<ToolPermissions> self(this);
    const QString asked = _connectorId;
    const quint64 epoch = ++_loadEpoch;
    if (!_tools) {
        if (std::optional<QList<ConnectorTool>> cached = _calls.cached(asked)) {
            _tools = std::move(cached);
            render();
        }
    }
    QList<ConnectorTool> fetched;
    std::exception_ptr failure;
    try {
        fetched = co_await self->_calls.fetch(asked);
    } catch (...) {
        failure = std::current_exception();
        logCaughtFailure(logCategory("connectors.tools"), "reading a connector's tools", QtInfoMsg);
    }
    // An answer for another connector, or overtaken by a newer load, is dropped.
    if (!self || self->_connectorId != asked || self->_loadEpoch != epoch)
        co_return;
    if (failure) {
        self->_failed = true;
        if (self->_retry)
            self->_retry->readFailed(asked, failure);
        self->render();
        co_return;
    }
    self->_failed = false;
    if (self->_retry)
        self->_retry->readSucceeded(asked);
    self->place(fetched);
}

void ToolPermissions::place(const QList<ConnectorTool>& tools)
{
    _tools = tools;
    render();
    _calls.keep(_connectorId, tools);
}

QCoro::Task<void> ToolPermissions::apply(QList<ConnectorTool> tools, ToolChoice target)
{
    const ToolPermissionWrites writes(tools, target);
    if (_busy || !writes.needsWrite() || !_tools)
        co_return;
    QPointer<ToolPermissions> self(this);
    _busy = true;
    const QList<ConnectorTool> before = *_tools;
    const QList<ConnectorTool> after = ConnectorToolPermissions::afterWrites(before, writes);
    place(after);

    std::exception_ptr failure;
    try {
        co_await self->_calls.write(writes);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (SnackBarHost* snacks = SnackBarHost::forWidget(self))
            snacks->show(SnackBarRequest{ConnectorsNotifier::failureText(failure), {}, {}, 4000});
        self->_busy = false;
        self->place(before);
        spawn(self->load(), "tool permissions reload");
        co_return;
    }
    self->_busy = false;
    self->render();
}

void ToolPermissions::render()
{
    discardLayoutItems(_column);
    _groups.clear();
    _placeholder.clear();
    // A connector without tools shows nothing at all; the empty layout takes no room.
    if (_tools && _tools->isEmpty())
        return;
    _column->addWidget(new AppSectionHeader(QStringLiteral("Tool permissions")));
    auto* intro = toolPermissionsCaption(introText(), this);
    intro->setObjectName(QStringLiteral("tool-permissions-intro"));
    _column->addWidget(intro);
    _column->addSpacing(8);

    QList<QWidget*> rows;
    if (!_tools) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 12, 16, 12);
        line->setSpacing(8);
        if (_failed) {
            _placeholder = QStringLiteral("Couldn't load this connector's tools.");
            line->addWidget(new SettingsText(_placeholder, SettingsText::Role::body, toolPermissionsMuted, row), 1);
            auto* retry = new AppButton(QStringLiteral("Retry"), row);
            retry->setObjectName(QStringLiteral("tool-permissions-retry"));
            retry->setVariant(AppButtonVariant::ghost);
            retry->setSize(AppButtonSize::sm);
            QPointer<ToolPermissions> self(this);
            connect(retry, &AppInteraction::tapped, this, [self] {
                if (!self)
                    return;
                self->_failed = false;
                self->render();
                spawn(self->load(), "tool permissions retry");
            });
            line->addWidget(retry, 0, Qt::AlignVCenter);
        } else {
            _placeholder = QStringLiteral("Loading…");
            auto* spinner = new AppSpinner(AppSpinnerSize::sm, row);
            line->addWidget(spinner);
            line->addWidget(new SettingsText(_placeholder, SettingsText::Role::body, toolPermissionsMuted, row), 1);
        }
        rows.append(row);
    } else {
        const std::pair<QString, bool> kinds[] = {{QStringLiteral("Read-only tools"), true},
                                                  {QStringLiteral("Write/delete tools"), false}};
        QPointer<ToolPermissions> self(this);
        for (const auto& kind : kinds) {
            // Named copies, not a structured binding: a lambda below captures the title, which
            // clang 14 refuses for a binding.
            const QString& title = kind.first;
            const bool read = kind.second;
            ToolPermissionGroup::Inputs inputs;
            inputs.title = title;
            for (const ConnectorTool& tool : *_tools) {
                if (tool.isRead == read)
                    inputs.tools.append(tool);
            }
            if (inputs.tools.isEmpty())
                continue;
            inputs.embed = _embedName.has_value();
            inputs.busy = _busy;
            inputs.open = _openGroups.contains(title);
            inputs.apply = [self](const QList<ConnectorTool>& tools, ToolChoice target) {
                if (self)
                    spawn(self->apply(tools, target), "tool permissions apply");
            };
            inputs.toggle = [self, title] {
                if (!self)
                    return;
                if (!self->_openGroups.remove(title))
                    self->_openGroups.insert(title);
                self->render();
            };
            auto* group = new ToolPermissionGroup(std::move(inputs));
            _groups.insert(title, group);
            rows.append(group);
        }
    }
    _column->addWidget(new ConnectorCard(rows, this));
}

} // namespace tolvik
