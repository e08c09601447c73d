#include "window/display_text.h"

namespace nuvik::window {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at `at` (0 when the byte there does not
// start one), with its code point. Overlong forms, surrogates and values
// above U+10FFFF are not valid.
std::size_t ValidSequence(std::string_view bytes, std::size_t at, char32_t* codePoint) {
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byteAt(at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  const unsigned char second = byteAt(at + 1);
  if (second < low || second > high) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byteAt(at + i))) return 0;
    value = (value << 6) | (byteAt(at + i) & 0x3F);
  }
  *codePoint = value;
  return length;
}

void AppendCodePoint(QString& out, char32_t codePoint) {
  if (codePoint > 0xFFFF) {
    out += QChar(QChar::highSurrogate(codePoint));
    out += QChar(QChar::lowSurrogate(codePoint));
  } else {
    out += QChar(static_cast<char16_t>(codePoint));
  }
}

// Control characters as escapes that every font can draw ("\r", "\n",
// "\x1B"); a tab stays a tab.
void Append(QString& out, char32_t codePoint) {
  if (codePoint == U'\r') {
    out += QStringLiteral("\\r");
  } else if (codePoint == U'\n') {
    out += QStringLiteral("\\n");
  } else if ((codePoint < 0x20 && codePoint != U'\t') || codePoint == 0x7F) {
    out += QStringLiteral("\\x") + QString::number(static_cast<unsigned>(codePoint), 16)
                                        .toUpper()
                                        .rightJustified(2, QLatin1Char('0'));
  } else {
    AppendCodePoint(out, codePoint);
  }
}

}  // namespace

QString DisplayText(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  std::size_t at = 0;
  while (at < bytes.size()) {
    const unsigned char byte = static_cast<unsigned char>(bytes[at]);
    char32_t codePoint = byte;
    std::size_t length = byte < 0x80 ? 1 : ValidSequence(bytes, at, &codePoint);
    if (length == 0) {
      codePoint = byte;  // Latin-1
      length = 1;
    }
    Append(out, codePoint);
    at += length;
  }
  return out;
}

}  // namespace nuvik::window
