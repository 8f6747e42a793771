/*
 * Drives a local HTTP host that serves a directory tree and can be told to misbehave for single
 * files, first as an object inside the test process and then as a child program. A test builds a
 * small tree on disk, starts a host on it, fetches over real loopback connections with libcurl and
 * compares the reply with the file on disk. Faults are set on the running host by relative path,
 * so the next fetch of that path shows their effect. The host's request log is checked as the
 * second witness. Tests of shutdown measure time as well, because a host that waits out its own
 * delay would otherwise look correct.
 */
#include "fake_update_host/fake_update_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <curl/curl.h>
#include <zip.h>

#include "support/test_support.h"
#include "tools/program_runner.h"

using hvl::tools::FakeUpdateHost;
using hvl::tools::FakeUpdateHostOptions;
using hvl::tools::HostFault;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Far below the faults' delays (minutes) and the client's own time-out (60 s), generous for the
// sanitizer builds: a host that waited for either would miss it.
constexpr auto shutdownBound = 10s;

// The curl code and the HTTP status are judged separately: a truncated reply has status 200 and a
// failing code, while a served 404 has CURLE_OK. The status stays 0 when no response came at all,
// and the announced length stays -1 when the reply named none.
struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string contentType;
  curl_off_t announcedLength = -1;
};

// A default-made value is a plain GET without a stall bound. The callback may be left empty, since
// it is tested before each call.
struct Request {
  std::string method = "GET";
  // Gives up once less than one byte a second arrives for this many seconds; 0: never.
  long stallSeconds = 0;
  // Called with each piece of the body as it arrives.
  std::function<void()> onData;
};

// Matches libcurl's write callback, which may run many times for one body, so it appends. It must
// return the full number of bytes offered, as any other count makes curl abort the transfer with a
// write error.
size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<std::pair<std::string*, const Request*>*>(user);
  state->first->append(data, size * count);
  if (state->second->onData) state->second->onData();
  return size * count;
}

// One libcurl easy handle per request, the way the program fetches from the update host.
Reply fetch(const std::string& url, const Request& request = {}) {
  // The deleter frees the handle on every way out, including an exception.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw std::runtime_error("no curl handle");
  Reply reply;
  // Curl keeps only the address of this pair, and the callback casts it back to exactly this type.
  // It has to stay alive until the perform call returns.
  std::pair<std::string*, const Request*> state{&reply.body, &request};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // Keeps curl from using signals for its time-outs, which matters because one test runs a fetch
  // on a second thread.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  // Only so that a reply that never ends fails the test instead of hanging it.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
  // "../" and "./" reach the host as written.
  curl_easy_setopt(curl.get(), CURLOPT_PATH_AS_IS, 1L);
  // Curl reads these options as untyped variadic arguments, so the callback's pointer is cast to
  // void* and numbers carry the L suffix to be passed as long.
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, static_cast<void*>(&state));
  // NOBODY makes curl send HEAD and not wait for a body. Setting HEAD as a custom method word
  // would leave it waiting for the announced bytes.
  if (request.method == "HEAD") {
    curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET") {
    // Always with a body: the server library reads a PUT without Content-Length until the
    // connection closes.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, "name=value");
    // The post fields already turn the request into a POST; for PUT or DELETE only the method word
    // is replaced, and the ten-byte body with its Content-Length stays.
    if (request.method != "POST") curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // Both options are needed together: with stallSeconds 1, curl gives up with
  // CURLE_OPERATION_TIMEDOUT once the speed has been below 1 byte per second for 1 second.
  if (request.stallSeconds > 0) {
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
  }
  // The code is stored rather than thrown, because many tests expect a failure. The queries below
  // still work after one and return whatever part of the reply arrived.
  reply.code = curl_easy_perform(curl.get());
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  // The string belongs to the curl handle and dies with it, so it is copied into the reply. It is
  // null when the reply had no Content-Type.
  const char* type = nullptr;
  if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) reply.contentType = type;
  curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &reply.announcedLength);
  return reply;
}

