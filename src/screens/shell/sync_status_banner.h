#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

class StateContainer;

// A strip at the top of the content area while the window cannot reach the
// backend (offline, or the backend does not answer); hidden otherwise.
class SyncStatusBanner final : public QWidget
{
    Q_OBJECT

public:
    explicit SyncStatusBanner(StateContainer& state, QWidget* parent = nullptr);

    QString text() const;

Q_SIGNALS:
    // Shown or hidden: the layout gives it room or takes it back.
    void shownChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    StateContainer& _state;
    QLabel* _label = nullptr;
    std::optional<bool> _shown;
};

} // namespace tolvik
