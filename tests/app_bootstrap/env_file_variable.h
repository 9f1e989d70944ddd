#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolvik::test {

// Sets TOLVIK_ENV_FILE (a null path unsets it) for a scope and puts the old
// value back.
class EnvFileVariable
{
public:
    explicit EnvFileVariable(const QString& path)
    {
        if (qEnvironmentVariableIsSet("TOLVIK_ENV_FILE"))
            _old = qgetenv("TOLVIK_ENV_FILE");
        if (path.isNull())
            qunsetenv("TOLVIK_ENV_FILE");
        else
            qputenv("TOLVIK_ENV_FILE", path.toUtf8());
    }
    ~EnvFileVariable()
    {
        if (_old)
            qputenv("TOLVIK_ENV_FILE", *_old);
        else
            qunsetenv("TOLVIK_ENV_FILE");
    }
    EnvFileVariable(const EnvFileVariable&) = delete;
    EnvFileVariable& operator=(const EnvFileVariable&) = delete;

private:
    std::optional<QByteArray> _old;
};

} // namespace tolvik::test
