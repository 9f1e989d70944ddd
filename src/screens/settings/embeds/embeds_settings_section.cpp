#include "screens/settings/embeds/embeds_settings_section.h"

#include "core/config/app_constants.h"
#include "core/features/app_feature.h"
#include "models/embeds/embed_changes.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/embeds/embed_people_notifier.h"
#include "providers/embeds/embeds_notifier.h"
#include "providers/mail/mail_address_calls.h"
#include "screens/settings/embeds/embed_answers_block.h"
#include "screens/settings/embeds/embed_instructions_editor.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/web_link.h"
#include "widgets/embeds/embed_card.h"
#include "widgets/embeds/embed_people_list.h"
#include "widgets/embeds/embeds_section.h"
#include "widgets/embeds/embed_rotate_panel.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/one_time_secret.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace tolvik {

EmbedCardActivity embedCardActivity(const QList<EmbedAction>& pending)
{
    EmbedCardActivity activity;
    for (EmbedAction action : pending) {
        if (action != EmbedAction::update && action != EmbedAction::avatar)
            activity.busy = true;
    }
    activity.revealing = pending.contains(EmbedAction::reveal);
    activity.revokingPrevious = pending.contains(EmbedAction::revokePrevious);
    activity.rotating = pending.contains(EmbedAction::rotate);
    activity.signingOut = pending.contains(EmbedAction::revoke);
    activity.archiving = pending.contains(EmbedAction::archive);
    activity.uploading = pending.contains(EmbedAction::avatar);
    return activity;
}

EmbedsSectionView embedsSectionView(const EmbedsState& state, const EmbedsScope& scope, bool featureAllowed,
                                    const QString& workspaceName)
{
    EmbedsSectionView view;
    view.permitted = scope.isComplete();
    view.featureAllowed = featureAllowed;
    view.workspaceName = workspaceName;
    if (!view.permitted || state.scope() != scope)
        return view;
    view.embeds = state.embeds;
    view.hydrated = state.hydrated;
    view.loading = state.loading;
    view.error = state.error;
    view.creating = state.creating;
    view.createError = state.createError;
    return view;
}

EmbedPeopleListView embedPeopleListView(const EmbedPeopleState& state)
{
    return {state.people, state.loaded, state.loading, state.cursor.has_value(), state.error};
}

QCoro::Task<std::optional<EmbedTableSaveRefusal>> saveEmbedRoomTable(QPointer<EmbedsNotifier> holder, QString embedId,
                                                                     EmbedRoomTable table)
{
    const QString fallback = QStringLiteral("Couldn't save the room table.");
    if (!holder)
        co_return EmbedTableSaveRefusal{fallback, false};
    QCoro::Task<bool> sending = holder->update(embedId, EmbedChanges(EmbedChangeArgs{.roomTable = std::move(table)}));
    const bool applied = co_await std::move(sending);
    if (applied)
        co_return std::nullopt;
    if (!holder)
        co_return EmbedTableSaveRefusal{fallback, false};
    const EmbedsState& state = holder->state();
    const bool failed = state.failures.contains(embedId);
    EmbedTableSaveRefusal refusal{failed ? state.failures.value(embedId) : fallback,
                                  failed && state.unseated.contains(embedId)};
    // The editor tells it; the card's note would say it twice.
    holder->dismissFailure(embedId);
    co_return refusal;
}

QCoro::Task<bool> sendEmbedAvatarFile(QPointer<EmbedsNotifier> holder, QString embedId, QString path)
{
    QFile file(path);
    if (!holder || !file.open(QIODevice::ReadOnly))
        co_return false;
    QByteArray bytes = file.readAll();
    QCoro::Task<bool> sending = holder->setAvatar(std::move(embedId), std::move(bytes), QFileInfo(path).fileName());
    co_return co_await std::move(sending);
}

QString embedSessionsEndedText(qint64 count)
{
    return count == 1 ? QStringLiteral("1 session ended") : QString::number(count) + QStringLiteral(" sessions ended");
}

