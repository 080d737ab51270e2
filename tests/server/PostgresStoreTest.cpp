// What only a shared database has: several servers on it, a database that goes away and comes
// back, a separate database for reading; and the addresses the operator gives.

#include "server/store/PostgresStore.h"
#include "TestDatabase.h"
#include "server/store/StoreTarget.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kNow = 1772638220;

TNewScore Score(const std::string& name, std::uint64_t digest, const std::string& client = "192.0.2.1") {
    TNewScore s;
    s.Name = name;
    s.Score = 100;
    s.Crew = "crew";
    s.Received = kNow;
    s.Client = client;
    s.Digest = digest;
    s.ResendSince = kNow - 600;
    return s;
}

std::future<TSubmitOutcome> Send(IScoreStore& store, TNewScore score) {
    auto done = std::make_shared<std::promise<TSubmitOutcome>>();
    std::future<TSubmitOutcome> outcome = done->get_future();
    store.Submit(std::move(score), [done](TSubmitOutcome o) { done->set_value(o); });
    return outcome;
}

template <typename TCondition> bool Within(std::chrono::milliseconds limit, TCondition condition) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class TPostgresStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { SKIP_WITHOUT_POSTGRES(TStoreKind::Postgres); }

    std::unique_ptr<TPostgresStore> Open(const std::string& readTarget = "") {
        TPostgresOptions options;
        options.Target = m_db->Target();
        options.ReadTarget = readTarget;
        return std::make_unique<TPostgresStore>(options);
    }

    std::unique_ptr<TTestDatabase> m_db = std::make_unique<TTestDatabase>(TStoreKind::Postgres);
};

TEST_F(TPostgresStoreTest, AChangeThroughOneServerReachesTheOtherAtOnce) {
    auto a = Open();
    auto b = Open();
    ASSERT_TRUE(Within(2s, [&] { return b->Healthy(); }));
    std::this_thread::sleep_for(300ms); // b is listening by now
    std::uint64_t before = b->Generation();
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Send(*a, Score("A", 1)).get(), TSubmitOutcome::Stored);
    EXPECT_TRUE(Within(1s, [&] { return b->Generation() != before; }));
    std::printf("noticed by the other server after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count()));
    EXPECT_EQ(b->CountShown(0), 1);
}

TEST_F(TPostgresStoreTest, AResendThroughAnotherServerIsStoredOnce) {
    auto a = Open();
    auto b = Open();
    constexpr int kResults = 40;
    std::vector<std::future<TSubmitOutcome>> outcomes;
    for (int i = 1; i <= kResults; ++i) {
        // The same result arriving through both servers at about the same moment.
        outcomes.push_back(Send(*a, Score("R" + std::to_string(i), static_cast<std::uint64_t>(i))));
        outcomes.push_back(Send(*b, Score("R" + std::to_string(i), static_cast<std::uint64_t>(i))));
    }
    int stored = 0;
    int resent = 0;
    for (auto& o : outcomes) {
        TSubmitOutcome outcome = o.get();
        stored += outcome == TSubmitOutcome::Stored;
        resent += outcome == TSubmitOutcome::Resent;
    }
    EXPECT_EQ(stored, kResults);
    EXPECT_EQ(resent, kResults);
    EXPECT_EQ(a->CountShown(0), kResults);
}

TEST_F(TPostgresStoreTest, UnavailableWhileTheDatabaseIsDownThenBackByItself) {
    auto store = Open();
    ASSERT_EQ(Send(*store, Score("before", 1)).get(), TSubmitOutcome::Stored);
    ASSERT_EQ(store->CountShown(0), 1);

    SharedPostgres().Stop();
    EXPECT_EQ(Send(*store, Score("during", 2)).get(), TSubmitOutcome::Failed);
    EXPECT_THROW(store->Top(0, 0, 10), EStoreUnavailable);
    EXPECT_FALSE(store->Healthy());
    try {
        store->CountShown(0);
        FAIL() << "a count without a database";
    } catch (const EStoreUnavailable& e) {
        EXPECT_NE(std::string(e.what()).find("postgresql://postgres@/"), std::string::npos) << e.what();
    }

    SharedPostgres().Start();
    EXPECT_TRUE(Within(5s, [&] { return store->Healthy(); }));
    EXPECT_TRUE(Within(5s, [&] { return Send(*store, Score("after", 3)).get() == TSubmitOutcome::Stored; }));
    EXPECT_EQ(store->CountShown(0), 2);
    EXPECT_EQ(store->List(std::nullopt, 0).size(), 2u) << "the operator's connection is made again too";
}

