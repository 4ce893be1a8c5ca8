// The serial library's portable pieces: errors as values, the advice for a
// port that did not open (POSIX codes here), and the UTF-16 conversion.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "serial.h"
#include "utf16.h"

using serial::Error;

namespace {

const std::string busy =
    "Порт занят другой программой. Закройте утилиту подсветки от вендора (или её службу) и "
    "запустите снова — держать порт могут только двое сразу, и мы вторые.";
const std::string general =
    "Если порт виден в списке quorvel -list, укажите его явно: quorvel -port /dev/ttyUSB0";

bool startsWith(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

}  // namespace

TEST(SerialAdvice, MatchesCodesThroughWraps) {
  struct row {
    const char* what;
    Error err;
    std::string kind;  // busy, missing, rights, general
  };
  const row rows[] = {
      {"busy", Error::System(EBUSY), "busy"},
      {"busy, wrapped twice", Error::Wrap("open: ", Error::Wrap("/dev/ttyUSB0: ", Error::System(EBUSY))),
       "busy"},
      {"no such file", Error::System(ENOENT), "missing"},
      {"no device", Error::System(ENODEV), "missing"},
      {"no such device or address", Error::System(ENXIO), "missing"},
      {"missing, wrapped", Error::Wrap("open: ", Error::System(ENOENT)), "missing"},
      {"access", Error::System(EACCES), "rights"},
      {"not permitted", Error::System(EPERM), "rights"},
      {"other code", Error::System(EIO), "general"},
      {"invalid argument", Error::System(EINVAL), "general"},
      // Text carries no code, whatever it says.
      {"speed refused", Error::Text("SetCommState: " + serial::SystemMessage(EBUSY)), "general"},
      {"text", Error::Text("Device or resource busy"), "general"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string a = serial::Advice(r.err);
    if (r.kind == "busy") {
      EXPECT_EQ(a, busy);
    } else if (r.kind == "missing") {
      EXPECT_TRUE(startsWith(a, "Такого порта нет. ")) << a;
      EXPECT_NE(a.find("quorvel -list"), std::string::npos) << a;
      EXPECT_NE(a.find("/dev/ttyUSB0"), std::string::npos) << a;
    } else if (r.kind == "rights") {
      EXPECT_NE(a.find("sudo usermod -aG dialout $USER"), std::string::npos) << a;
      EXPECT_NE(a, general);
    } else {
      EXPECT_EQ(a, general);
    }
  }
}

TEST(SerialError, MessagesAndCodesAlongTheChain) {
  Error sys = Error::System(ENOENT);
  EXPECT_EQ(sys.Message(), serial::SystemMessage(ENOENT));
  EXPECT_EQ(sys.Code(), ENOENT);
  EXPECT_TRUE(sys.Is(ENOENT));
  EXPECT_FALSE(sys.Is(EBUSY));

  Error wrapped = Error::Wrap("a: ", Error::Wrap("b: ", Error::System(EINVAL)));
  EXPECT_EQ(wrapped.Message(), "a: b: " + serial::SystemMessage(EINVAL));
  EXPECT_FALSE(wrapped.Code().has_value());
  EXPECT_TRUE(wrapped.Is(EINVAL));
  EXPECT_FALSE(wrapped.Is(ENOENT));
  ASSERT_NE(wrapped.Cause(), nullptr);
  EXPECT_FALSE(wrapped.Cause()->Code().has_value());
  ASSERT_NE(wrapped.Cause()->Cause(), nullptr);
  EXPECT_EQ(wrapped.Cause()->Cause()->Code(), EINVAL);

  // A copy keeps the whole chain after the original is gone.
  std::optional<Error> copy;
  {
    Error original = Error::Wrap("open: ", Error::System(EBUSY));
    copy = original;
  }
  EXPECT_TRUE(copy->Is(EBUSY));
  EXPECT_EQ(copy->Message(), "open: " + serial::SystemMessage(EBUSY));

  Error text = Error::Text("SetCommState: x");
  EXPECT_EQ(text.Message(), "SetCommState: x");
  EXPECT_FALSE(text.Code().has_value());
  EXPECT_EQ(text.Cause(), nullptr);
}

TEST(SerialError, SystemMessageHasNoTrailingStop) {
  for (int code : {ENOENT, EBUSY, EACCES, EIO, 99999}) {
    std::string m = serial::SystemMessage(code);
    ASSERT_FALSE(m.empty()) << code;
    EXPECT_NE(m.back(), '.') << m;
    EXPECT_NE(m.back(), '\n') << m;
  }
}

TEST(Utf16, RoundTripsText) {
  const std::string texts[] = {"", "COM7", "\\\\.\\COM12", "Привет, касса — ёлка",
                               "\xF0\x9F\x98\x80 lamp"};
  for (const auto& t : texts) {
    auto wide = serial::toUtf16(t);
    ASSERT_TRUE(wide) << t;
    EXPECT_EQ(serial::fromUtf16(wide->data(), wide->size()), t);
  }
  EXPECT_EQ(*serial::toUtf16("Ё"), u"\u0401");
  EXPECT_EQ(*serial::toUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
}

TEST(Utf16, BrokenInputBecomesReplacement) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct wideRow {
    std::u16string in;
    std::string out;
  };
  const wideRow wide[] = {
      {{0xD800, u'A'}, fffd + "A"},            // high surrogate without its low half
      {{u'A', 0xDC00}, "A" + fffd},            // low surrogate alone
      {{u'A', 0xD83D}, "A" + fffd},            // high surrogate at the very end
      {{0xDE00, 0xD83D}, fffd + fffd},         // halves in the wrong order
      {{u'A', 0, u'B'}, "A"},                  // stops at NUL
  };
  for (const auto& r : wide) EXPECT_EQ(serial::fromUtf16(r.in.data(), r.in.size()), r.out);

  struct narrowRow {
    std::string in;
    std::u16string out;
  };
  const narrowRow narrow[] = {
      {"\xFF" "A", u"\uFFFDA"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong '/'
      {"\xE2\x82", u"\uFFFD\uFFFD"},          // cut short
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  for (const auto& r : narrow) EXPECT_EQ(serial::toUtf16(r.in), r.out);
}

TEST(Utf16, NulIsRejectedUnlessAllowed) {
  const std::string withNul("COM7\0x", 6);
  EXPECT_FALSE(serial::toUtf16(withNul).has_value());
  auto kept = serial::toUtf16(withNul, true);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, std::u16string(u"COM7\0x", 6));
}
