#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class OverlayHost;
class SnackBarHost;
class StateContainer;

// The People tab over a fixture workspace: "wide", "narrow", "filtered" (a search) and "empty"
// (a search nobody matches).
class PeopleDirectoryGallery : public QWidget
{
public:
    explicit PeopleDirectoryGallery(QString look, QWidget* parent = nullptr);
    ~PeopleDirectoryGallery() override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
    OverlayHost* _overlays = nullptr;
    SnackBarHost* _snacks = nullptr;
};

} // namespace tolvik
