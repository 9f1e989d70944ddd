#include "screens/settings/agents/agent_skills_panel.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/agents/configured_agents.h"
#include "providers/state/state_container.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/chat/agents/question_fields.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/library/library_chip.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QAbstractListModel>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tolvik {

namespace agent_skills_panel_detail {

// A pick the panel refuses itself; shown without a retry.
class SkillsPickRefusal final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

ThemedLabel* skillsText(const QString& text, double size, ColorRole role, QWidget* parent)
{
    auto* label = new ThemedLabel(text, [size] { return AppleTypography::role(AppleTypography::regular(), size).toFont(); },
                                  [role] { return currentTokens().color(role); }, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

AppButton* skillsButton(const QString& label, bool primary, const QString& key, QWidget* parent)
{
    auto* button = new AppButton(label, parent);
    button->setVariant(primary ? AppButtonVariant::primary : AppButtonVariant::ghost);
    button->setSize(AppButtonSize::sm);
    button->setObjectName(key);
    return button;
}

QString skillsSourceName(AgentSkillsPanel::Source source)
{
    switch (source) {
    case AgentSkillsPanel::Source::github:
        return QStringLiteral("github");
    case AgentSkillsPanel::Source::files:
        return QStringLiteral("files");
    case AgentSkillsPanel::Source::existing:
        return QStringLiteral("existing");
    }
    return {};
}

// Paints one previewed skill: the check box, the key and the subtitle.
class SkillRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), AgentSkillsPanel::kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const AppTokens& tokens = currentTokens();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool enabled = index.data(Qt::UserRole + 1).toBool();
        painter->setOpacity(enabled ? 1.0 : 0.5);
        const QRectF box(option.rect.left() + 8, option.rect.center().y() - 9, 18, 18);
        paintChoiceMark(*painter, box, index.data(Qt::CheckStateRole).toInt() == Qt::Checked, true);
        const QRect text = option.rect.adjusted(36, 8, -8, -8);
        QFont title = AppleTypography::role(AppleTypography::medium(), 13).toFont();
        QFont small = AppleTypography::role(AppleTypography::regular(), 11).toFont();
        painter->setPen(tokens.color(ColorRole::TextPrimary));
        painter->setFont(title);
        const QFontMetrics titleMetrics(title);
        painter->drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        painter->setPen(tokens.color(ColorRole::TextSecondary));
        painter->setFont(small);
        const QFontMetrics smallMetrics(small);
        painter->drawText(QRect(text.left(), text.center().y(), text.width(), text.height() / 2),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics.elidedText(index.data(Qt::ToolTipRole).toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }
};

} // namespace agent_skills_panel_detail

// The preview's skills; rows are painted, so only visible rows cost anything.
class AgentSkillsPanel::PreviewModel final : public QAbstractListModel
{
public:
    explicit PreviewModel(AgentSkillsPanel* panel) : QAbstractListModel(panel), _panel(panel) {}

    void reset() { beginResetModel(), endResetModel(); }
    void touch()
    {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !_panel->_preview ? 0 : int(_panel->_preview->skills.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || !_panel->_preview || index.row() >= _panel->_preview->skills.size())
            return {};
        const SkillImportItem& item = _panel->_preview->skills[index.row()];
        switch (role) {
        case Qt::DisplayRole:
            return item.key;
        case Qt::ToolTipRole:
            return AgentSkillsPanel::skillSubtitle(item);
        case Qt::CheckStateRole:
            return _panel->_selection.contains(item.path) ? Qt::Checked : Qt::Unchecked;
        case Qt::UserRole:
            return item.path;
        case Qt::UserRole + 1:
            return item.status == QLatin1String("importable") && !_panel->_busy;
        default:
            return {};
        }
    }

private:
    AgentSkillsPanel* _panel;
};

AgentSkillsPanel::Pickers AgentSkillsPanel::fileDialogPickers()
{
    Pickers pickers;
    pickers.files = [](QWidget* context) -> QCoro::Task<QStringList> {
        auto* dialog = new QFileDialog(context ? context->window() : nullptr);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        Completer<QStringList> picked;
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, picked](int result) mutable {
            picked.complete(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
            dialog->deleteLater();
        });
        dialog->open();
        co_return co_await picked.task();
    };
    pickers.folder = [](QWidget* context) -> QCoro::Task<std::optional<QString>> {
        auto* dialog = new QFileDialog(context ? context->window() : nullptr);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        Completer<std::optional<QString>> picked;
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, picked](int result) mutable {
            const QStringList chosen = dialog->selectedFiles();
            picked.complete(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional<QString>(chosen.first())
                                                                             : std::nullopt);
            dialog->deleteLater();
        });
        dialog->open();
        co_return co_await picked.task();
    };
    return pickers;
}

