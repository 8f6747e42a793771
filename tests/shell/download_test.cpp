/*
 * Runs gf_downloadFile, gf_downloadVersion and gf_isPermittedAddress against live peers on
 * loopback: an in-process HTTP server, a full listening socket and a child TLS server. A typical
 * test creates a LogFixture, whose folder holds both the log and the download target, then starts
 * a server, makes a CurlHandle and starts a transfer. It then compares the return value, the
 * handle's last result, the target's content, the folder listing and the log lines. Replies that
 * must hang wait on a Gate, which the server's destructor opens before it joins its thread, so a
 * stalled handler cannot block the end of a test.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <curl/curl.h>
#include <httplib.h>

#include "shell/download.h"
#include "shell/exit_request.h"
#include "shell/log.h"
#include "shell/reset.h"
#include "shell_test_support.h"

using namespace hvl;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing_support::LogFixture;
using testing_support::readFile;
using testing_support::writeFile;

namespace hvl {
// googletest finds this by argument-dependent lookup, so it has to sit in the namespace of
// ProgramVersion. Without it a failed comparison would not print the readable version text.
static void PrintTo(const ProgramVersion& v, std::ostream* os) { *os << v.toString(); }
}  // namespace hvl

namespace {

// Blocks server handlers until the test lets them go, so a reply can stall for as long as the
// client is willing to wait.
class Gate {
 public:
  // The gate never closes again, so a call after open() returns at once. The predicate keeps a
  // spurious wakeup from letting a handler through early.
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }
  // Waits for the delay or until the gate opens; true when it is open.
  bool waitFor(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, delay, [this] { return open_; });
  }
  void open() {
    {
      // The flag changes under the mutex so that a waiter cannot test it, find it false and then
      // miss the notification before it goes to sleep.
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// An HTTP server on a free loopback port, serving on its own thread until the test ends.
class LocalServer {
 public:
  // Routes are registered before the server listens, so no request can meet a half-built table.
  // Handlers may keep references to the server and the gate, because both members outlive the
  // serving thread.
  explicit LocalServer(const std::function<void(httplib::Server&, Gate&)>& routes) {
    routes(server_, gate_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Thrown before the thread exists. A joinable std::thread that is destroyed during unwinding
    // would terminate the process.
    if (port_ <= 0) throw std::runtime_error("no free port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is ignored until the accept loop runs.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~LocalServer() {
    // The order matters: the accept loop waits for its running handlers when it ends, so a handler
    // still blocked on the gate would make the join below hang.
    gate_.open();
    server_.stop();
    thread_.join();
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  Gate gate_;
  int port_ = 0;
  std::thread thread_;
};

// Yields 4 * 256 + 4 = 1028 bytes with every byte value in it, plus mixed line ends. A zero byte
// taken as the end of a string, or a line end translated on writing, would change the file and
// show up in the comparison.
std::string allBytes() {
  std::string bytes;
  for (int round = 0; round < 4; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes + "\r\n\n\r";
}

// Owns one descriptor and closes it once. The move constructor leaves -1 behind, so when a vector
// grows and moves its elements, the emptied ones close nothing.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The folder's entries, so that a test can see that no temporary file was left behind.
std::vector<std::string> entries(const fs::path& folder) {
  // Directory iteration has no defined order, hence the sort. It compares bytes, so capitals come
  // first: "Log.txt" stands before "file.bin" in the expected lists.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A TLS peer with a certificate that nobody signed: openssl's own test server, run as a child
// process on a free loopback port. Its HTTP page answers every GET.
class SelfSignedTlsServer {
 public:
  explicit SelfSignedTlsServer(const fs::path& folder) {
    const std::string key = (folder / "key.pem").string(), cert = (folder / "cert.pem").string();
    // -x509 makes the certificate self-signed, and -nodes leaves the key without a passphrase, so
    // the server can start without prompting for one.
    const std::string makeCert = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout '" +
                                 key + "' -out '" + cert + "' -days 1 -subj /CN=127.0.0.1 >/dev/null 2>&1";
    if (std::system(makeCert.c_str()) != 0) throw std::runtime_error("no certificate");
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("no pipe");
    // The child's standard output becomes the pipe's write end. The parent closes its own copy of
    // that end, so if the child exits early, for instance with 127 because exec failed, the read
    // below reports end of file instead of waiting.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a test process that is killed
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execlp("openssl", "openssl", "s_server", "-www", "-accept", "127.0.0.1:0", "-cert", cert.c_str(), "-key",
               key.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The server names its port on the line "ACCEPT 127.0.0.1:<port>" once it listens. The wait
    // is bounded only so that a server that never starts fails the test instead of hanging it.
    std::string text;
    pollfd ready{out[0], POLLIN, 0};
    char c = 0;
    // While "ACCEPT " is absent the inner find gives npos, and a search from npos finds nothing,
    // so line ends in earlier output do not stop the loop. Only the line end after "ACCEPT " does.
    // The 30 seconds apply to each byte, not to the whole wait.
    while (text.find('\n', text.find("ACCEPT ")) == std::string::npos && ::poll(&ready, 1, 30'000) == 1 &&
           ::read(out[0], &c, 1) == 1)
      text += c;
    ::close(out[0]);
    const auto accept = text.find("ACCEPT ");
    const auto colon = text.rfind(':');
    if (accept == std::string::npos || colon == std::string::npos || colon < accept) {
      // The destructor does not run for an object whose constructor throws, so the child has to be
      // ended here.
      stop();
      throw std::runtime_error("openssl s_server did not start: " + text);
    }
    port_ = std::stoi(text.substr(colon + 1));
  }
  ~SelfSignedTlsServer() { stop(); }
  SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
  SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;

  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void stop() {
    // Covers a failed fork (-1) and a second call. It also matters for kill itself, which treats 0
    // and -1 as groups of processes rather than as one child.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    // Once waitpid has reaped the child its number may be given to another process, so it must not
    // be signalled again.
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace

TEST(Download, WritesTheBodyAndReplacesAnEarlierFile) {
  LogFixture log;
  const std::string first = allBytes();
  const std::string second = "second body\n";
  LocalServer server([&](httplib::Server& s, Gate&) {
    s.Get("/first.bin",
          [&](const httplib::Request&, httplib::Response& r) { r.set_content(first, "application/octet-stream"); });
    s.Get("/second.txt", [&](const httplib::Request& q, httplib::Response& r) {
      // Echoing the User-Agent header into the body lets the file content prove which name the
      // client sent; the test expects "VNTR".
      r.set_content(second + q.get_header_value("User-Agent"), "text/plain");
    });
  });
  CurlHandle handle;
  ASSERT_TRUE(handle);
  const fs::path target = log.dir() / "file.bin";
  // Both modes must give identical bytes, so the binary flag may not alter line ends.
  for (const bool binary : {true, false}) {
    SCOPED_TRACE(binary);
    ASSERT_TRUE(gf_downloadFile(handle, server.url("/first.bin"), target, binary));
    EXPECT_EQ(readFile(target), first);
    // The same handle again, over the existing file.
    ASSERT_TRUE(gf_downloadFile(handle, server.url("/second.txt"), target, binary));
    // The second body has 12 + 4 = 16 bytes against 1028 in the first, so a file overwritten
    // without being cut short would still show the old tail.
    EXPECT_EQ(readFile(target), second + "VNTR");
  }
  EXPECT_EQ(entries(log.dir().path()), (std::vector<std::string>{"Log.txt", "file.bin"}));
  EXPECT_TRUE(log.lines().empty());
}

TEST(Download, HttpErrorFailsAndLeavesTheTargetAsItWas) {
  LogFixture log;
  LocalServer server([](httplib::Server& s, Gate&) {
    s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("no such file", "text/plain");
    });
  });
  CurlHandle handle;
  const fs::path absent = log.dir() / "absent.zip";
  EXPECT_FALSE(gf_downloadFile(handle, server.url("/missing"), absent, true));
  // libcurl gives this code when it is set to fail on statuses of 400 and above. Without that
  // setting the 404 page would count as a successful download and replace the target.
  EXPECT_EQ(handle.lastResult(), CURLE_HTTP_RETURNED_ERROR);
  EXPECT_FALSE(fs::exists(absent));

  const fs::path existing = log.dir() / "existing.zip";
  writeFile(existing, "old content");
  EXPECT_FALSE(gf_downloadFile(handle, server.url("/missing"), existing, true));
  EXPECT_EQ(readFile(existing), "old content");
  EXPECT_EQ(entries(log.dir().path()), (std::vector<std::string>{"Log.txt", "existing.zip"}));
  // An HTTP failure is reported through the return value and the handle alone; gf_downloadFile
  // writes no log line for it.
  EXPECT_TRUE(log.lines().empty());
}

TEST(Download, StalledReplyEndsAfterTheStallBound) {
  struct Case {
    const char* name;
    const char* path;
  };
  const std::vector<Case> cases = {{"before the headers", "/silent"}, {"in the middle of the body", "/half"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogFixture log;
    LocalServer server([](httplib::Server& s, Gate& gate) {
      s.Get("/silent", [&gate](const httplib::Request&, httplib::Response& r) {
        gate.wait();
        r.set_content("late", "text/plain");
      });
      s.Get("/half", [&gate](const httplib::Request&, httplib::Response& r) {
        r.set_content_provider(1000, "application/octet-stream",
                               [&gate](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // One byte only: libcurl averages the speed over a few seconds.
                                 if (offset == 0) return sink.write("x", 1);
                                 // Reached when the provider is asked for the bytes after the
                                 // first. It blocks until the server's destructor opens the gate,
                                 // and false then abandons the reply, 999 bytes short of the
                                 // announced 1000.
                                 gate.wait();
                                 return false;
                               });
      });
    });
    // The first argument bounds connecting and the second bounds the time without data. Their
    // values are far apart so that the elapsed time tells which one ended the transfer.
    CurlHandle handle(30s, 1s);
    const fs::path target = log.dir() / "airport.xml";
    writeFile(target, "old content");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(gf_downloadFile(handle, server.url(c.path), target, false));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(handle.lastResult(), CURLE_OPERATION_TIMEDOUT);
    // The configured second, not the default minute.
    EXPECT_GE(elapsed, 900ms);
    // The upper limit is generous for slow machines but still below the 30 s connect bound, so an
    // end caused by that bound would fail here.
    EXPECT_LT(elapsed, 15s);
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_EQ(entries(log.dir().path()), (std::vector<std::string>{"Log.txt", "airport.xml"}));
  }
}

TEST(Download, UnansweredConnectionEndsAfterTheConnectBound) {
  // A listening socket whose accept queue is full drops further connection attempts unanswered.
  Fd listener{::socket(AF_INET, SOCK_STREAM, 0)};
  ASSERT_GE(listener.fd, 0);
  // Zero initialisation leaves the port at 0, which lets the system pick a free one. getsockname
  // then writes the chosen port into the same structure, for the fillers and the URL to use.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.fd, 0), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // The fillers must stay open until the download has ended, because they occupy the accept queue.
  // Nothing ever accepts them.
  std::vector<Fd> fillers;
  // With a backlog of 0 Linux still queues one connection, so three attempts are more than enough
  // to fill it. The sockets are non-blocking because a connect that gets no answer would otherwise
  // hold up the test itself.
  for (int i = 0; i < 3; ++i) {
    fillers.push_back(Fd{::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)});
    (void)::connect(fillers.back().fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }

  LogFixture log;
  // The reverse of the stall test: connecting gets one second and a stall gets 60, so an end
  // within 15 s can only come from the connect bound.
  CurlHandle handle(1s, 60s);
  const fs::path target = log.dir() / "dbase.zip";
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/dbase.zip";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(gf_downloadFile(handle, url, target, true));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(handle.lastResult(), CURLE_OPERATION_TIMEDOUT);
  // The configured second, not the default half minute.
  EXPECT_GE(elapsed, 900ms);
  EXPECT_LT(elapsed, 15s);
  EXPECT_EQ(entries(log.dir().path()), (std::vector<std::string>{"Log.txt"}));
}

// Routes of a peer that keeps a download going without ever finishing it: one byte and then
// nothing, or one byte every 200 ms (which no stall bound catches). arrived is told of the
// first byte.
void slowPeerRoutes(httplib::Server& s, Gate& gate, const std::function<void()>& arrived) {
  // The content provider runs after this handler has returned, so arrived is captured by value at
  // both levels. The gate can be a reference because it belongs to the server.
  s.Get("/stall", [&gate, arrived](const httplib::Request&, httplib::Response& r) {
    r.set_content_provider(100000, "application/zip",
                           [&gate, arrived](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             if (offset == 0) {
                               const bool written = sink.write("P", 1);
                               // Called after the write, so whoever waits for it knows that the
                               // reply has begun and the transfer is under way.
                               arrived();
                               return written;
                             }
                             gate.wait();
                             return false;
                           });
  });
  s.Get("/drip", [&gate, arrived](const httplib::Request&, httplib::Response& r) {
    r.set_content_provider(100000, "application/zip",
                           [&gate, arrived](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             // The first byte goes out without delay. After that each call waits
                             // 200 ms and ends the reply if the gate has opened meanwhile. The
                             // full 100000 bytes would take about 20000 s, so no test sees the
                             // drip finish.
                             if (offset > 0 && gate.waitFor(200ms)) return false;
                             const bool written = sink.write("P", 1);
                             if (offset == 0) arrived();
                             return written;
                           });
  });
}

TEST(Download, DripEndsAfterTheTotalBound) {
  LogFixture log;
  LocalServer server([](httplib::Server& s, Gate& gate) { slowPeerRoutes(s, gate, [] {}); });
  // The third argument bounds the whole transfer. About five bytes a second keep the one-second
  // stall bound from firing, which leaves the 2 s total as the bound that ends it.
  CurlHandle handle(30s, 1s, 2s);
  const fs::path target = log.dir() / "setup.zip";
  writeFile(target, "old content");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(gf_downloadFile(handle, server.url("/drip"), target, true));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(handle.lastResult(), CURLE_OPERATION_TIMEDOUT);
  // The drip outlasts the stall bound of a second; the configured 2 s end it, not the default.
  EXPECT_GE(elapsed, 1900ms);
  EXPECT_LT(elapsed, 20s);
  EXPECT_EQ(readFile(target), "old content");
  EXPECT_EQ(entries(log.dir().path()), (std::vector<std::string>{"Log.txt", "setup.zip"}));
}

TEST(Download, AnExitRequestEndsASlowDownloadAndLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    const char* path;
    // Points at one of the two global flags, so that each is tried with both kinds of slow peer.
    std::atomic<bool>* flag;
  };
  const std::vector<Case> cases = {{"stall, exit requested", "/stall", &exitRequested},
                                   {"stall, window closed", "/stall", &userClosed},
                                   {"drip, exit requested", "/drip", &exitRequested},
                                   {"drip, window closed", "/drip", &userClosed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_resetShellState(ResetScope::whole);  // the flag the case before set
    LogFixture log;
    std::promise<void> arrived;
    // Setting a promise twice throws, and a repeated request would report its first byte again.
    // call_once lets just the first report through.
    std::once_flag once;
    LocalServer server([&](httplib::Server& s, Gate& gate) {
      slowPeerRoutes(s, gate, [&] { std::call_once(once, [&] { arrived.set_value(); }); });
    });
    const fs::path target = log.dir() / "dbase.zip";
    writeFile(target, "old content");
    CurlHandle handle;  // the default bounds: a minute without a byte, ten minutes in all
    // The download runs on its own thread so that this one can set the flag in the middle of it.
    // The future is declared last and its destructor waits for the task, so the server, handle and
    // target path outlive the download even when an assertion leaves the loop early.
    std::future<bool> done =
        std::async(std::launch::async, [&] { return gf_downloadFile(handle, server.url(c.path), target, true); });
    // Waiting for the first byte makes sure the flag is set during a running transfer, not before
    // it starts.
    ASSERT_EQ(arrived.get_future().wait_for(30s), std::future_status::ready);
    const auto asked = std::chrono::steady_clock::now();
    *c.flag = true;
    ASSERT_EQ(done.wait_for(30s), std::future_status::ready) << "the download went on after the exit request";
    const auto elapsed = std::chrono::steady_clock::now() - asked;
    EXPECT_FALSE(done.get());
    // libcurl returns this when a callback asks it to stop, which tells an exit request apart from
    // a timeout.
    EXPECT_EQ(handle.lastResult(), CURLE_ABORTED_BY_CALLBACK);
    // libcurl looks about once a second while nothing arrives.
    EXPECT_LT(elapsed, 5s);
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_EQ(entries(log.dir().path()), (std::vector<std::string>{"Log.txt", "dbase.zip"}));
  }
}

TEST(Download, BodyBeyondTheSizeBoundFails) {
  const std::string body(5000, 'z');
  struct Case {
    const char* name;
    const char* path;
    int curlResult;
  };
  // With a Content-Length libcurl can refuse 5000 bytes against a bound of 1000 before it takes
  // any of the body. A chunked reply announces no length, so the excess shows only as data
  // arrives, and the transfer ends because the write callback does not accept it.
  const std::vector<Case> cases = {{"announced length", "/sized", CURLE_FILESIZE_EXCEEDED},
                                   {"no length", "/chunked", CURLE_WRITE_ERROR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogFixture log;
    LocalServer server([&](httplib::Server& s, Gate&) {
      s.Get("/sized", [&](const httplib::Request&, httplib::Response& r) { r.set_content(body, "text/plain"); });
      s.Get("/chunked", [&](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider("text/plain", [&](std::size_t offset, httplib::DataSink& sink) {
          // The offset grows by 500 with each write, from 0 to 4500, and at 5000 done() sends the
          // closing chunk. The body length is a multiple of 500, so no write reads past its end.
          if (offset >= body.size()) {
            sink.done();
            return true;
          }
          return sink.write(body.data() + offset, 500);
        });
      });
    });
    CurlHandle handle;
    const fs::path target = log.dir() / "setup.zip";
    writeFile(target, "old content");
    EXPECT_FALSE(gf_downloadFile(handle, server.url(c.path), target, true, 1000));
    EXPECT_EQ(handle.lastResult(), c.curlResult);
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_EQ(entries(log.dir().path()), (std::vector<std::string>{"Log.txt", "setup.zip"}));
    // Exactly at the bound is still whole.
    ASSERT_TRUE(gf_downloadFile(handle, server.url(c.path), target, true, body.size()));
    EXPECT_EQ(readFile(target), body);
  }
}

TEST(Download, UnwritableTargetFolderIsLogged) {
  LogFixture log;
  LocalServer server([](httplib::Server& s, Gate&) {
    s.Get("/file", [](const httplib::Request&, httplib::Response& r) { r.set_content("body", "text/plain"); });
  });
  CurlHandle handle;
  const fs::path target = log.dir() / "no_such_folder" / "file.txt";
  EXPECT_FALSE(gf_downloadFile(handle, server.url("/file"), target, false));
  EXPECT_FALSE(fs::exists(target.parent_path()));
  // Unlike an HTTP error, a local file that cannot be opened does get a log line, naming the
  // target path. The missing folder is not created.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"could not open output file: " + target.string()}));
}

TEST(Download, VersionIsTheFirstLineOfTheRemoteFile) {
  struct Case {
    const char* name;
    std::string body;
    ProgramVersion expected;
  };
  // Only the first line is parsed. The same JSON gives 11.2.3 on one line, but spread over several
  // its first line is just "{", which gives the empty version.
  const std::vector<Case> cases = {
      {"dotted", "10.9.1\n", {10, 9, 1}},
      {"dotted with CR LF and more lines", "11.0.3\r\nrelease notes\r\n", {11, 0, 3}},
      {"no line end", "12.1.0", {12, 1, 0}},
      {"JSON on one line", R"({"major": 11, "minor": 2, "patch": 3})", {11, 2, 3}},
      {"JSON over several lines", "{\n  \"major\": 11,\n  \"minor\": 2,\n  \"patch\": 3\n}\n", {}},
      {"empty file", "", {}},
      {"empty first line", "\n10.9.1\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogFixture log;
    LocalServer server([&](httplib::Server& s, Gate&) {
      s.Get("/release/version_P3D.json",
            [&](const httplib::Request&, httplib::Response& r) { r.set_content(c.body, "application/json"); });
    });
    CurlHandle handle;
    EXPECT_EQ(gf_downloadVersion(handle, server.url("/release/version_P3D.json")), c.expected);
    EXPECT_EQ(entries(log.dir().path()), (std::vector<std::string>{"Log.txt"}));
    // A reply that holds no version is not a failed download, so it gives ProgramVersion{} without
    // a warning.
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST(Download, VersionThatCannotBeFetchedIsZeroAndWarned) {
  LogFixture log;
  LocalServer server([](httplib::Server& s, Gate&) {
    s.Get("/release/version_P3D.json", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
  });
  CurlHandle handle;
  const std::string url = server.url("/release/version_P3D.json");
  // The value is the same as for an unreadable version text, so only the log line tells the two
  // apart.
  EXPECT_EQ(gf_downloadVersion(handle, url), ProgramVersion{});
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"===> downloading \"" + url + "\" failed"}));
  EXPECT_EQ(entries(log.dir().path()), (std::vector<std::string>{"Log.txt"}));
}

TEST(Download, PeerCertificateIsVerifiedWhateverTheHandleWasSetTo) {
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
  // The key and certificate get their own folder, which keeps them out of the listing of the log
  // folder checked at the end. It is declared before the server, so the server stops before its
  // files are removed.
  testing_support::TempDir certificates;
  SelfSignedTlsServer server(certificates.path());
  LogFixture log;
  CurlHandle handle;
  // An earlier user of the shared handle switched verification off.
  curl_easy_setopt(handle.get(), CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(handle.get(), CURLOPT_SSL_VERIFYHOST, 0L);
  const fs::path target = log.dir() / "dbase.zip";
  EXPECT_FALSE(gf_downloadFile(handle, server.url("/dbase.zip"), target, true));
  // This code shows that the connection reached the certificate check and failed there, so
  // gf_downloadFile must turn verification on itself for the transfer.
  EXPECT_EQ(handle.lastResult(), CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(entries(log.dir().path()), (std::vector<std::string>{"Log.txt"}));
}

namespace {

TEST(Download, PlainHttpOnlyOnThisComputer) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://updates.example.org/downloads/dbase.zip", true},
      {"https://127.0.0.1:8443/x", true},
      {"http://127.0.0.1:8080/downloads/dbase.zip", true},
      {"http://localhost/x", true},
      {"http://[::1]:9000/x", true},
      {"http://updates.example.org/downloads/dbase.zip", false},
      {"http://127.0.0.1.example.org/x", false},
      {"http://127.0.0.1@updates.example.org/x", false},
      {"http://10.0.0.1/x", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///etc/passwd", false},
      {"updates.example.org/dbase.zip", false},
      {"", false},
  };
  for (const auto& [url, permitted] : cases) EXPECT_EQ(gf_isPermittedAddress(url), permitted) << url;

  LogFixture log;
  CurlHandle handle;
  EXPECT_FALSE(gf_downloadFile(handle, "http://updates.example.org/dbase.zip", "dbase.zip", true));
  EXPECT_FALSE(fs::exists("dbase.zip"));
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "===> refused to download \"http://updates.example.org/dbase.zip\": https is required"});
  // A refusal also leaves an error text in the handle, so a caller that reports lastErrorText()
  // needs no separate path for it.
  EXPECT_EQ(handle.lastErrorText(), curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
}

}  // namespace
