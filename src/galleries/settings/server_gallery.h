#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class ServerAdminsService;
class StateContainer;

// The Server settings page with fixture data, as an owner sees it or as
// someone who is not a server admin.
class ServerGallery : public QWidget
{
public:
    explicit ServerGallery(bool admin, QWidget* parent = nullptr);
    ~ServerGallery() override;

private:
    std::unique_ptr<ServerAdminsService> _service;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