namespace agent_skills_panel_detail {

QCoro::Task<void> readPicked(QPointer<AgentSkillsPanel> self, QStringList paths)
{
    QCoro::Task<SkillFilesRead> reading = ConfiguredAgentsNotifier::readPickedSkills(std::move(paths));
    const SkillFilesRead read = co_await std::move(reading);
    if (self)
        co_await self->previewFiles(read.files, read.leftOut);
}

QCoro::Task<void> readFolder(QPointer<AgentSkillsPanel> self, QString folder)
{
    QCoro::Task<SkillFilesRead> reading = ConfiguredAgentsNotifier::readSkillCollection(std::move(folder));
    const SkillFilesRead read = co_await std::move(reading);
    if (self)
        co_await self->previewFiles(read.files, read.leftOut);
}

QCoro::Task<void> commitImport(QPointer<StateContainer> state, SkillImportRequest request, std::optional<QString> user,
                               QPointer<ConfiguredAgentsNotifier> agents, QPointer<SnackBarHost> host,
                               QPointer<AgentSkillsPanel> self, std::function<void()> close)
{
    if (!state)
        co_return;
    const SkillImportResult reply = co_await importAgentSkills(*state, std::move(request));
    if (reply.agent && user && agents)
        agents->applyImport(*user, *reply.agent);
    if (host && !reply.effect.isEmpty())
        host->show(SnackBarRequest{reply.effect, {}, {}, 4000});
    if (self && close)
        close();
}

} // namespace agent_skills_panel_detail