// A zip archive that libzip writes, with one text entry.
std::string makeZip(const fs::path& where, const std::string& entryName, const std::string& text) {
  int error = 0;
  zip_t* archive = zip_open(where.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open failed");
  // The final 0 leaves the text owned by the caller. libzip reads it only when the archive is
  // closed, so the text must outlive zip_close below.
  zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
  // A successful add hands the source over to the archive; after a failed one it is still ours and
  // has to be freed before the archive is discarded.
  if (!source || zip_file_add(archive, entryName.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(source);
    zip_discard(archive);
    throw std::runtime_error("zip_file_add failed");
  }
  // The file is written here, not by the add. A failed close leaves the archive open, so it still
  // needs the discard.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("zip_close failed");
  }
  return readFile(where);
}

// Whether libzip opens the bytes as an archive, and if so the text of its first entry.
std::optional<std::string> openZip(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The archive reads straight from the caller's bytes without a copy, which works because it is
  // closed before this function returns.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) return std::nullopt;
  // CHECKCONS adds consistency checks on the archive's structure, so more kinds of damage are
  // noticed at the opening. On success the archive owns the source; on failure the source must be
  // freed here.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (!archive) {
    zip_source_free(source);
    return std::nullopt;
  }
  // Stays empty when there is no first entry or it cannot be read in full, so a caller cannot tell
  // that from bytes that do not open.
  std::optional<std::string> text;
  zip_stat_t stat;
  if (zip_stat_index(archive, 0, 0, &stat) == 0) {
    if (zip_file_t* file = zip_fopen_index(archive, 0, 0)) {
      std::string content(stat.size, '\0');
      if (zip_fread(file, content.data(), stat.size) == static_cast<zip_int64_t>(stat.size)) text = content;
      zip_fclose(file);
    }
  }
  zip_close(archive);
  return text;
}

// Stepping by 7, which is odd, runs through all 256 byte values in each block of 256, and i / 256
// shifts each block by one: byte 0 is 0, byte 1 is 7, byte 256 is 1. Neighbouring blocks therefore
// differ, and a lost or repeated block shows in a comparison. The pattern repeats only after 65536
// bytes.
std::string allBytes(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xff));
  return bytes;
}

// Creates the missing parent directories first, so callers may name files in any order.
void put(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  writeFile(file, bytes);
}