namespace {

using Holder = QPointer<EmbedsNotifier>;

void snack(QWidget* near, const QString& text)
{
    if (SnackBarHost* host = near ? SnackBarHost::forWidget(near) : nullptr)
        host->show(SnackBarRequest{text, {}, {}, 4000});
}

QCoro::Task<void> createEmbed(Holder holder, QPointer<EmbedsSection> section, QString name)
{
    if (!holder)
        co_return;
    QCoro::Task<std::optional<Embed>> creating = holder->create(std::move(name));
    const std::optional<Embed> made = co_await std::move(creating);
    if (made && section)
        section->created(made->id);
}

QCoro::Task<void> revealSecret(Holder holder, QPointer<EmbedCard> card, QString id)
{
    if (!holder)
        co_return;
    QCoro::Task<std::optional<QString>> revealing = holder->revealSecret(id);
    std::optional<QString> secret = co_await std::move(revealing);
    if (!secret || !card)
        co_return;
    // The secret lives in the panel alone and goes with it.
    QList<SecretFieldSpec> fields{SecretFieldSpec{QStringLiteral("Secret"), *secret, true}};
    secret.reset();
    QCoro::Task<void> shown = showOneTimeSecret(
        card, std::move(fields),
        QStringLiteral("Put it in your server's settings now. It is shown only once; Tolvik keeps only a fingerprint of it."),
        QStringLiteral("Copy your secret"));
    co_await std::move(shown);
}

// The rotate panel: the rotation runs inside it, and it closes when that
// ends, whatever the outcome (a failure shows on the card).
QCoro::Task<void> rotateSecret(Holder holder, QPointer<EmbedCard> card, QString id)
{
    if (!card)
        co_return;
    PanelBuilder builder = [holder, id](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> guard(&route);
        auto* body = new EmbedRotatePanel();
        QPointer<EmbedRotatePanel> panel(body);
        QObject::connect(body, &EmbedRotatePanel::cancelled, body, [guard] {
            if (guard)
                guard->dismiss();
        });
        QObject::connect(body, &EmbedRotatePanel::confirmed, body, [guard, panel, holder, id](bool immediately) {
            if (!guard || !panel || guard->isFinished())
                return;
            panel->setRunning();
            guard->setDismissible(false);
            spawn([](QPointer<PanelRoute> route, Holder h, QString embedId, bool now) -> QCoro::Task<void> {
                if (h) {
                    QCoro::Task<bool> sent = h->rotateSecret(std::move(embedId), now);
                    co_await std::move(sent);
                }
                if (route && !route->isFinished())
                    route->close(true);
            }(guard, holder, id, immediately),
                  "embeds.rotate-run");
        });
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Rotate this secret?")), body,
                                 {body->cancelButton(), body->confirmButton()}, 360, 0, false, true);
    };
    QCoro::Task<std::optional<bool>> shown = showAdaptivePanel<bool>(card, std::move(builder));
    co_await std::move(shown);
}

// Asks first, then runs the write while the panel waits.
QCoro::Task<void> confirmThen(QPointer<EmbedCard> card, QString title, QString text, QString label, bool destructive,
                              std::function<QCoro::Task<void>()> run)
{
    if (!card)
        co_return;
    ConfirmAdaptiveOptions options;
    options.destructive = destructive;
    options.run = std::move(run);
    QCoro::Task<bool> asking = confirmAdaptive(card, std::move(title), std::move(text), std::move(label), std::move(options));
    co_await std::move(asking);
}

