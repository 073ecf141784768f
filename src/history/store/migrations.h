// SPDX-License-Identifier: MIT
#pragma once
// Every step of the history's schema, in one place. The file's PRAGMA user_version says how many
// steps it has had; a step is never changed once released: a new version adds a step at the end
// (and its test of a file of the version before in tst_historymigration).

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace history {

// The schema this version writes, and reads up to: the number of steps.
constexpr int kSchemaVersion = 4;

// One step of the schema: its statements, and for a step that moves data, the code that runs after
// them and the statements after that, all in the migration's one transaction.
struct MigrationStep
{
    using Code = bool (*)(const QSqlDatabase &db, QSqlError *error);
    MigrationStep(std::initializer_list<QString> statements)
        : before(statements)
    {
    }
    MigrationStep(QStringList statements)
        : before(std::move(statements))
    {
    }
    MigrationStep(QStringList statements, Code step, QStringList statementsAfter)
        : before(std::move(statements))
        , code(step)
        , after(std::move(statementsAfter))
    {
    }
    QStringList before;
    Code code = nullptr;
    QStringList after;
};

// Step i takes the schema from version i to i + 1.
const QList<MigrationStep> &migrationSteps();

// Runs the steps from `fromVersion` to kSchemaVersion and sets the file's version, inside the
// transaction the caller holds; false with the error of the statement that failed.
bool applySchemaSteps(const QSqlDatabase &db, int fromVersion, QSqlError *error);

} // namespace history
