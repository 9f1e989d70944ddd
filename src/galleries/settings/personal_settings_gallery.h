#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The personal settings pages on fixture data: "customize", "phone_numbers",
// "memory", "chat_storage" and "imports" (import progress rows in each state).
class PersonalSettingsGallery : public QWidget
{
public:
    explicit PersonalSettingsGallery(QString shows, QWidget* parent = nullptr);
    ~PersonalSettingsGallery() override;

private:
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
