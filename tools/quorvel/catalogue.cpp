#include "catalogue.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "format.h"

namespace quorvel {

using console::format;

namespace {

constexpr std::string_view lf = "\n";
constexpr std::string_view crlf = "\r\n";

// A row whose bytes are the text's own bytes; the row gets its own copy.
void add(std::vector<candidate>& list, std::string_view dialect, std::string_view label,
         std::string_view text, std::string_view end = {}) {
  serial::Bytes send(text.begin(), text.end());
  send.insert(send.end(), end.begin(), end.end());
  list.push_back({std::string(dialect), std::string(label), std::move(send)});
}

// One row per value, each sending that single byte itself (not its digits),
// labelled 0x01, 0x0A, 0xFF.
void addRawBytes(std::vector<candidate>& list, std::initializer_list<std::uint8_t> values) {
  for (auto v : values) list.push_back({"байт", format("0x%02X", v), serial::Bytes{v}});
}

}  // namespace

std::vector<candidate> catalogue() {
  std::vector<candidate> list;
  list.reserve(38);

  // Questions a board might answer, which tells us it is listening at all.
  add(list, "вопрос", "?", "?", crlf);
  add(list, "вопрос", "help", "help", crlf);
  add(list, "вопрос", "HELP", "HELP", crlf);
  add(list, "вопрос", "AT", "AT", crlf);
  add(list, "вопрос", "V (version)", "V", crlf);

  // Single letters taken for a colour, bare and then with LF.
  struct letter {
    std::string_view ch, colour;
  };
  for (auto [ch, colour] : {letter{"R", "красный"}, letter{"G", "зелёный"}, letter{"B", "синий"},
                            letter{"Y", "жёлтый"}, letter{"W", "белый"}, letter{"O", "выключить"}}) {
    std::string label = std::string(ch) + " — " + std::string(colour);
    add(list, "буква", label, ch);
    add(list, "буква+перевод строки", label, ch, lf);
  }

  // Digits, bare and then with LF.
  for (std::string_view digit : {"1", "2", "3", "0"}) {
    add(list, "цифра", digit, digit);
    add(list, "цифра+перевод строки", digit, digit, lf);
  }

  // Words, each ended by CR LF.
  for (std::string_view word : {"RED", "GREEN", "BLUE", "OFF", "ON"}) add(list, "слово", word, word, crlf);

  addRawBytes(list, {0x01, 0x02, 0x03, 0x04, 0x05});

  // Colour codes for red, each ended by LF.
  for (std::string_view code : {"#FF0000", "255,0,0", "R255G000B000"}) add(list, "цвет", code, code, lf);

  return list;
}

std::vector<candidate> offCatalogue() {
  std::vector<candidate> list;
  list.reserve(55);

  // Black in the colour notations of the full catalogue and a few more.
  add(list, "цвет", "#000000", "#000000", lf);
  add(list, "цвет", "#000000 (CRLF)", "#000000", crlf);
  for (std::string_view code : {"000000", "0,0,0", "0 0 0", "R000G000B000", "R0G0B0", "rgb(0,0,0)"})
    add(list, "цвет", code, code, lf);

  // Zero brightness.
  add(list, "яркость", "0%", "0%", lf);
  add(list, "яркость", "BRIGHT 0", "BRIGHT 0", crlf);
  add(list, "яркость", "DIM 0", "DIM 0", crlf);

  // Words, each with LF and then with CR LF; the label says which.
  for (std::string_view word : {"OFF", "off", "Off", "BLACK", "CLEAR", "NONE", "STOP", "RESET"}) {
    add(list, "слово", std::string(word) + " (LF)", word, lf);
    add(list, "слово", std::string(word) + " (CRLF)", word, crlf);
  }

  // Single characters, bare, with LF and with CR LF; the digit zero counts
  // as a letter here.
  for (std::string_view ch : {"O", "o", "X", "x", "0", "N", "Q"}) {
    add(list, "буква", ch, ch);
    add(list, "буква+LF", ch, ch, lf);
    add(list, "буква+CRLF", ch, ch, crlf);
  }

  addRawBytes(list, {0x00, 0x06, 0x07, 0x08, 0x09, 0x0A, 0xFF});

  return list;
}

}  // namespace quorvel
