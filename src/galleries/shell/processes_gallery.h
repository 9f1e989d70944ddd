#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The process panel above a process document ("panel"), the follows strip in
// a room panel's "Processes" section ("room_strip"), over fixture holders, and
// the process picker beside its button ("picker") or as a sheet ("picker.narrow").
class ProcessesGallery : public QWidget
{
public:
    explicit ProcessesGallery(const QString& look, QWidget* parent = nullptr);
    ~ProcessesGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString _look;
    bool _opened = false;
    QWidget* _anchor = nullptr;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
