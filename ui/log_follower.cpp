#include "ui/log_follower.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>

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
    offset_ = 0;
    partial_.clear();
    afterCarriageReturn_ = false;
    timer_.start();
    Poll();
}

void LogFollower::Stop() {
    timer_.stop();
}

void LogFollower::StartOver() {
    offset_ = 0;
    partial_.clear();
    afterCarriageReturn_ = false;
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

void LogFollower::TakeBytes(const char* data, qsizetype size) {
    // Lines end at CR LF, CR or LF; a line still being written waits for its end.
    std::vector<std::string> lines;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            if (c == '\n')
                continue;
        }
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(partial_));
            partial_.clear();
            afterCarriageReturn_ = c == '\r';
        } else if (partial_.size() < kMaxLineBytes) {
            partial_.push_back(c);
        }
    }
    if (!lines.empty())
        emit linesArrived(lines);
}

}  // namespace tavo::ui
