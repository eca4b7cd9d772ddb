// The contract of a database below the call level: what every host of one keeps, and SQLite's own interface in
// particular.
#include "database.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "dialect.h"
#include "host/hostFixture.h"
#include "hostError.h"

namespace {

using hosttest::isPostgres;
using hosttest::TemporaryDirectory;
using kelhost::Authority;
using kelhost::Database;
using kelhost::Outcome;
using kelhost::OutputValue;
using kelhost::PreparedStatement;
using kelhost::ValueForm;
using kelhost::ValueKind;
using Clock = std::chrono::steady_clock;
using Rows = std::vector<std::string>;

constexpr std::chrono::hours endless(1);

class DatabaseTest : public ::testing::Test {
protected:
    DatabaseTest() {
        if (isPostgres()) {
            EXPECT_FALSE(database_->run("DROP TABLE IF EXISTS T").failed());
            EXPECT_FALSE(database_->commit().failed());
        }
        makeTable();
    }

    std::unique_ptr<Database> open(std::chrono::milliseconds lockTimeout = endless,
                                   kelhost::Access access = kelhost::Access::change) const {
        return kelhost::openDatabase(
            instance_,
            {.connection = hosttest::testConnection(instance_), .lockTimeout = lockTimeout, .access = access});
    }

    /* All rows of a query, fields separated by '|', "NULL" for none; or the SQLSTATE. */
    static Rows rowsOf(Database& database, std::string_view query) {
        std::unique_ptr<PreparedStatement> statement;
        Outcome outcome = database.prepare(query, Authority::client, statement);
        unsigned columns = 0;
        if (!outcome.failed()) outcome = statement->execute(columns);
        if (outcome.failed()) return {std::string(outcome.state())};
        Rows rows;
        while ((outcome = statement->fetch()).found()) {
            std::string row;
            for (unsigned column = 1; column <= columns; ++column) {
                OutputValue value;
                EXPECT_FALSE(statement->read(column, ValueForm::text, value).failed());
                row += (column > 1 ? "|" : "") + (value.isNull ? "NULL" : std::string(value.content));
            }
            rows.push_back(row);
        }
        EXPECT_EQ(outcome.sqlcode, 100) << outcome.detail;
        return rows;
    }
    Rows rowsOf(std::string_view query) { return rowsOf(*database_, query); }

    static void must(const Outcome& outcome) { ASSERT_FALSE(outcome.failed()) << outcome.state() << outcome.detail; }

    /* In a unit that is begun. */
    void insert(int number) { must(database_->run("INSERT INTO T VALUES (" + std::to_string(number) + ")")); }

    Database& database() { return *database_; }
    const kelhost::Instance& instance() const { return instance_; }

private:
    void makeTable() {
        must(database_->begin());
        must(database_->run("CREATE TABLE T (A INTEGER)"));
        must(database_->commit());
    }

