#include "screens/room_info/room_access/room_visibility_picker.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/state_container.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kRoomVisibilityPrivateGlyph = 0xE10B;   // lock

QLabel* roomVisibilityLine(const QString& key, QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setObjectName(key);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    TextStyle style = AppleTypography::bodyStyle();
    style.size = 12;
    line->setFont(style.toFont());
    return line;
}

void roomVisibilityInk(QLabel* line, const QColor& color)
{
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, color);
    line->setPalette(palette);
}

} // namespace

QList<PickerOption> roomVisibilityOptions(const QString& workspaceName)
{
    PickerOption workspace;
    workspace.id = roomVisibilityWire(RoomVisibility::workspace);
    workspace.displayName = QStringLiteral("Open to workspace");
    workspace.description = QStringLiteral("Tasks, docs and notes made here are visible to everyone in ") + workspaceName;
    workspace.icon = glyphs::kGlobe;
    PickerOption onlyMembers;
    onlyMembers.id = roomVisibilityWire(RoomVisibility::private_);
    onlyMembers.displayName = QStringLiteral("Private");
    onlyMembers.description = QStringLiteral("Only room members");
    onlyMembers.icon = kRoomVisibilityPrivateGlyph;
    return {workspace, onlyMembers};
}

QString roomWorkspaceName(StateContainer& state, const std::optional<QString>& teamId)
{
    return state.read(workspaceNameProvider(teamId)).state().value_or(QStringLiteral("the workspace"));
}

RoomVisibilityPicker::RoomVisibilityPicker(Config config, QWidget* parent) : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("room-visibility"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new SectionLabel(QStringLiteral("Work made here"), SectionLabelDensity::panel, std::nullopt, this));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _picker = new OptionPicker(this);
    _picker->setObjectName(QStringLiteral("room-visibility-picker"));
    _picker->setSemanticLabel(QStringLiteral("Work made here"));
    _picker->setPlacement(MenuSide::bottom, MenuAlign::start);
    _picker->setMenuWidth(224);
    QPointer<RoomVisibilityPicker> self(this);
    _picker->setOnChanged([self](const QVariant& id) {
        if (self)
            self->choose(roomVisibilityFromString(id.toString()));
    });
    row->addWidget(_picker, 0, Qt::AlignVCenter);
    _spinnerSlot = new QHBoxLayout;
    _spinnerSlot->setContentsMargins(0, 0, 0, 0);
    row->addLayout(_spinnerSlot);
    row->addStretch(1);
    column->addLayout(row);

    _detail = roomVisibilityLine(QStringLiteral("room-visibility-detail"), this);
    column->addWidget(_detail);
    _error = roomVisibilityLine(QStringLiteral("room-visibility-error"), this);
    column->addWidget(_error);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { render(); });
    render();
}

void RoomVisibilityPicker::setConfig(Config config)
{
    _config = std::move(config);
    render();
}

QString RoomVisibilityPicker::detailText() const
{
    if (_config.note)
        return *_config.note;
    for (const PickerOption& option : roomVisibilityOptions(_config.workspaceName)) {
        if (option.id.toString() == roomVisibilityWire(_config.value))
            return option.description;
    }
    return QString();
}

QString RoomVisibilityPicker::errorText() const
{
    return _config.errorText.value_or(QString());
}

void RoomVisibilityPicker::choose(RoomVisibility value)
{
    if (value == _config.value || _config.readOnly)
        return;
    if (_config.onChanged)
        _config.onChanged(value);
}

void RoomVisibilityPicker::render()
{
    _picker->setOptions(roomVisibilityOptions(_config.workspaceName));
    _picker->setValue(roomVisibilityWire(_config.value));
    _picker->setReadOnly(_config.readOnly);
    _picker->setDisabled(_config.busy);
    if (_config.busy && !_spinner) {
        _spinner = new Spinner(14, currentTokens().ink(InkStep::ink40), this);
        _spinnerSlot->addWidget(_spinner, 0, Qt::AlignVCenter);
    } else if (!_config.busy && _spinner) {
        _spinner->hide();
        _spinner->deleteLater();
        _spinner = nullptr;
    }
    const AppTokens& tokens = currentTokens();
    _detail->setText(detailText());
    roomVisibilityInk(_detail, tokens.ink(InkStep::ink50));
    _error->setText(errorText());
    roomVisibilityInk(_error, tokens.color(ColorRole::Error));
    _error->setVisible(_config.errorText.has_value());
}

} // namespace tolvik
