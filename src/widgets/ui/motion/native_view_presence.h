#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace tolvik {

// The process's register of native views on screen (web and PDF views that
// the toolkit does not draw). Menus draw opaque while any is showing, since
// nothing of ours can be seen through them.
class NativeViewPresence : public QObject
{
    Q_OBJECT
public:
    static NativeViewPresence& instance();

    bool showing() const { return !_hosts.isEmpty(); }
    // Adds (visible) or removes the host; `showing` follows.
    void set(const void* host, bool visible);

Q_SIGNALS:
    void showingChanged(bool showing);

private:
    NativeViewPresence() = default;
    QSet<const void*> _hosts;
};

// Wraps a native view: registered while it is visible (an inactive tab or a
// page under another is not), each change applied one event-loop turn later,
// so a hide and show within one turn changes nothing.
class NativeViewHost : public QWidget
{
public:
    explicit NativeViewHost(QWidget* child, QWidget* parent = nullptr);
    ~NativeViewHost() override;

    QWidget* child() const { return _child; }
    bool isRegistered() const { return _applied; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    void schedule();
    void apply();

    QPointer<QWidget> _child;
    bool _applied = false;
    bool _wanted = false;
    bool _scheduled = false;
};

} // namespace tolvik
