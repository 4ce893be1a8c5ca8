#include "wine_env.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace winetest {

prefix::prefix() {
  char tmpl[] = "/tmp/quorvel-wine-XXXXXX";
  if (!mkdtemp(tmpl)) {
    problem_ = "mkdtemp failed";
    return;
  }
  root_ = tmpl;
  pfx_ = root_ + "/pfx";
  fs::create_directories(root_ + "/home");
  fs::create_directories(root_ + "/tmp");
  if (!step({"wineboot", "-i"}, "wineboot -i", 180000)) return;
  step({"wineserver", "-w"}, "wineserver -w");
  // One server for the whole suite (it outlives an aborted run by 30 s at
  // most), warmed up so the services it spawns do not inherit a test's pipes.
  if (!step({"wineserver", "-p30"}, "wineserver -p30")) return;
  if (!step({"wine", "cmd", "/c", "exit"}, "warm-up")) return;
  // Wine maps COM1 to the host's /dev/ttyS0 (its device manager makes the
  // link a moment after the server's first program) and lists it in the
  // registry; a test must never send a sweep to real hardware. So once that
  // link is there, every COM1..COM32 is blocked and the registry emptied;
  // each test maps the ports it plays.
  if (fs::exists("/dev/ttyS0")) {
    auto com1 = fs::path(pfx_) / "dosdevices" / "com1";
    for (int i = 0; i < 100 && !fs::is_symlink(com1); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  fs::create_directories(root_ + "/no-port");
  for (int n = 1; n <= 32; ++n) unmapCom(n);
  if (!clearSerialMap()) problem_ = "could not empty the serial device map";
  ok_ = problem_.empty();
}

prefix::~prefix() {
  if (!root_.empty()) {
    support::run({.args = {"wineserver", "-k"}, .env = env(), .timeout = std::chrono::milliseconds(30000)});
    support::run({.args = {"wineserver", "-w"}, .env = env(), .timeout = std::chrono::milliseconds(30000)});
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
}

std::vector<std::string> prefix::env() const {
  return {"WINEPREFIX=" + pfx_,
          "WINEDEBUG=-all",
          "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d",
          "HOME=" + root_ + "/home",
          "TMPDIR=" + root_ + "/tmp",
          "LANG=C.UTF-8",
          "DISPLAY="};
}

bool prefix::step(const std::vector<std::string>& args, const char* what, int timeoutMs) {
  auto r = support::run({.args = args, .env = env(), .timeout = std::chrono::milliseconds(timeoutMs)});
  if (r.status == 0) return true;
  problem_ = std::string(what) + " failed (status " + std::to_string(r.status) + "): " + r.err;
  return false;
}

void prefix::mapCom(int n, const std::string& device) const {
  auto link = fs::path(pfx_) / "dosdevices" / ("com" + std::to_string(n));
  std::error_code ec;
  fs::remove(link, ec);
  fs::create_symlink(device, link, ec);
  // Without its link Wine would open the host's real /dev/ttyS(n-1).
  if (ec) {
    ADD_FAILURE() << "could not link " << link << " to " << device << ": " << ec.message();
    return;
  }
  if (auto target = fs::read_symlink(link, ec); ec || target != device)
    ADD_FAILURE() << link << " leads to " << (ec ? ec.message() : target.string()) << ", not " << device;
}

void prefix::unmapCom(int n) const {
  // Without a link (or with a dangling one) Wine falls back to the host's
  // /dev/ttyS(n-1); a link to a directory makes every open fail instead.
  mapCom(n, root_ + "/no-port");
}

support::runResult prefix::wine(std::vector<std::string> args, const std::string& input,
                                const std::string& cwd, bool closeInput) const {
  if (!args.empty() && !cwd.empty() && args[0] == support::quorvelExe())
    args[0] = support::besideItsLog(args[0], cwd);
  args.insert(args.begin(), "wine");
  return support::run({.args = args,
                       .input = input,
                       .closeInput = closeInput,
                       .cwd = cwd,
                       .env = env(),
                       .timeout = std::chrono::milliseconds(120000)});
}

namespace {
const char* serialKey = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
}

bool prefix::addSerialValue(const std::string& name, const std::string& com) const {
  auto r =
      support::run({.args = {"wine", "reg", "add", serialKey, "/v", name, "/d", com, "/f"}, .env = env()});
  return r.status == 0;
}

bool prefix::deleteSerialValue(const std::string& name) const {
  auto r = support::run({.args = {"wine", "reg", "delete", serialKey, "/v", name, "/f"}, .env = env()});
  return r.status == 0;
}

bool prefix::clearSerialMap() const {
  auto r = support::run({.args = {"wine", "reg", "delete", serialKey, "/va", "/f"}, .env = env()});
  return r.status == 0;
}

prefix& shared() {
  static prefix p;
  return p;
}

}  // namespace winetest