QString AgentSkillsPanel::leftOutText(const QStringList& names)
{
    const qsizetype n = names.size();
    return QStringLiteral("Left out ") + QString::number(n) + QStringLiteral(" file") + (n == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral(" that ") + (n == 1 ? QStringLiteral("is") : QStringLiteral("are"))
           + QStringLiteral(" not text or over 512,000 characters: ") + names.join(QStringLiteral(", "));
}

QString AgentSkillsPanel::previewHeader(const SkillImportResult& preview)
{
    const auto importable = std::count_if(preview.skills.cbegin(), preview.skills.cend(), [](const SkillImportItem& item) {
        return item.status == QLatin1String("importable");
    });
    return QString::number(importable) + QStringLiteral(" importable, ")
           + QString::number(preview.skills.size() - importable) + QStringLiteral(" skipped");
}

QString AgentSkillsPanel::skillSubtitle(const SkillImportItem& item)
{
    if (item.status != QLatin1String("importable"))
        return item.reason.value_or(QStringLiteral("Skipped"));
    QStringList parts;
    if (!item.description.isEmpty())
        parts.append(item.description);
    if (!item.files.isEmpty())
        parts.append(QString::number(item.files.size()) + QStringLiteral(" file")
                     + (item.files.size() == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" attached"));
    if (!item.skippedFiles.isEmpty())
        parts.append(QString::number(item.skippedFiles.size()) + QStringLiteral(" left out"));
    if (item.descriptionShortened)
        parts.append(QStringLiteral("description shortened"));
    return parts.join(QStringLiteral(" · "));
}

QString AgentSkillsPanel::importLabel(int selected)
{
    return QStringLiteral("Import ") + QString::number(selected) + QStringLiteral(" skill")
           + (selected == 1 ? QString() : QStringLiteral("s"));
}

AgentSkillsPanel::AgentSkillsPanel(StateContainer& state, ConfiguredAgent agent, Pickers pickers,
                                   std::function<void()> close, QWidget* parent)
    : QWidget(parent), _state(&state), _agent(std::move(agent)), _pickers(std::move(pickers)), _close(std::move(close))
{
    using namespace agent_skills_panel_detail;
    setObjectName(QStringLiteral("agent-skills-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(skillsText(QStringLiteral("A skill with a tag is offered only to agents given that tag."), 13,
                                 ColorRole::TextSecondary, this));
    auto* chips = new WrapRow(6, this);
    chips->setObjectName(QStringLiteral("agent-skills-sources"));
    for (Source source : {Source::github, Source::files, Source::existing}) {
        const QString label = source == Source::github  ? QStringLiteral("GitHub")
                              : source == Source::files ? QStringLiteral("Files")
                                                        : QStringLiteral("Existing tag");
        auto* chip = new LibraryChip(label, source == _source, chips);
        chip->setObjectName(QStringLiteral("agent-skills-source-") + skillsSourceName(source));
        connect(chip, &AppInteraction::tapped, this, [this, source] { select(source); });
        chips->add(chip);
    }
    column->addWidget(chips);

    _tag = new AppInput(AppInputVariant::standard, 1, this);
    _tag->setObjectName(QStringLiteral("agent-skills-tag"));
    _tag->setLabel(QStringLiteral("Tag"));
    _tag->setText(_agent.skillTags.isEmpty() ? skillTagFor(_agent.name) : _agent.skillTags.first());
    connect(_tag, &AppInput::textChanged, this, [this] {
        _preview.reset();
        _selection.clear();
        _model->reset();
        render();
    });
    column->addWidget(_tag);

    _address = new AppInput(AppInputVariant::standard, 1, this);
    _address->setObjectName(QStringLiteral("agent-skills-url"));
    _address->setLabel(QStringLiteral("Public GitHub repository or folder"));
    _address->setHintText(QStringLiteral("https://github.com/owner/repository/tree/main/skills"));
    connect(_address, &AppInput::textChanged, this, [this] {
        _preview.reset();
        _selection.clear();
        _model->reset();
        render();
    });
    // Enter sends only what Find would send: an invalid tag or an empty address blocks it.
    connect(_address, &AppInput::submitted, this, [this] {
        if (canFind())
            spawn(find(), "agent skills: find");
    });
    column->addWidget(_address);
    _find = skillsButton(QStringLiteral("Find skills"), true, QStringLiteral("agent-skills-find"), this);
    connect(_find, &AppInteraction::tapped, this, [this] {
        if (canFind())
            spawn(find(), "agent skills: find");
    });
    column->addWidget(_find, 0, Qt::AlignLeft);

    _dynamic = new QVBoxLayout;
    _dynamic->setContentsMargins(0, 0, 0, 0);
    _dynamic->setSpacing(8);
    column->addLayout(_dynamic);

    _model = new PreviewModel(this);
    _list = new QListView(this);
    _list->setObjectName(QStringLiteral("agent-skills-preview"));
    _list->setModel(_model);
    _list->setItemDelegate(new SkillRowDelegate(_list));
    _list->setUniformItemSizes(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->viewport()->setAutoFillBackground(false);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) { toggleSkill(index.data(Qt::UserRole).toString()); });
    column->addWidget(_list);

    _actions = new QWidget(this);
    auto* actions = new QHBoxLayout(_actions);
    actions->setContentsMargins(0, 4, 0, 0);
    actions->addStretch(1);
    auto* cancel = skillsButton(QStringLiteral("Cancel"), false, QStringLiteral("agent-skills-cancel"), _actions);
    _cancel = cancel;
    connect(cancel, &AppInteraction::tapped, this, [this] {
        if (_close)
            _close();
    });
    actions->addWidget(cancel);
    _import = skillsButton(importLabel(0), true, QStringLiteral("agent-skills-import"), _actions);
    connect(_import, &AppInteraction::tapped, this, [this] { spawn(import(), "agent skills: import"); });
    actions->addWidget(_import);
    column->addWidget(_actions);
    render();
}