TEST_F(TPostgresStoreTest, PagesAreReadFromTheReadingDatabase) {
    // A second database stands in for a replica that is not the one written to.
    TTestDatabase replica(TStoreKind::Postgres);
    Open().reset(); // the schema, on the primary
    {
        TPostgresOptions options;
        options.Target = replica.Target();
        TPostgresStore schema(options);
        ASSERT_EQ(Send(schema, Score("on the replica", 9)).get(), TSubmitOutcome::Stored);
    }
    auto store = Open(replica.Target());
    ASSERT_EQ(Send(*store, Score("on the primary", 1)).get(), TSubmitOutcome::Stored);
    TScorePage page = store->Top(0, 0, 10);
    ASSERT_EQ(page.Entries.size(), 1u);
    EXPECT_EQ(page.Entries[0].Name, "on the replica");
    EXPECT_EQ(store->List(std::nullopt, 0).at(0).Name, "on the primary")
        << "the operator works on the primary";

    // A replica may lag behind a notification: cached answers are given up now and then anyway.
    std::uint64_t before = store->Generation();
    EXPECT_TRUE(Within(2s, [&] { return store->Generation() != before; }));
}

TEST_F(TPostgresStoreTest, AnUnreachableDatabaseIsNamedWithoutItsPassword) {
    TPostgresOptions options;
    options.Target = "postgresql://scores:s3cret@/nowhere?host=/nonexistent-socket-dir&port=1";
    try {
        TPostgresStore store(options);
        FAIL() << "opened a database that is not there";
    } catch (const EStoreError& e) {
        std::string message = e.what();
        EXPECT_NE(message.find("postgresql://scores:***@/nowhere"), std::string::npos) << message;
        EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    }
}

TEST(StoreTarget, TheKeyValueFormConnects) {
    SKIP_WITHOUT_POSTGRES(TStoreKind::Postgres);
    std::string name = SharedPostgres().CreateDatabase();
    TStoreConfig config;
    config.Target = SharedPostgres().KeyValue(name) + " password='not needed here'";
    std::unique_ptr<IScoreDatabase> store = OpenScoreDatabase(config);
    EXPECT_EQ(store->CountShown(0), 0);
    EXPECT_TRUE(store->Healthy());

    config.Target = "host=/nonexistent-socket-dir port=1 dbname=x password='s3 cret'";
    try {
        OpenScoreDatabase(config);
        FAIL() << "opened a database that is not there";
    } catch (const EStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("password=***"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("s3"), std::string::npos) << e.what();
    }
    for (const char* bad :
         {"host=x dbname=y password='s3cret", "host=x passwd=s3cret", "host=x dbname y=s3cret"}) {
        config.Target = bad;
        try {
            OpenScoreDatabase(config);
            FAIL() << bad;
        } catch (const EStoreError& e) {
            EXPECT_NE(std::string(e.what()).find("not understood"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
        }
    }
}

TEST(StoreTarget, KindsAndRedaction) {
    EXPECT_TRUE(IsPostgresTarget("postgresql://host/db"));
    EXPECT_TRUE(IsPostgresTarget("postgres://host/db"));
    EXPECT_TRUE(IsPostgresTarget("host=db.internal dbname=scores"));
    EXPECT_TRUE(IsPostgresTarget(" dbname = scores"));
    EXPECT_FALSE(IsPostgresTarget("scores.db"));
    EXPECT_FALSE(IsPostgresTarget("scores=2024.db"));
    EXPECT_FALSE(IsPostgresTarget("/var/lib/spraydash-scores/postgresql://x"));
    struct TCase {
        const char* Target;
        const char* Shown;
    } cases[] = {
        {"scores.db", "scores.db"},
        {"postgresql://u:pw@host:5432/db", "postgresql://u:***@host:5432/db"},
        {"postgresql://u@host/db", "postgresql://u@host/db"},
        {"postgresql://host/db?password=pw&sslmode=require",
         "postgresql://host/db?password=***&sslmode=require"},
        {"postgresql://u:pw@/db?host=/run/x&password=pw", "postgresql://u:***@/db?host=/run/x&password=***"},
        {"postgresql:///db?host=/run/user@home", "postgresql:///db?host=/run/user@home"},
        {"host=h dbname=d password=pw user=u", "host=h dbname=d password=*** user=u"},
        {"host=h password='p w\\' x' user=u", "host=h password=*** user=u"},
        {"host=h password = pw", "host=h password = ***"},
        {"host=h password='unclosed", "host=... password=..."},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RedactedTarget(c.Target), c.Shown) << c.Target;
    EXPECT_EQ(WithConnectTimeout("postgresql://h/db", 5), "postgresql://h/db?connect_timeout=5");
    EXPECT_EQ(WithConnectTimeout("postgresql://h/db?sslmode=require", 5),
              "postgresql://h/db?sslmode=require&connect_timeout=5");
    EXPECT_EQ(WithConnectTimeout("postgresql://h/db?connect_timeout=1", 5),
              "postgresql://h/db?connect_timeout=1");
    EXPECT_EQ(WithConnectTimeout("host=h dbname=d", 5), "host=h dbname=d connect_timeout=5");
}

TEST(StoreTarget, OnlyADatabaseCanHaveAReadingDatabase) {
    TTempDir dir;
    TStoreConfig config;
    config.Target = dir.File("scores.db");
    config.ReadTarget = "postgresql://u:pw@replica/db";
    try {
        OpenScoreDatabase(config);
        FAIL() << "a file with a replica";
    } catch (const EStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("needs a PostgreSQL database"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("pw"), std::string::npos) << e.what();
    }
}

} // namespace