// The host's layout: the version file, an installer archive, the two reference archives and an
// archived parking file, plus a file outside the tree and a link that leads out of it.
class HostTree {
 public:
  HostTree() {
    put(root() / "release/version_P3D.json", "{\"major\": 10, \"minor\": 8, \"patch\": 3}\n");
    // A byte pattern under a zip name, not a real archive: the content type goes by the name, and
    // the size leaves room for a reply to break off part way.
    put(root() / "release/setup_VNTR_P3D_d_v10.8.3.zip", allBytes(300'000));
    fs::create_directories(root());
    makeZip(root() / "dbase.zip", "temp2.xml", "<dbase>reference</dbase>\r\n");
    makeZip(root() / "AIG-regcodes.zip", "AIG-regcodes.xml", "<regcodes/>\r\n");
    put(root() / "P3D/archive/stock/EGLL.xml", "<parking icao=\"EGLL\"/>\r\n");
    put(root() / "notes.txt", "plain text\n");
    put(root() / "empty.bin", "");
    put(dir_ / "secret.txt", "outside the tree\n");
    // The target is resolved from the link's own directory, so root/link.xml leads to secret.txt
    // beside root.
    fs::create_symlink("../secret.txt", root() / "link.xml");
  }
  fs::path root() const { return dir_ / "root"; }
  fs::path outside() const { return dir_.path(); }

 private:
  TempDir dir_;
};

// Everything but the root keeps its default; tests change single fields afterwards.
FakeUpdateHostOptions optionsFor(const fs::path& root) {
  FakeUpdateHostOptions options;
  options.root = root;
  return options;
}

// Each test gets its own tree and running host. The tree must be declared before the host, whose
// initialiser asks it for the root; destruction runs the other way, so the host ends while the
// tree still exists.
class FakeUpdateHostTest : public ::testing::Test {
 protected:
  // The base URL ends with a slash, so the relative path must not start with one.
  std::string url(const std::string& relative) const { return host.baseUrl() + relative; }
  std::string file(const std::string& relative) const { return readFile(tree.root() / relative); }

  HostTree tree;
  FakeUpdateHost host{optionsFor(tree.root())};
};

// The type depends on the extension, and those without a type of their own, such as .txt and .bin,
// come as application/octet-stream. The empty file has to announce a length of 0, not leave it
// out, which would read as -1.
TEST_F(FakeUpdateHostTest, ServesTheTreeByteForByteWithItsContentType) {
  EXPECT_EQ(host.baseUrl(), "http://127.0.0.1:" + std::to_string(host.port()) + "/downloads/");
  struct Case {
    const char* path;
    const char* type;
  };
  for (const Case& c :
       {Case{"release/version_P3D.json", "application/json"},
        Case{"release/setup_VNTR_P3D_d_v10.8.3.zip", "application/zip"}, Case{"dbase.zip", "application/zip"},
        Case{"AIG-regcodes.zip", "application/zip"}, Case{"P3D/archive/stock/EGLL.xml", "text/xml"},
        Case{"notes.txt", "application/octet-stream"}, Case{"empty.bin", "application/octet-stream"}}) {
    SCOPED_TRACE(c.path);
    const Reply reply = fetch(url(c.path));
    ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, c.type);
    EXPECT_EQ(reply.body, file(c.path));
    EXPECT_EQ(reply.announcedLength, static_cast<curl_off_t>(reply.body.size()));
  }
  EXPECT_EQ(openZip(fetch(url("dbase.zip")).body), "<dbase>reference</dbase>\r\n");
}

TEST_F(FakeUpdateHostTest, AnswersNotFoundForAnythingButAFileOfTheTree) {
  // Built without the prefix, so that the cases can also ask for paths outside it.
  const std::string origin = "http://127.0.0.1:" + std::to_string(host.port());
  struct Case {
    std::string method;
    std::string target;
  };
  // The cases cover missing files and directories, then climbs out of the root written plainly,
  // percent-encoded (%2e is a dot, %2f a slash) or with a backslash (%5c), then absolute paths,
  // the link and wrong prefixes. Even /downloads/./dbase.zip gets 404, although it would resolve
  // to a real file. Methods other than GET fail on a file that exists, HEAD included. For the
  // encoded absolute path substr(1) drops the leading slash, since %2f stands for it.
  const std::vector<Case> cases = {
      {"GET", "/downloads/missing.zip"},
      {"GET", "/downloads/release"},
      {"GET", "/downloads/release/"},
      {"GET", "/downloads/"},
      {"GET", "/downloads/../secret.txt"},
      {"GET", "/downloads/release/../../secret.txt"},
      {"GET", "/downloads/%2e%2e/secret.txt"},
      {"GET", "/downloads/release/%2E%2E/%2E%2E/secret.txt"},
      {"GET", "/downloads/..%5csecret.txt"},
      {"GET", "/downloads/release%5cversion_P3D.json"},
      {"GET", "/downloads/" + tree.outside().string() + "/secret.txt"},
      {"GET", "/downloads/%2f" + tree.outside().string().substr(1) + "/secret.txt"},
      {"GET", "/downloads/link.xml"},
      {"GET", "/downloads/./dbase.zip"},
      {"GET", "/dbase.zip"},
      {"GET", "/other/dbase.zip"},
      {"GET", "/downloadsdbase.zip"},
      {"POST", "/downloads/dbase.zip"},
      {"PUT", "/downloads/dbase.zip"},
      {"DELETE", "/downloads/dbase.zip"},
      {"HEAD", "/downloads/dbase.zip"},
  };
  std::vector<std::string> expectedLog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    Request request;
    request.method = c.method;
    const Reply reply = fetch(origin + c.target, request);
    ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
    EXPECT_EQ(reply.status, 404);
    // Checked apart from the status, so that a reply with the right number but the wrong content
    // is caught too.
    EXPECT_EQ(reply.body.find("outside the tree"), std::string::npos);
    // The log holds the target as it was sent, neither decoded nor normalised, for example "GET
    // /downloads/%2e%2e/secret.txt 404".
    expectedLog.push_back(c.method + " " + c.target + " 404");
  }
  // Read straight after the last fetch, so an entry has to be in the log by the time its client
  // has the whole reply.
  EXPECT_EQ(host.requests(), expectedLog);
}

