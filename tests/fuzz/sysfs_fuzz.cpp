// The sysfs port list on trees built from the input: real ports and virtual
// ones, serial-core slots with any type text, USB adapters with any id and
// product bytes, dangling and looping device links, links that climb out of
// the tree, and now and then more ports than a list holds. Beyond not
// crashing:
// - exactly the ttys with a device directory whose type does not read "0"
//   are listed, each once, as /dev/<name>, at most 64 of them;
// - ports named alike but for their number stand in numeric order;
// - a USB adapter's entry names its driver and "USB vid:pid" as the files
//   hold them, trimmed.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "fuzz.h"
#include "sysfs.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;

// The trees are built in memory (tmpfs) where there is one: thousands of
// them a second on a disk would mostly measure the disk.
const fs::path& scratch() {
  // Never destroyed, so the clean-up at exit still knows the name.
  static const fs::path* dir = [] {
    std::string name =
        (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/quorvel-sysfs-fuzz-XXXXXX");
    if (!::mkdtemp(name.data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(scratch(), ec);
    });
    return new fs::path(name);
  }();
  return *dir;
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

void link(const fs::path& at, const fs::path& to) {
  fs::create_directories(at.parent_path());
  std::error_code ec;
  fs::create_symlink(to, at, ec);
}

// A sysfs attribute as the list reads it: up to a NUL, white space trimmed
// at both ends.
std::string attribute(const std::string& content) {
  return std::string(text::trimSpace(std::string_view(content).substr(0, content.find('\0'))));
}

// A file name made of letters from the input, so it is always a valid one.
std::string word(fuzz::reader& in, std::size_t max) {
  std::string w;
  std::size_t n = 1 + in.byte() % max;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t b = in.byte();
    w += static_cast<char>(b & 1 ? 'A' + b % 26 : 'a' + b % 26);
  }
  return w;
}

// The alphabetic head and the number at the end of a name like ttyUSB12;
// nothing when the name does not end in digits without leading zeros.
std::optional<std::pair<std::string, std::uint64_t>> split(const std::string& name) {
  std::size_t d = name.size();
  while (d > 0 && std::isdigit(static_cast<unsigned char>(name[d - 1]))) --d;
  if (d == name.size() || name.size() - d > 9) return std::nullopt;
  if (name[d] == '0' && d + 1 < name.size()) return std::nullopt;
  for (std::size_t i = 0; i < d; ++i)
    if (std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
  return std::pair{name.substr(0, d), std::stoull(name.substr(d))};
}

// What a tree must list.
struct expectation {
  std::set<std::string> listed;               // names that must appear
  std::map<std::string, std::string> usbIds;  // name -> "driver, USB vid:pid" expected inside its detail
};

// Lays out class/tty/<name> for entry i as the input chooses: virtual, serial
// core, USB, or one of the broken shapes; notes what the list must show.
void plant(fuzz::reader& in, const fs::path& root, std::size_t i, std::size_t count, const std::string& name,
           expectation& want) {
  const fs::path cls = root / "class" / "tty" / name;
  std::uint8_t kind = count > 20 ? 1 : in.byte() % 7;
  const fs::path dev = root / "devices" / ("d" + std::to_string(i));
  const fs::path ttyDir = dev / "tty" / name;
  switch (kind) {
    case 0:  // virtual: no device behind it
      write(root / "devices/virtual/tty" / name / "dev", "4:1\n");
      link(cls, fs::path("../../devices/virtual/tty") / name);
      break;
    case 1: {  // serial core, with any type text
      std::string type = count > 20 ? "4" : in.text(4);
      write(ttyDir / "type", type);
      fs::create_directories(dev);
      link(ttyDir / "device", fs::path("../.."));
      link(cls, fs::path("../../devices") / ("d" + std::to_string(i)) / "tty" / name);
      if (attribute(type) != "0") want.listed.insert(name);
      break;
    }
    case 2: {  // a USB adapter: ids and product from the input, a driver link
      const fs::path usb = dev / "usb";
      const fs::path iface = usb / "1-1:1.0";
      std::string vid = in.text(6), pid = in.text(6), product = in.text(8);
      write(usb / "idVendor", vid);
      write(usb / "idProduct", pid);
      if (!product.empty()) write(usb / "product", product);
      std::string driver = word(in, 6);
      fs::create_directories(root / "bus/usb-serial/drivers" / driver);
      link(iface / "driver", fs::relative(root / "bus/usb-serial/drivers" / driver, iface));
      fs::create_directories(iface / "tty" / name);
      link(iface / "tty" / name / "device", fs::path("../.."));
      link(cls, fs::relative(iface / "tty" / name, cls.parent_path()));
      want.listed.insert(name);
      if (!attribute(vid).empty() && !attribute(pid).empty())
        want.usbIds[name] = driver + ", USB " + attribute(vid) + ":" + attribute(pid);
      break;
    }
    case 3:  // the device link dangles
      fs::create_directories(cls);
      link(cls / "device", "../../nowhere");
      break;
    case 4:  // the device link points at itself
      fs::create_directories(cls);
      link(cls / "device", "device");
      break;
    case 5:  // class/tty holds a plain file
      write(cls, in.text(4));
      break;
    default:  // the device lies outside the tree
      fs::create_directories(cls);
      link(cls / "device", "../../../..");
      want.listed.insert(name);
      break;
  }
}

void check(const std::vector<serial::Port>& ports, const expectation& want) {
  FUZZ_CHECK(ports.size() <= serial::maxListed);
  FUZZ_CHECK(ports.size() == std::min(want.listed.size(), serial::maxListed));
  std::set<std::string> got;
  std::map<std::string, std::uint64_t> lastOf;  // per alphabetic head, the last number seen
  for (const auto& p : ports) {
    FUZZ_CHECK(p.h == 0);
    FUZZ_CHECK(p.Name.starts_with("/dev/"));
    std::string name = p.Name.substr(5);
    FUZZ_CHECK(want.listed.count(name) == 1);
    FUZZ_CHECK(got.insert(name).second);
    if (auto s = split(name)) {
      auto [at, fresh] = lastOf.emplace(s->first, s->second);
      if (!fresh) FUZZ_CHECK(at->second < s->second);
      at->second = s->second;
    }
    if (auto u = want.usbIds.find(name); u != want.usbIds.end()) FUZZ_CHECK(p.Detail.starts_with(u->second));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::reader in(data, size);
  const fs::path root = scratch() / "sys";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root / "class" / "tty");
  fs::create_directories(root / "devices");

  std::uint8_t shape = in.byte();
  std::size_t count = (shape & 0xF0) == 0xF0 ? 60 + shape % 12 : shape % 10;

  expectation want;
  std::set<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = "tty" + word(in, 4);
    std::uint8_t number = in.byte();
    if (number & 0x80) name += ((number & 0x40) ? "0" : "") + std::to_string(number % 40);
    if (names.insert(name).second) plant(in, root, i, count, name, want);
  }

  auto ports = serial::listUnder(root.string());
  FUZZ_CHECK(ports.has_value());
  check(*ports, want);
  return 0;
}
