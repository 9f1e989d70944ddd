#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The automation editor over fixture state: a new automation ("sheet.new"),
// an edited threaded one ("sheet.edit"), the debugging template
// ("sheet.template"), the activity tab ("sheet.activity"), and the alert URL
// dialog ("alert_url").
class AutomationsGallery : public QWidget
{
public:
    explicit AutomationsGallery(const QString& look, QWidget* parent = nullptr);
    ~AutomationsGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString _look;
    bool _opened = false;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
