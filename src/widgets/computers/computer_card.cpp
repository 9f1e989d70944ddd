#include "widgets/computers/computer_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/computers/computer_commands.h"
#include "models/computers/computer_entry.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/computers/computer_parts.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/color_dot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kComputerCardCheckGlyph = 0xE06C;    // check
constexpr char32_t kComputerCardExpandGlyph = 0xE06D;   // chevron-down
constexpr char32_t kComputerCardCollapseGlyph = 0xE070; // chevron-up
constexpr char32_t kComputerCardTerminalGlyph = 0xE181; // terminal-square
constexpr char32_t kComputerCardRepositoryGlyph = 0xE0E2; // git-branch
constexpr char32_t kComputerCardTrashGlyph = 0xE18D;    // trash-2

// The card's status dot: green connected, amber disabled, faint otherwise.
QColor computerCardDotColor(const QString& state)
{
    const AppTokens& tokens = currentTokens();
    if (state == QLatin1String("online"))
        return tokens.colors.success;
    if (state == QLatin1String("disabled"))
        return tokens.colors.accentAmber;
    return tokens.ink(30);
}

QString computerCardText(const Json& value, std::string_view key)
{
    return JsonRead::text(value, key).value_or(QString());
}

bool computerCardTrue(const Json& value, std::string_view key)
{
    return JsonRead::boolean(value, key).value_or(false);
}

std::vector<Json> computerCardRepositories(const Json& entry)
{
    std::vector<Json> repositories;
    for (const Json& resource : JsonRead::objectList(entry, "resources")) {
        if (computerCardText(resource, "kind") == QLatin1String("repository"))
            repositories.push_back(resource);
    }
    return repositories;
}

AppButton* computerCardButton(const QString& label, AppButtonVariant variant, const char* name, QWidget* parent)
{
    auto* button = new AppButton(label, parent);
    button->setVariant(variant);
    button->setSize(AppButtonSize::sm);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

// ---- repositories ----

ComputerRepositorySection::ComputerRepositorySection(Json entry, bool administers, ComputerCommands& commands,
                                                     QWidget* parent)
    : QWidget(parent), _entry(std::move(entry)), _administers(administers), _commands(&commands),
      _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("computerCard.repositories"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(8);
    rebuild();
}

void ComputerRepositorySection::setEntry(Json entry, bool administers)
{
    _entry = std::move(entry);
    _administers = administers;
    rebuild();
}

void ComputerRepositorySection::setFormOpen(bool open)
{
    _formOpen = open && _administers;
    rebuild();
}

void ComputerRepositorySection::rebuild()
{
    discardLayoutItems(_column);
    _addButton = nullptr;
    const std::vector<Json> repositories = computerCardRepositories(_entry);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    auto* title = computerText(QStringLiteral("REPOSITORIES"), 10, AppleTypography::semibold(), 50, this);
    QFont spaced = title->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    title->setFont(spaced);
    header->addWidget(title, 1);
    if (_administers) {
        auto* add = computerCardButton(QStringLiteral("Add"), AppButtonVariant::ghost, "computerCard.addRepository", this);
        add->setSize(AppButtonSize::xs);
        connect(add, &AppInteraction::tapped, this, [this] { setFormOpen(!_formOpen); });
        header->addWidget(add);
    }
    _column->addLayout(header);

    if (repositories.empty() && !_formOpen)
        _column->addWidget(computerText(QStringLiteral("None yet. Add a checkout and Wendo can run a coding agent in its "
                                                       "own worktree there."),
                                        12, AppleTypography::regular(), 50, this));

    for (const Json& repository : repositories) {
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("computerCard.repository"));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(8);
        auto* icon = new AppIconButton(kComputerCardRepositoryGlyph, QString(), box);
        icon->setInteractionEnabled(false);
        icon->setShowTooltip(false);
        icon->setBoxSize(20);
        row->addWidget(icon);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        const std::optional<QString> name = JsonRead::text(repository, "display_name");
        auto* nameLabel = computerText(name.value_or(QStringLiteral("Repository")), 13, AppleTypography::medium(), 90, box);
        nameLabel->setWordWrap(false);
        texts->addWidget(nameLabel);
        const Json* target = JsonRead::object(repository, "target_ref");
        const Json* path = target ? JsonRead::field(*target, "path") : nullptr;
        auto* pathLabel = computerCommandText(path ? displayText(*path) : QString(), 11, box);
        pathLabel->setWordWrap(false);
        texts->addWidget(pathLabel);
        row->addLayout(texts, 1);
        if (computerCardTrue(repository, "busy")) {
            row->addWidget(computerText(QStringLiteral("in use"), 12, AppleTypography::regular(), 50, box));
        } else if (_administers) {
            auto* remove = new AppIconButton(kComputerCardTrashGlyph,
                                             QStringLiteral("Remove ") + name.value_or(QStringLiteral("repository")), box);
            remove->setObjectName(QStringLiteral("computerCard.removeRepository"));
            remove->setInteractionEnabled(!_busy);
            const QString computerId = computerCardText(_entry, "id");
            const QString resourceId = computerCardText(repository, "id");
            connect(remove, &AppInteraction::tapped, this, [this, computerId, resourceId] {
                if (_busy)
                    return;
                ComputerCommands* commands = _commands;
                run([commands, computerId, resourceId] { return commands->removeResource(computerId, resourceId); });
            });
            row->addWidget(remove);
        }
        _column->addWidget(box);
    }

    if (_formOpen) {
        auto* path = new AppInput(AppInputVariant::standard, 1, this);
        path->setObjectName(QStringLiteral("computerCard.repositoryPath"));
        path->setHintText(QStringLiteral("/Users/you/code/your-repo"));
        path->setText(_path);
        connect(path, &AppInput::textChanged, this, [this](const QString& text) {
            _path = text;
            updateAddButton();
        });
        _column->addWidget(path);
        auto* name = new AppInput(AppInputVariant::standard, 1, this);
        name->setObjectName(QStringLiteral("computerCard.repositoryName"));
        name->setHintText(QStringLiteral("Name (defaults to the folder name)"));
        name->setText(_name);
        connect(name, &AppInput::textChanged, this, [this](const QString& text) { _name = text; });
        _column->addWidget(name);
        _addButton = computerCardButton(QStringLiteral("Add repository"), AppButtonVariant::primary,
                                        "computerCard.addRepositoryButton", this);
        connect(_addButton, &AppInteraction::tapped, this, [this] {
            const QString trimmed = _path.trimmed();
            if (_busy || trimmed.isEmpty())
                return;
            ComputerCommands* commands = _commands;
            const QString computerId = computerCardText(_entry, "id");
            const QString typedName = _name;
            run([commands, computerId, typedName, trimmed] { return commands->addRepository(computerId, typedName, trimmed); });
        });
        _column->addWidget(_addButton, 0, Qt::AlignLeft);
        updateAddButton();
        if (isVisible())
            path->editor()->setFocus();
    }
}

