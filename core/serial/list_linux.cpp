// The stand-in for the registry's port list where there is no registry: the
// serial ports the kernel shows under sysfs. Each tty in class/tty links to
// its device; a USB adapter's device sits below the USB device directory
// that holds idVendor, idProduct and product.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string_view>

#include "sysfs.h"
#include "text.h"

namespace serial {

namespace fs = std::filesystem;

namespace {

// A sysfs attribute's text without surrounding white space; empty when the
// file is missing or unreadable.
std::string attribute(const fs::path& file) {
  // Plain reads: a stream would set up the C++ locale machinery first, a
  // good part of what a -list run costs.
  int fd;
  do {
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {};
  std::string content;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    content.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (auto nul = content.find('\0'); nul != std::string::npos) content.resize(nul);
  return std::string(text::trimSpace(content));
}

// A serial-core port registered without a UART behind it (the legacy ttyS
// slots of the 8250 driver): its type reads 0, PORT_UNKNOWN, and it can't
// be opened.
bool noUart(const fs::path& ttyDir) { return attribute(ttyDir / "type") == "0"; }

// A class entry that is no serial port: the virtual consoles tty0 to tty63
// by their names (the kernel keeps "tty" and a number for them), the rest by
// a link into devices/virtual, whose devices have no parent device. Every
// system call counts here: a machine has some seventy such entries.
bool isVirtual(int classFd, const std::string& name) {
  if (name.size() > 3 && name.compare(0, 3, "tty") == 0 &&
      std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return true;
  char target[PATH_MAX];
  ssize_t n = ::readlinkat(classFd, name.c_str(), target, sizeof target);
  return n > 0 && std::string_view(target, static_cast<std::size_t>(n)).find("devices/virtual/") !=
                      std::string_view::npos;
}

// Walks from the device towards the root, at most this many levels.
constexpr int maxDepth = 12;

// The name of the driver that serves the device: the device's own, or for
// a port of the serial-base bus (whose drivers are just "port" and "ctrl")
// the first driver above it that belongs to another bus (serial, serial8250).
std::string driverOf(fs::path dev, const fs::path& top) {
  for (int depth = 0; depth < maxDepth && dev != top && dev.has_relative_path(); ++depth) {
    char link[PATH_MAX];  // one readlink; read_symlink would look at the entry first
    ssize_t n = ::readlink((dev / "driver").c_str(), link, sizeof link);
    fs::path target(n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string());
    if (!target.filename().empty()) {
      std::string bus = target.parent_path().parent_path().filename().string();
      if (bus != "serial-base") return target.filename().string();
    }
    dev = dev.parent_path();
  }
  return {};
}

// ", USB vid:pid, product" for a device below a USB device, else empty.
std::string usbOf(fs::path dev, const fs::path& top) {
  for (int depth = 0; depth < maxDepth && dev != top && dev.has_relative_path(); ++depth) {
    std::string vendor = attribute(dev / "idVendor");
    std::string product = vendor.empty() ? std::string() : attribute(dev / "idProduct");
    if (!vendor.empty() && !product.empty()) {
      std::string text = ", USB " + vendor + ":" + product;
      if (std::string name = attribute(dev / "product"); !name.empty()) text += ", " + name;
      return text;
    }
    dev = dev.parent_path();
  }
  return {};
}

// Name order with runs of digits compared by value: ttyUSB2 before ttyUSB10.
bool naturalLess(const std::string& a, const std::string& b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && digit(a[ie])) ++ie;
      while (je < b.size() && digit(b[je])) ++je;
      std::size_t iz = i, jz = j;  // skip leading zeros
      while (iz + 1 < ie && a[iz] == '0') ++iz;
      while (jz + 1 < je && b[jz] == '0') ++jz;
      std::string_view x(a.data() + iz, ie - iz), y(b.data() + jz, je - jz);
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      i = ie;
      j = je;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i;
      ++j;
    }
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;
}

}  // namespace

std::expected<std::vector<Port>, Error> listUnder(const std::string& sysRoot) {
  const fs::path root(sysRoot);
  const fs::path classDir = root / "class" / "tty";
  std::error_code ec;
  fs::directory_iterator it(classDir, ec);
  // There is no registry here: the failure names the folder and the reason.
  if (ec)
    return std::unexpected(
        Error::Wrap("папка " + classDir.string() + " не читается: ", Error::System(ec.value())));

  // The devices tree, above which no walk goes.
  std::error_code noTop;
  fs::path top = fs::canonical(root / "devices", noTop);
  if (noTop) top = fs::path();

  // Nearly every entry is virtual (console, ptmx, tty1...); telling so by
  // name or link spares each a path walk to the device it does not have.
  int classFd = ::open(classDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::string> names;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (isVirtual(classFd, name)) continue;
    std::error_code dec;
    if (!fs::is_directory(it->path() / "device", dec)) continue;
    if (noUart(it->path())) continue;
    names.push_back(std::move(name));
  }
  if (classFd >= 0) ::close(classFd);
  std::sort(names.begin(), names.end(), naturalLess);
  if (names.size() > maxListed) names.resize(maxListed);

  std::vector<Port> ports;
  for (const auto& name : names) {
    std::error_code dec;
    fs::path dev = fs::canonical(classDir / name / "device", dec);
    std::string detail;
    if (!dec) {
      detail = driverOf(dev, top);
      std::string usb = usbOf(dev, top);
      if (detail.empty() && !usb.empty()) usb.erase(0, 2);
      detail += usb;
    }
    ports.emplace_back("/dev/" + name, std::move(detail));
  }
  return ports;
}

std::expected<std::vector<Port>, Error> List() { return listUnder("/sys"); }

}  // namespace serial
