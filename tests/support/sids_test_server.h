#pragma once

// A small SiDS telemetry server for the tests, on 127.0.0.1 and a port of its own: it
// records every request (method, path, content type and form fields) and answers each as
// the test tells it to, including not at all.

#include <atomic>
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
    };

    struct Request {
        std::string method;
        std::string path;
        std::string contentType;
        std::string body;
        std::map<std::string, std::string> fields;  // form fields, decoded
    };

    SidsTestServer();
    ~SidsTestServer();
    SidsTestServer(const SidsTestServer&) = delete;
    SidsTestServer& operator=(const SidsTestServer&) = delete;

    // The telemetry address to give the client.
    std::string Url() const;

    // Answers for the next requests in order; after them, `then`.
    void SetAnswers(std::vector<Answer> answers, Answer then = Answer::kCreated);

    std::vector<Request> Requests() const;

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
    std::vector<Request> requests_;
    std::thread thread_;
};

// Decodes application/x-www-form-urlencoded text.
std::map<std::string, std::string> DecodeForm(const std::string& body);

}  // namespace tavo::testing_support
