#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// A prepared statement. Values reach SQL only through bind(), never through
// the statement text. It keeps its database open while it lives.
class SqliteStatement {
public:
    enum class Step { Row, Done, Error };

    SqliteStatement() = default;
    SqliteStatement(SqliteStatement&&) noexcept = default;
    SqliteStatement& operator=(SqliteStatement&&) noexcept = default;

    // False when preparing failed; every call on such a statement fails quietly.
    bool valid() const { return stmt_ != nullptr; }
    explicit operator bool() const { return valid(); }

    // Parameters count from 1, as in SQL ("?1"). False on a bad index.
    bool bind(int index, int64_t value);
    bool bind(int index, int value) { return bind(index, int64_t(value)); }
    bool bind(int index, double value);
    bool bind(int index, std::string_view text);
    bool bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    bool bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    bool bind(int index, const std::optional<std::string>& text);  // nothing binds NULL
    // Binds without a copy: the text must stay as it is until the statement
    // is stepped for the last time with it (or bound again, or reset).
    bool bindUncopied(int index, const std::optional<std::string>& text);
    bool bindNull(int index);
    // Index of a named parameter (":name"), 0 when the statement has none such.
    int parameterIndex(std::string_view name) const;

    Step step();
    // Back to before the first step; bindings stay unless cleared.
    void reset();
    void clearBindings();

    // Columns count from 0.
    int columnCount() const;
    std::string columnName(int column) const;
    bool isNull(int column) const;
    int64_t columnInt(int column) const;
    double columnDouble(int column) const;
    std::string columnText(int column) const;
    // Nothing for NULL, so an empty text and a missing one stay apart.
    std::optional<std::string> columnOptionalText(int column) const;

private:
    friend class SqliteDb;
    SqliteStatement(std::shared_ptr<sqlite3> db, sqlite3_stmt* stmt);
    struct StmtFree {
        void operator()(sqlite3_stmt* s) const;
    };
    std::shared_ptr<sqlite3> db_;  // declared first: destroyed after the statement
    std::unique_ptr<sqlite3_stmt, StmtFree> stmt_;
};

// One SQLite database file, closed when the last copy and statement are gone.
class SqliteDb {
public:
    // Opens or creates the file (readable by its owner only); ":memory:" gives
    // a private in-memory database.
    static std::optional<SqliteDb> open(const std::string& path, std::string* error = nullptr);

    // Runs fixed SQL text (schema, transactions), possibly several statements.
    // Never build this text from outside values: use prepare() and bind().
    bool exec(const std::string& sql, std::string* error = nullptr);
    // One statement; an invalid statement when it does not compile.
    SqliteStatement prepare(std::string_view sql, std::string* error = nullptr);

    int64_t lastInsertRowId() const;
    int changes() const;
    std::string lastError() const;

private:
    explicit SqliteDb(std::shared_ptr<sqlite3> db) : db_(std::move(db)) {}
    std::shared_ptr<sqlite3> db_;
};

}  // namespace platform