// Lets the user pick one picture and hands it to the holder.
QCoro::Task<void> uploadAvatar(Holder holder, QPointer<EmbedCard> card, QString id)
{
    if (!card)
        co_return;
    const QString path = QFileDialog::getOpenFileName(card, QStringLiteral("Choose a picture"), QString(),
                                                      QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp)"));
    if (path.isEmpty() || !card)
        co_return;
    // The holder's failure note covers a refused upload; a file that cannot be read is told here.
    if (!QFileInfo(path).isReadable()) {
        snack(card, QStringLiteral("Couldn't read that picture."));
        co_return;
    }
    QCoro::Task<bool> sending = sendEmbedAvatarFile(holder, std::move(id), path);
    co_await std::move(sending);
}

void wireCard(EmbedCard* card, Holder holder)
{
    const QString id = card->embedId();
    QPointer<EmbedCard> guard(card);
    QObject::connect(card, &EmbedCard::failureDismissed, card, [holder, id] {
        if (holder)
            holder->dismissFailure(id);
    });
    auto update = [holder, id](EmbedChangeArgs args) {
        if (holder)
            spawn([](Holder h, QString embedId, EmbedChanges changes) -> QCoro::Task<void> {
                if (!h)
                    co_return;
                QCoro::Task<bool> sent = h->update(std::move(embedId), std::move(changes));
                co_await std::move(sent);
            }(holder, id, EmbedChanges(args)), "embeds.update");
    };
    QObject::connect(card, &EmbedCard::nameCommitted, card, [update](const QString& name) {
        update(EmbedChangeArgs{.name = name});
    });
    QObject::connect(card, &EmbedCard::sitesChanged, card, [update](const QStringList& sites) {
        update(EmbedChangeArgs{.allowedOrigins = sites});
    });
    QObject::connect(card, &EmbedCard::lookSaveRequested, card, [holder, id](const EmbedChanges& changes) {
        if (holder)
            spawn([](Holder h, QString embedId, EmbedChanges sent) -> QCoro::Task<void> {
                if (!h)
                    co_return;
                QCoro::Task<bool> sending = h->update(std::move(embedId), std::move(sent));
                co_await std::move(sending);
            }(holder, id, changes), "embeds.look");
    });
    QObject::connect(card, &EmbedCard::avatarUploadRequested, card, [holder, guard, id] {
        spawn(uploadAvatar(holder, guard, id), "embeds.avatar");
    });
    QObject::connect(card, &EmbedCard::revealRequested, card, [holder, guard, id] {
        spawn(revealSecret(holder, guard, id), "embeds.reveal");
    });
    QObject::connect(card, &EmbedCard::revokePreviousRequested, card, [holder, guard, id] {
        spawn(confirmThen(guard, QStringLiteral("Revoke the previous secret now?"),
                          QStringLiteral("It stops at once. Your server needs the new secret to start sessions."),
                          QStringLiteral("Revoke now"), true,
                          [holder, id]() -> QCoro::Task<void> {
                              if (holder) {
                                  QCoro::Task<bool> sent = holder->revokePreviousSecret(id);
                                  co_await std::move(sent);
                              }
                          }),
              "embeds.revoke-previous");
    });
    QObject::connect(card, &EmbedCard::rotateRequested, card, [holder, guard, id] {
        spawn(rotateSecret(holder, guard, id), "embeds.rotate");
    });
    QObject::connect(card, &EmbedCard::signOutRequested, card, [holder, guard, id] {
        // The snack-bar host is found before the panel takes the window.
        QPointer<SnackBarHost> host(guard ? SnackBarHost::forWidget(guard) : nullptr);
        spawn(confirmThen(guard, QStringLiteral("Sign everyone out?"),
                          QStringLiteral("Every open session ends now. Each person's page starts a new one through "
                                         "your server."),
                          QStringLiteral("Sign everyone out"), false,
                          [holder, host, id]() -> QCoro::Task<void> {
                              if (!holder)
                                  co_return;
                              QCoro::Task<std::optional<qint64>> sent = holder->revokeSessions(id);
                              const std::optional<qint64> ended = co_await std::move(sent);
                              if (ended && host)
                                  host->show(SnackBarRequest{embedSessionsEndedText(*ended), {}, {}, 4000});
                          }),
              "embeds.sign-out");
    });
    QObject::connect(card, &EmbedCard::statusToggleRequested, card, [holder, guard, id] {
        if (!guard)
            return;
        const QString name = guard->view().embed.name;
        const bool disabling = guard->view().embed.status == EmbedStatus::active;
        const EmbedStatus next = disabling ? EmbedStatus::disabled : EmbedStatus::active;
        auto run = [holder, id, next]() -> QCoro::Task<void> {
            if (holder) {
                QCoro::Task<bool> sent = holder->update(id, EmbedChanges(EmbedChangeArgs{.status = next}));
                co_await std::move(sent);
            }
        };
        if (disabling)
            spawn(confirmThen(guard, QStringLiteral("Disable ") + name + QStringLiteral("?"),
                              QStringLiteral("It stops answering and every session ends. Your sites still show it, "
                                             "saying it is unavailable."),
                              QStringLiteral("Disable"), false, run),
                  "embeds.disable");
        else
            spawn(confirmThen(guard, QStringLiteral("Enable ") + name + QStringLiteral("?"),
                              QStringLiteral("It answers people on your sites again."), QStringLiteral("Enable"),
                              false, run),
                  "embeds.enable");
    });
    QObject::connect(card, &EmbedCard::archiveRequested, card, [holder, guard, id] {
        if (!guard)
            return;
        spawn(confirmThen(guard, QStringLiteral("Archive ") + guard->view().embed.name + QStringLiteral("?"),
                          QStringLiteral("It disappears from Settings and stops loading on every site. This cannot "
                                         "be undone."),
                          QStringLiteral("Archive"), true,
                          [holder, id]() -> QCoro::Task<void> {
                              if (holder) {
                                  QCoro::Task<bool> sent = holder->archive(id);
                                  co_await std::move(sent);
                              }
                          }),
              "embeds.archive");
    });
    QObject::connect(card, &EmbedCard::openPreviewRequested, card, [guard] {
        if (!guard || guard->view().previewOpening)
            return;
        EmbedCardView opening = guard->view();
        opening.previewOpening = true;
        guard->setView(opening);
        const bool opened = openWebOnlyLink(AppConstants::webBaseUrl() + QStringLiteral("/app/settings/embeds"));
        if (!guard)
            return;
        EmbedCardView done = guard->view();
        done.previewOpening = false;
        guard->setView(done);
        if (!opened)
            snack(guard, QStringLiteral("Couldn't open the preview in your browser."));
    });
}

} // namespace

