#pragma once

// Proof that a sender is still alive, readable by every other program: a file of its
// own, named by a token, that it keeps locked (flock) for as long as it lives. The kernel
// drops the lock when the process ends, however it ends (SIGKILL, a crash), so another
// program that can take the lock knows the sender is gone.

#include <string>

namespace tavo::upload {

class LiveSenderMark {
  public:
    // Makes and locks a new mark in `folder` (made when missing). On failure Token() is
    // empty and Problem() says why.
    explicit LiveSenderMark(const std::string& folder);
    ~LiveSenderMark();  // removes the mark
    LiveSenderMark(const LiveSenderMark&) = delete;
    LiveSenderMark& operator=(const LiveSenderMark&) = delete;

    const std::string& Token() const { return token_; }
    const std::string& Problem() const { return problem_; }

    // True when no live sender holds the mark `token` in `folder`; the mark of a sender
    // found gone is removed. A token that is not one this class makes counts as gone.
    static bool IsGone(const std::string& folder, const std::string& token);

    // Removes the marks of senders gone, left by processes that ended without cleaning up.
    static void SweepGone(const std::string& folder);

  private:
    std::string folder_;
    std::string token_;
    std::string problem_;
    int fd_ = -1;
};

}  // namespace tavo::upload
