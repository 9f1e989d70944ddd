#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// The blocking "Update required" page. "Update now" runs `openUpdate` with
// the update address; when that finds no way to update, a caption points to
// the application menu. "I have updated, check again" runs `checkAgain`.
// Each button shows a spinner and is disabled while its work runs.
class UpdateRequiredScreen : public QWidget
{
public:
    using OpenUpdate = std::function<QCoro::Task<bool>(std::optional<QString> updateUrl)>;
    using CheckAgain = std::function<QCoro::Task<void>()>;

    UpdateRequiredScreen(OpenUpdate openUpdate, CheckAgain checkAgain, QWidget* parent = nullptr);
    ~UpdateRequiredScreen() override;

    void setUpdateUrl(std::optional<QString> updateUrl);
    bool isOpening() const;
    bool isChecking() const;
    bool hasFailed() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Private;
    void pressUpdate();
    void pressCheck();
    void refresh();
    std::unique_ptr<Private> _d;
};

} // namespace tolvik
