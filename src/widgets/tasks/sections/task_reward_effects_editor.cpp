#include "widgets/tasks/sections/task_reward_effects_editor.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_theme.h"
#include "models/wallet/reward_effect_edits.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/section_flow_layout.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/text/themed_label.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tolvik {

namespace reward_editor_detail {

constexpr char32_t kSparkle = 0xE412;
constexpr char32_t kRemove = 0xE1B2;
constexpr char32_t kChevron = 0xE06D;

QFont smallFont(int weight = AppleTypography::regular(), double size = 12)
{
    return AppleTypography::role(weight, size).toFont();
}

QColor tertiaryOf(const AppTokens& tokens)
{
    return tokens.colors.meTertiary.isValid() ? tokens.colors.meTertiary : tokens.colors.meSecondary;
}

QString fieldText(std::optional<double> value)
{
    return value ? rewardNumberText(*value) : QString();
}

ThemedLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new ThemedLabel(text, [] { return smallFont(); }, [] { return currentTokens().ink(40); }, parent);
    label->setWordWrap(true);
    return label;
}

// A painted pressable with a paint function of its own.
class PaintedButton : public AppInteraction
{
public:
    using Painter = std::function<void(QPainter&, const QRectF&, const AppInteractionState&)>;
    PaintedButton(std::function<QSize()> size, Painter paint, QWidget* parent)
        : AppInteraction(parent), _size(std::move(size)), _paint(std::move(paint))
    {
        setTouchTarget(false);
    }

protected:
    QSize contentSize() const override { return _size(); }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        painter.setRenderHint(QPainter::Antialiasing);
        _paint(painter, box, state);
    }

private:
    std::function<QSize()> _size;
    Painter _paint;
};

PaintedButton* removeButton(const QString& tooltip, QWidget* parent)
{
    auto* button = new PaintedButton([] { return QSize(24, 24); },
                                     [](QPainter& p, const QRectF& box, const AppInteractionState& state) {
                                         const AppTokens& tokens = currentTokens();
                                         if (state.hot()) {
                                             p.setPen(Qt::NoPen);
                                             p.setBrush(tokens.ink(8));
                                             p.drawRoundedRect(box, 6, 6);
                                         }
                                         paintAppGlyph(p, box, kRemove, 12, tokens.ink(state.hot() ? 70 : 40));
                                     },
                                     parent);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setObjectName(QStringLiteral("reward-remove"));
    return button;
}

