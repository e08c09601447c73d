// Keeps passwords out of the bridge's log, in the texts sent and in the data
// received alike. A line is masked when it is (in any case, with any blanks,
// after optional message tags and prefix):
//
//   PASS, OPER or AUTHENTICATE with arguments;
//   PRIVMSG, NOTICE or SQUERY to a target list that holds a service (NickServ,
//   ChanServ, any nick ending in "Serv", optionally "@server"), or one of the
//   service aliases NS, CS, NICKSERV, CHANSERV, followed by a service word:
//   IDENTIFY, ID, LOGIN, REGISTER, GHOST, RECOVER, RELEASE or SET PASSWORD.
//
// The command, the targets and the service word stay readable; everything
// after them up to the line's end becomes kSecretMask (an account name too:
// for some service words the first argument is the password). Only the log
// text is masked; the bytes on the wire and in the list are never touched.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nuvik::link {

// The mask that stands for a hidden argument (its length tells nothing).
inline constexpr std::string_view kSecretMask = "****";

// `text` with every line (CR and LF separate lines and are kept) masked.
std::string MaskSecrets(std::string_view text);

// Masks a byte stream that comes in pieces, such as the arrivals of one
// connection: a line split across pieces is masked as the whole line would
// be (the masked pieces joined give MaskSecrets of the whole text). It keeps
// the start of the unfinished line for that; Reset() forgets it when a new
// stream begins.
class StreamMask {
 public:
  // The log text of the next piece, as parts to be written one after the
  // other: views of `piece` and kSecretMask, appended to `parts`. A piece
  // with nothing to mask is one part, the piece itself: a flood's arrivals
  // of megabytes are never copied for the log.
  void Mask(std::string_view piece, std::vector<std::string_view>& parts);
  // The same, joined.
  std::string Mask(std::string_view piece);
  void Reset();

 private:
  // Where a line's secret starts is settled by its first words; a line
  // longer than this (more than any IRC line, tags included: 8191 + 512)
  // is judged on its first kKeptBytes.
  static constexpr std::size_t kKeptBytes = 16 * 1024;

  // Calls `append` with each part of the piece's log text in turn.
  template <typename Append>
  void MaskPiece(std::string_view piece, Append append);

  std::string head_;        // the unfinished line's first bytes
  std::size_t length_ = 0;  // the unfinished line's length so far
};

}  // namespace nuvik::link
