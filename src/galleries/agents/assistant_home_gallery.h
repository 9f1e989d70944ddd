#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The room info panel of the user's assistant home, with the name and wake
// rule fields, in one save look: "saved", "saving" or "failed".
class AssistantHomeGallery : public QWidget
{
public:
    explicit AssistantHomeGallery(const QString& look, QWidget* parent = nullptr);
    ~AssistantHomeGallery() override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
};

} // namespace tolvik
