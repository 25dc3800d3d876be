/*
 * Checks the two URI conversions against fixed pairs and against each other. A table drives the
 * decoding, with nullopt for each URI that must be refused, and literal strings check the
 * encoding. A round trip then ties both together.
 */
#include "uri.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace uri_test {
namespace {

TEST(Uri, FileUriGivesItsPath) {
  struct Case {
    std::string uri;
    std::optional<std::string> path;
  };
  // Escapes give raw bytes with no character conversion, so %C3%A9 stays two bytes and %e9 one.
  // The endings "%2" and "%" probe an escape cut short.
  const std::vector<Case> cases = {
      {"file:///home/u/HELLO.TME", "/home/u/HELLO.TME"},
      {"file:///home/u/My%20Prog/A%2BB.TME", "/home/u/My Prog/A+B.TME"},
      {"file:///caf%C3%A9/%e9", "/caf\xC3\xA9/\xE9"},
      {"file:///a%25b", "/a%b"},
      {"file://localhost/x/y", "/x/y"},
      {"FILE:///x", "/x"},
      {"file:///x?query#part", "/x"},
      {"file:///", "/"},
      {"file://host/x", std::nullopt},
      {"file:relative", std::nullopt},
      {"untitled:Untitled-1", std::nullopt},
      {"https://example.org/x", std::nullopt},
      {"file:///a%2", std::nullopt},
      {"file:///a%", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file:///a%00b", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(lsp::path_from_uri(c.uri), c.path) << c.uri;
}

TEST(Uri, PathGivesItsFileUri) {
  EXPECT_EQ(lsp::uri_from_path("/home/u/HELLO.TME"), "file:///home/u/HELLO.TME");
  EXPECT_EQ(lsp::uri_from_path("/My Prog/a+b%#?.tme"), "file:///My%20Prog/a%2Bb%25%23%3F.tme");
  EXPECT_EQ(lsp::uri_from_path("/x-y_z.~1/\xE9:"), "file:///x-y_z.~1/%E9%3A");
}

TEST(Uri, EveryByteOfAPathGoesThereAndBack) {
  std::string path = "/";
  // Starts at 1 because path_from_uri refuses %00.
  for (int b = 1; b < 256; ++b) path += static_cast<char>(b);
  EXPECT_EQ(lsp::path_from_uri(lsp::uri_from_path(path)), path);
}

}  // namespace
}  // namespace uri_test
