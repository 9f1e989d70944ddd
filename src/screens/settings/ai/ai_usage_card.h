#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AiModeSection;
class FailedReadRetry;
class LibraryChip;
class Scheduler;
class StateContainer;

// What the user's use of the AI features cost: totals for the last 7 or 30
// days, the split by provider, model and feature, this month's spending
// against the monthly cap, and the month's forecast. Above its frame sits the
// AI mode section. It loads its report every time it is first shown; only the
// answer of the latest load is applied.
class AIUsageCard : public QWidget
{
public:
    struct Options
    {
        // The usage report of the last N days; empty: the window's account's, read at each load.
        std::function<QCoro::Task<Json>(int days)> usage;
        // Times the read-again of a failed load that may pass; none: the window's process scheduler.
        Scheduler* retries = nullptr;
    };

    // Reads the window's AI mode from `state`.
    explicit AIUsageCard(StateContainer& state, QWidget* parent = nullptr);
    AIUsageCard(StateContainer& state, Options options, QWidget* parent = nullptr);
    ~AIUsageCard() override;

    // Loads the report for the current period (also what "Retry" does).
    void fetch();
    // What the "7d" and "30d" chips do: set the period, then load.
    void choosePeriod(int days);

    int period() const { return _period; }
    bool isLoading() const { return _loading; }
    const std::optional<QString>& errorText() const { return _error; }
    const std::optional<Json>& report() const { return _report; }
    // A report whose "total_requests" is above 0.
    bool hasUsage() const;
    // The monthly budget bar's colour while the block shows.
    std::optional<QColor> budgetBarColor() const;
    AiModeSection* modeSection() const { return _mode; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<void> load(int generation, int days);
    void render();
    QWidget* buildBody();
    QWidget* buildErrorState();
    QWidget* buildEmptyState();
    QWidget* buildUsageBody();
    QWidget* buildMonthlyBudget();
    QWidget* buildSummaryRow();
    QWidget* buildProviderBreakdown();
    QWidget* buildModelBreakdown();
    QWidget* buildFeatureBreakdown();

    Options _options;
    QPointer<StateContainer> _state;
    std::optional<Json> _report;
    bool _loading = true;
    std::optional<QString> _error;
    int _period = 30;
    int _generation = 0;
    bool _shownOnce = false;
    std::unique_ptr<FailedReadRetry> _retry; // keyed by period
    std::optional<QColor> _budgetColor;

    AiModeSection* _mode = nullptr;
    LibraryChip* _chip7 = nullptr;
    LibraryChip* _chip30 = nullptr;
    QVBoxLayout* _frameLayout = nullptr;
    QWidget* _body = nullptr;
};

} // namespace tolvik
