#include "widgets/tasks/sections/task_suggestion_list.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/reward_effect_edits.h"
#include "widgets/panels/section_flow_layout.h"
#include "widgets/tasks/sections/task_reward_effects_editor.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace tolvik {

namespace suggestion_list_detail {

constexpr char32_t kSparkle = 0xE412;

QFont suggestionFont(int weight, double size, bool italic = false)
{
    QFont f = AppleTypography::role(weight, size).toFont();
    f.setItalic(italic);
    return f;
}

// A compact text button that shows a spinner instead of its text while busy.
class TextButton : public AppInteraction
{
public:
    TextButton(const QString& label, bool muted, QWidget* parent) : AppInteraction(parent), _label(label), _muted(muted)
    {
        setAccessibleName(label);
        setTouchTarget(false);
    }
    void setBusy(bool busy)
    {
        _busy = busy;
        setTapAvailable(!busy);
        delete _spinner;
        _spinner = nullptr;
        if (busy) {
            _spinner = new AppSpinner(AppSpinnerSize::xs, this);
            _spinner->setGeometry((width() - 12) / 2, (height() - 12) / 2, 12, 12);
            _spinner->show();
        }
        update();
    }
    bool busy() const { return _busy; }

protected:
    QSize contentSize() const override
    {
        return {int(std::ceil(QFontMetricsF(suggestionFont(AppleTypography::medium(), 12)).horizontalAdvance(_label))) + 12, 22};
    }
    double paintOpacity() const override { return _busy ? 1.0 : AppInteraction::paintOpacity(); }
    void resizeEvent(QResizeEvent* event) override
    {
        AppInteraction::resizeEvent(event);
        if (_spinner)
            _spinner->setGeometry((width() - 12) / 2, (height() - 12) / 2, 12, 12);
    }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        if (state.hot()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(5));
            painter.drawRoundedRect(box, 6, 6);
        }
        if (_busy)
            return;
        painter.setPen(_muted ? tokens.ink(state.hot() ? 60 : 40) : tokens.colors.mePrimary);
        painter.setFont(suggestionFont(AppleTypography::medium(), 12));
        painter.drawText(box, Qt::AlignCenter, _label);
    }

private:
    QString _label;
    bool _muted;
    bool _busy = false;
    AppSpinner* _spinner = nullptr;
};

// A suggestion's cross: dismisses it here only.
AppIconButton* makeDismissButton(QWidget* parent)
{
    auto* button = new AppIconButton(glyphs::kX, QStringLiteral("Dismiss suggestion"), parent);
    button->setBoxSize(22);
    button->setIconSize(12);
    button->setIdleInk(40);
    button->setHoverInk(70);
    button->setTouchTarget(false);
    return button;
}

// "No reward" in a faint pill.
class NoReward : public QWidget
{
public:
    explicit NoReward(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("suggestion-no-reward")); }
    QSize sizeHint() const override
    {
        return {int(std::ceil(QFontMetricsF(suggestionFont(AppleTypography::regular(), 12)).horizontalAdvance(text()))) + 16, 20};
    }
    static QString text() { return QStringLiteral("No reward"); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor ink = currentTokens().ink(30);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(ink, 0.08));
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        p.setPen(ink);
        p.setFont(suggestionFont(AppleTypography::regular(), 12));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The primary-tinted box of one suggestion.
class SuggestionBox : public QWidget
{
public:
    explicit SuggestionBox(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("suggestion-row")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(tokens.colors.mePrimary, 0.3), 1));
        p.setBrush(withOpacity(tokens.colors.mePrimary, 0.04));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

class SparkleMark : public QWidget
{
public:
    explicit SparkleMark(QWidget* parent) : QWidget(parent) { setFixedSize(14, 18); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintAppGlyph(p, rect(), kSparkle, 12, withOpacity(currentTokens().colors.mePrimary, 0.6));
    }
};

ThemedLabel* line(const QString& text, QFont f, std::function<QColor()> ink, QWidget* parent)
{
    auto* label = new ThemedLabel(text, [f] { return f; }, std::move(ink), parent);
    return label;
}

} // namespace suggestion_list_detail
using namespace suggestion_list_detail;

TaskSuggestionList::TaskSuggestionList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-suggestion-list"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 4, 0, 0);
    _column->setSpacing(6);
    rebuild();
}

void TaskSuggestionList::setSuggestions(const QList<TaskSuggestion>& suggestions, bool showRewards)
{
    if (suggestions == _suggestions && showRewards == _showRewards)
        return;
    _suggestions = suggestions;
    _showRewards = showRewards;
    rebuild();
}

QString TaskSuggestionList::headerText() const
{
    if (_suggestions.isEmpty())
        return {};
    return QStringLiteral("SUGGESTED  %1 · not added yet").arg(_suggestions.size());
}

void TaskSuggestionList::accept(const QList<TaskSuggestion>& list, const std::optional<QString>& id)
{
    if (_acceptingAll || _acceptingId)
        return;
    _acceptingId = id;
    _acceptingAll = !id;
    rebuild();
    Q_EMIT acceptRequested(list);
}

void TaskSuggestionList::acceptAll()
{
    accept(_suggestions, std::nullopt);
}

