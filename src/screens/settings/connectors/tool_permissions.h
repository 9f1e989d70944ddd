#pragma once

#include "models/connectors/connector_tool.h"
#include "models/connectors/tool_choice.h"

#include "providers/connectors/connector_tool_permissions.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppInteraction;
class FailedReadRetry;
class OptionPicker;
class StateContainer;

// One group of the tool permissions block ("Read-only tools"): a header that
// opens and closes it, the group's picker, and a row per tool while open.
class ToolPermissionGroup : public QWidget
{
public:
    using Apply = std::function<void(const QList<ConnectorTool>& tools, ToolChoice target)>;
    struct Inputs
    {
        QString title;
        QList<ConnectorTool> tools;
        bool embed = false; // the tools follow a website embed's rules
        bool busy = false;
        bool open = false;
        Apply apply;
        std::function<void()> toggle;
    };

    explicit ToolPermissionGroup(Inputs inputs, QWidget* parent = nullptr);

    const Inputs& inputs() const { return _in; }
    // The waivable tools, none with an embed name.
    QList<ConnectorTool> adjustable() const;
    // The one choice all adjustable tools share, or none (the picker reads "Custom").
    std::optional<ToolChoice> sharedChoice() const;
    QString headerText() const;
    // Null without adjustable tools.
    OptionPicker* groupPicker() const { return _groupPicker; }
    // What ends the header without a picker: "Always asks" or nothing.
    QString headerNote() const { return _headerNote; }
    // Of an open group, by tool name.
    OptionPicker* toolPicker(const QString& name) const;
    QString toolNote(const QString& name) const;
    AppInteraction* headerToggle() const { return _toggle; }

private:
    Inputs _in;
    AppInteraction* _toggle = nullptr;
    OptionPicker* _groupPicker = nullptr;
    QString _headerNote;
    QHash<QString, OptionPicker*> _toolPickers;
    QHash<QString, QString> _toolNotes;
};

// The "Tool permissions" block of a connector's page: its tools in a read and
// a write group, each tool's approval choice changed at once and taken back
// when the backend refuses. The last list is kept per user and connector.
class ToolPermissions : public QWidget
{
public:
    // Whose tools, read and written through what: see ConnectorToolPermissions.
    using Options = ConnectorToolPermissions::Deps;

    ToolPermissions(QString connectorId, std::optional<QString> embedName, Options options, QWidget* parent = nullptr);
    ~ToolPermissions() override;

    void setConnectorId(const QString& connectorId);
    const QString& connectorId() const { return _connectorId; }

    // "connector_tools_<user>_<connector>"; none when signed out.
    std::optional<QString> cacheKey() const;
    const std::optional<QList<ConnectorTool>>& tools() const { return _tools; }
    bool hasFailed() const { return _failed; }
    bool isBusy() const { return _busy; }
    // The loading and failure text of the card while there are no tools.
    QString placeholderText() const;
    ToolPermissionGroup* group(const QString& title) const;
    QString introText() const;

    [[nodiscard]] QCoro::Task<void> load();
    // Puts the waivable ones among `tools` on `target`; nothing when nothing changes.
    [[nodiscard]] QCoro::Task<void> apply(QList<ConnectorTool> tools, ToolChoice target);

    // "This server's tools follow <embed>'s rules: ...".
    static QString embedToolsNote(const QString& embedName);

private:
    void place(const QList<ConnectorTool>& tools);
    void render();

    QString _connectorId;
    std::optional<QString> _embedName;
    ConnectorToolPermissions _calls;
    std::optional<QList<ConnectorTool>> _tools;
    bool _failed = false;
    bool _busy = false;
    quint64 _loadEpoch = 0;
    QSet<QString> _openGroups;
    QVBoxLayout* _column = nullptr;
    QHash<QString, ToolPermissionGroup*> _groups;
    QString _placeholder;
    std::unique_ptr<FailedReadRetry> _retry; // keyed by connector
};

} // namespace tolvik