TEST_F(FakeUpdateHostTest, StatusFaultsAnswerWithTheirStatus) {
  struct Case {
    HostFault fault;
    long status;
  };
  for (const Case& c : {Case{HostFault::notFound, 404}, Case{HostFault::serverError, 500}}) {
    SCOPED_TRACE(c.status);
    // Faults are keyed by the path below the prefix, without a leading slash. Setting one again
    // replaces the earlier fault of that file.
    host.setFault("dbase.zip", c.fault);
    const Reply reply = fetch(url("dbase.zip"));
    EXPECT_EQ(reply.code, CURLE_OK);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_NE(reply.body, file("dbase.zip"));
  }
}

TEST_F(FakeUpdateHostTest, TruncatedReplyAnnouncesTheWholeFileAndDeliversPartOfIt) {
  const std::string whole = file("release/setup_VNTR_P3D_d_v10.8.3.zip");
  host.setFault("release/setup_VNTR_P3D_d_v10.8.3.zip", HostFault::truncated);
  const Reply reply = fetch(url("release/setup_VNTR_P3D_d_v10.8.3.zip"));
  // Curl reports a connection closed before the announced length as a partial file, and a reset
  // one as a receive error; either way the client can tell that bytes are missing.
  EXPECT_TRUE(reply.code == CURLE_PARTIAL_FILE || reply.code == CURLE_RECV_ERROR) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.announcedLength, static_cast<curl_off_t>(whole.size()));
  EXPECT_GT(reply.body.size(), 0u);
  EXPECT_LT(reply.body.size(), whole.size());
  // What did arrive must be an unaltered beginning of the file: this fault shortens, it does not
  // damage.
  EXPECT_EQ(reply.body, whole.substr(0, reply.body.size()));
}

// Size, status and type are all as for a good reply, so a client can notice this fault only by
// looking into the bytes.
TEST_F(FakeUpdateHostTest, CorruptZipArrivesWholeButNoLongerOpens) {
  for (const char* path : {"dbase.zip", "AIG-regcodes.zip", "release/setup_VNTR_P3D_d_v10.8.3.zip"}) {
    SCOPED_TRACE(path);
    const std::string whole = file(path);
    host.setFault(path, HostFault::corruptZip);
    const Reply reply = fetch(url(path));
    ASSERT_EQ(reply.code, CURLE_OK);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "application/zip");
    EXPECT_EQ(reply.body.size(), whole.size());
    EXPECT_NE(reply.body, whole);
    EXPECT_EQ(openZip(reply.body), std::nullopt);
  }
  // The real archive opens, so the failure above is the damage.
  EXPECT_TRUE(openZip(file("dbase.zip")).has_value());
}

// The wait comes before the headers, and the reply that follows is the ordinary one.
TEST_F(FakeUpdateHostTest, SlowReplyStillArrivesWhole) {
  host.setFault("dbase.zip", HostFault::slow, 100ms);
  const Reply reply = fetch(url("dbase.zip"));
  ASSERT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, file("dbase.zip"));
}

TEST_F(FakeUpdateHostTest, StalledReplyTimesOutAClientThatWatchesTheSpeed) {
  const std::string whole = file("release/setup_VNTR_P3D_d_v10.8.3.zip");
  // Far longer than the client waits; the host's end cuts it short.
  host.setFault("release/setup_VNTR_P3D_d_v10.8.3.zip", HostFault::stall, 10min);
  Request request;
  request.stallSeconds = 1;
  const Reply reply = fetch(url("release/setup_VNTR_P3D_d_v10.8.3.zip"), request);
  // The stall bound of 1 second ends this transfer. The status is already 200 because the headers
  // and a first part were sent before the stall began.
  EXPECT_EQ(reply.code, CURLE_OPERATION_TIMEDOUT) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 200);
  EXPECT_GT(reply.body.size(), 0u);
  EXPECT_LT(reply.body.size(), whole.size());
  EXPECT_EQ(reply.body, whole.substr(0, reply.body.size()));
  // The client has gone, the host still waits out the stall: its stop cuts that short.
  const auto before = std::chrono::steady_clock::now();
  host.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, shutdownBound);
}

