// DTR and RTS when quorvel lets go of the port. A board that resets on DTR
// must see the program go, whatever the line's settings were before (also
// with HUPCL off, which putting the old settings back restores).
//
// A pseudo-terminal carries no modem lines: TIOCMGET, TIOCMBIS and TIOCMBIC
// fail on both of its ends, so the board can't see DTR fall. What can be
// seen honestly is what the real program asks of the kernel on the real
// pseudo-terminal, traced by strace: the drop of DTR and RTS, after which
// nothing raises them again, before the old settings go back and the port
// is closed. The board's side then shows the old settings (HUPCL included).
#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <vector>

#include "board.h"
#include "support.h"

namespace {

using lampsim::Board;

// HUPCL as the line has it now, looked at from a program that opens it.
std::optional<bool> hangsUpOnClose(const std::string& path) {
  auto t = support::lineSettings(path);
  if (!t) return std::nullopt;
  return (t->c_cflag & HUPCL) != 0;
}

void setHangUpOnClose(const std::string& path, bool on) {
  ASSERT_TRUE(support::changeLineSettings(
      path, [on](termios& t) { t.c_cflag = on ? t.c_cflag | HUPCL : t.c_cflag & ~HUPCL; }));
}

// The traced calls on the port (strace -y names it by path), in order.
std::vector<std::string> callsOn(const std::string& trace, const std::string& path) {
  std::vector<std::string> calls;
  for (const auto& l : support::lines(trace))
    if (l.find("<" + path + ">") != std::string::npos) calls.push_back(l);
  return calls;
}

TEST(ModemLines, DtrAndRtsDropBeforeTheOldSettingsGoBack) {
  for (bool hupcl : {false, true}) {
    SCOPED_TRACE(hupcl ? "HUPCL on before the run" : "HUPCL off before the run (-hupcl)");
    Board board({.kind = lampsim::dialect::words});
    support::tempDir dir;
    ASSERT_NO_FATAL_FAILURE(setHangUpOnClose(board.path(), hupcl));

    auto how = support::quorvelOn(board.path(), dir, {"-send", "RED\\r\\n"});
    const std::string trace = dir.file("trace");
    how.args.insert(how.args.begin(), {"strace", "-f", "-qq", "-y", "-e", "trace=ioctl,close", "-e",
                                       "signal=none", "-o", trace});
    // A sanitized build's leak check can't run under ptrace and would fail the run.
    how.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    auto r = support::run(how);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(board.waitForClose(std::chrono::seconds(5)));

    auto calls = callsOn(support::readFile(trace).value_or(""), board.path());
    ASSERT_FALSE(calls.empty()) << "strace saw nothing on the port:\n" << r.err;
    auto find = [&](const std::string& what, std::size_t from) {
      for (std::size_t i = from; i < calls.size(); ++i)
        if (calls[i].find(what) != std::string::npos) return i;
      return calls.size();
    };
    const std::size_t raised = find("TIOCMBIS, [TIOCM_DTR|TIOCM_RTS]", 0);
    ASSERT_LT(raised, calls.size()) << "DTR was never raised";
    const std::size_t dropped = find("TIOCMBIC, [TIOCM_DTR|TIOCM_RTS]", raised);
    ASSERT_LT(dropped, calls.size()) << "DTR and RTS were not dropped at the close";
    EXPECT_EQ(find("TIOCMBIS", dropped), calls.size()) << "raised again after the drop";
    EXPECT_EQ(find("TIOCMSET", dropped), calls.size()) << "set again after the drop";
    const std::size_t restored = find("TCSETS", dropped);
    EXPECT_LT(restored, calls.size()) << "the old settings were not put back after the drop";
    EXPECT_LT(find("close(", restored), calls.size()) << "not closed after that";
    EXPECT_EQ(hangsUpOnClose(board.path()), hupcl) << "the rest of the settings not as before";
  }
}

}  // namespace
