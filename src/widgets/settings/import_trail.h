#pragma once

#include "models/imports/external_import.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AppButton;
class ThemedLabel;

// One source's import beside its sync button: while running or failed a
// caption with the counts ("Importing 3 / 10", "Stopped ...") over a thin bar;
// when completed "Synced " and how long ago; then "Sync" or "Retry", which
// runs the action only when the trail is enabled and nothing is running.
class ImportTrail : public QWidget
{
    Q_OBJECT

public:
    ImportTrail(QString sourceName, std::optional<ExternalImport> import, bool busy, bool disabled,
                std::function<void()> onSync, QWidget* parent = nullptr);

    // The caption over the bar ("" when none shows).
    QString progressCaption() const;
    // "Synced ..." ("" when none shows).
    QString syncedCaption() const;
    // The bar's fill, 0..1 (none when no bar shows).
    std::optional<double> barFill() const;
    AppButton* syncButton() const { return _button; }

private:
    QString _sourceName;
    std::optional<ExternalImport> _import;
    ThemedLabel* _progressCaption = nullptr;
    ThemedLabel* _syncedCaption = nullptr;
    QWidget* _bar = nullptr;
    AppButton* _button = nullptr;
};

} // namespace tolvik
