// The port list without the system: what is made of the registry's buffers,
// where the enumeration stops, and the sysfs stand-in read from fixture
// trees laid out like the kernel's.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "discovery.h"
#include "registry.h"
#include "support.h"
#include "sysfs.h"

namespace {

namespace fs = std::filesystem;

constexpr long errorNoMoreItems = 259;
constexpr long errorMoreData = 234;

std::u16string units(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// One value as RegEnumValueW would leave it in the buffers.
serial::registryValue value(const std::u16string& name, std::uint32_t nameLen, const std::u16string& data) {
  serial::registryValue v;
  name.copy(v.name, std::min<std::size_t>(name.size(), serial::registryValue::nameUnits));
  v.nameLen = nameLen;
  data.copy(v.data, std::min<std::size_t>(data.size(), serial::registryValue::dataUnits));
  v.dataSize = static_cast<std::uint32_t>(2 * std::min<std::size_t>(data.size() + 1, 256));
  v.type = 1;  // REG_SZ
  return v;
}

TEST(RegistryValue, NameAndDataDecoding) {
  struct row {
    const char* what;
    serial::registryValue v;
    std::string name, detail;
  };
  std::u16string full(256, u'7');
  full[0] = u'C';
  std::u16string dword = {0x0003, 0x0000};  // REG_DWORD 3: bytes 03 00 00 00
  std::u16string ascii = {0x4F43, 0x334D};  // REG_BINARY "COM3": bytes 43 4F 4D 33
  serial::registryValue asDword = value(u"\\Device\\Dword", 13, dword);
  asDword.type = 4;
  asDword.dataSize = 4;
  serial::registryValue asBinary = value(u"\\Device\\Bin", 11, ascii);
  asBinary.type = 3;
  // clang-format off
  std::vector<row> rows = {
      {"NUL-terminated data", value(u"\\Device\\Serial0", 15, u"COM3"), "COM3", "\\Device\\Serial0"},
      {"the name's returned length counts", value(u"\\Device\\Serial10", 14, u"COM1"), "COM1", "\\Device\\Serial"},
      {"a NUL in the name ends it early", value(std::u16string(u"AB\0CD", 5), 5, u"COM2"), "COM2", "AB"},
      {"data filling all 256 units", value(u"x", 1, full), "C" + std::string(255, '7'), "x"},
      {"a surrogate pair and a lone surrogate", value(u"\xD83D\xDE00\xDC00", 3, u"COM\xD800" u"5"),
       "COM\xEF\xBF\xBD" "5", "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
      {"Cyrillic", value(u"\\Device\\Порт", 12, u"COM4"), "COM4", "\\Device\\Порт"},
      {"a DWORD is read as text", std::move(asDword), "\x03", "\\Device\\Dword"},
      {"binary bytes are read as UTF-16", std::move(asBinary), "\xE4\xBD\x83\xE3\x8D\x8D", "\\Device\\Bin"},
      {"no data at all", value(u"\\Device\\Empty", 13, u""), "", "\\Device\\Empty"},
  };
  // clang-format on
  for (const auto& r : rows) {
    serial::Port p = serial::registryPort(r.v);
    EXPECT_EQ(p.Name, r.name) << r.what;
    EXPECT_EQ(p.Detail, r.detail) << r.what;
    EXPECT_EQ(p.h, 0) << r.what;
  }
}

// A registry key as RegEnumValueW shows it: values in order, buffers too
// small for a name over 511 characters or data over 512 bytes.
struct fakeKey {
  std::vector<std::pair<std::u16string, std::u16string>> values;
  std::vector<std::uint32_t> asked{};

  long operator()(std::uint32_t index, serial::registryValue& v) {
    asked.push_back(index);
    // Every call gets fresh, zero-filled buffers with their full sizes.
    EXPECT_EQ(v.nameLen, 512u);
    EXPECT_EQ(v.dataSize, 512u);
    EXPECT_EQ(v.type, 0u);
    EXPECT_EQ(std::u16string(v.name, 512), std::u16string(512, u'\0'));
    EXPECT_EQ(std::u16string(v.data, 256), std::u16string(256, u'\0'));
    if (index >= values.size()) return errorNoMoreItems;
    const auto& [name, data] = values[index];
    if (name.size() > 511 || 2 * data.size() > 512) return errorMoreData;
    name.copy(v.name, name.size());
    v.nameLen = static_cast<std::uint32_t>(name.size());
    data.copy(v.data, data.size());  // written without its NUL
    v.dataSize = static_cast<std::uint32_t>(2 * data.size());
    v.type = 1;
    return 0;
  }
};

std::vector<std::string> names(const std::vector<serial::Port>& ports) {
  std::vector<std::string> out;
  for (const auto& p : ports) out.push_back(p.Name);
  return out;
}

TEST(RegistryEnumeration, StopRules) {
  {
    fakeKey empty;
    EXPECT_TRUE(serial::registryPorts(std::ref(empty)).empty());
    EXPECT_EQ(empty.asked, std::vector<std::uint32_t>{0});
  }
  {
    // Nothing carries over: COM2 after COM10 is not read as COM20.
    fakeKey key{{{u"\\Device\\Serial0", u"COM10"}, {u"\\Device\\VCP0", u"COM2"}}};
    auto ports = serial::registryPorts(std::ref(key));
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].Name, "COM10");
    EXPECT_EQ(ports[1].Name, "COM2");
    EXPECT_EQ(ports[1].Detail, "\\Device\\VCP0");
  }
  {
    fakeKey seventy;
    for (int i = 0; i < 70; ++i)
      seventy.values.push_back(
          {units("\\Device\\Serial" + std::to_string(i)), units("COM" + std::to_string(i + 1))});
    auto ports = serial::registryPorts(std::ref(seventy));
    ASSERT_EQ(ports.size(), 64u);
    EXPECT_EQ(ports.front().Name, "COM1");
    EXPECT_EQ(ports.back().Name, "COM64");
    EXPECT_EQ(ports.back().Detail, "\\Device\\Serial63");
    EXPECT_EQ(seventy.asked.size(), 64u) << "index 64 is never asked for";
  }
  {
    fakeKey longName{
        {{u"a", u"COM1"}, {u"b", u"COM2"}, {std::u16string(600, u'n'), u"COM3"}, {u"d", u"COM4"}}};
    EXPECT_EQ(names(serial::registryPorts(std::ref(longName))), (std::vector<std::string>{"COM1", "COM2"}));
    fakeKey bigData{{{u"a", u"COM1"}, {u"b", std::u16string(257, u'9')}, {u"c", u"COM3"}}};
    EXPECT_EQ(names(serial::registryPorts(std::ref(bigData))), std::vector<std::string>{"COM1"});
  }
}

TEST(RegistryEnumeration, OpenFailureIsPlainText) {
  serial::Error e = serial::registryError(2);
  EXPECT_EQ(e.Message(), "порты в реестре не читаются (код 2)");
  EXPECT_FALSE(e.Is(2)) << "the code is only in the text";
  EXPECT_EQ(serial::registryError(-1).Message(), "порты в реестре не читаются (код 4294967295)");
}

// A sysfs tree in a temporary directory: device directories, class/tty links
// and driver links, relative like the kernel's.
class sysfs {
 public:
  explicit sysfs(const std::string& root) : root_(root) {}

