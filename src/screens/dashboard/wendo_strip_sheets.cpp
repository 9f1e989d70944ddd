#include "screens/dashboard/wendo_strip_sheets.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/sharing/share_sources.h"
#include "models/user/people_search_rules.h"
#include "providers/presence/presence_providers.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "widgets/access/access_candidate_tile.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr double kWendoSheetWidth = 360;

ThemedLabel* wendoSheetText(const QString& text, const TextStyle& style, int ink)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [ink] { return currentTokens().ink(ink); });
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void wendoSheetFocusSoon(AppInput* input)
{
    QTimer::singleShot(0, input, [input] {
        if (input->editor())
            input->editor()->setFocus(Qt::OtherFocusReason);
    });
}

std::optional<QString> wendoSheetSignedInId(StateContainer& state)
{
    return state.read(ownUserIdProvider).state();
}

// The panel's scroll area keeps the sheet's new size from rising on its own.
void wendoSheetRelayout(QWidget* from)
{
    for (QWidget* up = from->parentWidget(); up; up = up->parentWidget()) {
        if (qobject_cast<AdaptivePanel*>(up)) {
            QCoreApplication::postEvent(up, new QEvent(QEvent::LayoutRequest));
            return;
        }
    }
}

} // namespace

CorrectionSheet::CorrectionSheet(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("correction-sheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(wendoSheetText(QStringLiteral("What is wrong?"), AppleTypography::subheadStyle(), 90));
    column->addWidget(wendoSheetText(specOf(AnswerId::wrong).hint, AppleTypography::captionStyle(), 40));

    _field = new AppInput(AppInputVariant::standard, 6);
    _field->setObjectName(QStringLiteral("correction-sheet-field"));
    _field->setHintText(QStringLiteral("Say what the card gets wrong"));
    const QFontMetrics metrics(AppInput::standardTextStyle().toFont());
    _field->editor()->setMinimumHeight(metrics.lineSpacing() * 3);
    column->addWidget(_field);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    _cancel = new AppButton(QStringLiteral("Cancel"));
    _cancel->setObjectName(QStringLiteral("correction-sheet-cancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    _send = new AppButton(QStringLiteral("Send to Wendo"));
    _send->setObjectName(QStringLiteral("correction-sheet-send"));
    _send->setVariant(AppButtonVariant::primary);
    actions->addWidget(_cancel);
    actions->addWidget(_send);
    column->addLayout(actions);

    connect(_field, &AppInput::textChanged, this, [this] { redraw(); });
    connect(_cancel, &AppInteraction::tapped, this, [this] { Q_EMIT finished(std::nullopt); });
    connect(_send, &AppInteraction::tapped, this, [this] {
        const QString text = _field->text().trimmed();
        if (!text.isEmpty())
            Q_EMIT finished(text);
    });
    redraw();
    wendoSheetFocusSoon(_field);
}

void CorrectionSheet::redraw()
{
    _send->setInteractionEnabled(!_field->text().trimmed().isEmpty());
}

PersonAnswerSheet::PersonAnswerSheet(StateContainer& state, AnswerId answer, QWidget* parent)
    : QWidget(parent), _state(&state), _answer(answer), _people(std::make_unique<WorkspacePeopleSearch>())
{
    setObjectName(QStringLiteral("person-answer-sheet"));
    const AnswerSpec& spec = specOf(answer);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(wendoSheetText(spec.label, AppleTypography::subheadStyle(), 90));
    column->addWidget(wendoSheetText(spec.hint, AppleTypography::captionStyle(), 40));
    if (spec.input == AnswerInput::personText) {
        _note = new AppInput;
        _note->setObjectName(QStringLiteral("person-answer-note"));
        _note->setHintText(QStringLiteral("What you are waiting for (optional)"));
        column->addWidget(_note);
    }
    _search = new AppInput;
    _search->setObjectName(QStringLiteral("person-answer-search"));
    _search->setHintText(QStringLiteral("Search people and agents"));
    column->addWidget(_search);
    _results = new QVBoxLayout;
    _results->setSpacing(0);
    column->addLayout(_results);
    column->addStretch(1);

    connect(_search, &AppInput::textChanged, this, [this](const QString& query) {
        if (_people && !_people->isDisposed())
            _people->searchWorkspace(*_state, query, _state->read(activeWorkspaceTeamIdProvider).state());
    });
    connect(_people.get(), &PeopleSearchControllerBase::stateChanged, this, [this] { redraw(); });
    redraw();
    wendoSheetFocusSoon(_search);
}

PersonAnswerSheet::~PersonAnswerSheet()
{
    // Stop listening before the search controller goes.
    if (_people) {
        disconnect(_people.get(), nullptr, this, nullptr);
        _people->dispose();
    }
}

QString PersonAnswerSheet::actionLabel() const
{
    return specOf(_answer).pickerTitle.value_or(QStringLiteral("Pick"));
}

void PersonAnswerSheet::choose(const QString& actorId)
{
    if (!_listedIds.contains(actorId))
        return;
    std::optional<QString> note;
    if (_note) {
        const QString trimmed = _note->text().trimmed();
        if (!trimmed.isEmpty())
            note = trimmed;
    }
    Q_EMIT picked(actorId, note);
}

void PersonAnswerSheet::showResultsForPreview(QList<User> people)
{
    _previewResults = std::move(people);
    redraw();
}

void PersonAnswerSheet::redraw()
{
    // Runs at the end of every road out: the results change the sheet's height.
    struct Relayout
    {
        QWidget* sheet;
        ~Relayout() { wendoSheetRelayout(sheet); }
    } relayout{this};
    discardLayoutItems(_results);
    _listedIds.clear();
    QSet<QString> exclude;
    if (const std::optional<QString> me = wendoSheetSignedInId(*_state))
        exclude.insert(*me);
    const PeopleSearchState<User>& search = _people->state();
    const QList<User> people = visibleRoster(_previewResults.value_or(search.results), exclude, true);
    if (people.isEmpty() && search.loading) {
        auto* spinner = new AppSpinner(AppSpinnerSize::md);
        spinner->setObjectName(QStringLiteral("person-answer-loading"));
        _results->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (people.isEmpty()) {
        auto* hint = wendoSheetText(QStringLiteral("Type a name, or a whole email address."),
                                    AppleTypography::captionStyle(), 40);
        hint->setAlignment(Qt::AlignHCenter);
        hint->setObjectName(QStringLiteral("person-answer-hint"));
        _results->addWidget(hint);
        return;
    }
    for (const User& person : people) {
        AccessCandidateTileConfig tile;
        tile.actionLabel = actionLabel();
        tile.candidate.id = person.id;
        tile.candidate.name = person.displayName;
        tile.candidate.avatarUrl = person.avatarUrl;
        tile.candidate.isAgent = person.isAgent();
        const QString id = person.id;
        tile.onTap = [this, id] { choose(id); };
        auto* row = new AccessCandidateTile(tile);
        row->setObjectName(QStringLiteral("person-answer-row-") + id);
        _results->addWidget(row);
        _listedIds.append(id);
    }
}

PanelBuilder correctionSheetBuilder()
{
    return [](PanelRoute& route) -> QWidget* {
        auto* sheet = new CorrectionSheet;
        QPointer<PanelRoute> target(&route);
        QObject::connect(sheet, &CorrectionSheet::finished, sheet, [target](const std::optional<QString>& text) {
            if (!target)
                return;
            if (text)
                target->close(*text);
            else
                target->dismiss();
        });
        return new AdaptivePanel(nullptr, sheet, {}, kWendoSheetWidth, 0.0, false, true);
    };
}

PanelBuilder personAnswerSheetBuilder(StateContainer* container, AnswerId answer)
{
    return [container, answer](PanelRoute& route) -> QWidget* {
        auto* sheet = new PersonAnswerSheet(*container, answer);
        QPointer<PanelRoute> target(&route);
        QObject::connect(sheet, &PersonAnswerSheet::picked, sheet,
                         [target](const QString& actorId, const std::optional<QString>& note) {
                             if (target)
                                 target->close(PersonAnswerSheet::Pick{actorId, note});
                         });
        return new AdaptivePanel(nullptr, sheet, {}, kWendoSheetWidth, 0.6, false, true);
    };
}

QCoro::Task<std::optional<QString>> showCorrectionSheet(QPointer<QWidget> context)
{
    if (!context)
        co_return std::nullopt;
    co_return co_await showAdaptivePanel<QString>(context, correctionSheetBuilder());
}

QCoro::Task<std::optional<PersonAnswerSheet::Pick>> showPersonAnswerSheet(QPointer<QWidget> context,
                                                                          StateContainer& state, AnswerId answer)
{
    if (!context)
        co_return std::nullopt;
    co_return co_await showAdaptivePanel<PersonAnswerSheet::Pick>(context, personAnswerSheetBuilder(&state, answer),
                                                                  AdaptivePanelOptions{.followContentSize = true});
}

} // namespace tolvik
