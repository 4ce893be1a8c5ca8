// One log, line by line: the pieces fed are cut at line feeds, each line is
// cleaned of its byte-order mark and CR and handed to the part of the run it
// belongs to (run_state.h); at the end, an unfinished last line is weighed
// and the run's ending told.
#include "reader.h"

#include <algorithm>

#include "logline.h"
#include "run_state.h"
#include "text.h"

namespace report {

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
  while (!bytes.empty()) {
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
    if (done()) return;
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
  std::string mended;
  if (!text::validUtf8(text)) {
    if (s.at == phase::start) return notText("не UTF-8");
    mended = text::replaceInvalid(text);
    text = mended;
    ++s.r.linesMended;
  }
  if (s.at == phase::start && text.find('\0') != std::string_view::npos)
    return notText("не текст: нулевые байты");
  // UTF-16 is taken only where it reads as a quorvel log.
  if (firstLine && utf16_ && !logbook::startsLikeALog(text)) return notText(encodingName(enc_));
  if (firstLine && enc_ != encoding::utf8) s.r.recoded = encodingName(enc_);

  // The content, as the lines read: the same run whatever was done to its
  // line ends or its encoding (FNV-1a, 64 bits).
  for (char c : text) s.r.content = (s.r.content ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  s.r.content = (s.r.content ^ '\n') * 0x100000001B3ULL;

  // The log's own word that its writing failed here: the run went on, on
  // the console only.
  if (s.at != phase::finished && s.at != phase::notALog) {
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

}  // namespace report