AgentSkillsPanel::~AgentSkillsPanel() = default;

QList<QWidget*> AgentSkillsPanel::takeActions()
{
    _actions->hide();
    return {_cancel, _import};
}

QString AgentSkillsPanel::tagValue() const
{
    return skillTagFor(_tag->text());
}

bool AgentSkillsPanel::tagValid() const
{
    const QString tag = tagValue();
    return !tag.isEmpty() && tag.size() <= 60;
}

bool AgentSkillsPanel::canFind() const
{
    return !_busy && tagValid() && !_address->text().trimmed().isEmpty();
}

std::optional<QString> AgentSkillsPanel::workspaceId() const
{
    if (_agent.workspaceId)
        return _agent.workspaceId;
    return _state->read(agentWorkspaceProvider).state().workspaceId;
}

QStringList AgentSkillsPanel::offeredTags() const
{
    QStringList tags;
    if (!_published)
        return tags;
    for (auto it = _published->cbegin(); it != _published->cend(); ++it) {
        if (!_agent.skillTags.contains(it.key()))
            tags.append(it.key());
    }
    return tags;
}

void AgentSkillsPanel::select(Source source)
{
    if (_busy)
        return;
    _source = source;
    _preview.reset();
    _selection.clear();
    _error.reset();
    _retry = nullptr;
    _model->reset();
    render();
    if (source == Source::existing && !_published)
        spawn(loadTags(), "agent skills: load the tags");
}

void AgentSkillsPanel::toggleSkill(const QString& path)
{
    if (_busy || !_preview)
        return;
    for (const SkillImportItem& item : _preview->skills) {
        if (item.path != path || item.status != QLatin1String("importable"))
            continue;
        if (!_selection.removeOne(path))
            _selection.append(path);
        _model->touch();
        render();
        return;
    }
}

void AgentSkillsPanel::selectAll()
{
    if (_busy || !_preview)
        return;
    for (const SkillImportItem& item : _preview->skills) {
        if (item.status == QLatin1String("importable") && !_selection.contains(item.path))
            _selection.append(item.path);
    }
    _model->touch();
    render();
}

void AgentSkillsPanel::selectNone()
{
    if (_busy)
        return;
    _selection.clear();
    _model->touch();
    render();
}