void ComputerRepositorySection::updateAddButton()
{
    if (!_addButton)
        return;
    _addButton->setLoading(_busy);
    _addButton->setInteractionEnabled(!_busy && !_path.trimmed().isEmpty());
}

void ComputerRepositorySection::run(std::function<QCoro::Task<void>()> change)
{
    spawn(runChange(QPointer<ComputerRepositorySection>(this), std::move(change)), "a repository change");
}

QCoro::Task<void> ComputerRepositorySection::runChange(QPointer<ComputerRepositorySection> self,
                                                       std::function<QCoro::Task<void>()> change)
{
    self->_busy = true;
    self->rebuild();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = change();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        computerSay(self, computerFailureText(failure));
    } else {
        self->_formOpen = false;
        self->_path.clear();
        self->_name.clear();
    }
    self->_busy = false;
    self->rebuild();
}

// ---- the card ----

ComputerCard::ComputerCard(Json entry, ComputerCommands& commands, QWidget* parent)
    : QWidget(parent), _entry(std::move(entry)), _commands(&commands), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("computerCard"));
    setAttribute(Qt::WA_StyledBackground, false);
    _column->setContentsMargins(16, 14, 16, 14);
    _column->setSpacing(6);
    rebuild();
}

void ComputerCard::setEntry(Json entry)
{
    _entry = std::move(entry);
    rebuild();
}

QString ComputerCard::computerId() const
{
    return computerCardText(_entry, "id");
}

QString ComputerCard::displayName() const
{
    return JsonRead::text(_entry, "display_name").value_or(QStringLiteral("Computer"));
}

void ComputerCard::setExpanded(bool expanded)
{
    _expanded = expanded;
    rebuild();
}

