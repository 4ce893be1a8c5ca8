// One log, line by line: the pieces fed are cut at line feeds, each line is
// cleaned of its byte-order mark and CR and handed to the part of the run it
// belongs to (run_state.h); at the end, an unfinished last line is weighed
// and the run's ending told.
#include "reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "logline.h"
#include "run_state.h"
#include "text.h"

namespace logbook {

namespace {

// A line mixed into a run's content hash, eight bytes at a time (a byte at a
// time was a tenth of the whole report's time), then its length, so that
// where one line ends and the next begins counts too. The same pass finds
// the first and the last byte that is not ASCII (npos when there is none):
// only what lies between needs a look for bad UTF-8, and in a row that is
// its dialect, not its long rendering.
std::uint64_t withLine(std::uint64_t h, std::string_view line, std::size_t& first, std::size_t& last) {
  constexpr std::uint64_t k = 0x9E3779B97F4A7C15ULL;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  first = last = std::string_view::npos;
  auto byte = [&](std::size_t j) {
    if (static_cast<unsigned char>(line[j]) & 0x80) {
      if (first == std::string_view::npos) first = j;
      last = j;
    }
  };
  auto word = [&](std::size_t at) {
    std::uint64_t w;
    std::memcpy(&w, line.data() + at, 8);
    if (std::uint64_t m = w & high) {
      if constexpr (std::endian::native == std::endian::little) {
        // The lowest set bit is the first byte in memory.
        if (first == std::string_view::npos) first = at + std::countr_zero(m) / 8;
        last = at + (63 - std::countl_zero(m)) / 8;
      } else {
        for (std::size_t j = at; j < at + 8; ++j) byte(j);
      }
    }
    h = (h ^ w) * k;
  };
  if (line.size() >= 8) {
    std::size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) word(i);
    if (i < line.size()) word(line.size() - 8);  // the last bytes, in a word that overlaps the one before
  } else {
    std::uint64_t w = 0;
    for (std::size_t j = 0; j < line.size(); ++j) {
      byte(j);
      w = (w << 8) | static_cast<unsigned char>(line[j]);
    }
    h = (h ^ w) * k;
  }
  h = (h ^ line.size()) * k;
  return h ^ (h >> 29);
}

// Whether a line is UTF-8, looking only at the part that is not ASCII.
bool validLine(std::string_view line, std::size_t first, std::size_t last) {
  return first == std::string_view::npos || text::validUtf8(line.substr(first, last + 1 - first));
}

}  // namespace

struct logReader::state : readerState {};

logReader::logReader(std::string file) : s_(std::make_unique<state>()) { s_->r.file = std::move(file); }
logReader::~logReader() = default;

void logReader::feed(std::string_view bytes) {
  if (done()) return;
  if (!bytes.empty()) any_ = true;
  if (!headSeen_) {
    // Two bytes tell whether the file starts with a UTF-16 mark.
    std::size_t take = std::min(bytes.size(), 2 - head_.size());
    head_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (head_.size() < 2) return;
    headSeen_ = true;
    std::string head = std::move(head_);
    if (head == "\xFF\xFE" || head == "\xFE\xFF") {
      enc_ = head[0] == '\xFF' ? encoding::utf16le : encoding::utf16be;
      utf16_.emplace(enc_ == encoding::utf16be);
    } else {
      lines(head);
    }
  }
  if (utf16_) {
    decoded_.clear();
    utf16_->feed(bytes, decoded_);
    return lines(decoded_);
  }
  lines(bytes);
}

void logReader::lines(std::string_view bytes) {
  // Once a line has told that the file is no log, or no text, nothing after
  // it is read, wherever the piece it came in ends.
  while (!bytes.empty() && !done()) {
    auto lf = bytes.find('\n');
    std::string_view piece = bytes.substr(0, lf);
    // Past the cap the line's bytes are passed over up to its line feed:
    // what is kept of one line never grows beyond the cap.
    if (partial_.size() + piece.size() > lineCap) {
      piece = piece.substr(0, lineCap - partial_.size());
      cut_ = true;
    }
    if (lf == std::string_view::npos) {
      partial_.append(piece);
      return;
    }
    if (cut_) ++s_->r.linesCut, cut_ = false;
    if (partial_.empty()) {
      line(piece, true);
    } else {
      partial_.append(piece);
      std::string whole = std::move(partial_);
      partial_.clear();
      line(whole, true);
    }
    bytes.remove_prefix(lf + 1);
  }
}

