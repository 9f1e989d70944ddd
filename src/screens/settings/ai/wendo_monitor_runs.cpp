#include "screens/settings/ai/wendo_monitor_parts.h"
#include "screens/settings/ai/wendo_monitor_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/admin/wendo_monitor_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/display/clamped_text.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/settings/settings_card.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/color_dot.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kWendoRunsRefreshGlyph = 0xE145; // refresh-cw

// One dense row of the runs list.
QWidget* wendoRunRow(const WendoRun& run, bool selected)
{
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(10);
    auto* dot = new ColorDot(10, [tone = wendoStatusTone(run.status)] { return wendoToneColor(tone); });
    dot->setObjectName(QStringLiteral("wendo-run-dot"));
    dot->setProperty("tone", int(wendoStatusTone(run.status)));
    line->addWidget(dot, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(wendoText(run.model.value_or(QStringLiteral("—")), WendoTone::normal,
                               AppleTypography::bodyStyle(), "wendo-run-title"));
    // The error, when there is one, in place of the feature: one line, cut with an ellipsis.
    const WendoTone subtitleTone = run.errorMessage ? WendoTone::danger : WendoTone::muted;
    auto* subtitle = new ClampedText(
        run.errorMessage.value_or(run.feature.value_or(QString())), [] { return AppleTypography::captionStyle().toFont(); },
        [subtitleTone] { return wendoToneColor(subtitleTone); }, 1);
    subtitle->setObjectName(QStringLiteral("wendo-run-subtitle"));
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (run.errorMessage)
        subtitle->setToolTip(*run.errorMessage);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    line->addWidget(wendoText(run.latencySeconds().value_or(QString()), WendoTone::muted,
                              AppleTypography::captionStyle(), "wendo-run-latency"),
                    0, Qt::AlignVCenter);

    auto* row = new Pressable;
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->setObjectName(QStringLiteral("wendo-run-") + run.id);
    row->setContent(content);
    row->setProperty("selected", selected);
    row->setAccessibleName(run.model.value_or(QStringLiteral("—")) + QStringLiteral(", ") + run.status);
    if (selected) {
        content->setAutoFillBackground(true);
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, currentTokens().ink(8));
        content->setPalette(palette);
    }
    return row;
}

} // namespace

RunsTab::RunsTab(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("wendo-runs"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    auto* bar = new QHBoxLayout;
    _status = new OptionPicker;
    _status->setObjectName(QStringLiteral("wendo-runs-status"));
    _status->setSemanticLabel(QStringLiteral("Status"));
    _status->setPlaceholder(PickerPlaceholder{QStringLiteral("all statuses")});
    _status->setOptions({PickerOption{QString(), QStringLiteral("all statuses")},
                         PickerOption{QStringLiteral("failed"), QStringLiteral("failed")},
                         PickerOption{QStringLiteral("completed"), QStringLiteral("completed")},
                         PickerOption{QStringLiteral("running"), QStringLiteral("running")}});
    QPointer<StateContainer> owner(&state);
    _status->setOnChanged([owner](const QVariant& value) {
        if (!owner)
            return;
        const QString status = value.toString();
        owner->read(wendoStatusFilterProvider).setState(status.isEmpty() ? std::nullopt : std::optional(status));
    });
    bar->addWidget(_status);
    bar->addStretch(1);
    auto* refresh = new AppIconButton(kWendoRunsRefreshGlyph, QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("wendo-runs-refresh"));
    connect(refresh, &AppInteraction::tapped, this, [owner] {
        if (owner)
            owner->read(wendoRunsProvider).refresh();
    });
    bar->addWidget(refresh);
    outer->addLayout(bar);
    _column = new QVBoxLayout;
    _column->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(_column, 1);

    auto& runs = state.read(wendoRunsProvider);
    runs.ensureLoaded();
    listen(state.read(wendoStatusFilterProvider), this, [this](const std::optional<QString>& status) {
        _status->setValue(status.value_or(QString()));
    }, true);
    listen(state.read(wendoExpandedRunProvider), this, [this](const std::optional<QString>&) { render(); });
    listen(runs, this, [this](const TeamLoadState<QList<WendoRun>>&) { render(); });
    render();
}

QWidget* RunsTab::rowOf(const QString& runId) const
{
    return _body ? _body->findChild<QWidget*>(QStringLiteral("wendo-run-") + runId) : nullptr;
}

void RunsTab::tapRun(const QString& runId)
{
    if (!_state)
        return;
    auto& opened = _state->read(wendoExpandedRunProvider);
    opened.setState(opened.state() == runId ? std::nullopt : std::optional(runId));
}

void RunsTab::render()
{
    if (!_state)
        return;
    if (_body) {
        discardLayoutWidget(_column, _body);
        _body = nullptr;
    }
    const TeamLoadState<QList<WendoRun>>& runs = _state->read(wendoRunsProvider).state();
    if (runs.error && !runs.isLoading) {
        auto* box = new QWidget;
        auto* line = new QVBoxLayout(box);
        line->addWidget(wendoFailure(*runs.error));
        line->addStretch(1);
        _body = box;
    } else if (!runs.value) {
        _body = wendoSpinnerBox();
    } else if (runs.value->isEmpty()) {
        auto* none = wendoText(QStringLiteral("No runs."), WendoTone::muted, AppleTypography::bodyStyle(),
                               "wendo-runs-empty");
        _body = wendoCentred(none);
    } else {
        QVBoxLayout* column = nullptr;
        QScrollArea* scroll = wendoScrollColumn(this, &column, 0);
        scroll->setObjectName(QStringLiteral("wendo-runs-list"));
        column->setSpacing(0);
        const std::optional<QString> opened = _state->read(wendoExpandedRunProvider).state();
        bool first = true;
        for (const WendoRun& run : *runs.value) {
            if (!first)
                column->addWidget(new SettingsDivider(SettingsDividerInset::none));
            first = false;
            const bool selected = opened == run.id;
            QWidget* row = wendoRunRow(run, selected);
            const QString id = run.id;
            connect(static_cast<Pressable*>(row), &AppInteraction::tapped, this, [this, id] { tapRun(id); });
            column->addWidget(row);
            if (selected)
                column->addWidget(new WendoInlineDetail(*_state, run.id));
        }
        column->addStretch(1);
        _body = scroll;
    }
    _body->setParent(this);
    _column->addWidget(_body, 1);
    _body->show();
}

WendoInlineDetail::WendoInlineDetail(StateContainer& state, QString runId, QWidget* parent)
    : QWidget(parent), _state(&state), _runId(std::move(runId)), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("wendo-run-detail-") + _runId);
    _column->setContentsMargins(32, 4, 12, 8);
    listen(state.read(wendoRunDetailProvider(_runId)), this, [this](const TeamLoadState<WendoRun>&) { render(); });
    render();
}