  void file(const std::string& path, const std::string& text) const {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path) << text;
  }
  void link(const std::string& at, const std::string& to) const {
    fs::path where = root_ / at;
    fs::create_directories(where.parent_path());
    fs::create_directories(root_ / to);
    fs::create_symlink(fs::relative(root_ / to, where.parent_path()), where);
  }
  void driver(const std::string& dev, const std::string& bus, const std::string& name) const {
    link(dev + "/driver", "bus/" + bus + "/drivers/" + name);
  }
  // A tty below its device, listed in class/tty; type is the serial-core
  // port type, "" for ttys that have none (USB adapters).
  void tty(const std::string& dev, const std::string& name, const std::string& type = "") const {
    std::string dir = dev + "/tty/" + name;
    file(dir + "/dev", "188:0\n");
    if (!type.empty()) file(dir + "/type", type + "\n");
    link(dir + "/device", dev);
    link("class/tty/" + name, dir);
  }
  // A USB device with its ids and, unless empty, its product string.
  void usb(const std::string& dev, const std::string& vid, const std::string& pid,
           const std::string& product) const {
    file(dev + "/idVendor", vid + "\n");
    file(dev + "/idProduct", pid + "\n");
    if (!product.empty()) file(dev + "/product", product + "\n");
  }
  void virtualTty(const std::string& name) const {
    file("devices/virtual/tty/" + name + "/dev", "4:1\n");
    link("class/tty/" + name, "devices/virtual/tty/" + name);
  }

