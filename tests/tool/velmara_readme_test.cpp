// The README's examples of the velmara command run as written, in order, in an empty folder.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tool/tool_harness.h"

// The README's paths and quoting are a Linux shell's.
#ifndef _WIN32
namespace {

using VelmaraReadme = ToolTest;

// A shell line's words: quotes kept together, a word starting with # ends the line.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string w;
  bool inWord = false;
  char quote = 0;
  for (char c : line) {
    if (quote) {
      if (c == quote) quote = 0;
      else w += c;
    } else if (c == '\'' || c == '"') {
      quote = c, inWord = true;
    } else if (c == ' ') {
      if (inWord) words.push_back(w), w.clear(), inWord = false;
    } else if (c == '#' && !inWord) {
      break;
    } else {
      w += c, inWord = true;
    }
  }
  if (inWord) words.push_back(w);
  return words;
}

}  // namespace

TEST_F(VelmaraReadme, ExamplesRunAsWritten) {
  std::ifstream f(VELMARA_SOURCE_DIR "/README.md");
  ASSERT_TRUE(f);
  std::string line;
  bool inSection = false;
  int ran = 0;
  while (std::getline(f, line)) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## The velmara command";
    if (!inSection || line.rfind("    velmara ", 0) != 0) continue;
    std::vector<std::string> words = Words(line.substr(4));
    words.erase(words.begin());
    RunResult r = Run(words);
    EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
    ran++;
  }
  EXPECT_GT(ran, 0);
  EXPECT_TRUE(Exists("var-04.png"));
}
#endif
