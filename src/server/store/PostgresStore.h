#pragma once

#include "server/LogThrottle.h"
#include "server/store/GroupCommit.h"
#include "server/store/ReplayStore.h"
#include "server/store/ScoreStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pqxx {
class connection_base;
class row;
} // namespace pqxx

struct TPostgresOptions {
    // postgresql://user:password@host:port/database?options
    std::string Target;
    // Where page reads go (a read-only replica, say); empty: Target.
    std::string ReadTarget;
    // Connections for reading; each serves one request at a time.
    int ReadConnections = 2;
    // Most submissions committed in one transaction.
    int MaxBatch = 1024;
    // Serve only (the operator's commands need no writer thread).
    bool Writer = true;
    // Listen for other instances' changes. Without it (or while the listening connection is
    // down) cached answers are given up every RefreshInterval instead.
    bool Listen = true;
    std::chrono::milliseconds RefreshInterval{500};
};

// The scores in a PostgreSQL database that any number of servers share. As with the file
// store, one thread per server commits every submission waiting at that moment in one
// transaction, and answers them only after the commit. Every change to the scores notifies
// the other servers (a trigger), so their cached pages are rebuilt at once.
//
// A database that cannot be reached makes calls throw EStoreUnavailable (and submissions
// fail); broken connections are dropped and made again when next needed, so the store comes
// back by itself when the database does.
class TPostgresStore final : public IScoreDatabase, public IReplayStore {
  public:
    // Connects and brings the schema up to date; throws EStoreError.
    explicit TPostgresStore(TPostgresOptions options);
    // Commits what is still queued, then closes.
    ~TPostgresStore() override;
    TPostgresStore(const TPostgresStore&) = delete;
    TPostgresStore& operator=(const TPostgresStore&) = delete;

    // The schema version this program writes.
    static int LatestSchemaVersion();

    void Submit(TNewScore score, std::function<void(TSubmitOutcome)> done) override;
    TScorePage Top(std::int64_t since, std::int64_t offset, int limit) override;
    std::int64_t RankOf(std::int32_t score, std::int64_t since) override;
    std::int64_t CountShown(std::int64_t since) override;
    std::optional<std::vector<TListKey>> ListKeys(std::int64_t since) override;
    std::vector<TRankedEntry> ShownEntries(const std::vector<std::int64_t>& ids) override;
    std::vector<TRankedEntry> FindByName(std::int64_t since, const std::string& text, int limit) override;
    std::uint64_t Generation() override;
    bool Healthy() override;
    std::optional<double> TakeSubmissionToken(const std::string& sender, int perMinute) override;

    std::vector<TStoredEntry> List(std::optional<TEntryState> state, std::int64_t limit) override;
    bool SetState(std::int64_t id, TEntryState state) override;
    bool Delete(std::int64_t id) override;
    void ForEachEntry(const std::function<void(const TStoredEntry&)>& visit) override;
    std::size_t Import(const std::vector<TStoredEntry>& entries) override;

    std::uint64_t CommittedBatches() const override { return m_batches.load(); }

    TReplayRecord AddReplay(const TReplayRecord& replay, std::string_view bytes, bool& isNew) override;
    std::optional<TReplayRecord> FindReplay(const std::string& id) override;
    std::optional<std::string> ReplayBytes(const std::string& id) override;
    TReplayRecord RecordOutcome(const TReplayOutcome& outcome) override;
    std::vector<TReplayRecord> ListReplays(std::optional<TReplayStatus> status, std::int64_t limit) override;
    std::vector<std::string> QueuedReplays() override;
    bool RequeueOtherVersion(const std::string& id) override;
    TScorePage TopVerified(std::int64_t since, std::int64_t offset, int limit) override;
    std::int64_t RankOfVerified(std::int32_t score, std::int64_t since) override;
    std::int64_t CountVerified(std::int64_t since) override;
    TStoreFigures Figures() override;

  private:
    // An entry of the list from a row whose columns, from first on, are name, score, crew,
    // received, verified and replay (the id, where there is one, is the caller's).
    static TRankedEntry RankedEntry(const pqxx::row& row, int first);

    using TPending = TGroupCommit::TPending;
    struct TConnection;
    struct TReaderSlot {
        std::unique_ptr<TConnection> Db; // null: made when next leased
        bool Busy = false;
    };
    class TLease;
    class TConnector;

    void CommitBatch(std::vector<TPending>& batch);
    // Whether the transaction with this id committed, once the database tells (false when it
    // does not within a while).
    bool Committed(const std::string& xid);
    void ListenLoop();
    // Runs work on the operator's connection to the primary database (replays and the
    // operator's commands go there); failures come out as EStoreUnavailable.
    void OnAdmin(const std::function<void(pqxx::connection_base&)>& work);
    const std::string& ShownTarget() const;
    // Runs work on a read connection; a failed connection is dropped, the failure rethrown as
    // EStoreUnavailable.
    template <typename TWork> auto Read(TWork&& work);
    // The same on the operator's connection to the primary database.
    template <typename TWork> auto Admin(TWork&& work);

    TPostgresOptions m_options;
    std::unique_ptr<TConnector> m_primary;
    std::unique_ptr<TConnector> m_replica;

    std::unique_ptr<TConnection> m_writerDb;
    std::atomic<std::uint64_t> m_batches{0};
    TLogThrottle m_failureLog;
    bool m_writesFailing = false; // on the writer thread only: to say when they work again

    std::mutex m_readersMutex;
    std::condition_variable m_readerFree;
    std::vector<TReaderSlot> m_readers;
    int m_freeReaders = 0;
    std::mutex m_adminMutex;
    std::unique_ptr<TConnection> m_adminDb;
    std::mutex m_rateMutex;
    std::unique_ptr<TConnection> m_rateDb;

    std::atomic<std::uint64_t> m_changes{0};
    std::atomic<bool> m_listening{false};
    std::atomic<std::int64_t> m_nextRefreshMs{0};
    std::atomic<bool> m_stopListening{false};
    std::thread m_listener;
    // Last, so it stops (committing what is queued) before anything it commits through goes.
    std::unique_ptr<TGroupCommit> m_writer;
};
