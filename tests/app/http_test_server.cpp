#include "tests/app/http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace quillmoor::testing {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// One block of the generated body, long enough to start at any phase.
const std::vector<char>& patternBlock() {
    static const std::vector<char> block = [] {
        // 4096 whole periods of 251 bytes plus one spare, 1028347 bytes in all: a run of 1028096
        // bytes fits from any start below 251.
        std::vector<char> bytes(251 * 4096 + 251);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(patternByte(i));
        return bytes;
    }();
    return block;
}

}  // namespace

// The closing header is added for the caller, so a body without a declared length may end with the
// connection.
std::string httpHead(std::string_view status, const std::vector<std::string>& headers) {
    std::string head = "HTTP/1.1 " + std::string(status) + "\r\n";
    for (const std::string& header : headers)
        head += header + "\r\n";
    return head + "Connection: close\r\n\r\n";
}

// Returns false once the server stops, the connection fails or the client is gone. MSG_DONTWAIT
// keeps the blocking in poll, where the stop pipe is seen, and MSG_NOSIGNAL turns a broken pipe
// into an error instead of a SIGPIPE that would kill the test program. A partial send shortens the
// view and goes round again.
bool HttpExchange::send(std::string_view bytes) {
    while (!bytes.empty()) {
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents) return false;
        if (fds[0].revents & (POLLERR | POLLHUP)) return false;
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(sent));
    }
    return true;
}

bool HttpExchange::sendPattern(std::uint64_t count) {
    const std::vector<char>& block = patternBlock();
    // Full pieces are whole periods long, so the next one begins in phase. A count of 1028097 goes
    // out as 1028096 bytes and then one more.
    const std::size_t longest = block.size() - 251;
    std::uint64_t offset = 0;
    while (offset < count) {
        const std::size_t length = std::size_t(std::min<std::uint64_t>(count - offset, longest));
        if (!send(std::string_view(block.data() + offset % 251, length))) return false;
        offset += length;
    }
    return true;
}

// True means the time passed, to within a millisecond; false means the client hung up, the server
// is stopping or the poll failed.
bool HttpExchange::wait(std::chrono::milliseconds time) {
    const Clock::time_point until = Clock::now() + time;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return true;
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, int(left.count()));
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        if (fds[1].revents) return false;
        if (fds[0].revents) {
            char byte;
            // Readable can mean data or the end of the stream. Reading one byte tells them apart:
            // 0 is a hang-up, while stray data is dropped and the wait goes on.
            const ssize_t got = ::recv(fd_, &byte, 1, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return false;
        }
    }
}

// Returns when the client leaves or the server stops, since wait reports both as false.
void HttpExchange::holdOpen() {
    while (wait(std::chrono::milliseconds(1000))) {
    }
}

HttpTestServer::HttpTestServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket");
    const sockaddr_in address = loopback(0);
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("bind or listen on 127.0.0.1");
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // Started last, because the thread uses the listening socket and the stop pipe at once.
    acceptor_ = std::thread([this] { _accept(); });
}

HttpTestServer::~HttpTestServer() {
    // The pipe stays readable from now on: every wait of every thread ends.
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(stopPipe_[1], &byte, 1);
    // The acceptor goes first, so that no connection is added after the list is taken.
    acceptor_.join();
    std::vector<std::thread> connections;
    {
        // Taken out under the lock but joined without it: a connection thread may still need the
        // mutex to finish, and joining under it would deadlock.
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (std::thread& connection : connections)
        connection.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

std::string HttpTestServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// May be called while the server runs; a second handler for the same path replaces the first.
void HttpTestServer::route(std::string path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[std::move(path)] = std::move(handler);
}

std::vector<std::string> HttpTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpTestServer::_accept() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        // Finished threads stay in the list until the destructor joins them.
        connections_.emplace_back([this, fd] { _serve(fd); });
    }
}

// Owns fd and closes it at the end. A connection that hangs up, is stopped or reaches 64 KiB
// without a blank line is closed without an answer and is not recorded.
void HttpTestServer::_serve(int fd) {
    std::string head;
    char buffer[4096];
    bool complete = false;
    while (!complete && head.size() < 64 * 1024) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, std::size_t(got));
        // Anything but a plain request (a TLS greeting) is hung up on.
        if (head[0] < 'A' || head[0] > 'Z') break;
        // Searched in the whole head, since the blank line may arrive split over two reads.
        complete = head.find("\r\n\r\n") != std::string::npos;
    }
    if (complete) {
        // The path lies between the first two spaces: in "GET /m.zip HTTP/1.1" it starts at 4 and
        // is 6 long. A query would stay part of it.
        const std::size_t start = head.find(' ') + 1;
        std::string path = head.substr(start, head.find(' ', start) - start);
        Handler handler;
        {
            // Recorded before the handler runs, so a test can see a request whose answer is held
            // back. The handler is copied and called outside the lock, or one that holds open
            // would block the other connections.
            std::lock_guard lock(mutex_);
            requests_.push_back(head);
            auto found = routes_.find(path);
            if (found != routes_.end()) handler = found->second;
        }
        HttpExchange exchange(fd, stopPipe_[0], std::move(path));
        if (handler) {
            handler(exchange);
        } else {
            exchange.send(httpHead("404 Not Found", {"Content-Length: 0"}));
        }
        ::shutdown(fd, SHUT_WR);
        // The client reads to the end before it goes; closing first could
        // reset what it has not read yet.
        exchange.wait(std::chrono::milliseconds(2000));
    }
    ::close(fd);
}

// Binds a free port without listening on it and lets it go, so a connection there is refused as
// long as nobody else takes the port.
int closedLocalPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(0);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    ::close(fd);
    return ntohs(bound.sin_port);
}

}  // namespace quillmoor::testing