QCoro::Task<void> AgentSkillsPanel::run(Step step)
{
    _busy = true;
    _error.reset();
    _retry = nullptr;
    render();
    QPointer<AgentSkillsPanel> self(this);
    std::exception_ptr failure;
    std::optional<QString> refusal;
    try {
        co_await step();
    } catch (const agent_skills_panel_detail::SkillsPickRefusal& refused) {
        refusal = QString::fromUtf8(refused.what());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (refusal)
        self->_error = refusal;
    if (failure) {
        self->_error = ConfiguredAgentsNotifier::failureText(failure);
        self->_retry = [self, step]() -> QCoro::Task<void> {
            if (!self)
                return []() -> QCoro::Task<void> { co_return; }();
            return self->run(step);
        };
    }
    self->_busy = false;
    self->_model->touch();
    self->render();
}

QCoro::Task<void> AgentSkillsPanel::retry()
{
    if (_busy || !_retry)
        co_return;
    Step again = _retry;
    co_await again();
}

SkillImportRequest AgentSkillsPanel::baseRequest() const
{
    SkillImportRequest request;
    request.tag = tagValue();
    request.teamId = workspaceId();
    if (_source == Source::github)
        request.sourceUrl = _address->text().trimmed();
    else
        request.files = _picked;
    return request;
}

QCoro::Task<void> AgentSkillsPanel::dryRun()
{
    QPointer<AgentSkillsPanel> self(this);
    SkillImportResult reply = co_await importAgentSkills(*_state, baseRequest());
    if (self)
        self->show(reply);
}

void AgentSkillsPanel::show(const SkillImportResult& reply)
{
    _preview = reply;
    _selection.clear();
    for (const SkillImportItem& item : reply.skills) {
        if (item.status == QLatin1String("importable"))
            _selection.append(item.path);
    }
    _model->reset();
    render();
}

QCoro::Task<void> AgentSkillsPanel::find()
{
    if (!canFind())
        co_return;
    QPointer<AgentSkillsPanel> self(this);
    const Step step = [self]() -> QCoro::Task<void> {
        if (!self)
            return []() -> QCoro::Task<void> { co_return; }();
        return self->dryRun();
    };
    co_await run(step);
}

QCoro::Task<void> AgentSkillsPanel::pickFiles()
{
    if (_busy || !tagValid() || !_pickers.files)
        co_return;
    QPointer<AgentSkillsPanel> self(this);
    const QStringList paths = co_await _pickers.files(this);
    if (!self || paths.isEmpty())
        co_return;
    const Step step = [self, paths]() -> QCoro::Task<void> { return agent_skills_panel_detail::readPicked(self, paths); };
    co_await run(step);
}

QCoro::Task<void> AgentSkillsPanel::pickFolder()
{
    if (_busy || !tagValid() || !_pickers.folder)
        co_return;
    QPointer<AgentSkillsPanel> self(this);
    const std::optional<QString> folder = co_await _pickers.folder(this);
    if (!self || !folder)
        co_return;
    const QString chosen = *folder;
    const Step step = [self, chosen]() -> QCoro::Task<void> { return agent_skills_panel_detail::readFolder(self, chosen); };
    co_await run(step);
}

QCoro::Task<void> AgentSkillsPanel::previewFiles(QList<SkillImportSource> files, QStringList leftOut)
{
    _leftOut = std::move(leftOut);
    _preview.reset();
    _selection.clear();
    _model->reset();
    // Set as the step's outcome, with no retry: picking again is the way on.
    if (files.isEmpty()) {
        _picked.clear();
        render();
        throw agent_skills_panel_detail::SkillsPickRefusal("None of those is a text file.");
    }
    if (files.size() > kSkillCollectionMaxFiles) {
        _picked.clear();
        render();
        throw agent_skills_panel_detail::SkillsPickRefusal("A collection holds at most 2000 files.");
    }
    _picked = std::move(files);
    co_await dryRun();
}

QCoro::Task<void> AgentSkillsPanel::import()
{
    if (_busy || !_preview || _selection.isEmpty() || !tagValid())
        co_return;
    QPointer<SnackBarHost> host(SnackBarHost::forWidget(this));
    const std::function<void()> close = _close;
    const std::optional<QString> user = _state->read(configuredAgentsOwnerIdProvider).state();
    QPointer<ConfiguredAgentsNotifier> agents(&_state->read(configuredAgentsProvider));
    QPointer<StateContainer> state(_state);
    SkillImportRequest request = baseRequest();
    request.dryRun = false;
    request.paths = _selection;
    request.agentId = _agent.actorId;
    if (_source == Source::github)
        request.commit = _preview->commit;
    QPointer<AgentSkillsPanel> self(this);
    const Step step = [=]() -> QCoro::Task<void> {
        return agent_skills_panel_detail::commitImport(state, request, user, agents, host, self, close);
    };
    co_await run(step);
}

QCoro::Task<void> AgentSkillsPanel::fetchTags(std::optional<QString> team)
{
    QPointer<AgentSkillsPanel> self(this);
    const QList<SkillTagCount> tags = co_await publishedAgentSkillTags(*_state, std::move(team));
    if (!self)
        co_return;
    QMap<QString, int> published;
    for (const SkillTagCount& tag : tags)
        published.insert(tag.tag, tag.count);
    self->_published = published;
}

QCoro::Task<void> AgentSkillsPanel::loadTags()
{
    QPointer<AgentSkillsPanel> self(this);
    const std::optional<QString> team = workspaceId();
    const Step step = [self, team]() -> QCoro::Task<void> {
        if (!self)
            return []() -> QCoro::Task<void> { co_return; }();
        return self->fetchTags(team);
    };
    co_await run(step);
}

void AgentSkillsPanel::pickTag(const QString& tag)
{
    if (const std::optional<QString> user = _state->read(configuredAgentsOwnerIdProvider).state())
        spawn(_state->read(configuredAgentsProvider).addSkillTag(*user, _agent.actorId, tag), "agent skills: give a tag");
    // Closes at once, without waiting for the save.
    if (_close)
        _close();
}

void AgentSkillsPanel::render()
{
    using namespace agent_skills_panel_detail;
    while (QLayoutItem* item = _dynamic->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->hide(), widget->deleteLater();
        delete item;
    }
    if (auto* chips = findChild<WrapRow*>(QStringLiteral("agent-skills-sources"))) {
        for (auto* chip : chips->findChildren<LibraryChip*>()) {
            chip->setSelected(chip->objectName() == QStringLiteral("agent-skills-source-") + skillsSourceName(_source));
            chip->setInteractionEnabled(!_busy);
        }
    }
    const bool importing = _source != Source::existing;
    _tag->setVisible(importing);
    _tag->setFieldEnabled(!_busy);
    if (tagValid()) {
        _tag->setErrorText(QString());
        _tag->setSupportText(QStringLiteral("Saved as \"") + tagValue() + QLatin1Char('"'));
    } else {
        _tag->setSupportText(QString());
        _tag->setErrorText(QStringLiteral("A tag of at most 60 characters is required"));
    }
    const bool github = _source == Source::github;
    _address->setVisible(github);
    _address->setFieldEnabled(!_busy);
    _find->setVisible(github);
    _find->setLoading(_busy && !_preview);
    _find->setInteractionEnabled(canFind());

    if (_source == Source::files) {
        _dynamic->addWidget(skillsText(QStringLiteral("Pick a skill’s files, or a folder. Every text file is sent with the skill; files that are not text are left out."),
                                       13, ColorRole::TextSecondary, nullptr));
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* pick = skillsButton(_picked.isEmpty() ? QStringLiteral("Choose files") : QStringLiteral("Choose other files"), true,
                                  QStringLiteral("agent-skills-pick"), row);
        pick->setLoading(_busy && !_preview);
        pick->setInteractionEnabled(!_busy && tagValid());
        connect(pick, &AppInteraction::tapped, this, [this] { spawn(pickFiles(), "agent skills: pick files"); });
        line->addWidget(pick);
        auto* folder = skillsButton(QStringLiteral("Choose folder"), false, QStringLiteral("agent-skills-pick-folder"), row);
        folder->setInteractionEnabled(!_busy && tagValid());
        connect(folder, &AppInteraction::tapped, this, [this] { spawn(pickFolder(), "agent skills: pick a folder"); });
        line->addWidget(folder);
        line->addStretch(1);
        _dynamic->addWidget(row);
        if (!_leftOut.isEmpty()) {
            auto* dropped = skillsText(leftOutText(_leftOut), 12, ColorRole::TextSecondary, nullptr);
            dropped->setObjectName(QStringLiteral("agent-skills-dropped"));
            dropped->setMaximumHeight(dropped->fontMetrics().lineSpacing() * 2 + 2);
            _dynamic->addWidget(dropped);
        }
    }
    if (_source == Source::existing) {
        if (!_published) {
            if (_busy)
                _dynamic->addWidget(skillsText(QStringLiteral("Loading tags…"), 13, ColorRole::TextSecondary, nullptr));
        } else if (offeredTags().isEmpty()) {
            _dynamic->addWidget(skillsText(QStringLiteral("No other tags on this workspace’s published skills."), 13,
                                           ColorRole::TextSecondary, nullptr));
        } else {
            auto* chips = new WrapRow(6);
            for (const QString& tag : offeredTags()) {
                auto* chip = new LibraryChip(tag + QStringLiteral(" · ") + QString::number(_published->value(tag)), false, chips);
                chip->setObjectName(QStringLiteral("agent-skills-tag-") + tag);
                chip->setInteractionEnabled(!_busy);
                connect(chip, &AppInteraction::tapped, this, [this, tag] { pickTag(tag); });
                chips->add(chip);
            }
            _dynamic->addWidget(chips);
        }
    }
    if (_error) {
        auto* error = new SettingsFieldNote(*_error, true);
        error->setObjectName(QStringLiteral("agent-skills-error"));
        _dynamic->addWidget(error);
        if (_retry) {
            auto* again = skillsButton(QStringLiteral("Retry"), false, QStringLiteral("agent-skills-retry"), nullptr);
            again->setInteractionEnabled(!_busy);
            connect(again, &AppInteraction::tapped, this, [this] { spawn(retry(), "agent skills: retry"); });
            _dynamic->addWidget(again, 0, Qt::AlignLeft);
        }
    }
    const bool previewing = importing && _preview.has_value();
    if (previewing) {
        auto* header = new QWidget;
        auto* line = new QHBoxLayout(header);
        line->setContentsMargins(0, 0, 0, 0);
        auto* count = skillsText(previewHeader(*_preview), 13, ColorRole::TextPrimary, header);
        count->setObjectName(QStringLiteral("agent-skills-preview-header"));
        line->addWidget(count, 1);
        auto* all = skillsButton(QStringLiteral("All"), false, QStringLiteral("agent-skills-all"), header);
        all->setInteractionEnabled(!_busy);
        connect(all, &AppInteraction::tapped, this, [this] { selectAll(); });
        auto* none = skillsButton(QStringLiteral("None"), false, QStringLiteral("agent-skills-none"), header);
        none->setInteractionEnabled(!_busy);
        connect(none, &AppInteraction::tapped, this, [this] { selectNone(); });
        line->addWidget(all);
        line->addWidget(none);
        _dynamic->addWidget(header);
        if (_preview->skills.isEmpty())
            _dynamic->addWidget(skillsText(QStringLiteral("No skills found."), 13, ColorRole::TextSecondary, nullptr));
    }
    const int rows = previewing ? int(_preview->skills.size()) : 0;
    _list->setVisible(rows > 0);
    _list->setFixedHeight(std::min(kListMaxHeight, rows * kRowHeight));
    _import->setVisible(previewing);
    _import->setLabel(importLabel(int(_selection.size())));
    _import->setLoading(_busy && previewing);
    _import->setInteractionEnabled(!_busy && !_selection.isEmpty() && tagValid());
}

QCoro::Task<void> showAgentSkillsPanel(QWidget* context, StateContainer& state, ConfiguredAgent agent)
{
    QPointer<StateContainer> container(&state);
    const PanelBuilder builder = [container, agent](PanelRoute& route) -> QWidget* {
        if (!container)
            return nullptr;
        PanelRoute* routed = &route;
        auto* body = new AgentSkillsPanel(*container, agent, AgentSkillsPanel::fileDialogPickers(), [routed] { routed->close(true); });
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Add skills")), body, body->takeActions(), 480,
                                        0, false, true);
        panel->setObjectName(QStringLiteral("agent-skills-adaptive"));
        return panel;
    };
    co_await showAdaptivePanel<bool>(context, builder);
}

} // namespace tolvik