// A row of options in a faint box; the chosen one darker.
class Segmented : public QWidget
{
public:
    Segmented(const QString& spoken, QStringList options, int chosen, bool enabled, std::function<void(int)> onChosen,
              QWidget* parent)
        : QWidget(parent)
    {
        setAccessibleName(spoken);
        setObjectName(QStringLiteral("reward-segmented-") + spoken);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(2);
        for (int i = 0; i < options.size(); ++i) {
            const QString text = options.at(i);
            const bool selected = i == chosen;
            auto* option = new PaintedButton(
                [text] {
                    return QSize(int(std::ceil(QFontMetricsF(smallFont(AppleTypography::medium())).horizontalAdvance(text))) + 16,
                                 22);
                },
                [text, selected](QPainter& p, const QRectF& box, const AppInteractionState& state) {
                    const AppTokens& tokens = currentTokens();
                    if (selected || state.hot()) {
                        p.setPen(Qt::NoPen);
                        p.setBrush(tokens.ink(selected ? 12 : 5));
                        p.drawRoundedRect(box, 5, 5);
                    }
                    p.setPen(selected ? tokens.ink(85) : tokens.ink(50));
                    p.setFont(smallFont(AppleTypography::medium()));
                    p.drawText(box, Qt::AlignCenter, text);
                },
                this);
            option->setAccessibleName(text);
            option->setObjectName(QStringLiteral("reward-option-") + text);
            option->setInteractionEnabled(enabled);
            QObject::connect(option, &AppInteraction::tapped, this, [onChosen, i] { onChosen(i); });
            row->addWidget(option);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(currentTokens().ink(5));
        p.drawRoundedRect(rect(), 7, 7);
    }
};

// The currency pill, opening the menu of the six when enabled.
QWidget* currencyPicker(const QString& currency, bool enabled, std::function<void(const QString&)> onChosen,
                        QWidget* parent)
{
    const QString label = CurrencyTheme::display(currency).name;
    auto pill = [currency, label, enabled](QWidget* owner) {
        auto* button = new PaintedButton(
            [label, enabled] {
                return QSize(int(std::ceil(QFontMetricsF(smallFont(AppleTypography::medium())).horizontalAdvance(label)))
                                 + 32 + (enabled ? 14 : 0),
                             24);
            },
            [currency, label, enabled](QPainter& p, const QRectF& box, const AppInteractionState& state) {
                const AppTokens& tokens = currentTokens();
                const CurrencyThemeData look = CurrencyTheme::get(currency, tokens.brightness);
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(look.color, state.hot() ? 0.2 : 0.12));
                p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
                paintAppGlyph(p, QRectF(box.left() + 8, box.top(), 14, box.height()), look.icon, 12, look.color);
                p.setPen(look.color);
                p.setFont(smallFont(AppleTypography::medium()));
                p.drawText(QRectF(box.left() + 26, box.top(), box.width() - 26, box.height()),
                           Qt::AlignVCenter | Qt::AlignLeft, label);
                if (enabled)
                    paintAppGlyph(p, QRectF(box.right() - 18, box.top(), 12, box.height()), kChevron, 10, look.color);
            },
            owner);
        button->setToolTip(QStringLiteral("Currency: ") + label);
        button->setAccessibleName(QStringLiteral("Currency: ") + label);
        button->setObjectName(QStringLiteral("reward-currency"));
        button->setInteractionEnabled(enabled);
        return button;
    };
    if (!enabled)
        return pill(parent);
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::start;
    options.width = 180;
    auto* menu = new AnchoredMenu(
        [pill](AnchoredMenuController& controller) -> QWidget* {
            QWidget* trigger = pill(nullptr);
            QObject::connect(static_cast<AppInteraction*>(trigger), &AppInteraction::tapped, trigger,
                             [&controller] { controller.toggle(); });
            return trigger;
        },
        [onChosen](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const QString& key : rewardCurrencyKeys()) {
                auto* row = new MenuRow(CurrencyTheme::display(key).name);
                row->setObjectName(QStringLiteral("reward-currency-") + key);
                QObject::connect(row, &AppInteraction::tapped, row, [&controller, onChosen, key] {
                    controller.close();
                    onChosen(key);
                });
                rows.append(row);
            }
            return rows;
        },
        options, parent);
    return menu;
}

bool focusedWithin(const QWidget* editor)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && editor->isAncestorOf(focus);
}

// Runs `then` on the editor once the focus has left it.
void whenFocusLeaves(QWidget* editor, std::function<void()> then)
{
    QObject::connect(qApp, &QApplication::focusChanged, editor, [editor, then](QWidget*, QWidget* now) {
        if (!now || !editor->isAncestorOf(now))
            then();
    });
}

} // namespace reward_editor_detail
using namespace reward_editor_detail;

// --- RewardNumberField

RewardNumberField::RewardNumberField(const QString& spokenName, std::optional<double> value, int width, QWidget* parent)
    : QLineEdit(parent), _value(value)
{
    setObjectName(QStringLiteral("reward-number-") + spokenName);
    setAccessibleName(spokenName);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFixedWidth(width);
    setFont(smallFont(AppleTypography::regular(), 13));
    setText(fieldText(value));
    connect(this, &QLineEdit::returnPressed, this, [this] { clearFocus(); });
}

void RewardNumberField::setValue(std::optional<double> value)
{
    if (value == _value)
        return;
    _value = value;
    if (!hasFocus())
        setText(fieldText(value));
}

