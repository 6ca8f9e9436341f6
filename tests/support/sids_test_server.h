#pragma once

// A small SiDS telemetry server for the tests, on 127.0.0.1 and a port of its own: it
// records every request (method, path, content type and form fields) and answers each as
// the test tells it to, including not at all. Connections are served side by side, each
// on a thread of its own, as a real server serves several stations.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavo::testing_support {

class SidsTestServer {
  public:
    enum class Answer {
        kCreated,      // 201, as SatNOGS DB answers a frame it took
        kServerError,  // 500
        kRefused,      // 400 with a reason
        kStall,        // reads the request and answers nothing until the client gives up
        kDrop,         // closes the connection without an answer
        kUnavailable,  // 503
        kTooMany,      // 429 with Retry-After: 1
        kTakeAndHang,  // takes the frame, then answers nothing until the client hangs up
        kLate,         // 201 after a fifth of a second, as a busy server
    };

    struct Request {
        std::string method;
        std::string path;
        std::string contentType;
        std::string body;
        std::map<std::string, std::string> fields;  // form fields, decoded
        Answer answer = Answer::kCreated;           // what the server answered
    };

    // Picks the answer for each request; called on the connection's thread.
    using Chooser = std::function<Answer(const Request&)>;

    SidsTestServer();
    ~SidsTestServer();
    SidsTestServer(const SidsTestServer&) = delete;
    SidsTestServer& operator=(const SidsTestServer&) = delete;

    // The telemetry address to give the client.
    std::string Url() const;

    // Answers for the next requests in order; after them, `then`.
    void SetAnswers(std::vector<Answer> answers, Answer then = Answer::kCreated);

    // Answers every request by `choose` from now on, in place of the list.
    void SetChooser(Chooser choose);

    std::vector<Request> Requests() const;
    // The frames the server took (answered 201 now or later, or kTakeAndHang), by their form body.
    std::map<std::string, int> TakenBodies() const;

  private:
    void Serve();
    void Handle(int connection);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<Answer> answers_;
    std::size_t answered_ = 0;
    Answer then_ = Answer::kCreated;
    Chooser choose_;
    std::vector<Request> requests_;
    std::vector<std::thread> connections_;
    std::thread thread_;
};

// Decodes application/x-www-form-urlencoded text.
std::map<std::string, std::string> DecodeForm(const std::string& body);

}  // namespace tavo::testing_support
