/*
 * Checks that the SQLite wrapper gives back bound values unchanged, reports failures as results,
 * keeps a connection open while a statement uses it, and makes database files only their owner can
 * read. The first two tests use databases in memory, which last only as long as their connection;
 * the third needs a real file, to look at its mode and open it again.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/db/Sqlite.h"

using namespace platform;

TEST(Sqlite, BoundValuesSurviveQuotesAndSqlText) {
    auto db = SqliteDb::open(":memory:");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, title TEXT, weight INTEGER, ratio REAL)"));

    // The explicit length 10 carries the text past its zero byte. The empty string and the missing
    // value must come back as two different things.
    const std::vector<std::optional<std::string>> titles = {
        "it's \"quoted\"", "x'); DROP TABLE t; --", "中文\n", std::string("nul\0inside", 10), "", std::nullopt};
    auto insert = db->prepare("INSERT INTO t (title, weight, ratio) VALUES (?1, ?2, :ratio)");
    ASSERT_TRUE(insert);
    int ratioIndex = insert.parameterIndex(":ratio");
    // A named parameter takes the number after the highest so far, here 3 after ?1 and ?2.
    ASSERT_EQ(ratioIndex, 3);
    for (size_t i = 0; i < titles.size(); ++i) {
        // SQLite refuses to bind to a statement that has been stepped until it is reset.
        insert.reset();
        ASSERT_TRUE(insert.bind(1, titles[i]));
        // The shift binds tighter than the |, so row 2 gets 1099511627778, too large for 32 bits:
        // a value cut short on the way would show.
        ASSERT_TRUE(insert.bind(2, int64_t(1) << 40 | int64_t(i)));
        ASSERT_TRUE(insert.bind(ratioIndex, 0.5 * double(i)));
        ASSERT_EQ(insert.step(), SqliteStatement::Step::Done);
        EXPECT_EQ(db->lastInsertRowId(), int64_t(i + 1));
    }
    EXPECT_FALSE(insert.bind(4, 1));  // no such parameter

    auto select = db->prepare("SELECT title, weight, ratio FROM t ORDER BY id");
    ASSERT_TRUE(select);
    EXPECT_EQ(select.columnCount(), 3);
    // Columns count from 0, while parameters count from 1.
    EXPECT_EQ(select.columnName(1), "weight");
    for (size_t i = 0; i < titles.size(); ++i) {
        ASSERT_EQ(select.step(), SqliteStatement::Step::Row);
        EXPECT_EQ(select.columnOptionalText(0), titles[i]);
        EXPECT_EQ(select.isNull(0), !titles[i].has_value());
        EXPECT_EQ(select.columnInt(1), int64_t(1) << 40 | int64_t(i));
        EXPECT_DOUBLE_EQ(select.columnDouble(2), 0.5 * double(i));
    }
    EXPECT_EQ(select.step(), SqliteStatement::Step::Done);
}

TEST(Sqlite, ErrorsAreResultsAndStatementsKeepTheDatabaseOpen) {
    std::string error;
    auto db = SqliteDb::open(":memory:");
    ASSERT_TRUE(db);
    auto bad = db->prepare("SELEC nonsense", &error);
    EXPECT_FALSE(bad);
    EXPECT_FALSE(error.empty());
    // A statement that failed to compile can still be called: step() and bind() report failure.
    EXPECT_EQ(bad.step(), SqliteStatement::Step::Error);
    EXPECT_FALSE(bad.bind(1, "x"));
    EXPECT_FALSE(db->exec("CREATE TABLE", &error));

    ASSERT_TRUE(db->exec("CREATE TABLE u (k TEXT UNIQUE)"));
    auto ins = db->prepare("INSERT INTO u VALUES (?)");
    ins.bind(1, "a");
    EXPECT_EQ(ins.step(), SqliteStatement::Step::Done);
    // A reset keeps the bound values, so the second step inserts "a" again and breaks the unique
    // constraint.
    ins.reset();
    EXPECT_EQ(ins.step(), SqliteStatement::Step::Error);  // unique constraint

    auto count = db->prepare("SELECT count(*) FROM u");
    // Were the connection closed here, the database in memory would be gone with its table.
    db.reset();  // the statement still holds the connection
    ASSERT_EQ(count.step(), SqliteStatement::Step::Row);
    EXPECT_EQ(count.columnInt(0), 1);
}

TEST(Sqlite, FileIsPrivateAndReopens) {
    std::string dir = (std::filesystem::temp_directory_path() / "qn-sqlite-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(dir.data()));
    std::string path = std::string(dir) + "/Tolvane.sqlite";
    {
        // The handle ends with the block, so the reopening below has to find the row in the file.
        auto db = SqliteDb::open(path);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('kept')"));
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        auto db = SqliteDb::open(path);
        ASSERT_TRUE(db);
        auto q = db->prepare("SELECT v FROM t");
        ASSERT_EQ(q.step(), SqliteStatement::Step::Row);
        EXPECT_EQ(q.columnText(0), "kept");
    }
    std::string error;
    // Opening creates a missing file but not the folders above it.
    EXPECT_FALSE(SqliteDb::open(std::string(dir) + "/missing/dir/x.sqlite", &error));
    EXPECT_FALSE(error.empty());
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
}