// No stall bound is set here, so the client sits out the pause and receives the second part on the
// same connection.
TEST_F(FakeUpdateHostTest, StallThatEndsDeliversTheRest) {
  host.setFault("dbase.zip", HostFault::stall, 50ms);
  const Reply reply = fetch(url("dbase.zip"));
  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.body, file("dbase.zip"));
}

// A drip keeps more than a byte a second coming, so a client's stall bound never ends it: only
// a bound on the whole transfer does.
TEST_F(FakeUpdateHostTest, DripSendsOneBytePerDelayAndPassesAStallBound) {
  const std::string whole = file("release/version_P3D.json");
  host.setFault("release/version_P3D.json", HostFault::drip, 50ms);
  std::size_t pieces = 0;
  Request request;
  request.stallSeconds = 1;
  request.onData = [&] { ++pieces; };
  const auto start = std::chrono::steady_clock::now();
  const Reply reply = fetch(url("release/version_P3D.json"), request);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.body, whole);
  EXPECT_EQ(reply.announcedLength, static_cast<curl_off_t>(whole.size()));
  // Each byte must reach the callback by itself, which holds as long as the host sends them singly
  // and the pauses keep them from being read together.
  EXPECT_EQ(pieces, whole.size());
  // There is one pause fewer than there are bytes at the least: 38 bytes give 37 pauses of 50 ms,
  // or 1.85 s. That is longer than the stall bound of 1 s, so the transfer did outlast it.
  EXPECT_GE(elapsed, (whole.size() - 1) * 50ms);
}

TEST_F(FakeUpdateHostTest, FaultsChangeWhileRunningAndStayOnTheirFile) {
  host.setFault("dbase.zip", HostFault::serverError);
  EXPECT_EQ(fetch(url("dbase.zip")).status, 500);
  EXPECT_EQ(fetch(url("AIG-regcodes.zip")).status, 200);
  host.setFault("dbase.zip", HostFault::notFound);
  EXPECT_EQ(fetch(url("dbase.zip")).status, 404);
  host.setFault("dbase.zip", HostFault::none);
  EXPECT_EQ(fetch(url("dbase.zip")).body, file("dbase.zip"));

  // Two files get a fault, to show that the clearing is not limited to the one set last.
  host.setFault("dbase.zip", HostFault::serverError);
  host.setFault("release/version_P3D.json", HostFault::notFound);
  host.clearFaults();
  EXPECT_EQ(fetch(url("dbase.zip")).status, 200);
  EXPECT_EQ(fetch(url("release/version_P3D.json")).status, 200);
}

TEST_F(FakeUpdateHostTest, LogsEveryRequestInArrivalOrder) {
  host.setFault("AIG-regcodes.zip", HostFault::serverError);
  fetch(url("release/version_P3D.json"));
  fetch(url("dbase.zip"));
  fetch(url("missing.zip"));
  Request post;
  post.method = "POST";
  fetch(url("dbase.zip"), post);
  fetch(url("AIG-regcodes.zip"));
  fetch(url("%2e%2e/secret.txt"));
  EXPECT_EQ(host.requests(), (std::vector<std::string>{
                                 "GET /downloads/release/version_P3D.json 200",
                                 "GET /downloads/dbase.zip 200",
                                 "GET /downloads/missing.zip 404",
                                 "POST /downloads/dbase.zip 404",
                                 "GET /downloads/AIG-regcodes.zip 500",
                                 "GET /downloads/%2e%2e/secret.txt 404",
                             }));
  // The count goes by path alone: the GET that was served and the POST that was refused both
  // count, and so does a request for a file that does not exist.
  EXPECT_EQ(host.requestCount("dbase.zip"), 2u);
  EXPECT_EQ(host.requestCount("AIG-regcodes.zip"), 1u);
  EXPECT_EQ(host.requestCount("missing.zip"), 1u);
  EXPECT_EQ(host.requestCount("release/setup_VNTR_P3D_d_v10.8.3.zip"), 0u);
}