void logReader::line(std::string_view text, bool terminated) {
  readerState& s = *s_;
  if (first_) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return notText("UTF-16");
  }
  // CR LF, and CR CR LF where a converter added a CR to a line that had one.
  if (terminated)
    while (text.ends_with('\r')) text.remove_suffix(1);
  // Blank lines before the first (a mail client's, an editor's) are no
  // part of the log.
  if (first_ && text.empty() && terminated) return;
  bool firstLine = first_;
  first_ = false;
  // A log's first line is always one of quorvel's own, and never ASCII: a
  // first line that is not UTF-8 is read in the one-byte code pages a
  // Russian Windows re-encodes to, and the one in which it reads as
  // quorvel's own line is the file's. Else a file that starts with bytes
  // that are no UTF-8 text, or with NUL bytes (UTF-16 without its mark, a
  // binary file), is not text at all. Further in, a line with a few bad
  // bytes (an answer typed in a terminal with another code page) is read
  // with those bytes replaced.
  std::string recoded;
  if (firstLine && enc_ == encoding::utf8 && !text::validUtf8(text)) {
    for (encoding e : {encoding::cp1251, encoding::cp866})
      if (logbook::startsLikeALog(fromCodePage(text, e))) {
        enc_ = e;
        break;
      }
  }
  if (enc_ == encoding::cp1251 || enc_ == encoding::cp866) {
    recoded = fromCodePage(text, enc_);
    text = recoded;
  }
  // The content, as the lines read: the same run whatever was done to its
  // line ends or its encoding; the same pass tells where a look for bad
  // UTF-8 is needed.
  std::size_t first, last;
  std::uint64_t content = withLine(s.r.content, text, first, last);
  std::string mended;
  if (!validLine(text, first, last)) {
    if (s.at == phase::start) return notText("не UTF-8");
    mended = text::replaceInvalid(text);
    text = mended;
    content = withLine(s.r.content, text, first, last);
    ++s.r.linesMended;
  }
  if (s.at == phase::start && text.find('\0') != std::string_view::npos)
    return notText("не текст: нулевые байты");
  // UTF-16 is taken only where it reads as a quorvel log.
  if (firstLine && utf16_ && !logbook::startsLikeALog(text)) return notText(encodingName(enc_));
  if (firstLine && enc_ != encoding::utf8) s.r.recoded = encodingName(enc_);
  s.r.content = content;

  // The log's own word that its writing failed here: the run went on, on
  // the console only.
  static const std::string_view logCutHead = logbook::pat().logCut.lits[0];
  if (s.at != phase::finished && s.at != phase::notALog && text.size() > 1 && text[1] == logCutHead[1] &&
      text.starts_with(logCutHead)) {
    if (auto f = logbook::fields(logbook::pat().logCut, text)) {
      s.r.incomplete = std::string((*f)[0]);
      s.at = phase::finished;
      s.r.end = ending::incomplete;
      return;
    }
  }

  switch (s.at) {
    case phase::start:
    case phase::listing:
    case phase::noPorts:
    case phase::ports:
    case phase::afterList: return listLine(s, text);
    case phase::openFailed: s.r.advice = text; return endAs(s, ending::openFailed);
    case phase::opened: return openedLine(s, text);
    case phase::send: return sendLine(s, text);
    case phase::manual: return manualLine(s, text);
    case phase::sweep: return sweepLine(s, text);
    case phase::finished:
    case phase::notALog: return;
  }
}

record logReader::finish() {
  if (!headSeen_) {  // a file of one byte
    headSeen_ = true;
    std::string head = std::move(head_);
    lines(head);
  }
  bool cutTail = false;
  if (!done() && !partial_.empty()) {
    // The last line has no line end: a mail client may have dropped the
    // final LF, or the file was cut inside the line. The line counts only
    // when it completes the run; a line cut short could read as something
    // else ("Открыт COM5 на 96"). A character cut in two at the very end is
    // the cut, not a wrong encoding.
    std::string raw = std::move(partial_);
    partial_.clear();
    std::string whole = raw.substr(0, raw.size() - text::incompleteTail(raw));
    state before = *s_;
    phase was = s_->at;
    bool wasFirst = first_;
    line(whole, false);
    // A port line can't be told from one cut short; it counts, so a -list
    // log that lost its last line feed is still a -list log.
    bool completes = s_->at == phase::finished || (was == phase::noPorts && s_->at == phase::afterList) ||
                     (was == phase::ports && s_->at == phase::ports && s_->list.size() > before.list.size());
    if (bad_.empty() && !completes) {
      *s_ = std::move(before);
      cutTail = true;
      if (wasFirst && logbook::startsLikeALog(raw)) s_->at = phase::listing;
    }
  }

  record r = std::move(s_->r);
  if (cut_) ++r.linesCut;
  // "Nothing changed" from a sweep some of whose rows never went out is no
  // answer: the lamp did not see them.
  if (r.verdict && r.verdict->what == verdictFound::nothing && r.notSent > 0) {
    r.verdict.reset();
    r.noVerdict = unrecorded::notCounted;
  }
  if (!bad_.empty()) {
    r.end = ending::unreadable;
    r.problem = bad_;
    return r;
  }
  if (!any_) {
    r.end = ending::empty;
    return r;
  }
  switch (s_->at) {
    case phase::finished: break;
    case phase::start:
    case phase::notALog: r.end = ending::notALog; break;
    case phase::ports: r.end = s_->list.empty() || cutTail ? ending::cutOff : ending::listOnly; break;
    case phase::afterList:
      r.end = s_->blankAfterList || cutTail || r.reached != stage::ports ? ending::cutOff : ending::listOnly;
      break;
    default: r.end = ending::cutOff; break;
  }
  return r;
}

bool logReader::done() const { return !bad_.empty() || s_->at == phase::notALog; }

void logReader::notText(std::string_view why) { bad_ = why; }

record logReader::fail(std::string why) {
  record r = std::move(s_->r);
  r.end = ending::unreadable;
  r.problem = std::move(why);
  return r;
}

record readLog(std::string file, std::string_view bytes) {
  logReader reader(std::move(file));
  reader.feed(bytes);
  return reader.finish();
}

}  // namespace logbook