void RewardNumberField::commit()
{
    const RewardNumberEntry entry = RewardNumberEntry::read(text());
    if (entry.kind == RewardNumberEntry::Kind::invalid) {
        // No number: the last value comes back and nothing is written.
        setText(fieldText(_value));
        Q_EMIT refused();
        return;
    }
    const std::optional<double> next =
        entry.kind == RewardNumberEntry::Kind::empty ? std::nullopt : std::optional<double>(entry.value);
    if (next == _value)
        return;
    Q_EMIT committed(next);
}

void RewardNumberField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    commit();
}

// --- RewardEffectChip

RewardEffectChip::RewardEffectChip(RewardEffect effect, QWidget* parent) : QWidget(parent), _effect(std::move(effect))
{
    setObjectName(QStringLiteral("reward-effect-chip"));
    _text = formatEffectValue(_effect) + QLatin1Char(' ') + CurrencyTheme::display(_effect.currency).name;
    if (_effect.target == RewardTarget::parent && !isBestPractice(_effect))
        _text += QStringLiteral(" on quest");
    setAccessibleName(_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RewardEffectChip::sizeHint() const
{
    const double text = QFontMetricsF(smallFont(AppleTypography::medium(), 11)).horizontalAdvance(_text);
    return {int(std::ceil(text)) + 16 + (isBestPractice(_effect) ? 14 : 0), 20};
}

void RewardEffectChip::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    const QColor hue = isBestPractice(_effect) ? tertiaryOf(tokens) : tokens.colors.mePrimary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(hue, 0.12));
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    double x = 8;
    if (isBestPractice(_effect)) {
        paintAppGlyph(p, QRectF(x, 0, 12, height()), kSparkle, 10, hue);
        x += 14;
    }
    p.setPen(hue);
    p.setFont(smallFont(AppleTypography::medium(), 11));
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
}

// --- TaskRewardEffectsEditor