EmbedsSection* embedsSettingsSection(StateContainer& state, QWidget* parent)
{
    EmbedsNotifier& notifier = state.read(embedsProvider);
    auto& scope = state.read(embedsScopeProvider);
    auto& feature = state.read(featurePolicyDecisionProvider(AppFeature::embed));
    Holder holder(&notifier);
    Clock& clock = windowClock(state);
    Scheduler& scheduler = windowScheduler(state);

    QPointer<StateContainer> states(&state);
    auto factory = [holder, states, &clock, &scheduler](const Embed& embed, bool open, QWidget* parent) -> EmbedCard* {
        if (!holder)
            return nullptr;
        const EmbedsState& now = holder->state();
        const Embed* current = now.embed(embed.id);
        EmbedCardView view{current ? *current : embed, open, embedCardActivity(now.pending.value(embed.id)),
                           now.failures.contains(embed.id) ? std::optional<QString>(now.failures.value(embed.id))
                                                          : std::nullopt,
                           false};
        const QString id = embed.id;
        EmbedCardBlocks blocks;
        blocks.answers = [holder, states](const Embed& shown, QWidget* into) -> QWidget* {
            if (!holder || !states)
                return nullptr;
            return new EmbedAnswers(*holder, states->read(connectorsProvider), mailAddressCallsForWindow(*states), shown,
                                    into);
        };
        blocks.instructions = [holder](const Embed& shown, QWidget* into) -> QWidget* {
            return holder ? new EmbedInstructionsEditor(*holder, shown, into) : nullptr;
        };
        blocks.people = [states](const Embed& shown, QWidget* into) -> QWidget* {
            if (!states)
                return nullptr;
            auto* list = new EmbedPeopleList(shown.id, into);
            EmbedPeopleNotifier& people = states->read(embedPeopleProvider(shown.id));
            QPointer<EmbedPeopleNotifier> watched(&people);
            listen(people, list, [list](const EmbedPeopleState& now) { list->setView(embedPeopleListView(now)); }, true);
            QObject::connect(list, &EmbedPeopleList::retryRequested, list, [watched] {
                if (watched)
                    watched->retry();
            });
            QObject::connect(list, &EmbedPeopleList::loadMoreRequested, list, [watched] {
                if (watched)
                    watched->loadMore();
            });
            return list;
        };
        blocks.previewRoomTable = [holder, id](EmbedRoomTable table) -> QCoro::Task<EmbedTableDryRun> {
            if (!holder)
                co_return EmbedTableDryRun{Json::object(), QStringLiteral("Couldn't save the room table.")};
            QCoro::Task<EmbedPreview> running =
                holder->previewUpdate(id, EmbedChanges(EmbedChangeArgs{.roomTable = std::move(table)}));
            const EmbedPreview preview = co_await std::move(running);
            co_return EmbedTableDryRun{preview.changed, preview.error};
        };
        blocks.saveRoomTable = [holder, id](EmbedRoomTable table) {
            return saveEmbedRoomTable(holder, id, std::move(table));
        };
        auto* card = new EmbedCard(std::move(view), clock, scheduler, parent, std::move(blocks));
        listenKey(*holder, card, id, EmbedChange::embed | EmbedChange::pending | EmbedChange::failure,
                  [card, holder, id] {
                      if (!holder)
                          return;
                      const EmbedsState& s = holder->state();
                      const Embed* e = s.embed(id);
                      if (!e)
                          return;
                      EmbedCardView next = card->view();
                      next.embed = *e;
                      next.activity = embedCardActivity(s.pending.value(id));
                      next.failure = s.failures.contains(id) ? std::optional<QString>(s.failures.value(id))
                                                             : std::nullopt;
                      card->setView(std::move(next));
                  });
        wireCard(card, holder);
        return card;
    };
    auto* section = new EmbedsSection(std::move(factory), parent);
    QPointer<EmbedsSection> guard(section);
    QPointer<StateContainer> container(&state);

    auto render = [guard, holder, &scope, &feature, container] {
        if (!guard || !holder || !container)
            return;
        const EmbedsScope now = scope.state();
        QString name;
        if (now.teamId)
            name = container->read(workspaceNameProvider(now.teamId)).state().value_or(QString());
        guard->setView(embedsSectionView(holder->state(), now, feature.state().available, name));
    };
    listenKeys(notifier, section, EmbedChange::list, [render](const KeyChanges&) { render(); });
    listen(scope, section, [render](const EmbedsScope&) { render(); });
    listen(feature, section, [render](const FeaturePolicyDecision&) { render(); });
    render();

    QObject::connect(section, &EmbedsSection::createRequested, section, [holder, guard](const QString& name) {
        spawn(createEmbed(holder, guard, name), "embeds.create");
    });
    QObject::connect(section, &EmbedsSection::retryRequested, section, [holder] {
        if (holder)
            spawn(holder->refreshList(), "embeds.retry");
    });
    // After the first frame, and only while still shown.
    QTimer::singleShot(0, section, [holder] {
        if (holder)
            spawn(holder->hydrate(), "embeds.hydrate");
    });
    // Failure notes never outlive the section.
    QObject::connect(section, &QObject::destroyed, &notifier, [holder] {
        QTimer::singleShot(0, holder.data(), [holder] {
            if (holder)
                holder->clearFailures();
        });
    });
    return section;
}

} // namespace tolvik