void WendoInlineDetail::render()
{
    if (!_state)
        return;
    if (_body) {
        discardLayoutWidget(_column, _body);
        _body = nullptr;
    }
    const TeamLoadState<WendoRun>& detail = _state->read(wendoRunDetailProvider(_runId)).state();
    if (detail.error && !detail.isLoading)
        _body = wendoFailure(*detail.error);
    else if (!detail.value)
        _body = wendoSpinnerBox();
    else
        _body = new WendoRunDetail(*detail.value);
    _body->setParent(this);
    _column->addWidget(_body);
    _body->show();
}

WendoRunDetail::WendoRunDetail(const WendoRun& run, QWidget* parent)
    : QWidget(parent), _headerTone(run.status == u"failed" ? WendoTone::danger : WendoTone::success)
{
    setObjectName(QStringLiteral("wendo-run-detail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const auto add = [column](const QString& text, WendoTone tone, const char* name, bool bold = false) {
        TextStyle style = AppleTypography::captionStyle();
        if (bold)
            style = AppleTypography::role(AppleTypography::bold(), AppFontSizes::caption());
        auto* label = wendoText(text, tone, style, name);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    };
    QString header = run.status;
    if (run.failureKind)
        header += QStringLiteral(" · ") + *run.failureKind;
    add(header, _headerTone, "wendo-detail-status", true);
    add(QStringLiteral("Model: ") + run.model.value_or(QStringLiteral("—")) + QStringLiteral("   Feature: ")
            + run.feature.value_or(QStringLiteral("—")),
        WendoTone::muted, "wendo-detail-model");
    const qint64 tokens = run.inputTokens.value_or(0) + run.outputTokens.value_or(0);
    add(QStringLiteral("Latency: ") + run.latencySeconds().value_or(QStringLiteral("—")) + QStringLiteral("   Tokens: ")
            + QString::number(tokens),
        WendoTone::muted, "wendo-detail-latency");
    if (run.prompt)
        add(QStringLiteral("Prompt: ") + *run.prompt, WendoTone::muted, "wendo-detail-prompt");
    if (run.errorMessage)
        add(*run.errorMessage, WendoTone::danger, "wendo-detail-error");
    if (run.resultText)
        add(*run.resultText, WendoTone::muted, "wendo-detail-result");
}

} // namespace tolvik