void ComputerCard::startEditingName()
{
    if (!canAdministerComputer(_entry))
        return;
    if (!_nameText)
        _nameText = JsonRead::text(_entry, "display_name").value_or(QString());
    _editingName = true;
    rebuild();
    if (_renameField)
        _renameField->editor()->setFocus();
}

void ComputerCard::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.setBrush(tokens.color(ColorRole::Surface));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
}

QString ComputerCard::updateConfirmText(const Json& update)
{
    const qint64 sessions = JsonRead::integer(update, "sessions").value_or(0);
    const Json* version = JsonRead::field(update, "version");
    return QStringLiteral("The host restarts into ") + (version ? displayText(*version) : QString())
        + QStringLiteral(" and ends ")
        + (sessions == 1 ? QStringLiteral("the session") : QString::number(sessions) + QStringLiteral(" sessions"))
        + QStringLiteral(" running outside tmux. What is running in ")
        + (sessions == 1 ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" cannot be recovered.");
}

void ComputerCard::rebuild()
{
    if (_repositories) {
        _column->removeWidget(_repositories);
        _repositories->setParent(this);
        _repositories->hide();
    }
    discardLayoutItems(_column);
    _renameField = nullptr;
    const bool administers = canAdministerComputer(_entry);
    const QString state = computerCardText(_entry, "state");

    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(10);
    auto* dot = new ColorDot(8, [state] { return computerCardDotColor(state); }, this);
    dot->setObjectName(QStringLiteral("computerCard.dot"));
    top->addWidget(dot, 0, Qt::AlignVCenter);
    if (_editingName && administers) {
        _renameField = new AppInput(AppInputVariant::compact, 1, this);
        _renameField->setObjectName(QStringLiteral("computerCard.renameField"));
        _renameField->setText(_nameText.value_or(QString()));
        connect(_renameField, &AppInput::textChanged, this, [this](const QString& text) { _nameText = text; });
        connect(_renameField, &AppInput::submitted, this, [this] { rename(); });
        top->addWidget(_renameField, 1);
        auto* save = new AppIconButton(kComputerCardCheckGlyph, QStringLiteral("Save name"), this);
        save->setObjectName(QStringLiteral("computerCard.saveName"));
        save->setInteractionEnabled(!_busy);
        connect(save, &AppInteraction::tapped, this, [this] { rename(); });
        top->addWidget(save);
    } else if (administers) {
        auto* name = computerCardButton(displayName(), AppButtonVariant::link, "computerCard.name", this);
        name->setForegroundColor(currentTokens().ink(90));
        connect(name, &AppInteraction::tapped, this, [this] { startEditingName(); });
        top->addWidget(name, 0, Qt::AlignLeft);
        top->addStretch(1);
    } else {
        auto* name = computerText(displayName(), 14, AppleTypography::semibold(), 90, this);
        name->setObjectName(QStringLiteral("computerCard.name"));
        top->addWidget(name, 1);
    }
    auto* expand = new AppIconButton(_expanded ? kComputerCardCollapseGlyph : kComputerCardExpandGlyph,
                                     _expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"), this);
    expand->setObjectName(QStringLiteral("computerCard.expand"));
    connect(expand, &AppInteraction::tapped, this, [this] { setExpanded(!_expanded); });
    top->addWidget(expand);
    _column->addLayout(top);

    auto* line = new QHBoxLayout();
    line->setContentsMargins(18, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new ScopeTag(SettingScope::personal, QString(), false, this));
    QString facts;
    if (const std::optional<QString> platform = JsonRead::text(_entry, "platform"))
        facts += QStringLiteral("· ") + *platform + QLatin1Char(' ');
    facts += QStringLiteral("· ") + computerConnectionText(_entry);
    auto* factsLabel = computerText(facts, 12, AppleTypography::regular(), 50, this);
    factsLabel->setObjectName(QStringLiteral("computerCard.connection"));
    line->addWidget(factsLabel, 1);
    _column->addLayout(line);

    if (administers) {
        if (const std::optional<ConnectionHint> hint = computerConnectionHint(_entry)) {
            auto* message = computerText(hint->message, 12, AppleTypography::regular(), 70, this);
            message->setObjectName(QStringLiteral("computerCard.hint"));
            _column->addWidget(message);
            if (hint->command) {
                auto* command = computerCommandText(*hint->command, 12, this);
                command->setObjectName(QStringLiteral("computerCard.hintCommand"));
                command->setContentsMargins(8, 6, 8, 6);
                command->setAutoFillBackground(true);
                QPalette palette = command->palette();
                palette.setColor(QPalette::Window, currentTokens().ink(5));
                command->setPalette(palette);
                _column->addWidget(command);
            }
        }
        const Json* update = JsonRead::object(_entry, "pending_update");
        if (update && state == QLatin1String("online")) {
            _column->addWidget(computerText(pendingUpdateText(*update), 12, AppleTypography::regular(), 70, this));
            auto* now = computerCardButton(QStringLiteral("Update now"), AppButtonVariant::outline, "computerCard.updateNow", this);
            now->setInteractionEnabled(!_busy);
            const Json updateCopy = *update;
            connect(now, &AppInteraction::tapped, this, [this, updateCopy] {
                spawn(confirmUpdate(QPointer<ComputerCard>(this), updateCopy), "confirming a host update");
            });
            _column->addWidget(now, 0, Qt::AlignLeft);
        }
    }

    if (!canUseComputer(_entry))
        _column->addWidget(computerText(QStringLiteral("You can view this computer, but it is not available for your runs."),
                                        12, AppleTypography::regular(), 50, this));

    const Json* capabilities = JsonRead::object(_entry, "capabilities");
    if (capabilities && !capabilities->empty()) {
        const Json* inUse = JsonRead::object(_entry, "in_use");
        auto* badges = new WrapRow(6, this);
        for (auto item = capabilities->begin(); item != capabilities->end(); ++item) {
            const QString key = QString::fromStdString(item.key());
            QString label = computerCapabilityName(key);
            const std::optional<double> running = inUse ? JsonRead::number(*inUse, item.key()) : std::nullopt;
            if (running && *running > 0)
                label += QStringLiteral(" (") + QString::number(qint64(*running)) + QStringLiteral(" running)");
            const bool ready = item.value().is_object() && computerCardTrue(item.value(), "ready");
            AppBadgeConfig config;
            config.label = label;
            if (ready) {
                config.icon = kComputerCardCheckGlyph;
                config.foreground = currentTokens().colors.success;
            } else {
                config.foreground = currentTokens().ink(50);
            }
            auto* badge = new AppBadge(config, badges);
            badge->setObjectName(QStringLiteral("computerCard.capability"));
            badge->setToolTip(item.value().is_object() ? computerCardText(item.value(), "detail") : QString());
            badges->add(badge);
        }
        _column->addWidget(badges);
        for (auto item = capabilities->begin(); item != capabilities->end(); ++item) {
            if (!item.value().is_object() || computerCardTrue(item.value(), "ready"))
                continue;
            if (const std::optional<QString> detail = JsonRead::text(item.value(), "detail")) {
                auto* line = computerText(*detail, 12, AppleTypography::regular(), 50, this);
                line->setObjectName(QStringLiteral("computerCard.capabilityDetail"));
                _column->addWidget(line);
            }
        }
    }

    if (_expanded)
        _column->addWidget(buildDetails());
    update();
}

QWidget* ComputerCard::buildDetails()
{
    auto* details = new QWidget(this);
    details->setObjectName(QStringLiteral("computerCard.details"));
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(10);
    column->addWidget(new AppSeparator(Qt::Horizontal, std::nullopt, details));
    const bool administers = canAdministerComputer(_entry);
    if (!_repositories)
        _repositories = new ComputerRepositorySection(_entry, administers, *_commands, details);
    else
        _repositories->setEntry(_entry, administers);
    _repositories->setParent(details);
    _repositories->show();
    column->addWidget(_repositories);

    if (administers) {
        const bool disabled = computerCardText(_entry, "state") == QLatin1String("disabled");
        const bool shellOn = computerCardTrue(_entry, "shell_enabled");
        const Json* capabilities = JsonRead::object(_entry, "capabilities");
        const Json* terminal = capabilities ? JsonRead::object(*capabilities, "terminal") : nullptr;
        const bool interactive = terminal && computerCardTrue(*terminal, "interactive");
        const QString id = computerId();
        ComputerCommands* commands = _commands;

        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* rotation = computerCardButton(disabled ? QStringLiteral("Enable") : QStringLiteral("Disable"),
                                            AppButtonVariant::outline, "computerCard.rotation", details);
        rotation->setInteractionEnabled(!_busy);
        connect(rotation, &AppInteraction::tapped, this, [this, commands, id, disabled] {
            act([commands, id, disabled] { return commands->updateComputer(id, Json{{"enabled", disabled}}); },
                disabled ? QStringLiteral("Back in rotation.") : QStringLiteral("Taken out of rotation."));
        });
        row->addWidget(rotation);
        auto* shell = computerCardButton(shellOn ? QStringLiteral("Disable shell") : QStringLiteral("Enable shell"),
                                         AppButtonVariant::outline, "computerCard.shell", details);
        shell->setIcon(kComputerCardTerminalGlyph);
        shell->setInteractionEnabled(!_busy && interactive);
        shell->setTooltip(interactive
                              ? QStringLiteral("An interactive login shell, for whoever can already run work on this computer.")
                              : QStringLiteral("This computer has no interactive terminal, so a shell would have no prompt."));
        connect(shell, &AppInteraction::tapped, this, [this, commands, id, shellOn] {
            act([commands, id, shellOn] { return commands->updateComputer(id, Json{{"shell_enabled", !shellOn}}); },
                shellOn ? QStringLiteral("Shell access turned off.")
                        : QStringLiteral("Shell access turned on for anyone who can use this computer."));
        });
        row->addWidget(shell);
        auto* revoke = computerCardButton(QStringLiteral("Revoke"), AppButtonVariant::destructive, "computerCard.revoke", details);
        revoke->setInteractionEnabled(!_busy);
        connect(revoke, &AppInteraction::tapped, this,
                [this] { spawn(confirmRevoke(QPointer<ComputerCard>(this)), "confirming a revoke"); });
        row->addWidget(revoke);
        row->addStretch(1);
        column->addLayout(row);
        column->addWidget(computerText(QStringLiteral("Disabling is reversible and keeps the credential. Revoking discards "
                                                      "it, so a stolen machine cannot come back by reconnecting."),
                                       12, AppleTypography::regular(), 50, details));
    }
    return details;
}

void ComputerCard::rename()
{
    const QString name = _nameText.value_or(QString()).trimmed();
    if (!name.isEmpty() && name != displayName() && !_busy) {
        ComputerCommands* commands = _commands;
        const QString id = computerId();
        _editingName = false;
        act([commands, id, name] { return commands->updateComputer(id, Json{{"display_name", name}}); }, std::nullopt);
        return;
    }
    _editingName = false;
    rebuild();
}

void ComputerCard::act(std::function<QCoro::Task<void>()> change, std::optional<QString> success)
{
    spawn(runAct(QPointer<ComputerCard>(this), std::move(change), std::move(success)), "a computer change");
}

QCoro::Task<void> ComputerCard::runAct(QPointer<ComputerCard> self, std::function<QCoro::Task<void>()> change,
                                       std::optional<QString> success)
{
    self->_busy = true;
    self->rebuild();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = change();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        computerSay(self, computerFailureText(failure));
    else if (success)
        computerSay(self, *success);
    self->_busy = false;
    self->rebuild();
}

QCoro::Task<void> ComputerCard::confirmUpdate(QPointer<ComputerCard> self, Json update)
{
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    QCoro::Task<bool> asking = confirmAdaptive(self, QStringLiteral("Update ") + self->displayName() + QStringLiteral(" now?"),
                                               updateConfirmText(update), QStringLiteral("Update now"), options);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    ComputerCommands* commands = self->_commands;
    const QString id = self->computerId();
    self->act([commands, id] { return commands->updateComputerNow(id); },
              QStringLiteral("Restarting into the update. It reconnects within a minute."));
}

QCoro::Task<void> ComputerCard::confirmRevoke(QPointer<ComputerCard> self)
{
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    QCoro::Task<bool> asking = confirmAdaptive(
        self, QStringLiteral("Revoke ") + self->displayName() + QStringLiteral("?"),
        QStringLiteral("The credential is discarded, so this machine has to be enrolled again before Wendo can use it. "
                       "Nothing on it is deleted."),
        QStringLiteral("Revoke"), options);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    ComputerCommands* commands = self->_commands;
    const QString id = self->computerId();
    self->act([commands, id] { return commands->revokeComputer(id); },
              QStringLiteral("Revoked. The machine has to be enrolled again."));
}

} // namespace tolvik