TEST_F(FakeUpdateHostTest, StopRefusesLaterConnections) {
  ASSERT_TRUE(host.running());
  host.stop();
  EXPECT_FALSE(host.running());
  // Must return at once when the host has already stopped; otherwise the test would hang here.
  host.waitUntilStopped();
  // The base URL is still asked for after the stop, so the host has to keep its port number.
  EXPECT_EQ(fetch(url("dbase.zip")).code, CURLE_COULDNT_CONNECT);
  host.stop();  // a second stop is harmless
}

TEST(FakeUpdateHost, StopsByItselfWhenItsLifetimeEnds) {
  HostTree tree;
  FakeUpdateHostOptions options = optionsFor(tree.root());
  options.lifetime = 300ms;
  FakeUpdateHost host(options);
  // Nothing calls stop here, so this returns only when the lifetime runs out.
  host.waitUntilStopped();
  EXPECT_FALSE(host.running());
  EXPECT_EQ(fetch(host.baseUrl() + "dbase.zip").code, CURLE_COULDNT_CONNECT);
}

// The host ends while a reply waits (a stall after the first part has arrived, a slow reply
// before the headers), by stop or by destruction: it ends within the bound, far below both the
// fault's delay and the client's own time-out, and so does the client's transfer.
TEST(FakeUpdateHost, EndsWithinABoundWhileAReplyWaits) {
  struct Case {
    HostFault fault;
    bool destroy;  // else stop()
  };
  const Case cases[] = {
      {HostFault::stall, false}, {HostFault::stall, true}, {HostFault::slow, false}, {HostFault::slow, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.fault == HostFault::stall ? "stall" : "slow")
                                      << (c.destroy ? ", destroyed" : ", stopped"));
    HostTree tree;
    std::promise<void> arrived;
    std::once_flag once;
    // A promise may be fulfilled only once and a second set_value would throw, while the callbacks
    // that use this can run several times.
    const auto signalArrival = [&] { std::call_once(once, [&] { arrived.set_value(); }); };

    FakeUpdateHostOptions options = optionsFor(tree.root());
    // A slow reply gives the client nothing to notice before its headers, so the host itself
    // reports the request. For a stall the first piece of the body is the signal, set on the
    // client's side below.
    if (c.fault == HostFault::slow) options.onRequest = [&](const std::string&) { signalArrival(); };
    auto host = std::make_unique<FakeUpdateHost>(options);
    host->setFault("dbase.zip", c.fault, 10min);
    // Taken as a copy now, because the host may be destroyed before the URL is used for the last
    // time.
    const std::string url = host->baseUrl() + "dbase.zip";

    Request request;
    if (c.fault == HostFault::stall) request.onData = signalArrival;
    // The async policy forces a thread of its own; a deferred call would not start until get. The
    // future is declared after all that the lambda refers to, so its destructor waits for the
    // fetch before any of that goes away.
    std::future<Reply> reply = std::async(std::launch::async, [&] { return fetch(url, request); });
    // Stopping earlier could hit the host before the request arrived, and the test would pass
    // without a waiting reply.
    ASSERT_EQ(arrived.get_future().wait_for(shutdownBound), std::future_status::ready);

    const auto before = std::chrono::steady_clock::now();
    if (c.destroy) {
      host.reset();
    } else {
      host->stop();
      EXPECT_FALSE(host->running());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, shutdownBound);
    ASSERT_EQ(reply.wait_for(shutdownBound), std::future_status::ready) << "the transfer still waits";
    const Reply result = reply.get();
    // Only the stall has a fixed outcome: the headers and a first part have arrived, so the broken
    // transfer must be an error with a short body. For the slow reply it is enough that the
    // transfer ended.
    if (c.fault == HostFault::stall) {
      EXPECT_NE(result.code, CURLE_OK);
      EXPECT_LT(result.body.size(), readFile(tree.root() / "dbase.zip").size());
    }
    // Nothing more is served.
    if (host) {
      EXPECT_EQ(fetch(url).code, CURLE_COULDNT_CONNECT);
    }
  }
}

