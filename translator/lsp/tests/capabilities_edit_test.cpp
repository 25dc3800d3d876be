// The initialize result advertises the editing features, and no more.
#include <gtest/gtest.h>

#include "editing_fixture.h"

namespace capabilities_edit_test {
namespace {

using lsp_test::json;

// The features are registered before initialize is sent, so the reply can list what they add. The
// request goes in as framed bytes, the way a client sends it.
TEST(EditingCapabilities, AdvertisedAsAnswered) {
  lsp::KaldoAnalyzer analyzer;
  std::vector<json> out;
  lsp::Server server([&](const json& m) { out.push_back(m); }, analyzer);
  lsp::register_editing_features(server, analyzer);
  server.receive(lsp::frame(lsp_test::request(1, "initialize", {{"capabilities", json::object()}}).dump()));
  ASSERT_EQ(out.size(), 1u);
  json c = out[0]["result"]["capabilities"];
  // Whole objects are compared, so an added, dropped or reordered legend entry fails. The order
  // matters to clients: semantic token data names its types and modifiers by their place in the
  // legend.
  EXPECT_EQ(c["semanticTokensProvider"],
            json({{"legend",
                   {{"tokenTypes", {"keyword", "variable", "constant", "label", "function", "macro", "string", "number", "comment"}},
                    {"tokenModifiers", {"declaration", "readonly", "inactive"}}}},
                  {"full", true}}));
  EXPECT_EQ(c["foldingRangeProvider"], true);
  EXPECT_EQ(c["completionProvider"], json({{"triggerCharacters", {"#", "_", "\"", ">"}}, {"resolveProvider", false}}));
  EXPECT_EQ(c["codeActionProvider"], json({{"codeActionKinds", {"quickfix"}}}));
  // contains looks without adding; operator[] on this mutable json would insert a null under a
  // missing key.
  EXPECT_FALSE(c.contains("semanticTokens"));
  EXPECT_FALSE(c["semanticTokensProvider"].contains("range"));
}

}  // namespace
}  // namespace capabilities_edit_test
