#pragma once

#include <QWidget>

#include <functional>

namespace QCoro {
template <typename T>
class Task;
}

namespace tolvik {

// The group-creation control: shows what its builder makes of (creating, create).
// `create` runs the installed creator once at a time; a failure shows
// "Couldn't create the group" on the window's snack bar.
class NewGroupControl : public QWidget
{
public:
    using Builder = std::function<QWidget*(bool creating, std::function<void()> create)>;
    // Creates "New group" in the community workspace and opens its page; throws on failure.
    using Creator = std::function<QCoro::Task<void>()>;

    static constexpr const char* kFailureText = "Couldn't create the group";

    explicit NewGroupControl(Builder builder, QWidget* parent = nullptr);
    ~NewGroupControl() override;

    // Installed by the groups feature; until then creating fails.
    static void setCreator(Creator creator);

    bool isCreating() const { return _creating; }
    QWidget* content() const { return _content; }
    void create();

private:
    void rebuild();

    Builder _builder;
    QWidget* _content = nullptr;
    bool _creating = false;
};

} // namespace tolvik
