#pragma once

#include "models/sharing/share.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class ClampedText;

// "Goal: Roadmap", "Page: Notes": the line of one item above.
QString aboveLabel(const AboveItem& item);

struct WorkAboveStepConfig
{
    QString name; // whoever was just given access
    QList<AboveItem> items;
    std::function<QCoro::Task<void>(QList<AboveItem>)> onShare;
    std::function<void()> onSkip;
};

// The items above a newly shared one, each with a tick box, to share the
// ticked ones with the same principal or skip. Makes no call itself.
class WorkAboveStep : public QWidget
{
public:
    explicit WorkAboveStep(WorkAboveStepConfig config, QWidget* parent = nullptr);

    // A new list keeps the ticks by resource id.
    void setItems(QList<AboveItem> items);
    const QSet<QString>& ticked() const { return _ticked; }
    void toggle(const QString& resourceId);
    bool isBusy() const { return _busy; }
    const std::optional<QString>& error() const { return _error; }
    AppButton* shareButton() const { return _share; }
    AppButton* skipButton() const { return _skip; }
    QWidget* line(const QString& resourceId) const;

    [[nodiscard]] QCoro::Task<void> share();

private:
    void rebuildLines();
    void refresh();

    WorkAboveStepConfig _config;
    QSet<QString> _ticked;
    bool _busy = false;
    std::optional<QString> _error;
    QVBoxLayout* _lines = nullptr;
    QWidget* _errorBox = nullptr;
    ClampedText* _errorText = nullptr;
    AppButton* _share = nullptr;
    AppButton* _skip = nullptr;
};

} // namespace tolvik