TEST(FakeUpdateHost, TwoHostsServeTheirOwnTreesAndAPortIsNotShared) {
  HostTree first, second;
  // Replaces this one file in the second tree, so that the two replies can be told apart.
  put(second.root() / "release/version_P3D.json", "10.9.0\n");
  FakeUpdateHost a(optionsFor(first.root()));
  FakeUpdateHost b(optionsFor(second.root()));
  EXPECT_NE(a.port(), b.port());
  EXPECT_EQ(fetch(a.baseUrl() + "release/version_P3D.json").body, readFile(first.root() / "release/version_P3D.json"));
  EXPECT_EQ(fetch(b.baseUrl() + "release/version_P3D.json").body, "10.9.0\n");
  EXPECT_EQ(a.requests().size(), 1u);
  EXPECT_EQ(b.requests().size(), 1u);

  // A port in use is refused rather than shared between two listeners.
  FakeUpdateHostOptions taken = optionsFor(second.root());
  taken.port = a.port();
  EXPECT_THROW(FakeUpdateHost{taken}, std::runtime_error);
  // The failed start must not disturb the host that already holds the port.
  EXPECT_EQ(fetch(a.baseUrl() + "release/version_P3D.json").body, readFile(first.root() / "release/version_P3D.json"));
}

// The listening socket in /proc/net/tcp{,6}: local address 127.0.0.1 only.
TEST(FakeUpdateHost, ListensOnLoopbackOnly) {
  HostTree tree;
  FakeUpdateHost host(optionsFor(tree.root()));
  char portHex[8];
  // The kernel prints ports as four upper-case hex digits, so 8080 is searched for as 1F90.
  std::snprintf(portHex, sizeof(portHex), "%04X", static_cast<unsigned>(host.port()));
  std::vector<std::string> listeners;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      // State 0A is a listening socket. The filter leaves out connections that merely use the same
      // port.
      if (state == "0A" && local.ends_with(std::string(":") + portHex)) listeners.push_back(local);
    }
  }
  EXPECT_EQ(listeners, (std::vector<std::string>{std::string("0100007F:") + portHex}));
}

TEST(FakeUpdateHost, RejectsAMissingRootAndABadPrefix) {
  HostTree tree;
  FakeUpdateHostOptions missing = optionsFor(tree.root() / "nowhere");
  EXPECT_THROW(FakeUpdateHost{missing}, std::runtime_error);
  FakeUpdateHostOptions aFile = optionsFor(tree.root() / "notes.txt");
  EXPECT_THROW(FakeUpdateHost{aFile}, std::runtime_error);
  // A prefix needs a slash at both ends. A bad one is an invalid_argument, unlike the
  // runtime_error for a root that is missing or is not a directory.
  for (const char* prefix : {"", "downloads/", "/downloads"}) {
    SCOPED_TRACE(prefix);
    FakeUpdateHostOptions options = optionsFor(tree.root());
    options.prefix = prefix;
    EXPECT_THROW(FakeUpdateHost{options}, std::invalid_argument);
  }
  FakeUpdateHostOptions other = optionsFor(tree.root());
  other.prefix = "/files/";
  FakeUpdateHost host(other);
  EXPECT_EQ(host.baseUrl(), "http://127.0.0.1:" + std::to_string(host.port()) + "/files/");
  EXPECT_EQ(fetch(host.baseUrl() + "dbase.zip").body, readFile(tree.root() / "dbase.zip"));
  // A prefix of one's own replaces the default instead of adding to it.
  EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(host.port()) + "/downloads/dbase.zip").status, 404);
}

// The program, run as a child process.
class HostProgram : public tools_testing::ProgramRunner {
 public:
  explicit HostProgram(const std::vector<std::string>& arguments) : ProgramRunner(FAKE_UPDATE_HOST_EXE, arguments) {}
};