 private:
  fs::path root_;
};

const std::string usbHub = "devices/pci0000:00/0000:00:14.0/usb1";

// The usual suspects: a CH340 adapter, an FTDI cable, an Arduino on cdc_acm,
// a CP2102 without a product string, the on-board UART (serial-base layout of
// current kernels), and legacy 8250 slots with no UART behind them, in both
// the current and the older layout.
void usualSuspects(const sysfs& s) {
  s.usb(usbHub + "/1-1", "1a86", "7523", "USB Serial");
  s.driver(usbHub + "/1-1/1-1:1.0", "usb", "ch341");
  s.driver(usbHub + "/1-1/1-1:1.0/ttyUSB0", "usb-serial", "ch341-uart");
  s.tty(usbHub + "/1-1/1-1:1.0/ttyUSB0", "ttyUSB0");

  s.usb(usbHub + "/1-2", "0403", "6001", "FT232R USB UART");
  s.driver(usbHub + "/1-2/1-2:1.0/ttyUSB1", "usb-serial", "ftdi_sio");
  s.tty(usbHub + "/1-2/1-2:1.0/ttyUSB1", "ttyUSB1");

  s.usb(usbHub + "/1-3", "2341", "0043", "Arduino Uno");
  s.driver(usbHub + "/1-3/1-3:1.0", "usb", "cdc_acm");
  s.tty(usbHub + "/1-3/1-3:1.0", "ttyACM0");

  s.usb(usbHub + "/1-4", "10c4", "ea60", "");
  s.driver(usbHub + "/1-4/1-4:1.0/ttyUSB2", "usb-serial", "cp210x");
  s.tty(usbHub + "/1-4/1-4:1.0/ttyUSB2", "ttyUSB2");

  s.driver("devices/pnp0/00:00", "pnp", "serial");
  s.driver("devices/pnp0/00:00/00:00:0", "serial-base", "ctrl");
  s.driver("devices/pnp0/00:00/00:00:0/00:00:0.0", "serial-base", "port");
  s.tty("devices/pnp0/00:00/00:00:0/00:00:0.0", "ttyS0", "4");

  s.driver("devices/platform/serial8250", "platform", "serial8250");
  s.driver("devices/platform/serial8250/serial8250:0", "serial-base", "ctrl");
  s.driver("devices/platform/serial8250/serial8250:0/serial8250:0.1", "serial-base", "port");
  s.tty("devices/platform/serial8250/serial8250:0/serial8250:0.1", "ttyS1", "0");
  s.tty("devices/platform/serial8250", "ttyS3", "0");  // older kernels: the tty hangs off the platform device

  for (auto n : {"console", "ptmx", "tty", "tty0", "tty1"}) s.virtualTty(n);
}

struct listed {
  std::string name, detail;
  bool operator==(const listed&) const = default;
};
void PrintTo(const listed& l, std::ostream* os) { *os << l.name << " | " << l.detail; }

std::vector<listed> flat(const std::vector<serial::Port>& ports) {
  std::vector<listed> out;
  for (const auto& p : ports) out.push_back({p.Name, p.Detail});
  return out;
}

