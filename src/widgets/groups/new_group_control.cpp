#include "widgets/groups/new_group_control.h"

#include "utils/async/spawn.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"

#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace tolvik {

namespace {

NewGroupControl::Creator& newGroupCreator()
{
    static NewGroupControl::Creator creator;
    return creator;
}

[[nodiscard]] QCoro::Task<void> runNewGroupCreation(QPointer<NewGroupControl> control, NewGroupControl::Creator creator,
                                                    std::function<void(bool ok)> done)
{
    bool ok = true;
    try {
        if (!creator)
            throw std::runtime_error("no group creator installed");
        co_await creator();
    } catch (...) {
        ok = false;
    }
    if (control)
        done(ok);
}

} // namespace

NewGroupControl::NewGroupControl(Builder builder, QWidget* parent) : QWidget(parent), _builder(std::move(builder))
{
    setObjectName(QStringLiteral("new-group-control"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

NewGroupControl::~NewGroupControl() = default;

void NewGroupControl::setCreator(Creator creator)
{
    newGroupCreator() = std::move(creator);
}

void NewGroupControl::create()
{
    if (_creating)
        return;
    _creating = true;
    rebuild();
    QPointer<NewGroupControl> self(this);
    spawn(runNewGroupCreation(self, newGroupCreator(),
                              [self](bool ok) {
                                  if (!self)
                                      return;
                                  if (!ok) {
                                      if (OverlayHost* host = OverlayHost::forWidget(self))
                                          if (auto* snacks = host->findChild<SnackBarHost*>())
                                              snacks->show({QString::fromUtf8(kFailureText), {}, {}, 4000});
                                  }
                                  self->_creating = false;
                                  self->rebuild();
                              }),
          "new group");
}

void NewGroupControl::rebuild()
{
    QWidget* next = _builder ? _builder(_creating, [this] { create(); }) : nullptr;
    if (_content) {
        // It may be the button whose press got us here: let it finish first.
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    _content = next;
    if (_content)
        layout()->addWidget(_content);
    updateGeometry();
}

} // namespace tolvik