// Waiting for the program's first line is the start signal: by then the port file must be complete
// and the port open, since both are used at once without a retry.
TEST(FakeUpdateHostProgram, ServesUntilSigtermAndLogsItsRequests) {
  HostTree tree;
  TempDir work;
  const fs::path portFile = work / "port.txt", logFile = work / "requests.log";
  HostProgram program({"--root", tree.root().string(), "--port-file", portFile.string(), "--log", logFile.string(),
                       "--fault", "AIG-regcodes.zip=500", "--fault", "P3D/archive/stock/EGLL.xml=drip:10"});
  const std::string line = program.firstLine();
  const std::string port = readFile(portFile);
  ASSERT_FALSE(port.empty());
  ASSERT_EQ(port.back(), '\n');
  // The port file holds the number and a newline, which is cut off here.
  const std::string base = "http://127.0.0.1:" + port.substr(0, port.size() - 1) + "/downloads/";
  EXPECT_EQ(line, "fake update host: " + base);
  std::vector<std::string> files;  // no temporary left over
  for (const auto& entry : fs::directory_iterator(work.path())) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"port.txt", "requests.log"}));

  const Reply reply = fetch(base + "dbase.zip");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, readFile(tree.root() / "dbase.zip"));
  EXPECT_EQ(fetch(base + "AIG-regcodes.zip").status, 500);
  std::size_t pieces = 0;
  Request counted;
  counted.onData = [&] { ++pieces; };
  const Reply dripped = fetch(base + "P3D/archive/stock/EGLL.xml", counted);
  EXPECT_EQ(dripped.body, readFile(tree.root() / "P3D/archive/stock/EGLL.xml"));
  // Proves that the fault given on the command line took effect, since a normal reply would bring
  // this short file in fewer pieces.
  EXPECT_EQ(pieces, dripped.body.size());

  program.signal(SIGTERM);
  // The termination signal is an orderly end with status 0, not a death by signal. The log is read
  // only after it, when the program can write no more.
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(program.errorText(), "");
  EXPECT_EQ(readFile(logFile),
            "GET /downloads/dbase.zip 200\nGET /downloads/AIG-regcodes.zip 500\n"
            "GET /downloads/P3D/archive/stock/EGLL.xml 200\n");
  EXPECT_EQ(fetch(base + "dbase.zip").code, CURLE_COULDNT_CONNECT);
}

TEST(FakeUpdateHostProgram, EndsByItselfWhenItsLifetimeIsOver) {
  HostTree tree;
  HostProgram program({"--root", tree.root().string(), "--lifetime", "0.3"});
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the line and leaves the port open.
  EXPECT_EQ(program.firstLine().rfind("fake update host: http://127.0.0.1:", 0), 0u);
  EXPECT_EQ(program.wait(), 0);
}

// Each list has one mistake: no root, an option without its value, a root that does not exist, a
// port that is no number or lies above 65535, a negative time, a fault without a kind or with an
// unknown one, or an unknown option. All must end before anything is printed on standard output,
// with the usage text on the error stream.
TEST(FakeUpdateHostProgram, BadArgumentsEndWithStatusTwo) {
  HostTree tree;
  const std::string root = tree.root().string();
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {},
           {"--port", "0"},
           {"--root"},
           {"--root", (tree.root() / "nowhere").string()},
           {"--root", root, "--port", "http"},
           {"--root", root, "--port", "70000"},
           {"--root", root, "--lifetime", "-1"},
           {"--root", root, "--fault", "dbase.zip"},
           {"--root", root, "--fault", "dbase.zip=broken"},
           {"--root", root, "--fault", "dbase.zip=drip:-5"},
           {"--root", root, "--verbose", "yes"},
       }) {
    std::string shown;
    for (const auto& a : arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    HostProgram program(arguments);
    EXPECT_EQ(program.firstLine(), "");
    EXPECT_EQ(program.wait(), 2);
    EXPECT_THAT(program.errorText(), testing::HasSubstr("usage: fake_update_host --root DIR"));
  }
}

}  // namespace
