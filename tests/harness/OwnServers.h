/*
 * Gives a test servers whose loss it can stage itself. OwnCluster runs a PostgreSQL server from a
 * folder under /tmp, which stop() and start() take down and bring back on one port. CuttableRoute
 * relays loopback connections to a Firebird server: an acceptor thread takes each client, opens
 * its upstream connection and starts a thread that copies bytes both ways. cut() and restore() act
 * on these threads through atomic flags and a locked list of descriptors.
 */
#pragma once

#include "data/ConnectionSettings.h"
#include "data/SourceConnection.h"
#include "data/TargetConnection.h"
#include "harness/TestServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace rd::test {

inline std::string shellOut(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + command);
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // Exit codes other than 0 throw with the output read so far; stderr is in it only if the
    // command redirects it.
    if (::pclose(p) != 0) throw std::runtime_error(command + " failed: " + out);
    return out;
}

// A PostgreSQL cluster that only this test process uses, so that it can be
// stopped and started again on the same port as a server restart does.
class OwnCluster {
public:
    // `hint` becomes part of shell commands and of the server's unquoted -k option, so it must
    // hold no spaces or quotes. Two clusters alive in one process need different hints, or they
    // share a folder.
    explicit OwnCluster(const std::string& hint) : dir_("/tmp/rd-" + hint + "-" + std::to_string(::getpid())) {
        namespace fs = std::filesystem;
        fs::create_directories(dir_);
        // As root, the server tools run as the user postgres, who must be able to enter this
        // folder.
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        // The script prints the port, and atoi takes its leading digits; start() uses the same
        // number again later.
        port_ = std::atoi(shellOut("bash '" + std::string(RD_SOURCE_DIR) + "/scripts/lib/pg-cluster.sh' start '" +
                                   dir_ + "'")
                              .c_str());
    }
    ~OwnCluster() {
        // A destructor must not throw, and the folder is to be removed even when the stop fails.
        try {
            stop();
        } catch (const std::exception&) {
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    void stop() {
        if (!running_) return;
        // Fast mode disconnects the clients instead of waiting for them to leave. running_ changes
        // only after success, so a failed stop can be tried again.
        shellOut(asOwner(pgCtl() + " -D '" + dir_ + "/data' -m fast -w stop") + " >/dev/null 2>&1");
        running_ = false;
    }
    void start() {
        if (running_) return;
        shellOut(asOwner(pgCtl() + " -D '" + dir_ + "/data' -l '" + dir_ + "/server.log' -w -t 60 -o '-p " +
                         std::to_string(port_) + " -k " + dir_ + " -c listen_addresses=127.0.0.1 -c fsync=off' start") +
                 " >/dev/null");
        running_ = true;
    }
    int port() const { return port_; }
    ConnectionSettings server() const {
        ConnectionSettings s;
        s.host = "127.0.0.1";
        s.port = port_;
        s.user = "postgres";
        s.database = "postgres";
        return s;
    }
    // A new database holding the fixture target schema.
    ConnectionSettings targetDatabase(const std::string& name) {
        TargetConnection admin;
        admin.connect(server());
        // `name` goes in unquoted and PostgreSQL folds it to lower case, while the connection
        // below uses it as written: pass a plain lower-case name. template0 accepts an encoding
        // other than that of template1.
        admin.exec("CREATE DATABASE " + name + " ENCODING 'UTF8' TEMPLATE template0");
        ConnectionSettings s = server();
        s.database = name;
        TargetConnection db;
        db.connect(s);
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(fixturePath("target")))
            if (e.path().extension() == ".sql") files.push_back(e.path());
        // A directory is listed in no fixed order; sorting lets a later script build on an earlier
        // one.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) db.exec(readFile(f.string()));
        return s;
    }

private:
    static std::string pgCtl() {
        // Version order puts 9.6 before 16, where plain text order would not, so the last line is
        // the newest installation.
        std::string bin = shellOut("ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1");
        while (!bin.empty() && (bin.back() == '\n' || bin.back() == ' ')) bin.pop_back();
        return bin + "/pg_ctl";
    }
    static std::string asOwner(const std::string& command) {
        // pg_ctl refuses to run as root.
        return ::geteuid() == 0 ? "runuser -u postgres -- " + command : command;
    }
    std::string dir_;
    int port_ = 0;
    bool running_ = true;
};

// The attachments of the other connections this process holds to the
// database `monitor` is attached to.
inline std::vector<long long> otherAttachments(SourceConnection& monitor) {
    std::vector<long long> ids;
    ResultSet rs = monitor.query(
        "select MON$ATTACHMENT_ID from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
        "and MON$REMOTE_PID = :PID and MON$SYSTEM_FLAG = 0",
        {{"PID", static_cast<long long>(::getpid())}});
    for (std::size_t i = 0; i < rs.rowCount(); ++i) ids.push_back(rs.row(i).at(0).asInt());
    return ids;
}

// A way to the Firebird server that this test alone takes, which it can cut
// and open again: what the tool sees of its source server going away and
// coming back, without stopping the server every test of the machine uses.
class CuttableRoute {
public:
    CuttableRoute(const std::string& host, int port) : upstreamPort_(port), upstreamHost_(host) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0)
            throw std::runtime_error("cannot listen for the route");
        // The port was left 0 for the system to choose a free one; this reads back which it was.
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~CuttableRoute() {
        // The flag comes first, so that threads woken by the shutdowns see it and leave. The
        // acceptor is joined before the pipes because it alone adds to pipes_; after that the list
        // no longer changes.
        ending_ = true;
        cut();
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        acceptor_.join();
        for (std::thread& t : pipes_) t.join();
    }
    int port() const { return port_; }
    // Every connection through the route is broken; new ones are refused.
    void cut() {
        // Lowering the flag first turns away clients accepted from here on. The descriptors are
        // only shut down, which wakes their pipe thread; that thread closes them.
        up_ = false;
        std::lock_guard<std::mutex> g(lock_);
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    // Lets new connections through; those already cut stay broken.
    void restore() { up_ = true; }

private:
    void acceptLoop() {
        for (;;) {
            int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0) return;
            if (ending_) {
                ::close(client);
                return;
            }
            // The listener stays open during a cut, so a client may still connect and then find
            // its connection closed.
            if (!up_) {
                ::close(client);
                continue;
            }
            int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            // inet_pton reads numeric IPv4 addresses only, so "localhost" is translated here and
            // other host names do not work.
            a.sin_port = htons(static_cast<uint16_t>(upstreamPort_));
            ::inet_pton(AF_INET, upstreamHost_ == "localhost" ? "127.0.0.1" : upstreamHost_.c_str(), &a.sin_addr);
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(server);
                ::close(client);
                continue;
            }
            {
                std::lock_guard<std::mutex> g(lock_);
                open_.push_back(client);
                open_.push_back(server);
            }
            pipes_.emplace_back([this, client, server] { pipe(client, server); });
        }
    }
    void pipe(int a, int b) {
        char buf[65536];
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // The 200 ms limit lets an idle pipe notice ending_.
        while (::poll(fds, 2, 200) >= 0 && !ending_) {
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
                // Hang-ups and errors are read as well: recv then returns 0 or less, which ends
                // the pipe.
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
                if (n <= 0) closed = true;
                for (ssize_t sent = 0; !closed && sent < n;) {
                    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
                    // broken peer into an error return instead of a SIGPIPE that would end the
                    // test process.
                    ssize_t k = ::send(fds[1 - i].fd, buf + sent, n - sent, MSG_NOSIGNAL);
                    if (k <= 0) closed = true;
                    else sent += k;
                }
            }
            if (closed) break;
        }
        // Unlisting and closing happen under one lock; otherwise cut() could shut down a number
        // the system had already given to another descriptor.
        std::lock_guard<std::mutex> g(lock_);
        open_.erase(std::remove_if(open_.begin(), open_.end(), [&](int fd) { return fd == a || fd == b; }), open_.end());
        ::close(a);
        ::close(b);
    }

    int listen_ = -1;
    int port_ = 0;
    int upstreamPort_;
    std::string upstreamHost_;
    std::atomic<bool> up_{true};
    std::atomic<bool> ending_{false};
    std::mutex lock_;
    std::vector<int> open_;
    std::thread acceptor_;
    // Finished threads stay here until the destructor joins them.
    std::vector<std::thread> pipes_;
};

}  // namespace rd::test
