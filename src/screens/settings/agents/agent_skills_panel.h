#pragma once

#include "models/agents/configured_agent.h"
#include "models/agents/skill_import.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QListView;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class LibraryChip;
class StateContainer;
class ThemedLabel;

// "Add skills" for one configured agent: skills from a public GitHub
// repository, from picked files or a folder (previewed by a dry run first), or
// an existing tag of the workspace.
class AgentSkillsPanel : public QWidget
{
public:
    enum class Source { github, files, existing };

    // The platform's pickers; tests script them.
    struct Pickers
    {
        std::function<QCoro::Task<QStringList>(QWidget* context)> files;
        std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> folder;
    };
    static Pickers fileDialogPickers();

    static constexpr int kRowHeight = 56;
    static constexpr int kListMaxHeight = 280;

    AgentSkillsPanel(StateContainer& state, ConfiguredAgent agent, Pickers pickers, std::function<void()> close,
                     QWidget* parent = nullptr);
    ~AgentSkillsPanel() override;

    // "Left out 2 files that are not text or over 512,000 characters: a.png, b.bin".
    static QString leftOutText(const QStringList& names);
    // "3 importable, 1 skipped".
    static QString previewHeader(const SkillImportResult& preview);
    // The muted line under a previewed skill.
    static QString skillSubtitle(const SkillImportItem& item);
    // "Import 3 skills".
    static QString importLabel(int selected);

    Source source() const { return _source; }
    QString tagValue() const;
    bool tagValid() const;
    bool busy() const { return _busy; }
    const std::optional<QString>& error() const { return _error; }
    bool canRetry() const { return static_cast<bool>(_retry); }
    const std::optional<SkillImportResult>& preview() const { return _preview; }
    const QStringList& selection() const { return _selection; }
    const QList<SkillImportSource>& pickedFiles() const { return _picked; }
    const QStringList& leftOut() const { return _leftOut; }
    AppInput* tagField() const { return _tag; }
    AppInput* addressField() const { return _address; }
    AppButton* findButton() const { return _find; }
    AppButton* importButton() const { return _import; }
    // "Cancel" and the import button, for a panel's own action row.
    QList<QWidget*> takeActions();
    QListView* previewList() const { return _list; }
    // The existing tags offered, in order.
    QStringList offeredTags() const;

    void select(Source source);
    void toggleSkill(const QString& path);
    void selectAll();
    void selectNone();
    bool canFind() const;
    [[nodiscard]] QCoro::Task<void> find();
    [[nodiscard]] QCoro::Task<void> pickFiles();
    [[nodiscard]] QCoro::Task<void> pickFolder();
    [[nodiscard]] QCoro::Task<void> previewFiles(QList<SkillImportSource> files, QStringList leftOut);
    [[nodiscard]] QCoro::Task<void> import();
    [[nodiscard]] QCoro::Task<void> loadTags();
    void pickTag(const QString& tag);
    [[nodiscard]] QCoro::Task<void> retry();

private:
    using Step = std::function<QCoro::Task<void>()>;
    class PreviewModel;

    [[nodiscard]] QCoro::Task<void> run(Step step);
    [[nodiscard]] QCoro::Task<void> dryRun();
    [[nodiscard]] QCoro::Task<void> fetchTags(std::optional<QString> team);
    void show(const SkillImportResult& reply);
    std::optional<QString> workspaceId() const;
    SkillImportRequest baseRequest() const;
    void render();

    StateContainer* _state;
    ConfiguredAgent _agent;
    Pickers _pickers;
    std::function<void()> _close;
    Source _source = Source::github;
    QList<SkillImportSource> _picked;
    QStringList _leftOut;
    std::optional<SkillImportResult> _preview;
    QStringList _selection;
    std::optional<QMap<QString, int>> _published;
    bool _busy = false;
    std::optional<QString> _error;
    Step _retry;

    AppInput* _tag = nullptr;
    AppInput* _address = nullptr;
    AppButton* _find = nullptr;
    AppButton* _import = nullptr;
    QListView* _list = nullptr;
    PreviewModel* _model = nullptr;
    QVBoxLayout* _dynamic = nullptr;
    QWidget* _actions = nullptr;
    AppButton* _cancel = nullptr;
};

// Opens the panel for the agent (a dialog 480 wide, a sheet on narrow
// windows); completes when it closes.
[[nodiscard]] QCoro::Task<void> showAgentSkillsPanel(QWidget* context, StateContainer& state, ConfiguredAgent agent);

} // namespace tolvik
