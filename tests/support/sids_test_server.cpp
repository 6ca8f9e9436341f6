/*
 * A small HTTP server on the loopback address that records the requests it gets and answers them
 * as the test has arranged. One thread accepts connections and gives each its own handler thread,
 * which reads a single request, picks an answer, stores both and then replies or misbehaves. The
 * arranged answers and the recorded requests are shared with the test's thread under mutex_.
 * Arrange the answers before the client sends, since each is chosen when its request has been
 * read.
 */
#include "support/sids_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace tavo::testing_support {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Undoes form encoding: a plus is a space, and `%2B` gives 2 * 16 + 11 = 43, the plus sign itself.
// A percent sign without two hex digits behind it is kept as it stands.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// send may take just part of the text, hence the loop. MSG_NOSIGNAL turns a client that hung up
// into an error return, which ends the sending quietly, instead of a SIGPIPE that would kill the
// test program.
void SendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// Reads until `done` holds or nothing comes for two seconds.
template <class Done>
bool ReadUntil(int fd, std::string& data, Done done) {
    char buffer[4096];
    while (!done()) {
        // The two seconds apply to each wait, not to the whole request, so a slow but steady
        // sender is read to the end.
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 2000) <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// Splits at & and = before unescaping, so escaped separators stay inside their value: `a=1&b=%26`
// gives a as 1 and b as &. A piece without an equals sign is dropped, and of a repeated name the
// last value stays.
std::map<std::string, std::string> DecodeForm(const std::string& body) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start <= body.size()) {
        // For the last pair find returns npos, which min turns into the body's size; start then
        // lands one past it and the loop ends.
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos)
            fields[Unescape(pair.substr(0, equals))] = Unescape(pair.substr(equals + 1));
        start = end + 1;
    }
    return fields;
}

SidsTestServer::SidsTestServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, so servers can run side by side; getsockname then
    // tells which it was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(std::string("the test server cannot listen: ") +
                                 std::strerror(errno));
    port_ = ntohs(address.sin_port);
    // Started last, when the socket already listens and the port is known, so a client may connect
    // as soon as the constructor returns.
    thread_ = std::thread(&SidsTestServer::Serve, this);
}

// The order matters: the accepting thread is joined first, because it alone adds to connections_,
// and the handlers can then be joined without the list changing. Both the accept loop and a
// hanging answer look at stopping_ about every 50 ms.
SidsTestServer::~SidsTestServer() {
    stopping_ = true;
    thread_.join();
    for (std::thread& connection : connections_)
        connection.join();
    ::close(listener_);
}

std::string SidsTestServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/api/telemetry/";
}

// Starts again from the first of the new answers; once they are used up, every further request
// gets `then`. A chooser that is set takes precedence over both.
void SidsTestServer::SetAnswers(std::vector<Answer> answers, Answer then) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
    answered_ = 0;
    then_ = then;
}

void SidsTestServer::SetChooser(Chooser choose) {
    std::lock_guard lock(mutex_);
    choose_ = std::move(choose);
}

// Counts the requests the server accepted, including those whose client got its reply late or not
// at all. A count above 1 therefore means the same body was taken more than once. Refused, failed,
// stalled and dropped requests are left out.
std::map<std::string, int> SidsTestServer::TakenBodies() const {
    std::lock_guard lock(mutex_);
    std::map<std::string, int> taken;
    for (const Request& request : requests_) {
        if (request.answer == Answer::kCreated || request.answer == Answer::kLate ||
            request.answer == Answer::kTakeAndHang)
            ++taken[request.body];
    }
    return taken;
}

// Returns a copy made under the lock, since handler threads may still be adding requests.
std::vector<SidsTestServer::Request> SidsTestServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void SidsTestServer::Serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // A thread for each connection keeps a stalled or late answer from holding up the others.
        connections_.emplace_back([this, connection] {
            Handle(connection);
            ::close(connection);
        });
    }
}

void SidsTestServer::Handle(int connection) {
    std::string data;
    if (!ReadUntil(connection, data, [&] { return data.find("\r\n\r\n") != std::string::npos; }))
        return;
    // The 4 covers the blank line's CR LF CR LF. What was read past it is already the start of the
    // body.
    const std::size_t headerEnd = data.find("\r\n\r\n") + 4;
    Request request;
    const std::string head = data.substr(0, headerEnd);
    const std::size_t firstSpace = head.find(' ');
    const std::size_t secondSpace = head.find(' ', firstSpace + 1);
    request.method = head.substr(0, firstSpace);
    request.path = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    std::size_t contentLength = 0;
    std::size_t lineStart = head.find("\r\n") + 2;
    // The head ends with an empty line, which has no colon and moves lineStart to the head's end,
    // so find always meets a line end here.
    while (lineStart < head.size()) {
        const std::size_t lineEnd = head.find("\r\n", lineStart);
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            // Header names ignore case in HTTP, so they are compared in small letters.
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.erase(value.begin());
            if (name == "content-length")
                contentLength = std::stoul(value);
            else if (name == "content-type")
                request.contentType = value;
        }
        lineStart = lineEnd + 2;
    }
    // The result is not looked at: a body that breaks off is recorded as far as it came, and still
    // gets an answer.
    ReadUntil(connection, data, [&] { return data.size() >= headerEnd + contentLength; });
    request.body = data.substr(headerEnd, contentLength);
    request.fields = DecodeForm(request.body);

    Answer answer;
    {
        std::lock_guard lock(mutex_);
        // The chooser runs with mutex_ held, so its calls never overlap.
        answer = choose_                       ? choose_(request)
                 : answered_ < answers_.size() ? answers_[answered_]
                                               : then_;
        ++answered_;
        request.answer = answer;
        // Stored before the reply goes out, so a test whose client has its answer will find the
        // request in Requests().
        requests_.push_back(request);
    }
    switch (answer) {
        case Answer::kLate:
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            [[fallthrough]];
        case Answer::kCreated:
            // Content-Length has to match the body's bytes in each of these replies, here 2 for
            // `{}`; change the two together. Connection: close fits a handler that serves one
            // request.
            SendAll(connection,
                    "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n"
                    "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
            break;
        case Answer::kServerError:
            SendAll(connection,
                    "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 6\r\n"
                    "Connection: close\r\n\r\nbroken");
            break;
        case Answer::kRefused:
            SendAll(connection,
                    "HTTP/1.1 400 Bad Request\r\nContent-Length: 22\r\n"
                    "Connection: close\r\n\r\n{\"frame\":[\"not hex\"]}\n");
            break;
        case Answer::kUnavailable:
            SendAll(connection,
                    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 11\r\n"
                    "Connection: close\r\n\r\nmaintenance");
            break;
        case Answer::kTooMany:
            SendAll(connection,
                    "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 1\r\nContent-Length: 9\r\n"
                    "Connection: close\r\n\r\nslow down");
            break;
        case Answer::kTakeAndHang:
        // The client sees the same silence from both; they differ in TakenBodies, which counts
        // kTakeAndHang as taken and kStall not.
        case Answer::kStall: {
            // Until the client hangs up (its time limit) or the server stops.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            char byte;
            while (!stopping_ && std::chrono::steady_clock::now() < until) {
                pollfd waiting{connection, POLLIN, 0};
                // Stray bytes are read and thrown away; zero or an error from recv means the
                // client has gone.
                if (::poll(&waiting, 1, 50) > 0 && ::recv(connection, &byte, 1, 0) <= 0)
                    break;
            }
            break;
        }
        // Sends nothing; the thread that called Handle closes the connection right after.
        case Answer::kDrop:
            break;
    }
}

}  // namespace tavo::testing_support
