#include "screens/settings/workspace/workspace_server_page.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/teams/team.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/teams/invite_card_parts.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kWorkspaceServerGlyph = 0xE153;        // server
constexpr char32_t kWorkspaceServerProvisionGlyph = 0xE286; // rocket
constexpr char32_t kWorkspaceServerCopyGlyph = 0xE09E;    // copy
constexpr char32_t kWorkspaceServerEditGlyph = 0xE1F9;    // pencil
constexpr char32_t kWorkspaceServerStartGlyph = 0xE13C;   // play
constexpr char32_t kWorkspaceServerStopGlyph = 0xE167;    // square
constexpr char32_t kWorkspaceServerDeleteGlyph = 0xE18E;  // trash-2
constexpr char32_t kWorkspaceServerCreditsGlyph = 0xE097; // coins
constexpr char32_t kWorkspaceServerEmptyGlyph = 0xE193;   // alert-triangle
constexpr int kWorkspaceServerFullCredits = 1000;
constexpr int kWorkspaceServerLabelColumn = 110;

Brightness workspaceServerBrightness()
{
    return ThemeController::instance().brightness();
}

// Server values are remote text: never markup.
ThemedLabel* workspaceServerText(const QString& text, const TextStyle& style, ColorRole role, QWidget* parent)
{
    ThemedLabel* label = teamsText(text, style, role, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

ThemedLabel* workspaceServerColoured(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [color] { return color; }, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A thin bar filled to a fraction.
class WorkspaceServerProgressLine final : public QWidget
{
public:
    WorkspaceServerProgressLine(double fraction, QColor color, QWidget* parent)
        : QWidget(parent), _fraction(fraction), _color(std::move(color))
    {
        setFixedHeight(4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor track = _color;
        track.setAlphaF(0.18);
        const QRectF box = rect();
        painter.setBrush(track);
        painter.drawRoundedRect(box, 2, 2);
        if (_fraction > 0) {
            painter.setBrush(_color);
            painter.drawRoundedRect(QRectF(box.left(), box.top(), box.width() * _fraction, box.height()), 2, 2);
        }
    }

private:
    double _fraction;
    QColor _color;
};

QWidget* workspaceServerProvisionCard(const WorkspaceServerPageInputs& inputs, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("workspace-server-provision"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignHCenter);
    if (inputs.provisioning) {
        column->addWidget(new AppSpinner(AppSpinnerSize::lg, box), 0, Qt::AlignHCenter);
        auto* status = workspaceServerText(inputs.provisioningStatus, AppleTypography::bodyStyle(), ColorRole::Accent, box);
        status->setObjectName(QStringLiteral("workspace-server-provision-status"));
        status->setAlignment(Qt::AlignHCenter);
        column->addWidget(status, 0, Qt::AlignHCenter);
        auto* wait = workspaceServerText(QStringLiteral("This takes 3-5 minutes. Please wait..."),
                                         AppleTypography::bodySmStyle(), ColorRole::TextSecondary, box);
        column->addWidget(wait, 0, Qt::AlignHCenter);
    } else {
        column->addWidget(new GlyphLabel(
                              kWorkspaceServerGlyph, 40,
                              [] { return currentTokens().color(ColorRole::TextSecondary); }, box),
                          0, Qt::AlignHCenter);
        column->addWidget(workspaceServerText(QStringLiteral("No server configured"), AppleTypography::listTitleStyle(),
                                              ColorRole::TextPrimary, box),
                          0, Qt::AlignHCenter);
        column->addWidget(workspaceServerText(QStringLiteral("Create a ")
                                                  + QLatin1String(kTeamHostingProviderName)
                                                  + QStringLiteral(" container with 1000 free credits"),
                                              AppleTypography::bodySmStyle(), ColorRole::TextSecondary, box),
                          0, Qt::AlignHCenter);
        auto* provision = new AppButton(QStringLiteral("Provision Server"), box);
        provision->setObjectName(QStringLiteral("workspace-server-provision-button"));
        provision->setIcon(kWorkspaceServerProvisionGlyph);
        const auto start = inputs.provision;
        QObject::connect(provision, &AppInteraction::tapped, box, [start] {
            if (start)
                start();
        });
        column->addWidget(provision, 0, Qt::AlignHCenter);
    }
    return new AppCard(box, parent);
}

QWidget* workspaceServerCard(const Team& team, const WorkspaceServerPageInputs& inputs, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("workspace-server-card"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(new WorkspaceServerCreditBar(team.serverCredits, box));

    auto addRow = [box, column](const QString& key, WorkspaceServerConfigRow::Options options) {
        auto* row = new WorkspaceServerConfigRow(std::move(options), box);
        row->setObjectName(key);
        column->addWidget(row);
        return row;
    };
    addRow(QStringLiteral("workspace-server-url"), {QStringLiteral("Server URL"), team.serverUrl.value_or(QString()),
                                                    std::nullopt, true, {}});
    if (inputs.token && !inputs.token->isEmpty()) {
        addRow(QStringLiteral("workspace-server-token"),
               {QStringLiteral("Server Token"), workspaceServerMaskedToken(*inputs.token), *inputs.token, true, {}});
    } else {
        addRow(QStringLiteral("workspace-server-token"),
               {QStringLiteral("Server Token"), QStringLiteral("Not set"), std::nullopt, false, {}});
    }
    if (team.machineRegion && !team.machineRegion->isEmpty()) {
        addRow(QStringLiteral("workspace-server-region"),
               {QStringLiteral("Region"), workspaceServerRegionLabel(*team.machineRegion), std::nullopt, false, {}});
    }
    const QString character = team.aiCharacterName && !team.aiCharacterName->isEmpty() ? *team.aiCharacterName
                                                                                         : QStringLiteral("Default");
    addRow(QStringLiteral("workspace-server-character"),
           {QStringLiteral("AI Character"), character, std::nullopt, false, inputs.editCharacter});
    addRow(QStringLiteral("workspace-server-model"),
           {QStringLiteral("AI Model"), workspaceServerModelLine(team), std::nullopt, false, inputs.editModel});

    // Whether it counts as running is taken now, as drawn.
    const bool running = workspaceServerRunning(team.serverStatus);
    auto* toggle = new AppButton(running ? QStringLiteral("Stop") : QStringLiteral("Start"), box);
    toggle->setObjectName(QStringLiteral("workspace-server-toggle"));
    toggle->setVariant(running ? AppButtonVariant::destructive : AppButtonVariant::primary);
    toggle->setFullWidth(true);
    toggle->setIcon(running ? kWorkspaceServerStopGlyph : kWorkspaceServerStartGlyph);
    toggle->setLoading(inputs.busy);
    toggle->setInteractionEnabled(!inputs.busy);
    const auto startOrStop = inputs.startOrStop;
    QObject::connect(toggle, &AppInteraction::tapped, box, [startOrStop, running] {
        if (startOrStop)
            startOrStop(running);
    });
    column->addWidget(toggle);

    if (inputs.isOwner && team.isProvisioned()) {
        auto* destroy = new AppButton(QStringLiteral("Destroy Server"), box);
        destroy->setObjectName(QStringLiteral("workspace-server-destroy"));
        destroy->setVariant(AppButtonVariant::ghost);
        destroy->setFullWidth(true);
        destroy->setIcon(kWorkspaceServerDeleteGlyph);
        destroy->setForegroundColor(AppleColors::getDestructive(workspaceServerBrightness()));
        const auto onDestroy = inputs.destroy;
        QObject::connect(destroy, &AppInteraction::tapped, box, [onDestroy] {
            if (onDestroy)
                onDestroy();
        });
        column->addWidget(destroy);
    }
    return new AppCard(box, parent);
}

QHBoxLayout* workspaceServerDialogActions(QDialog* dialog)
{
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new AppButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("workspace-server-dialog-cancel"));
    cancel->setVariant(AppButtonVariant::ghost);
    auto* save = new AppButton(QStringLiteral("Save"), dialog);
    save->setObjectName(QStringLiteral("workspace-server-dialog-save"));
    actions->addWidget(cancel);
    actions->addWidget(save);
    QObject::connect(cancel, &AppInteraction::tapped, dialog, &QDialog::reject);
    QObject::connect(save, &AppInteraction::tapped, dialog, &QDialog::accept);
    return actions;
}

} // namespace

QString workspaceServerRegionLabel(const QString& code)
{
    static const std::pair<const char*, const char*> labels[] = {
        {"sjc", "San Jose, US"},  {"lax", "Los Angeles, US"}, {"ord", "Chicago, US"}, {"iad", "Ashburn, US"},
        {"ams", "Amsterdam, NL"}, {"lhr", "London, UK"},      {"fra", "Frankfurt, DE"}, {"sin", "Singapore"},
        {"nrt", "Tokyo, JP"},     {"syd", "Sydney, AU"},      {"bom", "Mumbai, IN"},
    };
    for (const auto& [known, place] : labels) {
        if (code == QLatin1String(known))
            return code + QStringLiteral(" - ") + QLatin1String(place);
    }
    return code;
}

QString workspaceServerMaskedToken(const QString& token)
{
    return QString(20, QLatin1Char('*')) + (token.size() <= 4 ? token : token.right(4));
}

bool workspaceServerRunning(const QString& status)
{
    return status == QLatin1String("online") || status == QLatin1String("configured");
}

QString workspaceServerModelLine(const Team& team)
{
    const QString name = team.aiModelName && !team.aiModelName->isEmpty() ? *team.aiModelName : QStringLiteral("default");
    return team.aiModelProviderChoice().value_or(QStringLiteral("default")) + QStringLiteral(" / ") + name;
}

WorkspaceServerCredits workspaceServerCredits(qint64 credits)
{
    WorkspaceServerCredits level;
    level.fraction = std::clamp(static_cast<double>(credits) / kWorkspaceServerFullCredits, 0.0, 1.0);
    level.depleted = credits < 1;
    level.low = credits < 100;
    return level;
}

ServerConfigChanges workspaceServerModelChanges(const QString& provider, const QString& name)
{
    ServerConfigChanges changes;
    changes.aiModelProvider = provider.isEmpty() ? QStringLiteral("fireworks") : provider;
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        changes.aiModelName = trimmed;
    return changes;
}

ServerConfigChanges workspaceServerCharacterChanges(const QString& name, const QString& prompt)
{
    ServerConfigChanges changes;
    if (!name.trimmed().isEmpty())
        changes.aiCharacterName = name.trimmed();
    if (!prompt.trimmed().isEmpty())
        changes.aiCharacterPrompt = prompt.trimmed();
    return changes;
}

// ---- configuration row ----

WorkspaceServerConfigRow::WorkspaceServerConfigRow(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(8);
    _label = workspaceServerText(_options.label, AppleTypography::metaStyle(), ColorRole::TextSecondary, this);
    auto* value = workspaceServerText(_options.value, AppleTypography::bodySmStyle(), ColorRole::TextPrimary, this);
    value->setObjectName(QStringLiteral("workspace-server-value"));
    value->setWordWrap(false);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setMinimumWidth(0);
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _value = value;
    if (_options.copyable || _options.onEdit) {
        _actions = new QWidget(this);
        auto* line = new QHBoxLayout(_actions);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        if (_options.copyable) {
            auto* copyButton = new AppIconButton(kWorkspaceServerCopyGlyph, QStringLiteral("Copy"), _actions);
            copyButton->setObjectName(QStringLiteral("workspace-server-copy"));
            connect(copyButton, &AppInteraction::tapped, this, &WorkspaceServerConfigRow::copy);
            line->addWidget(copyButton);
        }
        if (_options.onEdit) {
            auto* edit = new AppIconButton(kWorkspaceServerEditGlyph, QStringLiteral("Edit"), _actions);
            edit->setObjectName(QStringLiteral("workspace-server-edit"));
            connect(edit, &AppInteraction::tapped, this, [this] {
                if (_options.onEdit)
                    _options.onEdit();
            });
            line->addWidget(edit);
        }
    }
    arrange(false);
}

void WorkspaceServerConfigRow::copy()
{
    if (!_options.copyable)
        return;
    copyTextToClipboard(_options.copyValue.value_or(_options.value));
    if (SnackBarHost* host = SnackBarHost::forWidget(this))
        host->show(SnackBarRequest{QStringLiteral("Copied"), {}, {}, 1000});
}

void WorkspaceServerConfigRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool stacked = event->size().width() < kWideFrom;
    if (stacked != _stacked)
        arrange(stacked);
}

void WorkspaceServerConfigRow::arrange(bool stacked)
{
    _stacked = stacked;
    while (_layout->count() > 0)
        delete _layout->takeAt(0);
    if (stacked) {
        _layout->setDirection(QBoxLayout::TopToBottom);
        _label->setMinimumWidth(0);
        _label->setMaximumWidth(QWIDGETSIZE_MAX);
        _layout->addWidget(_label);
        _layout->addWidget(_value);
        if (_actions)
            _layout->addWidget(_actions, 0, Qt::AlignLeft);
    } else {
        _layout->setDirection(QBoxLayout::LeftToRight);
        _label->setFixedWidth(kWorkspaceServerLabelColumn);
        _layout->addWidget(_label, 0, Qt::AlignVCenter);
        _layout->addWidget(_value, 1, Qt::AlignVCenter);
        if (_actions)
            _layout->addWidget(_actions, 0, Qt::AlignVCenter);
    }
}

// ---- credit bar ----

WorkspaceServerCreditBar::WorkspaceServerCreditBar(qint64 credits, QWidget* parent)
    : QWidget(parent), _level(workspaceServerCredits(credits))
{
    setObjectName(QStringLiteral("workspace-server-credits"));
    const QColor tone = color();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(new GlyphLabel(_level.depleted ? kWorkspaceServerEmptyGlyph : kWorkspaceServerCreditsGlyph, 16,
                                   [tone] { return tone; }, this));
    const QString amount = QString::number(credits) + QStringLiteral(" credits");
    QWidget* number = _level.depleted
                          ? static_cast<QWidget*>(workspaceServerColoured(amount, AppleTypography::bodyStyle(), tone, this))
                          : workspaceServerText(amount, AppleTypography::bodyStyle(), ColorRole::TextPrimary, this);
    number->setObjectName(QStringLiteral("workspace-server-credits-amount"));
    line->addWidget(number);
    if (_level.depleted) {
        auto* pill = TagPill::tinted(tone, QStringLiteral("DEPLETED"), {}, this);
        pill->setObjectName(QStringLiteral("workspace-server-depleted"));
        line->addWidget(pill);
    }
    line->addStretch(1);
    column->addLayout(line);
    column->addWidget(new WorkspaceServerProgressLine(_level.fraction, tone, this));
}

QColor WorkspaceServerCreditBar::color() const
{
    if (_level.depleted)
        return AppleColors::getDestructive(workspaceServerBrightness());
    if (_level.low)
        return AppleColors::getWarning(workspaceServerBrightness());
    return currentTokens().color(ColorRole::Accent);
}

// ---- dialogs ----

WorkspaceServerModelDialog::WorkspaceServerModelDialog(const Team& team, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("workspace-server-model-dialog"));
    setWindowTitle(QStringLiteral("AI Model"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(workspaceServerText(QStringLiteral("AI Model"), AppleTypography::titleStyle(),
                                          ColorRole::TextPrimary, this));
    const std::optional<QString> choice = team.aiModelProviderChoice();
    const QString start = choice == QLatin1String("anthropic") || choice == QLatin1String("fireworks")
                              ? *choice
                              : QStringLiteral("fireworks");
    _provider = new AppMenuField({{QStringLiteral("anthropic"), QStringLiteral("Anthropic")},
                                  {QStringLiteral("fireworks"), QStringLiteral("Fireworks AI")}},
                                 start, {}, QStringLiteral("Provider"), this);
    _provider->setObjectName(QStringLiteral("workspace-server-model-provider"));
    column->addWidget(_provider);
    _name = new AppInput(AppInputVariant::standard, 1, this);
    _name->setObjectName(QStringLiteral("workspace-server-model-name"));
    _name->setLabel(QStringLiteral("Model Name (optional)"));
    _name->setHintText(QStringLiteral("Leave empty for default"));
    _name->setText(team.aiModelName.value_or(QString()));
    column->addWidget(_name);
    column->addLayout(workspaceServerDialogActions(this));
}

ServerConfigChanges WorkspaceServerModelDialog::changes() const
{
    return workspaceServerModelChanges(_provider->value().toString(), _name->text());
}

WorkspaceServerCharacterDialog::WorkspaceServerCharacterDialog(const Team& team, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("workspace-server-character-dialog"));
    setWindowTitle(QStringLiteral("AI Character"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(workspaceServerText(QStringLiteral("AI Character"), AppleTypography::titleStyle(),
                                          ColorRole::TextPrimary, this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* fields = new QWidget(scroll);
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    _name = new AppInput(AppInputVariant::standard, 1, fields);
    _name->setObjectName(QStringLiteral("workspace-server-character-name"));
    _name->setLabel(QStringLiteral("Character Name"));
    _name->setHintText(QStringLiteral("e.g., Atlas, Nexus"));
    _name->setText(team.aiCharacterName.value_or(QString()));
    fieldColumn->addWidget(_name);
    _prompt = new AppInput(AppInputVariant::standard, 4, fields);
    _prompt->setObjectName(QStringLiteral("workspace-server-character-prompt"));
    _prompt->setLabel(QStringLiteral("System Prompt"));
    _prompt->setHintText(QStringLiteral("Custom personality..."));
    _prompt->setText(team.aiCharacterPrompt.value_or(QString()));
    fieldColumn->addWidget(_prompt);
    scroll->setWidget(fields);
    column->addWidget(scroll, 1);
    column->addLayout(workspaceServerDialogActions(this));
    resize(420, 360);
}

ServerConfigChanges WorkspaceServerCharacterDialog::changes() const
{
    return workspaceServerCharacterChanges(_name->text(), _prompt->text());
}

QWidget* buildWorkspaceServerPage(const Team& team, const WorkspaceServerPageInputs& inputs, QWidget* parent)
{
    return team.isServer() ? workspaceServerCard(team, inputs, parent) : workspaceServerProvisionCard(inputs, parent);
}

} // namespace tolvik
