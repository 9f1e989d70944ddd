#pragma once

#include "models/admin/wendo_monitor_records.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class AppTabs;
class OptionPicker;
class StateContainer;
class ThemedLabel;

// The colour roles of the monitor's texts and dots.
enum class WendoTone { normal, muted, success, danger, warning, accent, neutral, error };
QColor wendoToneColor(WendoTone tone);

// Texts of the monitor, as the tiles, rows and fields show them.
QString wendoPercentText(double rate);            // 0.456 -> "46%"
QString wendoCostText(double usd);                // 1.5 -> "$1.5000"
QString wendoGlobalFieldText(const GlobalLimit& limit); // cap + base cap, whole
QString wendoGlobalSpendText(const GlobalLimit& limit);
QString wendoUserSubtitle(const UserUsageRow& row);
QString wendoCapDialogText(const UserUsageRow& row, double capDefault); // cap + default, whole
// The global card's field read as a whole number above 0; none otherwise.
std::optional<qint64> wendoGlobalCapFrom(const QString& text);
// The cap dialog's field read as a decimal of 1 or more; none otherwise.
std::optional<double> wendoCapDialogValue(const QString& text);
WendoTone wendoStatusTone(const QString& status);

// One figure of the overview: a bordered card 2.4 times as wide as high, the
// label above on one line, the value below, bold, shrunk to fit.
class WendoStatTile : public QWidget
{
    Q_OBJECT

public:
    WendoStatTile(QString label, QString value, WendoTone tone, QWidget* parent = nullptr);

    QString label() const { return _label; }
    QString value() const { return _value; }
    WendoTone tone() const { return _tone; }
    // The value's point size after shrinking it into the tile.
    double valuePointSize() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _label;
    QString _value;
    WendoTone _tone;
};

// The server administrators' view of the assistant: a header with refresh and
// the window, and the Overview, Runs and Limits tabs.
class WendoMonitorSection : public QWidget
{
    Q_OBJECT

public:
    explicit WendoMonitorSection(StateContainer& state, QWidget* parent = nullptr);
    ~WendoMonitorSection() override;

    int selectedTab() const { return _tab; }
    void selectTab(int tab);
    // The header's refresh: everything but an opened run's detail.
    void refreshAll();
    OptionPicker* windowPicker() const { return _window; }
    AppTabs* tabs() const { return _tabs; }
    QWidget* currentTab() const { return _current; }

private:
    void buildTab();

    QPointer<StateContainer> _state;
    OptionPicker* _window = nullptr;
    AppTabs* _tabs = nullptr;
    QVBoxLayout* _tabArea = nullptr;
    QWidget* _current = nullptr;
    int _tab = 0;
};

// The Overview tab: the six tiles, the partial-metrics note and the figures per model.
class WendoOverviewTab : public QWidget
{
public:
    explicit WendoOverviewTab(StateContainer& state, QWidget* parent = nullptr);

private:
    void render();

    QPointer<StateContainer> _state;
    QVBoxLayout* _column;
    QWidget* _body = nullptr;
};

// The runs of the window, filterable by status, one openable in place.
class RunsTab : public QWidget
{
public:
    explicit RunsTab(StateContainer& state, QWidget* parent = nullptr);

    OptionPicker* statusPicker() const { return _status; }
    // The row of a run; none when not listed.
    QWidget* rowOf(const QString& runId) const;
    void tapRun(const QString& runId);

private:
    void render();

    QPointer<StateContainer> _state;
    OptionPicker* _status = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
};

// The opened run's detail, fetched while it is shown.
class WendoInlineDetail : public QWidget
{
public:
    WendoInlineDetail(StateContainer& state, QString runId, QWidget* parent = nullptr);

private:
    void render();

    QPointer<StateContainer> _state;
    QString _runId;
    QVBoxLayout* _column;
    QWidget* _body = nullptr;
};

// The texts of one run's detail, each shown whole.
class WendoRunDetail : public QWidget
{
    Q_OBJECT

public:
    explicit WendoRunDetail(const WendoRun& run, QWidget* parent = nullptr);
    WendoTone headerTone() const { return _headerTone; }

private:
    WendoTone _headerTone;
};

class WendoGlobalLimitCard;

// The global limit and each user's spending against a cap.
class LimitsTab : public QWidget
{
public:
    explicit LimitsTab(StateContainer& state, QWidget* parent = nullptr);

    WendoGlobalLimitCard* globalCard() const { return _card; }

private:
    void renderGlobal();
    void renderUsers();

    QPointer<StateContainer> _state;
    QVBoxLayout* _globalSlot = nullptr;
    QVBoxLayout* _usersSlot = nullptr;
    QWidget* _globalBody = nullptr;
    QWidget* _usersBody = nullptr;
    WendoGlobalLimitCard* _card = nullptr;
};

// The server-wide limit: spend against cap, and a field to set a new cap.
class WendoGlobalLimitCard : public QWidget
{
public:
    WendoGlobalLimitCard(StateContainer& state, const GlobalLimit& limit, QWidget* parent = nullptr);

    // A reload: the figures follow, the field keeps its text.
    void setLimit(const GlobalLimit& limit);
    const GlobalLimit& limit() const { return _limit; }
    AppInput* field() const { return _field; }
    AppButton* button() const { return _button; }
    bool isSaving() const { return _saving; }
    QColor borderColor() const;
    QString spendText() const;
    void save();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<void> saveNow(qint64 cap);
    void refresh();

    QPointer<StateContainer> _state;
    GlobalLimit _limit;
    ThemedLabel* _month = nullptr;
    ThemedLabel* _spend = nullptr;
    AppInput* _field = nullptr;
    AppButton* _button = nullptr;
    bool _saving = false;
};

// One user's month spend; a tap opens the cap dialog.
class WendoUserRow : public QWidget
{
    Q_OBJECT

public:
    WendoUserRow(StateContainer& state, UserUsageRow row, double capDefault, QWidget* parent = nullptr);

    const UserUsageRow& row() const { return _row; }
    QString titleText() const;
    QString subtitleText() const;
    bool showsOver() const;
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<void> editCap();

    QPointer<StateContainer> _state;
    UserUsageRow _row;
    double _capDefault;
};

// "Set cap for …": a number field and Cancel / Save; Save closes only with a
// number of 1 or more.
class WendoCapDialog : public QWidget
{
    Q_OBJECT

public:
    WendoCapDialog(const QString& name, const QString& initial, QWidget* parent = nullptr);

    AppInput* field() const { return _field; }
    QString title() const { return _title; }
    // The number when it reads as 1 or more (and says so), else none.
    std::optional<double> save();

    QSize sizeHint() const override;

Q_SIGNALS:
    void saved(double cap);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _title;
    AppInput* _field = nullptr;
};

// Opens the dialog over the window of `context`; none when it closes without a number.
[[nodiscard]] QCoro::Task<std::optional<double>> showWendoCapDialog(QWidget* context, QString name, QString initial);

} // namespace tolvik