TaskRewardEffectsEditor::TaskRewardEffectsEditor(QList<RewardEffect> effects, bool topLevel, bool editable,
                                                 QWidget* parent)
    : QWidget(parent), _effects(std::move(effects)), _topLevel(topLevel), _editable(editable)
{
    setObjectName(QStringLiteral("task-section-rewardEffects"));
    _body = new QWidget;
    _column = new QVBoxLayout(_body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(6);
    _frame = new TaskSection(QStringLiteral("Earned by completing this"), _body);
    if (editable) {
        _add = new TaskSectionAddPill(QStringLiteral("Add effect"));
        _add->setObjectName(QStringLiteral("reward-add-effect"));
        connect(_add, &AppInteraction::tapped, this, [this] { addOne(); });
        _frame->setTrailing(_add);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_frame);
    rebuild();
    whenFocusLeaves(this, [this] {
        if (!_rebuildWhenLeft)
            return;
        _rebuildWhenLeft = false;
        // After the field's own commit has gone out.
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
}

void TaskRewardEffectsEditor::setEffects(const QList<RewardEffect>& effects)
{
    if (effects == _effects)
        return;
    _effects = effects;
    // Rows are made anew; while one is being typed in, that waits until the focus leaves.
    if (focusedWithin(this)) {
        _rebuildWhenLeft = true;
        return;
    }
    rebuild();
}

QString TaskRewardEffectsEditor::emptyText() const
{
    return _empty ? _empty->text() : QString();
}

void TaskRewardEffectsEditor::chooseCurrency(qsizetype index, const QString& currency)
{
    RewardEffectUpdate update;
    update.currency = currency;
    Q_EMIT changed(withRewardEffectUpdate(_effects, index, update));
}

void TaskRewardEffectsEditor::chooseKind(qsizetype index, RewardEffectType kind)
{
    RewardEffectUpdate update;
    update.effect = kind;
    Q_EMIT changed(withRewardEffectUpdate(_effects, index, update));
}

void TaskRewardEffectsEditor::chooseTarget(qsizetype index, RewardTarget target)
{
    RewardEffectUpdate update;
    update.target = target;
    Q_EMIT changed(withRewardEffectUpdate(_effects, index, update));
}

void TaskRewardEffectsEditor::commitValue(qsizetype index, std::optional<double> value)
{
    RewardEffectUpdate update;
    update.amount = value.value_or(0); // an emptied field means 0
    Q_EMIT changed(withRewardEffectUpdate(_effects, index, update));
}

void TaskRewardEffectsEditor::remove(qsizetype index)
{
    if (index < 0 || index >= _effects.size())
        return;
    QList<RewardEffect> next = _effects;
    next.removeAt(index);
    Q_EMIT changed(next);
}

void TaskRewardEffectsEditor::togglePractice()
{
    Q_EMIT changed(withBestPracticeToggled(_effects));
}

void TaskRewardEffectsEditor::addOne()
{
    Q_EMIT changed(withAddedRewardEffect(_effects));
}

void TaskRewardEffectsEditor::rebuild()
{
    while (QLayoutItem* item = _column->takeAt(0)) {
        // Later: the control that asked for this redraw may still be on the stack.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    _practice = nullptr;
    _empty = nullptr;
    _rowViews.clear();
    _frame->setCount(_effects.isEmpty() ? std::nullopt : std::optional<int>(int(_effects.size())));

    if (!_topLevel && _editable) {
        const bool active = std::any_of(_effects.cbegin(), _effects.cend(), isBestPractice);
        auto* practice = new PaintedButton(
            [] { return QSize(320, 44); },
            [active](QPainter& p, const QRectF& box, const AppInteractionState& state) {
                const AppTokens& tokens = currentTokens();
                const QColor hue = tertiaryOf(tokens);
                p.setPen(Qt::NoPen);
                p.setBrush(active ? withOpacity(hue, state.hot() ? 0.18 : 0.12) : tokens.ink(state.hot() ? 8 : 5));
                p.drawRoundedRect(box, 8, 8);
                const QColor ink = active ? hue : tokens.ink(60);
                paintAppGlyph(p, QRectF(box.left() + 10, box.top(), 16, box.height()), kSparkle, 14, ink);
                p.setPen(tokens.ink(85));
                p.setFont(smallFont(AppleTypography::semibold(), 13));
                p.drawText(QRectF(box.left() + 34, box.top() + 4, box.width() - 100, 18), Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("Best practice"));
                p.setPen(tokens.ink(50));
                p.setFont(smallFont());
                p.drawText(QRectF(box.left() + 34, box.top() + 22, box.width() - 100, 16), Qt::AlignLeft | Qt::AlignVCenter,
                           active ? QStringLiteral("Adds 0.1× to the quest when done")
                                  : QStringLiteral("Optional step that boosts the quest"));
                p.setPen(ink);
                p.setFont(smallFont(AppleTypography::semibold()));
                p.drawText(QRectF(box.right() - 60, box.top(), 50, box.height()), Qt::AlignRight | Qt::AlignVCenter,
                           active ? QStringLiteral("+0.1×") : QStringLiteral("Off"));
            },
            _body);
        practice->setObjectName(QStringLiteral("reward-best-practice"));
        practice->setFillWidth(true);
        practice->setAccessibleName(QStringLiteral("Best practice"));
        practice->setAccessibleDescription(active ? QStringLiteral("on") : QStringLiteral("off"));
        connect(practice, &AppInteraction::tapped, this, [this] { togglePractice(); });
        _practice = practice;
        _column->addWidget(practice);
        _column->addSpacing(2);
    }

    for (qsizetype i = 0; i < _effects.size(); ++i) {
        const RewardEffect& effect = _effects.at(i);
        if (isBestPractice(effect))
            continue;
        auto* row = new QWidget(_body);
        row->setObjectName(QStringLiteral("reward-effect-row"));
        row->setProperty("effectIndex", qlonglong(i));
        auto* flow = new SectionFlowLayout(row, 6);
        flow->setContentsMargins(8, 6, 8, 6);
        flow->addWidget(currencyPicker(effect.currency, _editable,
                                       [this, i](const QString& key) { chooseCurrency(i, key); }, row));
        flow->addWidget(new Segmented(QStringLiteral("Effect"), {QStringLiteral("Flat"), QStringLiteral("×")},
                                      effect.effect == RewardEffectType::absolute ? 0 : 1, _editable,
                                      [this, i](int option) {
                                          chooseKind(i, option == 0 ? RewardEffectType::absolute
                                                                    : RewardEffectType::multiplier);
                                      },
                                      row));
        auto* value = new RewardNumberField(QStringLiteral("Value"), effect.value, 64, row);
        value->setEnabled(_editable);
        connect(value, &RewardNumberField::committed, this, [this, i](std::optional<double> v) { commitValue(i, v); });
        flow->addWidget(value);
        if (!_topLevel)
            flow->addWidget(new Segmented(QStringLiteral("Applies to"),
                                          {QStringLiteral("This step"), QStringLiteral("The quest")},
                                          effect.target == RewardTarget::self ? 0 : 1, _editable,
                                          [this, i](int option) {
                                              chooseTarget(i, option == 0 ? RewardTarget::self : RewardTarget::parent);
                                          },
                                          row));
        if (_editable) {
            auto* remove = removeButton(QStringLiteral("Remove reward"), row);
            connect(remove, &AppInteraction::tapped, this, [this, i] { this->remove(i); });
            flow->addWidget(remove);
        }
        row->setAutoFillBackground(false);
        _rowViews.append(row);
        _column->addWidget(row);
    }
    if (_rowViews.isEmpty()) {
        _empty = caption(_editable ? QStringLiteral("Nothing yet — add what completing this step earns.")
                                   : QStringLiteral("Completing this step earns nothing."),
                         _body);
        _empty->setObjectName(QStringLiteral("reward-effects-empty"));
        _column->addWidget(_empty);
    }
}

// --- TaskRewardConfigEditor

TaskRewardConfigEditor::TaskRewardConfigEditor(RewardConfig config, bool editable, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _editable(editable)
{
    setObjectName(QStringLiteral("task-section-rewardConfig"));
    _body = new QWidget;
    _column = new QVBoxLayout(_body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(6);
    _frame = new TaskSection(QStringLiteral("Quest multiplier range"), _body);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_frame);
    rebuild();
    whenFocusLeaves(this, [this] {
        if (!_rebuildWhenLeft)
            return;
        _rebuildWhenLeft = false;
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
}

void TaskRewardConfigEditor::setConfig(const RewardConfig& config)
{
    if (config == _config)
        return;
    _config = config;
    if (focusedWithin(this)) {
        _rebuildWhenLeft = true;
        return;
    }
    rebuild();
}

QString TaskRewardConfigEditor::emptyText() const
{
    return _empty ? _empty->text() : QString();
}

TaskSectionAddPill* TaskRewardConfigEditor::addCurrency() const
{
    return _add && !_add->isHidden() ? _add : nullptr;
}

RewardNumberField* TaskRewardConfigEditor::startField(const QString& currency) const
{
    return _bands.value(currency).start;
}

RewardNumberField* TaskRewardConfigEditor::maxField(const QString& currency) const
{
    return _bands.value(currency).max;
}

bool TaskRewardConfigEditor::showsRangeError(const QString& currency) const
{
    const Band band = _bands.value(currency);
    return band.error && !band.error->isHidden();
}

void TaskRewardConfigEditor::addOne()
{
    const std::optional<QString> free = nextFreeRewardCurrency(_config);
    if (!free)
        return;
    RewardConfig next = _config;
    next.insert(*free, defaultRewardRange());
    Q_EMIT changed(next);
}

void TaskRewardConfigEditor::remove(const QString& currency)
{
    RewardConfig next = _config;
    next.remove(currency);
    Q_EMIT changed(next);
}

void TaskRewardConfigEditor::commitRow(const QString& currency)
{
    const Band band = _bands.value(currency);
    if (!band.start || !band.max)
        return;
    const CurrencyMultiplierConfig base = _config.value(currency, defaultRewardRange());
    const RewardNumberEntry start = RewardNumberEntry::read(band.start->text());
    const RewardNumberEntry max = RewardNumberEntry::read(band.max->text());
    if (start.kind == RewardNumberEntry::Kind::invalid || max.kind == RewardNumberEntry::Kind::invalid)
        return; // the field brought its last value back
    CurrencyMultiplierConfig next = base;
    next.start = start.kind == RewardNumberEntry::Kind::number ? start.value : 0;
    next.max = max.kind == RewardNumberEntry::Kind::number ? std::optional<double>(max.value) : std::nullopt;
    const bool below = next.max && *next.max < next.start;
    band.error->setVisible(below);
    // Shown, and held back until the pair reads as a range.
    if (below || next == base)
        return;
    RewardConfig changedConfig = _config;
    changedConfig.insert(currency, next);
    Q_EMIT changed(changedConfig);
}

void TaskRewardConfigEditor::rebuild()
{
    while (QLayoutItem* item = _column->takeAt(0)) {
        // Later: the control that asked for this redraw may still be on the stack.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    _bands.clear();
    _empty = nullptr;
    QStringList configured;
    for (const QString& key : rewardCurrencyKeys())
        if (_config.contains(key))
            configured.append(key);
    _frame->setCount(configured.isEmpty() ? std::nullopt : std::optional<int>(int(configured.size())));
    if (_editable && !_add) {
        _add = new TaskSectionAddPill(QStringLiteral("Add currency"));
        _add->setObjectName(QStringLiteral("reward-add-currency"));
        connect(_add, &AppInteraction::tapped, this, [this] { addOne(); });
        _frame->setTrailing(_add);
    }
    if (_add)
        _add->setVisible(nextFreeRewardCurrency(_config).has_value());
    for (const QString& key : configured) {
        const CurrencyMultiplierConfig range = _config.value(key);
        const QString label = CurrencyTheme::display(key).name;
        auto* row = new QWidget(_body);
        row->setObjectName(QStringLiteral("reward-band-") + key);
        auto* flow = new SectionFlowLayout(row, 8);
        auto* name = new ThemedLabel(label, [] { return smallFont(AppleTypography::medium(), 13); },
                                     [] { return currentTokens().ink(80); }, row);
        name->setFixedWidth(96);
        flow->addWidget(name);
        flow->addWidget(caption(QStringLiteral("starts at"), row));
        Band band;
        band.row = row;
        band.start = new RewardNumberField(label + QStringLiteral(" starting multiplier"), range.start, 68, row);
        flow->addWidget(band.start);
        flow->addWidget(caption(QStringLiteral("×"), row));
        flow->addWidget(caption(QStringLiteral("max"), row));
        band.max = new RewardNumberField(label + QStringLiteral(" maximum multiplier"), range.max, 68, row);
        band.max->setPlaceholderText(QStringLiteral("none"));
        flow->addWidget(band.max);
        flow->addWidget(caption(QStringLiteral("×"), row));
        band.error = new ThemedLabel(QStringLiteral("Maximum is below the starting value"), [] { return smallFont(); },
                                     [] { return currentTokens().colors.destructive; }, row);
        band.error->setObjectName(QStringLiteral("reward-range-error"));
        band.error->setVisible(range.max && *range.max < range.start);
        flow->addWidget(band.error);
        band.start->setEnabled(_editable);
        band.max->setEnabled(_editable);
        for (RewardNumberField* field : {band.start, band.max})
            connect(field, &RewardNumberField::committed, this, [this, key] { commitRow(key); });
        if (_editable) {
            auto* remove = removeButton(QStringLiteral("Remove ") + label, row);
            connect(remove, &AppInteraction::tapped, this, [this, key] { this->remove(key); });
            flow->addWidget(remove);
        }
        _bands.insert(key, band);
        _column->addWidget(row);
    }
    if (configured.isEmpty()) {
        _empty = caption(
            QStringLiteral("No range set — quests from this template stay at 1×, and best practices change nothing."),
            _body);
        _empty->setObjectName(QStringLiteral("reward-config-empty"));
        _column->addWidget(_empty);
    }
}

} // namespace tolvik
