#pragma once

#include "models/wallet/reward_config.h"
#include "models/wallet/reward_effect.h"

#include <QHash>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppInteraction;
class TaskSection;
class TaskSectionAddPill;

// A right-aligned field for a signed decimal number, committed when it loses focus: emptied it
// commits none, a number commits itself when it differs from the value, and text that is no
// number brings the last value back and commits nothing. A value from elsewhere replaces the text
// only while the field has no focus.
class RewardNumberField : public QLineEdit
{
    Q_OBJECT

public:
    RewardNumberField(const QString& spokenName, std::optional<double> value, int width, QWidget* parent = nullptr);

    void setValue(std::optional<double> value);
    std::optional<double> value() const { return _value; }
    // What leaving the field does (also for tests).
    void commit();

Q_SIGNALS:
    void committed(std::optional<double> value);
    // Text that reads as no number was dropped.
    void refused();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::optional<double> _value;
};

// One reward effect as a read-only pill: "+25 Knowledge", "+5 Influence on quest", "+0.1× Credits".
class RewardEffectChip : public QWidget
{
    Q_OBJECT

public:
    explicit RewardEffectChip(RewardEffect effect, QWidget* parent = nullptr);

    QString text() const { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RewardEffect _effect;
    QString _text;
};

// "Earned by completing this": a template's reward effects, each change handed back as the whole
// new list (once per action); the "Best practice" switch for a step that may be edited.
class TaskRewardEffectsEditor : public QWidget
{
    Q_OBJECT

public:
    TaskRewardEffectsEditor(QList<RewardEffect> effects, bool topLevel, bool editable, QWidget* parent = nullptr);

    void setEffects(const QList<RewardEffect>& effects);
    const QList<RewardEffect>& effects() const { return _effects; }
    TaskSection* frame() const { return _frame; }
    // The switch; none for a quest template or a read-only page.
    AppInteraction* practiceToggle() const { return _practice; }
    TaskSectionAddPill* addEffect() const { return _add; }
    // One per effect that is not best practice, in list order, with its index in the whole list.
    QList<QWidget*> rowViews() const { return _rowViews; }
    QString emptyText() const;

    // What a row's controls do, by index in the whole list.
    void chooseCurrency(qsizetype index, const QString& currency);
    void chooseKind(qsizetype index, RewardEffectType kind);
    void chooseTarget(qsizetype index, RewardTarget target);
    void commitValue(qsizetype index, std::optional<double> value);
    void remove(qsizetype index);
    void togglePractice();
    void addOne();

Q_SIGNALS:
    void changed(const QList<RewardEffect>& effects);

private:
    void rebuild();

    QList<RewardEffect> _effects;
    bool _topLevel;
    bool _editable;
    bool _rebuildWhenLeft = false;
    TaskSection* _frame = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _column = nullptr;
    AppInteraction* _practice = nullptr;
    TaskSectionAddPill* _add = nullptr;
    QLabel* _empty = nullptr;
    QList<QWidget*> _rowViews;
};

// "Quest multiplier range": per configured currency where a quest's multiplier starts and how far
// it may go. A maximum below the start is shown as such and not handed back until it is valid.
class TaskRewardConfigEditor : public QWidget
{
    Q_OBJECT

public:
    TaskRewardConfigEditor(RewardConfig config, bool editable, QWidget* parent = nullptr);

    void setConfig(const RewardConfig& config);
    const RewardConfig& config() const { return _config; }
    TaskSection* frame() const { return _frame; }
    // None while every currency is configured or the page is read-only.
    TaskSectionAddPill* addCurrency() const;
    QString emptyText() const;
    // The row of a configured currency: its two fields and whether it shows the range error.
    RewardNumberField* startField(const QString& currency) const;
    RewardNumberField* maxField(const QString& currency) const;
    bool showsRangeError(const QString& currency) const;

    void addOne();
    void remove(const QString& currency);

Q_SIGNALS:
    void changed(const RewardConfig& config);

private:
    void rebuild();
    void commitRow(const QString& currency);

    RewardConfig _config;
    bool _editable;
    bool _rebuildWhenLeft = false;
    TaskSection* _frame = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    TaskSectionAddPill* _add = nullptr;
    QLabel* _empty = nullptr;
    struct Band
    {
        QWidget* row = nullptr;
        RewardNumberField* start = nullptr;
        RewardNumberField* max = nullptr;
        QLabel* error = nullptr;
    };
    QHash<QString, Band> _bands;
};

} // namespace tolvik
