#pragma once

// Follows a text log that another program (an external Morse decoder) is writing: once a
// second it reads what was added and hands over the complete lines. A file that becomes
// shorter, or is replaced by another file of the same name, is read again from its start.

#include <QObject>
#include <QString>
#include <QTimer>
#include <string>
#include <vector>

#include "core/line_splitter.h"

namespace tavo::ui {

class LogFollower : public QObject {
    Q_OBJECT

  public:
    explicit LogFollower(QObject* parent = nullptr);

    // Starts following `path` from its first line; the first lines come at once.
    void Start(const QString& path);
    void Stop();
    bool Following() const { return timer_.isActive(); }
    const QString& Path() const { return path_; }

    // Reads what was added since the last look (the timer calls this every second).
    void Poll();

  signals:
    // The file is being read from its start: the lines before no longer hold.
    void startedOver(const QString& why);
    // Complete lines (8-bit text, without their line ends) in file order.
    void linesArrived(const std::vector<std::string>& lines);
    // The file cannot be read at the moment; following goes on.
    void problem(const QString& message);

  private:
    void StartOver();
    void TakeBytes(const char* data, qsizetype size);

    QTimer timer_;
    QString path_;
    qint64 offset_ = 0;
    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
    bool known_ = false;  // device_ and inode_ name the file being read
    // The splitter's sink: lines ended so far, and the one being written.
    struct CollectedLines {
        std::vector<std::string> complete;
        std::string current;
        const char* ScanLine(const char* p, const char* end);
        bool LineEnd();
    };
    LineSplitter splitter_;
    CollectedLines lines_;
    QString lastProblem_;
};

}  // namespace tavo::ui
