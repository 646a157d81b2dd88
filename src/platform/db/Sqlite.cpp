#include "platform/db/Sqlite.h"

#include <sys/stat.h>

#include <climits>

#include <sqlite3.h>

namespace platform {

void SqliteStatement::StmtFree::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

SqliteStatement::SqliteStatement(std::shared_ptr<sqlite3> db, sqlite3_stmt* stmt)
    : db_(std::move(db)), stmt_(stmt) {}

bool SqliteStatement::bind(int index, int64_t value) {
    return stmt_ && sqlite3_bind_int64(stmt_.get(), index, sqlite3_int64(value)) == SQLITE_OK;
}

bool SqliteStatement::bind(int index, double value) {
    return stmt_ && sqlite3_bind_double(stmt_.get(), index, value) == SQLITE_OK;
}

bool SqliteStatement::bind(int index, std::string_view text) {
    if (!stmt_ || text.size() > size_t(INT_MAX)) return false;
    // SQLite copies the text (SQLITE_TRANSIENT), so the caller's buffer may go.
    static const char kEmpty[] = "";
    return sqlite3_bind_text(stmt_.get(), index, text.empty() ? kEmpty : text.data(), int(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqliteStatement::bind(int index, const std::optional<std::string>& text) {
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

bool SqliteStatement::bindUncopied(int index, const std::optional<std::string>& text) {
    if (!text) return bindNull(index);
    if (!stmt_ || text->size() > size_t(INT_MAX)) return false;
    return sqlite3_bind_text(stmt_.get(), index, text->c_str(), int(text->size()), SQLITE_STATIC) == SQLITE_OK;
}

bool SqliteStatement::bindNull(int index) { return stmt_ && sqlite3_bind_null(stmt_.get(), index) == SQLITE_OK; }

int SqliteStatement::parameterIndex(std::string_view name) const {
    if (!stmt_) return 0;
    return sqlite3_bind_parameter_index(stmt_.get(), std::string(name).c_str());
}

SqliteStatement::Step SqliteStatement::step() {
    if (!stmt_) return Step::Error;
    switch (sqlite3_step(stmt_.get())) {
        case SQLITE_ROW:
            return Step::Row;
        case SQLITE_DONE:
            return Step::Done;
        default:
            return Step::Error;
    }
}

void SqliteStatement::reset() {
    if (stmt_) sqlite3_reset(stmt_.get());
}

void SqliteStatement::clearBindings() {
    if (stmt_) sqlite3_clear_bindings(stmt_.get());
}

int SqliteStatement::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_.get()) : 0; }

std::string SqliteStatement::columnName(int column) const {
    const char* name = stmt_ ? sqlite3_column_name(stmt_.get(), column) : nullptr;
    return name ? std::string(name) : std::string();
}

bool SqliteStatement::isNull(int column) const {
    return !stmt_ || sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
}

int64_t SqliteStatement::columnInt(int column) const {
    return stmt_ ? int64_t(sqlite3_column_int64(stmt_.get(), column)) : 0;
}

double SqliteStatement::columnDouble(int column) const {
    return stmt_ ? sqlite3_column_double(stmt_.get(), column) : 0.0;
}

std::string SqliteStatement::columnText(int column) const { return columnOptionalText(column).value_or(""); }

std::optional<std::string> SqliteStatement::columnOptionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    const unsigned char* text = sqlite3_column_text(stmt_.get(), column);
    int size = sqlite3_column_bytes(stmt_.get(), column);  // after column_text, as SQLite asks
    if (!text) return std::string();
    return std::string(reinterpret_cast<const char*>(text), size_t(size));
}

std::optional<SqliteDb> SqliteDb::open(const std::string& path, std::string* error) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    // close_v2 waits for statements still alive, though ours finalize first.
    std::shared_ptr<sqlite3> db(raw, [](sqlite3* d) { sqlite3_close_v2(d); });
    if (rc != SQLITE_OK) {
        if (error) *error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        return std::nullopt;
    }
    sqlite3_busy_timeout(raw, 2000);
    sqlite3_extended_result_codes(raw, 1);
    if (path != ":memory:" && !path.empty() && path.rfind("file:", 0) != 0) ::chmod(path.c_str(), 0600);
    return SqliteDb(std::move(db));
}

bool SqliteDb::exec(const std::string& sql, std::string* error) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK && error) *error = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

SqliteStatement SqliteDb::prepare(std::string_view sql, std::string* error) {
    sqlite3_stmt* stmt = nullptr;
    if (sql.size() > size_t(INT_MAX)) return SqliteStatement();
    int rc = sqlite3_prepare_v2(db_.get(), sql.data(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK || !stmt) {
        if (error) *error = sqlite3_errmsg(db_.get());
        sqlite3_finalize(stmt);
        return SqliteStatement();
    }
    return SqliteStatement(db_, stmt);
}

int64_t SqliteDb::lastInsertRowId() const { return int64_t(sqlite3_last_insert_rowid(db_.get())); }

int SqliteDb::changes() const { return sqlite3_changes(db_.get()); }

std::string SqliteDb::lastError() const { return sqlite3_errmsg(db_.get()); }

}  // namespace platform