    TemporaryDirectory directory_;
    kelhost::Instance instance_ = kelhost::Instance::create(directory_.path() / "instance");
    std::unique_ptr<Database> database_ = open();
};

TEST_F(DatabaseTest, ValuesComeBackAsTheyWereBound) {
    struct Case {
        kelhost::InputValue value;
        const char* type;
        bool isNull;
        const char* text;
        std::string bytes;
    };
    const std::string zero("a\0b", 3);
    const Case cases[] = {
        {{.kind = ValueKind::text, .content = "text"}, "VARCHAR(20)", false, "text", "text"},
        {{.kind = ValueKind::text, .content = ""}, "VARCHAR(20)", false, "", ""},
        {{.kind = ValueKind::text, .isNull = true}, "VARCHAR(20)", true, "", ""},
        {{.kind = ValueKind::number, .number = INT32_MIN}, "INTEGER", false, "-2147483648", "-2147483648"},
        {{.kind = ValueKind::number, .isNull = true}, "INTEGER", true, "", ""},
        {{.kind = ValueKind::bytes, .content = zero}, isPostgres() ? "BYTEA" : "BLOB", false, "", zero},
        {{.kind = ValueKind::bytes, .content = ""}, isPostgres() ? "BYTEA" : "BLOB", false, "", ""},
        {{.kind = ValueKind::bytes, .isNull = true}, isPostgres() ? "BYTEA" : "BLOB", true, "", ""},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(std::string(one.type) + " " + one.text);
        must(database().begin());
        must(database().run(std::string("CREATE TABLE V (A ") + one.type + ")"));
        std::unique_ptr<PreparedStatement> statement;
        unsigned columns = 7;
        must(database().prepare("INSERT INTO V VALUES (?)", Authority::client, statement));
        for (int round = 0; round < 2; ++round) {
            must(statement->bind(1, one.value));
            const Outcome inserted = statement->execute(columns);
            must(inserted);
            EXPECT_EQ(inserted.rows, 1);
            EXPECT_EQ(columns, 0U);
            must(statement->reset());
        }
        must(database().prepare("SELECT A FROM V", Authority::client, statement));
        must(statement->execute(columns));
        EXPECT_EQ(columns, 1U);
        ASSERT_TRUE(statement->fetch().found());
        OutputValue value;
        for (int again = 0; again < 2; ++again) {
            must(statement->read(1, ValueForm::bytes, value));
            EXPECT_EQ(value.isNull, one.isNull);
            if (one.value.kind != ValueKind::number) {
                EXPECT_EQ(value.content, one.bytes);
            }
        }
        ASSERT_TRUE(statement->fetch().found());
        must(statement->read(1, ValueForm::text, value));
        EXPECT_EQ(value.isNull, one.isNull);
        if (one.value.kind != ValueKind::bytes) {
            EXPECT_EQ(value.content, one.text);
        }
        EXPECT_EQ(statement->fetch().sqlcode, 100);
        statement.reset();
        must(database().rollBack());
    }
}

TEST_F(DatabaseTest, AUnitIsCommittedOrRolledBackAsAWhole) {
    for (const bool commits : {false, true}) {
        must(database().begin());
        insert(1);
        insert(2);
        must(commits ? database().commit() : database().rollBack());
        EXPECT_EQ(rowsOf(*open(), "SELECT COUNT(*) FROM T"), Rows{commits ? "2" : "0"});
    }
}

TEST_F(DatabaseTest, ASavepointBringsBackWhatWasBefore) {
    must(database().begin());
    must(database().savepoint("ONE"));
    insert(1);
    must(database().savepoint("TWO"));
    insert(2);
    must(database().rollBackTo("TWO"));
    must(database().release("TWO"));
    EXPECT_EQ(rowsOf("SELECT A FROM T"), Rows{"1"});
    must(database().rollBackTo("ONE"));
    insert(3);
    must(database().release("ONE"));
    must(database().commit());
    EXPECT_EQ(rowsOf("SELECT A FROM T"), Rows{"3"});
    must(database().rollBack());
}

TEST_F(DatabaseTest, AnEndingSessionRollsBack) {
    {
        const auto other = open();
        must(other->begin());
        must(other->run("INSERT INTO T VALUES (1)"));
    }
    EXPECT_EQ(rowsOf("SELECT COUNT(*) FROM T"), Rows{"0"});
}

TEST_F(DatabaseTest, AnotherIsASessionOfItsOwn) {
    must(database().begin());
    insert(1);
    const auto other = database().another();
    EXPECT_EQ(other->name(), database().name());
    EXPECT_EQ(rowsOf(*other, "SELECT COUNT(*) FROM T"), Rows{"0"});
    must(other->rollBack());
    must(database().commit());
    EXPECT_EQ(rowsOf(*other, "SELECT COUNT(*) FROM T"), Rows{"1"});
}

/* --- alone -------------------------------------------------------------------------------------------------------- */

TEST_F(DatabaseTest, AStatementRunsAloneOutsideOfAnyUnit) {
    must(database().begin());
    insert(1);
    EXPECT_EQ(database().runAlone("VACUUM", Clock::now() + endless).state(), "25001");
    must(database().commit());
    must(database().runAlone("VACUUM", Clock::now() + endless));
    must(database().runAlone("INSERT INTO T VALUES (2)", Clock::now() + endless));
    EXPECT_EQ(rowsOf(*open(), "SELECT COUNT(*) FROM T"), Rows{"2"}) << "it is committed";
    EXPECT_NE(database().runAlone("INSERT INTO T VALUES (3); INSERT INTO T VALUES (4)", Clock::now() + endless).sqlcode,
              0);
    EXPECT_EQ(rowsOf("SELECT COUNT(*) FROM T"), Rows{"2"}) << "one statement is one";
}

constexpr const char* endlessStatement =
    "INSERT INTO T WITH RECURSIVE x(a) AS (SELECT 1 UNION ALL SELECT a % 2 FROM x) SELECT COUNT(*) FROM x";

TEST_F(DatabaseTest, ItsDeadlineEndsAStatementThatRunsAlone) {
    const auto now = Clock::now();
    EXPECT_EQ(database().runAlone("INSERT INTO T VALUES (1)", now).state(), "57014");
    EXPECT_EQ(database().runAlone(endlessStatement, now + std::chrono::milliseconds(300)).state(), "57014");
    EXPECT_EQ(rowsOf("SELECT COUNT(*) FROM T"), Rows{"0"});
    must(database().rollBack());
    must(database().runAlone("INSERT INTO T VALUES (1)", Clock::now() + endless));
}

/* SQLite's driver waits for locks by itself, as long as the session may, and nobody can disturb it. */
bool isDisturbedWhileItWaits() {
    return hosttest::testConnection().empty() || isPostgres();
}

TEST_F(DatabaseTest, AnotherThreadCancelsWhatRunsAndWhatWaits) {
    for (const bool waits : {false, true}) {
        if (waits && !isDisturbedWhileItWaits()) continue;
        const auto holder = open();
        must(holder->begin());
        if (waits) must(holder->run("DROP TABLE T"));
        std::atomic<bool> over{false};
        std::thread cancelling([&] {
            while (!over) {
                database().cancel();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        if (!waits) must(holder->rollBack());
        const Outcome outcome =
            database().runAlone(waits ? "INSERT INTO T VALUES (1)" : endlessStatement, Clock::now() + endless);
        over = true;
        cancelling.join();
        EXPECT_EQ(outcome.state(), "57014") << waits << outcome.detail;
        if (waits) must(holder->rollBack());
    }
    EXPECT_EQ(rowsOf("SELECT COUNT(*) FROM T"), Rows{"0"}) << "the session goes on";
}

TEST_F(DatabaseTest, ALockIsWaitedForAsLongAsTheSessionMay) {
    const auto holder = open();
    must(holder->begin());
    must(holder->run("DROP TABLE T"));
    const auto hasty = open(std::chrono::milliseconds(20));
    EXPECT_EQ(hasty->runAlone("INSERT INTO T VALUES (1)", Clock::now() + endless).state(), "40001");
    if (isDisturbedWhileItWaits()) {
        const auto soon = Clock::now() + std::chrono::milliseconds(50);
        EXPECT_EQ(database().runAlone("INSERT INTO T VALUES (1)", soon).state(), "57014");
    }
    must(holder->rollBack());
    must(hasty->runAlone("INSERT INTO T VALUES (1)", Clock::now() + endless));
}

/* --- SQLite's own interface --------------------------------------------------------------------------------------- */

class SqliteTest : public DatabaseTest {
protected:
    void SetUp() override {
        if (!hosttest::testConnection().empty()) GTEST_SKIP() << "another database's";
    }
    static std::string hostile(std::string text) {
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
            text.replace(at, 1, KELPOLICY_HOSTILE_EXTENSION);
        return text;
    }
};

// No scanner stands before it: the database itself refuses, whosever statement it is.
TEST_F(SqliteTest, TheDatabaseItselfKeepsEveryStatementIn) {
    const char* const nobodys[] = {
        "SELECT load_extension('@')",
        "SELECT \"load_extension\" /**/ ('@')",
        "SELECT 1 WHERE 1 IN (SELECT load_extension('@'))",
        "INSERT INTO T VALUES (load_extension('@'))",
        "SELECT readfile('/etc/passwd')",
        "SELECT writefile('@.exported', 'x')",
        "SELECT edit('x')",
        "SELECT fts3_tokenizer('simple')",
        "ATTACH '@.attached' AS z",
        "ATTACH '' AS z",
        "DETACH SYSTOOLS",
        "VACUUM INTO '@.vacuum'",
        "PRAGMA writable_schema = 1",
        "PRAGMA trusted_schema = 1",
        "PRAGMA query_only = 0",
        "PRAGMA journal_mode = OFF",
        "PRAGMA temp_store_directory = '/tmp'",
        "SELECT * FROM pragma_database_list",
        "SELECT * FROM pragma_table_info('T')",
        "CREATE VIRTUAL TABLE v USING fts4(a)",
        "UPDATE sqlite_master SET sql = ''",
        "DELETE FROM SYSTOOLS.sqlite_master",
        "INSERT INTO sqlite_master (sql) VALUES ('')",
        "SELECT 1; SELECT 2",
        "SELECT 1; ATTACH '@.attached' AS z",
        "SELECT 1;;nonsense",
        "",
        " -- nothing",
    };
    const char* const hosts[] = {"CREATE TABLE U (A INTEGER)",
                                 "DROP TABLE T",
                                 "CREATE VIEW W AS SELECT 1",
                                 "ALTER TABLE T RENAME TO U",
                                 "REINDEX",
                                 "ANALYZE",
                                 "BEGIN",
                                 "COMMIT",
                                 "SAVEPOINT S",
                                 "PRAGMA page_count",
                                 "SELECT * FROM sqlite_master",
                                 "SELECT name FROM SYSTOOLS.sqlite_schema"};
    const auto stateAs = [&](Authority authority, const char* text) {
        std::unique_ptr<PreparedStatement> statement;
        unsigned columns = 0;
        Outcome outcome = database().prepare(hostile(text), authority, statement);
        if (!outcome.failed()) outcome = statement->execute(columns);
        return std::string(outcome.state());
    };
    for (const char* text : nobodys) {
        for (const Authority authority : {Authority::client, Authority::host})
            EXPECT_NE(stateAs(authority, text), "00000") << text;
        EXPECT_NE(database().runAlone(hostile(text), Clock::now() + endless).sqlcode, 0) << text;
        EXPECT_EQ(::dlopen(KELPOLICY_HOSTILE_EXTENSION, RTLD_NOW | RTLD_NOLOAD), nullptr) << text;
        for (const char* made : {".exported", ".attached", ".vacuum"})
            EXPECT_FALSE(std::filesystem::exists(KELPOLICY_HOSTILE_EXTENSION + std::string(made))) << text;
    }
    must(database().run("CREATE INDEX I ON T (A)"));
    for (const char* text : hosts) EXPECT_EQ(stateAs(Authority::client, text), "42501") << text;
    EXPECT_EQ(rowsOf("SELECT COUNT(*) FROM T"), Rows{"0"});
}

// It stands in the file, put there by another program; the statement of a client, or a view's reader, runs it.
TEST_F(SqliteTest, WhatStandsInTheFileReachesNoFurther) {
    must(database().begin());
    must(database().run("CREATE TRIGGER R AFTER INSERT ON T BEGIN SELECT load_extension('x'); END"));
    must(database().run("CREATE VIEW W AS SELECT load_extension('x') AS A"));
    std::unique_ptr<PreparedStatement> statement;
    for (const char* text : {"INSERT INTO T VALUES (1)", "SELECT A FROM W"})
        EXPECT_EQ(database().prepare(text, Authority::client, statement).state(), "42501") << text;
    must(database().rollBack());
}

// The first unit would have to give way, were the second one not to wait from its beginning.
TEST_F(SqliteTest, AnOpenResultHoldsNoLock) {
    must(database().begin());
    insert(1);
    insert(2);
    must(database().commit());
    std::unique_ptr<PreparedStatement> reading;
    unsigned columns = 0;
    must(database().prepare("SELECT A FROM T", Authority::client, reading));
    must(reading->execute(columns));
    ASSERT_TRUE(reading->fetch().found());
    const auto other = open(std::chrono::milliseconds(1));
    must(other->begin());
    must(other->run("DELETE FROM T"));
    must(other->commit());
    must(database().begin());
    must(database().rollBack());
    EXPECT_TRUE(reading->fetch().found()) << "it is what it was";
    EXPECT_EQ(rowsOf("SELECT COUNT(*) FROM T"), Rows{"0"});
}

/* --- which database is opened ------------------------------------------------------------------------------------- */

class Opening : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return directory_.file(name); }
    std::unique_ptr<Database> open(const std::string& connection,
                                   kelhost::Access access = kelhost::Access::change) const {
        return kelhost::openDatabase(instance_, {.connection = connection, .access = access});
    }
    std::string refusalOf(const std::string& connection, kelhost::Access access = kelhost::Access::change) const {
        try {
            open(connection, access);
        } catch (const kelhost::HostError& error) {
            return error.what();
        }
        return "it opens";
    }

private:
    TemporaryDirectory directory_;
    kelhost::Instance instance_ = kelhost::Instance::create(directory_.path() / "instance");
};

TEST_F(Opening, AFileIsTakenAndPoliciesStandBesideIt) {
    EXPECT_EQ(open("sqlite:" + file("orders.db"))->name(), "orders");
    EXPECT_TRUE(std::filesystem::exists(file("orders.db")));
    EXPECT_TRUE(std::filesystem::exists(file("orders.systools.db")));
    const auto again = open(file("orders.db"), kelhost::Access::read);
    EXPECT_EQ(again->name(), "orders");
    EXPECT_EQ(again->policyFile(), file("orders.systools.db"));
    std::filesystem::create_directory(file("a=b"));
    EXPECT_EQ(open("sqlite:" + file("a=b/c;d.db"))->name(), "c;d");
    EXPECT_EQ(open(file("a=b/c;d.db"))->policyFile(), file("a=b/c;d.systools.db"));
    EXPECT_EQ(open("sqlite::memory:")->policyFile(), "");
}

TEST_F(Opening, WhatIsNeitherAFileNorAConnectionStringIsRefused) {
    for (const std::string& text : {file("missing.db"), std::string("nonsense"), std::string("sqlite:"), file(".")}) {
        EXPECT_EQ(refusalOf(text),
                  "\"" + text + "\" is no database: neither a connection string nor a file that is there");
        EXPECT_FALSE(std::filesystem::exists(file("missing.db")));
    }
    EXPECT_NE(refusalOf("sqlite:" + file("missing.db"), kelhost::Access::read).find("there is no database file"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file("missing.db")));
    EXPECT_NE(refusalOf("DSN=there-is-no-such-source"), "it opens");
    EXPECT_EQ(refusalOf("postgres://kel:s3cret@host/db").find("s3cret"), std::string::npos);
}

}  // namespace
