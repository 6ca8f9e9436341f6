#include "ui/log_follower.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <utility>

namespace tavo::ui {

namespace {

// The most read in one look, so a huge addition never holds up the window; the rest
// comes a second later.
constexpr qint64 kMaxBytesPerPoll = 4 * 1024 * 1024;
constexpr int kPollMs = 1000;
// A line is kept up to this long; the rest of a longer one (no beacon line) is dropped.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

}  // namespace

LogFollower::LogFollower(QObject* parent) : QObject(parent) {
    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, &LogFollower::Poll);
}

void LogFollower::Start(const QString& path) {
    path_ = path;
    known_ = false;
    lastProblem_.clear();
    StartOver();
    timer_.start();
    Poll();
}

void LogFollower::Stop() {
    timer_.stop();
}

void LogFollower::StartOver() {
    offset_ = 0;
    splitter_ = LineSplitter();
    lines_ = {};
}

void LogFollower::Poll() {
    const QByteArray name = QFile::encodeName(path_);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        const QString message = QStringLiteral("Waiting for %1: it is not there").arg(path_);
        if (message != lastProblem_)
            emit problem(message);
        lastProblem_ = message;
        return;
    }
    lastProblem_.clear();
    const bool replaced = known_ && (info.st_dev != device_ || info.st_ino != inode_);
    const bool truncated = info.st_size < offset_;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    if (replaced || truncated) {
        StartOver();
        emit startedOver(
            replaced ? QStringLiteral("%1 was replaced; reading it from the start").arg(path_)
                     : QStringLiteral("%1 became shorter; reading it from the start").arg(path_));
    }
    known_ = true;
    if (info.st_size == offset_)
        return;

    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset_)) {
        emit problem(QStringLiteral("Cannot read %1: %2").arg(path_, file.errorString()));
        return;
    }
    const QByteArray bytes = file.read(std::min<qint64>(info.st_size - offset_, kMaxBytesPerPoll));
    offset_ += bytes.size();
    TakeBytes(bytes.constData(), bytes.size());
}

const char* LogFollower::CollectedLines::ScanLine(const char* p, const char* end) {
    const char* stop = FindLineEnd(p, end);
    const std::size_t room = kMaxLineBytes - std::min(kMaxLineBytes, current.size());
    current.append(p, std::min(room, static_cast<std::size_t>(stop - p)));
    return stop;
}

bool LogFollower::CollectedLines::LineEnd() {
    complete.push_back(std::move(current));
    current.clear();
    return true;
}

void LogFollower::TakeBytes(const char* data, qsizetype size) {
    // Lines end at CR LF, CR or LF, as the loaders cut them; a line still being written
    // waits in `lines_` for its end.
    splitter_.Feed(data, static_cast<std::size_t>(size), lines_);
    if (!lines_.complete.empty())
        emit linesArrived(std::exchange(lines_.complete, {}));
}

}  // namespace tavo::ui
