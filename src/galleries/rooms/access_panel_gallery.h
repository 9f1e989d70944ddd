#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The access panel and its neighbours with fixture data, for screenshots:
// "sheet.card", "sheet.add", "sheet.above" (the access sheet's modes),
// "card" and "roster" (access cards), "locked" (ask for access) and
// "footer" (the share sheet footer).
class AccessPanelGallery : public QWidget
{
public:
    explicit AccessPanelGallery(const QString& look, QWidget* parent = nullptr);
    ~AccessPanelGallery() override;

private:
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
