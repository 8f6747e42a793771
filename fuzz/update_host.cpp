// Files of the update host through the program's own downloads: a loopback server answers every
// request with the input. The first line names what is fetched: the version file (the update
// check, which also fetches the installer when the version is newer), the installer archive (it
// unpacks install_new_version.exe), the reference database archive (fetched, unpacked and read)
// or the AIG registration archive (fetched, unpacked and read for the titles never to use).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

#include "liveries/regcodes.h"
#include "liveries/reset.h"
#include "refdata/reference_database.h"
#include "refdata/reset.h"
#include "refdata/update_check.h"
#include "shell/file_layout.h"
#include "shell/parameters.h"
#include "shell/reset.h"
#include "shell/version.h"
#include "support/fuzz_support.h"

namespace {

// Serves the body of the input being run for every path; lives until the process ends.
class FileServer {
 public:
  FileServer() {
    server_.Get(R"([\s\S]*)", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      response.set_content(body_, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no free loopback port for the file server");
    // Bound means listening: a request made before the thread runs waits in the backlog.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FileServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  void setBody(std::string_view body) {
    std::lock_guard lock(mutex_);
    body_.assign(body);
  }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  std::string body_;
  int port_ = 0;
  std::thread thread_;
};

FileServer& server() {
  static FileServer instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  const std::string_view input = hvl_fuzz::asText(data, size);
  const std::size_t lineEnd = input.find('\n');
  if (lineEnd == std::string_view::npos) return -1;
  const std::string_view file = input.substr(0, lineEnd);
  server().setBody(input.substr(lineEnd + 1));
  hvl::UPDATE_HOST.setLive(server().baseUrl());
  std::filesystem::create_directories(hvl::inputFolder);

  try {
    if (file == "version") {
      hvl::gf_checkForUpdate();
    } else if (file == "installer") {
      static_cast<void>(hvl::lf_downloadInstaller(hvl::ProgramVersion{99, 0, 0}));
    } else if (file == "dbase") {
      hvl::gf_readDbase();
    } else if (file == "regcodes") {
      if (hvl::gf_downloadAigRegcodes(hvl::aigRegcodesFile)) hvl::lf_readDontUseTitlesFile(hvl::aigRegcodesFile);
    } else {
      return -1;
    }
  } catch (const std::exception&) {
    // A newer version to install, or a reference database that could not be fetched, will not
    // load or holds a code the decoders refuse: the start-up reports it.
  }

  hvl::gf_resetLiveriesState(hvl::ResetScope::whole);
  hvl::gf_resetRefdataState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  hvl_fuzz::emptyFolder(hvl_fuzz::scratch() / "work");
  return 0;
}