void TaskSuggestionList::acceptOne(const QString& suggestionId)
{
    for (const TaskSuggestion& s : _suggestions)
        if (s.suggestionId == suggestionId) {
            accept({s}, suggestionId);
            return;
        }
}

void TaskSuggestionList::dismissOne(const QString& suggestionId)
{
    for (const TaskSuggestion& s : _suggestions)
        if (s.suggestionId == suggestionId) {
            Q_EMIT dismissRequested(s);
            return;
        }
}

void TaskSuggestionList::dismissAll()
{
    Q_EMIT dismissAllRequested();
}

void TaskSuggestionList::acceptFinished()
{
    _acceptingId.reset();
    _acceptingAll = false;
    rebuild();
}

QList<TaskSuggestionList::RowFacts> TaskSuggestionList::rowFacts() const
{
    QList<RowFacts> facts;
    for (const TaskSuggestion& s : _suggestions) {
        RowFacts row;
        row.title = s.title;
        row.adding = _acceptingId == s.suggestionId;
        if (_showRewards) {
            for (const RewardEffect& effect : s.rewardEffects)
                row.chips.append(RewardEffectChip(effect).text());
            if (s.rewardEffects.isEmpty())
                row.chips.append(NoReward::text());
        }
        facts.append(row);
    }
    return facts;
}

void TaskSuggestionList::rebuild()
{
    while (QLayoutItem* item = _column->takeAt(0)) {
        // Later: the control that asked for this redraw may still be on the stack.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    setVisible(!_suggestions.isEmpty());
    if (_suggestions.isEmpty())
        return;

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(6);
    headerRow->addWidget(new SparkleMark(header));
    auto* title = new QLabel(header);
    title->setObjectName(QStringLiteral("suggestion-header"));
    const AppTokens& tokens = currentTokens();
    title->setTextFormat(Qt::RichText);
    title->setText(QStringLiteral("<span style=\"color:%1; font-weight:600; letter-spacing:1px\">SUGGESTED</span>"
                                  "<span style=\"color:%2\">&nbsp;&nbsp;%3 · not added yet</span>")
                       .arg(tokens.colors.mePrimary.name(), tokens.ink(40).name(QColor::HexArgb))
                       .arg(_suggestions.size()));
    title->setFont(suggestionFont(AppleTypography::regular(), 11));
    headerRow->addWidget(title, 1);
    auto* addAll = new TextButton(QStringLiteral("Add all"), false, header);
    addAll->setObjectName(QStringLiteral("suggestion-add-all"));
    addAll->setBusy(_acceptingAll);
    connect(addAll, &AppInteraction::tapped, this, [this] { acceptAll(); });
    headerRow->addWidget(addAll);
    auto* dismissAllButton = new TextButton(QStringLiteral("Dismiss all"), true, header);
    dismissAllButton->setObjectName(QStringLiteral("suggestion-dismiss-all"));
    connect(dismissAllButton, &AppInteraction::tapped, this, [this] { dismissAll(); });
    headerRow->addWidget(dismissAllButton);
    _column->addWidget(header);

    for (const TaskSuggestion& s : _suggestions) {
        auto* box = new SuggestionBox(this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(10, 8, 8, 8);
        row->setSpacing(8);
        row->addWidget(new SparkleMark(box), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* titleLine = line(s.title, suggestionFont(AppleTypography::regular(), 14), [] { return currentTokens().ink(70); }, box);
        titleLine->setObjectName(QStringLiteral("suggestion-title"));
        texts->addWidget(titleLine);
        if (!s.description.isEmpty()) {
            auto* description =
                line(s.description, suggestionFont(AppleTypography::regular(), 12), [] { return currentTokens().ink(40); }, box);
            description->setWordWrap(true);
            description->setMaximumHeight(int(QFontMetricsF(suggestionFont(AppleTypography::regular(), 12)).lineSpacing() * 2) + 2);
            texts->addWidget(description);
        }
        if (!s.rationale.isEmpty()) {
            auto* rationale = line(s.rationale, suggestionFont(AppleTypography::regular(), 12, true),
                                   [] { return currentTokens().ink(30); }, box);
            rationale->setWordWrap(true);
            texts->addWidget(rationale);
        }
        if (_showRewards) {
            auto* chips = new QWidget(box);
            auto* flow = new SectionFlowLayout(chips, 4);
            for (const RewardEffect& effect : s.rewardEffects)
                flow->addWidget(new RewardEffectChip(effect, chips));
            if (s.rewardEffects.isEmpty())
                flow->addWidget(new NoReward(chips));
            texts->addWidget(chips);
        }
        row->addLayout(texts, 1);
        auto* add = new TextButton(QStringLiteral("Add"), false, box);
        add->setObjectName(QStringLiteral("suggestion-add"));
        add->setBusy(_acceptingId == s.suggestionId);
        const QString id = s.suggestionId;
        connect(add, &AppInteraction::tapped, this, [this, id] { acceptOne(id); });
        row->addWidget(add, 0, Qt::AlignTop);
        auto* dismiss = makeDismissButton(box);
        dismiss->setObjectName(QStringLiteral("suggestion-dismiss"));
        connect(dismiss, &AppInteraction::tapped, this, [this, id] { dismissOne(id); });
        row->addWidget(dismiss, 0, Qt::AlignTop);
        _column->addWidget(box);
    }
}

} // namespace tolvik
