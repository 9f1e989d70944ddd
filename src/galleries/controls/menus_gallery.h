#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class OwnChosenStatusController;

// Menus, pickers and their triggers in their main looks, one menu open, for
// screenshots and for looking at them by eye.
class MenusGallery : public QWidget
{
public:
    explicit MenusGallery(QWidget* parent = nullptr);
    ~MenusGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<OwnChosenStatusController> _status;
    QWidget* _openOnShow = nullptr;
};

} // namespace tolvik
