/*
 * Keeps frames as rows of one SQLite table and moves each from waiting to sent or rejected, with
 * claims that let several senders share the file. Open prepares the connection, this sender's mark
 * and the table; then Queue adds rows, Claim writes the mark's token on the oldest free row, and
 * EndClaim clears it with the outcome. mutex_ guards the connection and problem_ between threads,
 * SQLite's own locks guard the file between programs. Apart from EndClaim, the private helpers
 * take no lock, so their callers must hold mutex_.
 */
#include "upload/frame_spool.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "upload/live_sender_mark.h"

namespace tavo::upload {

namespace {

// These numbers are stored in the state column and also stand as literals in the SQL below (state
// = 0, state = 2, ?3 = 1), so they cannot change without the queries and the existing rows.
enum State { kWaiting = 0, kSent = 1, kRejected = 2 };

// Other programs hold the spool for milliseconds at a time; a minute of waiting for them
// means something is wrong.
constexpr int kBusyWaitMs = 60000;

// Frames an older version kept in text files: "key<TAB>url<TAB>body" lines waiting, and
// the keys of frames sent or refused.
constexpr const char* kOldSpoolName = "sids-spool.txt";
constexpr const char* kOldSentName = "sids-sent.txt";

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One prepared statement, finalised on leaving scope.
class Statement {
  public:
    // A failed prepare leaves statement_ null; Step then returns SQLITE_ERROR, so code that does
    // not ask Ok() still sees the failure.
    Statement(sqlite3* db, const char* sql) {
        sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return statement_ != nullptr; }
    // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries may be bound. An empty string is
    // stored as '' and not as NULL, because data() is never null; the NOT NULL body column depends
    // on that.
    Statement& Bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int index, std::int64_t number) {
        sqlite3_bind_int64(statement_, index, number);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return statement_ != nullptr ? sqlite3_step(statement_) : SQLITE_ERROR; }
    // SQLite refuses new values on a stepped statement until it is reset, so loops call this after
    // each use.
    void Reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    std::int64_t Number(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(statement_, column);
        return text != nullptr
                   ? std::string(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                   : std::string();
    }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

// A write transaction (BEGIN IMMEDIATE: the write lock is taken at once, so two programs
// never both read and then both write); rolled back unless committed.
class Transaction {
  public:
    explicit Transaction(sqlite3* db) : db_(db) {
        // Waits up to kBusyWaitMs for another program's write lock; if that fails, began_ stays
        // false and there is nothing to roll back.
        began_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction() {
        if (began_ && !committed_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Began() const { return began_; }
    bool Commit() {
        committed_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        return committed_;
    }

  private:
    sqlite3* db_;
    bool began_ = false;
    bool committed_ = false;
};

}  // namespace

std::string FrameSpool::PathIn(const std::string& dataFolder) {
    return dataFolder + "/" + kSpoolFileName;
}

FrameSpool::FrameSpool(const std::string& dataFolder, std::size_t doneKept)
    : path_(PathIn(dataFolder)), markFolder_(dataFolder + "/sids-senders"), doneKept_(doneKept) {
    std::lock_guard lock(mutex_);
    if (Open(dataFolder))
        problem_.clear();
}

// Claims still held are not cleared here; a later Claim by another sender frees them through
// ReleaseClaimsOfGoneSenders.
FrameSpool::~FrameSpool() {
    sqlite3_close(db_);
}

std::string FrameSpool::Problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

// sqlite3_errmsg describes the latest call on the connection, so this must run while the failed
// Transaction is still in scope: its ROLLBACK could replace the message.
void FrameSpool::Fail(const std::string& what) {
    problem_ = "cannot " + what + " in " + path_ + ": " +
               (db_ != nullptr ? sqlite3_errmsg(db_) : "the spool is not open");
}

bool FrameSpool::Execute(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool FrameSpool::Open(const std::string& dataFolder) {
    std::error_code made;
    std::filesystem::create_directories(dataFolder, made);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand back a connection even when opening fails, so its message is read first
        // and then it is closed; db_ stays null.
        problem_ =
            "cannot open " + path_ + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    sqlite3_busy_timeout(db_, kBusyWaitMs);
    // A write-ahead log costs one flush to disk per change, where a rollback journal costs
    // several; every change still reaches the disk before it counts (synchronous FULL).
    // Should the switch fail, the rollback journal is just as safe, only slower.
    Execute("PRAGMA journal_mode=WAL");
    Execute("PRAGMA synchronous=FULL");
    // The token names this spool in the claim column. Without one its claims could not be told
    // from another sender's, so the spool is closed again.
    mark_ = std::make_unique<LiveSenderMark>(markFolder_);
    if (mark_->Token().empty()) {
        problem_ = mark_->Problem();
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    {
        // The block ends this transaction before TakeOverTextSpool begins its own; SQLite does not
        // nest BEGIN.
        Transaction transaction(db_);
        if (!transaction.Began() ||
            !Execute("CREATE TABLE IF NOT EXISTS frames("
                     " key TEXT PRIMARY KEY,"
                     " body TEXT NOT NULL,"
                     " state INTEGER NOT NULL,"  // waiting, sent, rejected
                     " queued_ms INTEGER NOT NULL,"
                     " done_ms INTEGER,"
                     " reason TEXT,"
                     " claim TEXT)") ||  // the LiveSenderMark token of the sender posting it
            !Execute("CREATE INDEX IF NOT EXISTS frames_by_state ON frames(state)") ||
            !transaction.Commit()) {
            Fail("set up the spool");
            return false;
        }
    }
    LiveSenderMark::SweepGone(markFolder_);
    if (!TakeOverTextSpool(dataFolder))
        return false;
    Prune();
    return true;
}

bool FrameSpool::TakeOverTextSpool(const std::string& dataFolder) {
    const std::string oldSpool = dataFolder + "/" + kOldSpoolName;
    const std::string oldSent = dataFolder + "/" + kOldSentName;
    std::error_code error;
    if (!std::filesystem::exists(oldSpool, error) && !std::filesystem::exists(oldSent, error))
        return true;
    Transaction transaction(db_);
    // OR IGNORE keeps the first row for a key, so a key in both files stays sent and a repeated
    // takeover leaves existing rows alone. ?4 fills both times; EndClaim overwrites done_ms when a
    // waiting frame is done.
    Statement insert(db_,
                     "INSERT OR IGNORE INTO frames(key, body, state, queued_ms, done_ms)"
                     " VALUES(?1, ?2, ?3, ?4, ?4)");
    if (!transaction.Began() || !insert.Ok()) {
        Fail("take over " + oldSpool);
        return false;
    }
    // Sent keys first: the old spool still listed frames sent since it was last written.
    const std::int64_t now = NowMs();
    std::ifstream sent(oldSent);
    for (std::string key; std::getline(sent, key);) {
        insert.Bind(1, key).Bind(2, std::string()).Bind(3, std::int64_t{kSent}).Bind(4, now);
        insert.Step();
        insert.Reset();
    }
    std::ifstream spool(oldSpool);
    for (std::string line; std::getline(spool, line);) {
        // In "k<TAB>u<TAB>b" first is 1 and second is 3, which gives key "k" and body "b"; further
        // tabs stay in the body. Lines with fewer than two tabs are skipped.
        const std::size_t first = line.find('\t');
        const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos)
            continue;
        // The address it was queued for is not kept: frames go where the station says now.
        insert.Bind(1, line.substr(0, first))
            .Bind(2, line.substr(second + 1))
            .Bind(3, std::int64_t{kWaiting})
            .Bind(4, now);
        insert.Step();
        insert.Reset();
    }
    if (!transaction.Commit()) {
        Fail("take over " + oldSpool);
        return false;
    }
    // Taken over by the commit; a crash before these lines only takes them over again.
    std::filesystem::remove(oldSpool, error);
    std::filesystem::remove(oldSent, error);
    return true;
}

// Looks up and inserts under one write lock, so no other program can add a key in between. The
// result has one entry per frame, in the order given; passing no frames gives an empty result too,
// which looks like a failure.
std::vector<FrameSpool::Known> FrameSpool::Queue(const std::vector<Frame>& frames) {
    std::lock_guard lock(mutex_);
    std::vector<Known> known;
    if (db_ == nullptr) {
        Fail("keep frames");
        return known;
    }
    Transaction transaction(db_);
    Statement find(db_, "SELECT state FROM frames WHERE key = ?1");
    Statement insert(db_, "INSERT INTO frames(key, body, state, queued_ms) VALUES(?1, ?2, 0, ?3)");
    if (!transaction.Began() || !find.Ok() || !insert.Ok()) {
        Fail("keep frames");
        return known;
    }
    const std::int64_t now = NowMs();
    for (const Frame& frame : frames) {
        // The lookup sees rows inserted earlier in this transaction: a new key given twice is
        // reported as kNew, then kWaiting, and stored once.
        find.Bind(1, frame.key);
        if (find.Step() == SQLITE_ROW) {
            const std::int64_t state = find.Number(0);
            known.push_back(state == kSent       ? Known::kSent
                            : state == kRejected ? Known::kRejected
                                                 : Known::kWaiting);
        } else {
            insert.Bind(1, frame.key).Bind(2, frame.body).Bind(3, now);
            if (insert.Step() != SQLITE_DONE) {
                Fail("keep frames");
                // The rollback drops the rows inserted so far, so their entries must not be
                // returned either.
                return {};
            }
            insert.Reset();
            known.push_back(Known::kNew);
        }
        find.Reset();
    }
    if (!transaction.Commit()) {
        Fail("keep frames");
        return {};
    }
    problem_.clear();
    return known;
}

// Must run inside the caller's write transaction, so that no claim changes between the look and
// the update. This spool's own token is left out, since its frame may be in the middle of a post.
bool FrameSpool::ReleaseClaimsOfGoneSenders() {
    Statement holders(db_,
                      "SELECT DISTINCT claim FROM frames WHERE state = 0 AND claim IS NOT NULL"
                      " AND claim != ?1");
    Statement release(db_, "UPDATE frames SET claim = NULL WHERE state = 0 AND claim = ?1");
    if (!holders.Ok() || !release.Ok())
        return false;
    holders.Bind(1, mark_->Token());
    std::vector<std::string> gone;
    // Tokens are gathered first, so the table is not updated while this query is still reading it.
    while (holders.Step() == SQLITE_ROW) {
        const std::string token = holders.Text(0);
        if (LiveSenderMark::IsGone(markFolder_, token))
            gone.push_back(token);
    }
    for (const std::string& token : gone) {
        release.Bind(1, token);
        if (release.Step() != SQLITE_DONE)
            return false;
        release.Reset();
    }
    return true;
}

// Finds and marks a row under one write lock, so two senders cannot pick the same frame. An empty
// queue and a failure both return nullopt; only the failure leaves a Problem().
std::optional<FrameSpool::Frame> FrameSpool::Claim() {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr) {
        Fail("claim a frame");
        return std::nullopt;
    }
    Transaction transaction(db_);
    if (!transaction.Began() || !ReleaseClaimsOfGoneSenders()) {
        Fail("claim a frame");
        return std::nullopt;
    }
    // SQLite normally gives a new row a rowid above the highest present, so this is queueing order
    // even for frames queued in the same millisecond.
    Statement oldest(db_,
                     "SELECT rowid, key, body FROM frames WHERE state = 0 AND claim IS NULL"
                     " ORDER BY rowid LIMIT 1");
    const int found = oldest.Step();
    // The rollback on this return loses nothing: had a gone sender's claim been released, its
    // frame would have been found here.
    if (found == SQLITE_DONE) {
        problem_.clear();
        return std::nullopt;
    }
    if (found != SQLITE_ROW) {
        Fail("claim a frame");
        return std::nullopt;
    }
    Frame frame{oldest.Text(1), oldest.Text(2)};
    const std::int64_t row = oldest.Number(0);
    oldest.Reset();
    Statement claim(db_, "UPDATE frames SET claim = ?1 WHERE rowid = ?2");
    claim.Bind(1, mark_->Token()).Bind(2, row);
    if (claim.Step() != SQLITE_DONE || !transaction.Commit()) {
        Fail("claim a frame");
        return std::nullopt;
    }
    problem_.clear();
    return frame;
}

// Ends a claim with a single UPDATE, which is a transaction of its own. The test on claim lets
// only the holder change the row; if no row matches, nothing changes and the result is still true.
// A sent frame's body is emptied, as Queue recognises it by key alone, while a rejected frame
// keeps its body for Rejected().
bool FrameSpool::EndClaim(const std::string& key, int state, const std::string& reason) {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr) {
        Fail("record a frame");
        return false;
    }
    Statement end(db_,
                  state == kWaiting
                      ? "UPDATE frames SET claim = NULL WHERE key = ?1 AND claim = ?2"
                      : "UPDATE frames SET state = ?3, reason = ?4, done_ms = ?5, claim = NULL,"
                        " body = CASE WHEN ?3 = 1 THEN '' ELSE body END"
                        " WHERE key = ?1 AND claim = ?2");
    end.Bind(1, key).Bind(2, mark_->Token());
    if (state != kWaiting)
        end.Bind(3, std::int64_t{state}).Bind(4, reason).Bind(5, NowMs());
    if (end.Step() != SQLITE_DONE) {
        Fail("record a frame");
        return false;
    }
    problem_.clear();
    // Releases are not counted. Between prunes this spool can add up to 999 finished frames beyond
    // doneKept_, which spares the other calls a count over the table.
    if (state != kWaiting && ++endedClaims_ % 1000 == 0)
        Prune();
    return true;
}

bool FrameSpool::MarkSent(const std::string& key) {
    return EndClaim(key, kSent, {});
}

bool FrameSpool::MarkRejected(const std::string& key, const std::string& reason) {
    return EndClaim(key, kRejected, reason);
}

// The row keeps its rowid, so a released frame stays ahead of those queued after it.
bool FrameSpool::Release(const std::string& key) {
    return EndClaim(key, kWaiting, {});
}

// With doneKept_ at 2 and frames done at 10, 20 and 30 ms, the one from 10 is deleted. Queue then
// takes a deleted key as new. A failure here is not reported, and the frames stay until a later
// prune.
void FrameSpool::Prune() {
    // Only the newest doneKept sent or rejected frames are kept; waiting ones always are.
    Statement done(db_, "SELECT COUNT(*) FROM frames WHERE state != 0");
    if (done.Step() != SQLITE_ROW || done.Number(0) <= static_cast<std::int64_t>(doneKept_))
        return;
    done.Reset();
    Statement prune(db_,
                    "DELETE FROM frames WHERE state != 0 AND rowid NOT IN"
                    " (SELECT rowid FROM frames WHERE state != 0"
                    "  ORDER BY done_ms DESC, rowid DESC LIMIT ?1)");
    prune.Bind(1, static_cast<std::int64_t>(doneKept_));
    prune.Step();
}

std::optional<FrameSpool::Counts> FrameSpool::Count() {
    std::lock_guard lock(mutex_);
    if (db_ == nullptr) {
        Fail("count frames");
        return std::nullopt;
    }
    // A state without rows is missing from the result and stays 0: rows (0, 3) and (2, 1) give
    // waiting 3, sent 0, rejected 1. Claimed frames count as waiting.
    Statement count(db_, "SELECT state, COUNT(*) FROM frames GROUP BY state");
    Counts counts;
    int step = SQLITE_ROW;
    while ((step = count.Step()) == SQLITE_ROW) {
        const int number = static_cast<int>(count.Number(1));
        switch (count.Number(0)) {
            case kWaiting:
                counts.waiting = number;
                break;
            case kSent:
                counts.sent = number;
                break;
            case kRejected:
                counts.rejected = number;
                break;
        }
    }
    if (step != SQLITE_DONE) {
        Fail("count frames");
        return std::nullopt;
    }
    problem_.clear();
    return counts;
}

// The oldest rejection comes first; equal times fall back to queueing order.
std::vector<FrameSpool::RejectedFrame> FrameSpool::Rejected() {
    std::lock_guard lock(mutex_);
    std::vector<RejectedFrame> rejected;
    if (db_ == nullptr)
        return rejected;
    Statement list(db_,
                   "SELECT key, body, reason FROM frames WHERE state = 2 ORDER BY done_ms, rowid");
    while (list.Step() == SQLITE_ROW)
        rejected.push_back({list.Text(0), list.Text(1), list.Text(2)});
    return rejected;
}

}  // namespace tavo::upload
