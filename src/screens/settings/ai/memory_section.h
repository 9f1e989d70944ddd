#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class StateContainer;

// Where the assistant's memory lives (ordinary library documents) and, once
// the active workspace is known, a way to the documents.
class MemorySection : public QWidget
{
public:
    // `go` replaces the window's location.
    MemorySection(StateContainer& state, std::function<void(const QString&)> go, QWidget* parent = nullptr);
    ~MemorySection() override;

    // "Open", keyed "memory-documents-open"; none before the workspace is known.
    AppButton* openButton() const { return _open; }

private:
    void showWorkspace(bool known);

    std::function<void(const QString&)> _go;
    QWidget* _row = nullptr;
    AppButton* _open = nullptr;
};

} // namespace tolvik