TEST(SysfsList, RealPortsWithDriverAndUsbIds) {
  support::tempDir dir;
  usualSuspects(sysfs(dir.path()));

  auto ports = serial::listUnder(dir.path());
  ASSERT_TRUE(ports.has_value()) << ports.error().Message();
  EXPECT_EQ(flat(*ports), (std::vector<listed>{
                              {"/dev/ttyACM0", "cdc_acm, USB 2341:0043, Arduino Uno"},
                              {"/dev/ttyS0", "serial"},
                              {"/dev/ttyUSB0", "ch341-uart, USB 1a86:7523, USB Serial"},
                              {"/dev/ttyUSB1", "ftdi_sio, USB 0403:6001, FT232R USB UART"},
                              {"/dev/ttyUSB2", "cp210x, USB 10c4:ea60"},
                          }));
  for (const auto& p : *ports) EXPECT_EQ(p.h, 0);
  // The Arduino comes first in the list and is the lamp's likeliest board.
  EXPECT_EQ(quorvel::guess(*ports), "/dev/ttyACM0");
}

TEST(SysfsList, CH340AloneIsGuessedAmongPlainPorts) {
  support::tempDir dir;
  sysfs s(dir.path());
  s.driver("devices/pnp0/00:00", "pnp", "serial");
  s.tty("devices/pnp0/00:00", "ttyS0", "4");
  s.usb(usbHub + "/1-1", "1a86", "7523", "USB2.0-Ser!");
  s.driver(usbHub + "/1-1/1-1:1.0/ttyUSB0", "usb-serial", "ch341-uart");
  s.tty(usbHub + "/1-1/1-1:1.0/ttyUSB0", "ttyUSB0");
  s.usb(usbHub + "/1-2", "0403", "6001", "");
  s.driver(usbHub + "/1-2/1-2:1.0/ttyUSB1", "usb-serial", "ftdi_sio");
  s.tty(usbHub + "/1-2/1-2:1.0/ttyUSB1", "ttyUSB1");

  auto ports = serial::listUnder(dir.path());
  ASSERT_TRUE(ports.has_value());
  ASSERT_EQ(ports->size(), 3u);
  EXPECT_EQ(quorvel::guess(*ports), "/dev/ttyUSB0");
}

TEST(SysfsList, AtMost64InNumericOrder) {
  support::tempDir dir;
  sysfs s(dir.path());
  for (int i = 69; i >= 0; --i) {
    std::string n = std::to_string(i);
    std::string dev = usbHub + "/1-" + n + "/1-" + n + ":1.0/ttyUSB" + n;
    s.usb(usbHub + "/1-" + n, "1a86", "7523", "");
    s.driver(dev, "usb-serial", "ch341-uart");
    s.tty(dev, "ttyUSB" + n);
  }
  auto ports = serial::listUnder(dir.path());
  ASSERT_TRUE(ports.has_value());
  ASSERT_EQ(ports->size(), 64u);
  for (std::size_t i = 0; i < ports->size(); ++i)
    EXPECT_EQ((*ports)[i].Name, "/dev/ttyUSB" + std::to_string(i));
}

TEST(SysfsList, ATreeWithoutADevicesFolderStillLists) {
  // Only the walks up from a device stop at devices/; without one they stop
  // at the root, and the ports are listed all the same.
  support::tempDir dir;
  sysfs s(dir.path());
  s.driver("bus-only/usb1/1-1:1.0/ttyUSB0", "usb-serial", "ch341-uart");
  s.tty("bus-only/usb1/1-1:1.0/ttyUSB0", "ttyUSB0");
  auto ports = serial::listUnder(dir.path());
  ASSERT_TRUE(ports.has_value());
  EXPECT_EQ(flat(*ports), (std::vector<listed>{{"/dev/ttyUSB0", "ch341-uart"}}));
}

TEST(SysfsList, NothingOrNoSysfs) {
  support::tempDir dir;
  sysfs s(dir.path());
  for (auto n : {"console", "tty0"}) s.virtualTty(n);
  s.driver("devices/platform/serial8250", "platform", "serial8250");
  s.tty("devices/platform/serial8250", "ttyS0", "0");
  auto none = serial::listUnder(dir.path());
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  auto missing = serial::listUnder(dir.file("no-such-root"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(),
            "папка " + dir.file("no-such-root") + "/class/tty не читается: нет такого файла или устройства");
  EXPECT_TRUE(missing.error().Is(ENOENT));
}

}  // namespace
