// The source header: adding it, splitting a text at it, and stripping line
// breaks. Pure text operations.
#include <gtest/gtest.h>

#include "file/file.h"

namespace nuvik {
namespace {

TEST(SourceHeaderTest, AddSourceHeader) {
  struct {
    std::string computer, text, result;
  } cases[] = {
      {"PC1", "DO x", "SET SOURCE = PC1\r\nDO x"},
      {"", "DO x", "SET SOURCE = 0.0.0.0\r\nDO x"},
      {"   ", "DO x", "SET SOURCE = 0.0.0.0\r\nDO x"},
      {" PC1 ", " text ", "SET SOURCE =  PC1 \r\n text "},  // nothing trimmed
      {"PC1", "", ""},
      {"PC1", "    ", ""},
      {"", "  ", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AddSourceHeader(c.computer, c.text), c.result) << c.computer << "|" << c.text;
}

// The header word is matched without regard to case at the start of the first line. The source is
// the text after the first '=', trimmed. The body is trimmed, then one CR LF is dropped at each
// end.
TEST(SourceHeaderTest, SplitSourceHeader) {
  struct {
    const char* name;
    std::string text;
    TextPair split;
  } cases[] = {
      {"header and one line read back", "SET SOURCE = PC1\r\n!\r\n", {"PC1", "!"}},
      {"blanks around the computer", "SET SOURCE =   PC 1  \r\nbody", {"PC 1", "body"}},
      {"empty line after the header", "SET SOURCE = PC1\r\n\r\ntext\r\n", {"PC1", "text"}},
      {"only one pair dropped at each end", "SET SOURCE = A\r\n\r\n\r\nx\r\n\r\n",
       {"A", "\r\nx\r\n"}},
      {"blanks before the final pair stay", "SET SOURCE = A\r\nx  \r\n", {"A", "x  "}},
      {"body trimmed before the pairs go", "SET SOURCE = A\r\n  \r\nx\r\n  ", {"A", "x"}},
      {"small letters", "set source = pc\r\nx", {"pc", "x"}},
      {"mixed case", "Set Source = pc\r\nx", {"pc", "x"}},
      {"letters right after the header word", "SET SOURCEX=pc\r\nx", {"pc", "x"}},
      {"no computer", "SET SOURCE =\r\nx", {"", "x"}},
      {"nothing after the header", "SET SOURCE = A\r\n", {"A", ""}},
      {"no = on the first line", "SET SOURCE PC\r\nx", {"SET SOURCE PC", "x"}},
      {"a second = stays in the source", "SET SOURCE = a=b\r\nx", {"a=b", "x"}},
      {"no header", "hello\r\n", {"0.0.0.0", "hello\r\n"}},
      {"header word later", "x\r\nSET SOURCE = A\r\ny", {"0.0.0.0", "x\r\nSET SOURCE = A\r\ny"}},
      {"shorter than the header word", "SET", {"0.0.0.0", "SET"}},
      {"empty", "", {"0.0.0.0", ""}},
  };
  for (const auto& c : cases) {
    const std::optional<TextPair> split = SplitSourceHeader(c.text);
    // ASSERT stops at the first case that gives no result, so the dereference below is never
    // reached with nothing.
    ASSERT_TRUE(split) << c.name;
    EXPECT_EQ(*split, c.split) << c.name;
  }
}

TEST(SourceHeaderTest, MalformedHeadersFailToSplit) {
  // A header line with no CR LF ending it, or whose first line holds no '=' while a later line
  // does, gives no result.
  for (const std::string text : {"SET SOURCE = A", "SET SOURCE = A\rx", "SET SOURCE A\r\nB=C",
                                 "SET SOURCE\r\n="})
    EXPECT_FALSE(SplitSourceHeader(text)) << text;
}

TEST(SourceHeaderTest, StripLineBreaks) {
  // One CR LF is dropped at each end, then blanks are trimmed. A leading blank hides the pair, so
  // " \r\nx\r\n " keeps both pairs.
  const std::pair<std::string, std::string> cases[] = {
      {"\r\n", ""},
      {"\r\n\r\n", ""},
      {"\r\n word \r\n", "word"},
      {"\r\n\r\nx\r\n\r\n", "\r\nx\r\n"},
      {" \r\nx\r\n ", "\r\nx\r\n"},  // the pairs are looked for before trimming
      {"plain", "plain"},
  };
  for (const auto& [text, stripped] : cases) EXPECT_EQ(StripLineBreaks(text), stripped) << text;
}

}  // namespace
}  // namespace nuvik
