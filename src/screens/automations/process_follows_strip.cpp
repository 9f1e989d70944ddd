#include "screens/automations/process_follows_strip.h"

#include "core/features/app_feature.h"
#include "core/links/internal_links.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/processes/process_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/shown_once_placed.h"
#include "screens/automations/process_picker.h"
#include "widgets/routing/router_view.h"
#include "widgets/tasks/row/relation_chip.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QFont processStripSmallFont()
{
    return AppleTypography::role(AppleTypography::medium(), AppFontSizes::caption()).toFont();
}

} // namespace

QString processFollowLabel(const ProcessWork& work, const ProcessDocument& process)
{
    const QString title = process.title.isEmpty() ? QStringLiteral("Untitled process") : process.title;
    if (work.followsDirectly(process) || !process.via)
        return title;
    if (*process.via == QLatin1String("task"))
        return title + QStringLiteral(" · goal");
    return title + QStringLiteral(" · ") + *process.via;
}

ProcessFollowsStrip::ProcessFollowsStrip(StateContainer& state, ProcessWork work, std::optional<QString> teamId,
                                         bool canEdit, bool showAlphaTag, QWidget* parent)
    : QWidget(parent), _state(&state), _work(std::move(work)), _teamId(std::move(teamId)), _canEdit(canEdit),
      _showAlphaTag(showAlphaTag)
{
    setObjectName(QStringLiteral("processFollowsStrip"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(4);
    listen(state.read(featurePolicyDecisionProvider(AppFeature::processes)), this, [this](const auto&) { render(); });
    bind();
}

bool ProcessFollowsStrip::featureOn() const
{
    return _state && _state->read(featurePolicyDecisionProvider(AppFeature::processes)).state().available;
}

void ProcessFollowsStrip::bind()
{
    if (!_state)
        return;
    ProcessesForWorkNotifier& holder = _state->read(processesForWorkProvider(_work));
    _holder = &holder;
    listen(holder, this, [this](const ProcessesForWorkState&) { render(); });
    // A new signed-in user brings a new holder: follow it.
    connect(&holder, &StateNotifierBase::disposing, this, [this] {
        QTimer::singleShot(0, this, [this] { bind(); });
    });
    render();
}

QStringList ProcessFollowsStrip::errorLines() const
{
    QStringList lines;
    if (!_holder || _holder->isDisposed())
        return lines;
    const ProcessesForWorkState& state = _holder->state();
    const QList<ProcessDocument> follows = state.value ? state.value->follows : QList<ProcessDocument>();
    QSet<QString> shown;
    for (const ProcessDocument& process : follows) {
        if (const std::optional<QString> error = state.errorOf(process.id); error && !shown.contains(process.id)) {
            lines << *error;
            shown.insert(process.id);
        }
    }
    for (const auto& [id, text] : state.errors) {
        if (!shown.contains(id))
            lines << text;
    }
    return lines;
}

void ProcessFollowsStrip::render()
{
    discardLayoutItems(_column);
    _row = nullptr;
    _followButton = nullptr;
    const bool before = _shows;
    _shows = false;
    if (!featureOn() || !_holder || _holder->isDisposed()) {
        setShownOncePlaced(*this, false);
        if (before != _shows)
            Q_EMIT contentChanged();
        return;
    }
    const ProcessesForWorkState& state = _holder->state();
    const QList<ProcessDocument> follows = state.value ? state.value->follows : QList<ProcessDocument>();
    if (follows.isEmpty() && !_canEdit) {
        setShownOncePlaced(*this, false);
        if (before != _shows)
            Q_EMIT contentChanged();
        return;
    }
    _shows = true;
    auto* row = new WrapRow(6, this);
    row->setObjectName(QStringLiteral("processFollowsRow"));
    auto* label = new ThemedLabel(QStringLiteral("Follows"), processStripSmallFont,
                                  [] { return currentTokens().ink(50); });
    label->setObjectName(QStringLiteral("processFollowsLabel"));
    // On the chips' line.
    label->setMinimumHeight(22);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    row->add(label);
    if (_showAlphaTag)
        row->add(new AlphaTag(true));
    QPointer<ProcessFollowsStrip> self(this);
    for (const ProcessDocument& process : follows) {
        const bool removable = _canEdit && _work.followsDirectly(process) && !state.busy.contains(process.id);
        auto* chip = new RelationChip(processFollowLabel(_work, process), removable);
        chip->setObjectName(QStringLiteral("processFollowChip-") + process.id);
        const QString id = process.id;
        connect(chip, &RelationChip::tapped, this, [self, id] {
            if (!self)
                return;
            if (RouterView* router = self->window() ? self->window()->findChild<RouterView*>() : nullptr)
                router->go(documentRoute(id));
        });
        connect(chip, &RelationChip::removeRequested, this, [self, process] {
            if (self && self->_holder)
                spawn(self->_holder->unfollow(process), "process unfollow");
        });
        row->add(chip);
    }
    if (_canEdit) {
        auto* follow = new AppIconButton(glyphs::kPlus, QStringLiteral("Follow a process"));
        follow->setObjectName(QStringLiteral("processFollowButton"));
        follow->setBoxSize(22);
        follow->setTouchTarget(false);
        follow->setIconSize(13);
        follow->setAccessibleName(QStringLiteral("Follow a process"));
        connect(follow, &AppInteraction::tapped, this, [self] {
            if (self)
                self->openPicker();
        });
        row->add(follow);
        _followButton = follow;
    }
    _row = row;
    _column->addWidget(row);
    for (const QString& line : errorLines()) {
        auto* error = new ThemedLabel(line, processStripSmallFont,
                                      [] { return currentTokens().color(ColorRole::Error); }, this);
        error->setObjectName(QStringLiteral("processFollowError"));
        error->setWordWrap(true);
        _column->addWidget(error);
    }
    setShownOncePlaced(*this, true);
    if (before != _shows)
        Q_EMIT contentChanged();
}

void ProcessFollowsStrip::openPicker()
{
    if (!_state || !_holder)
        return;
    const ProcessesForWorkState& state = _holder->state();
    const QList<ProcessDocument> follows = state.value ? state.value->follows : QList<ProcessDocument>();
    ProcessPickerRequest request;
    for (const ProcessDocument& process : follows) {
        if (_work.followsDirectly(process))
            request.linkedIds << process.id;
    }
    QPointer<ProcessesForWorkNotifier> holder = _holder;
    request.onRemove = [holder](QString id) {
        if (!holder || holder->isDisposed())
            return;
        const ProcessesForWorkState& now = holder->state();
        const QList<ProcessDocument> list = now.value ? now.value->follows : QList<ProcessDocument>();
        for (const ProcessDocument& process : list) {
            if (process.id == id)
                spawn(holder->unfollow(process), "process unfollow");
        }
    };
    request.onPick = [holder](ProcessDocument process) {
        if (holder && !holder->isDisposed())
            spawn(holder->follow(std::move(process)), "process follow");
    };
    request.processes = windowProcessLookups(*_state);
    request.teamId = _teamId;
    request.anchor = _followButton ? _followButton : this;
    spawn(showProcessPicker(this, std::move(request)), "process picker");
}

QWidget* buildProcessFollowsStrip(StateContainer& state, const ProcessWork& work,
                                  const std::optional<QString>& teamId, bool mayEdit, QWidget* parent)
{
    if (!state.read(featurePolicyDecisionProvider(AppFeature::processes)).state().available)
        return nullptr;
    return new ProcessFollowsStrip(state, work, teamId, mayEdit, false, parent);
}

} // namespace tolvik
