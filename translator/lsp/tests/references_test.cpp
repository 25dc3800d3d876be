// References, highlights, rename and document symbols of the bundled
// example, from the places the run resolved each name: across the main and
// the included files, by scope, through `#procedure Proc Name`.
#include <gtest/gtest.h>

#include <algorithm>

#include "example_fixture.h"

namespace references_test {
namespace {

using lsp_test::ExampleSession;
using lsp_test::json;
using lsp_test::place_of;
using lsp_test::with;

// The cast is needed because isalnum is undefined for negative values, which a Latin-1 byte above
// 0x7F can be in a plain char. An underscore is no word character here.
bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The ranges of word standing alone on the lines of text that are no
// comments, from line `from` (0-based) to line `to` (excluded).
std::vector<json> ranges_of(const std::string& text, const std::string& word, std::size_t from = 0,
                            std::size_t to = SIZE_MAX) {
  std::vector<json> out;
  std::size_t line = 0, start = 0;
  // An empty last line is still visited: start may equal the size, find then gives npos, and the
  // loop ends at the break below.
  while (start <= text.size() && line < to) {
    std::size_t lf = text.find('\n', start);
    std::string l = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    // Only a line whose first character after blanks is the quote is a comment. A word in a
    // string, or after a quote further on in the line, still counts.
    std::size_t first = l.find_first_not_of(" \t");
    if (line >= from && first != std::string::npos && l[first] != '\'') {
      for (std::size_t at = l.find(word); at != std::string::npos; at = l.find(word, at + 1)) {
        // For "Fault", the one in LinkFault is dropped because a k stands before it, while the one
        // in #->Fault counts because > is no word character. The start and the end of the line
        // also bound a word.
        bool alone = (at == 0 || !is_word_char(l[at - 1])) &&
                     (at + word.size() >= l.size() || !is_word_char(l[at + word.size()]));
        if (alone)
          out.push_back({{"start", {{"line", line}, {"character", at}}},
                         {"end", {{"line", line}, {"character", at + word.size()}}}});
      }
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
    ++line;
  }
  return out;
}

// rfind from position 0 can match only at the very start. Anything but a string, null included,
// gives false instead of an exception.
bool starts(const json& text, const std::string& prefix) {
  return text.is_string() && text.get<std::string>().rfind(prefix, 0) == 0;
}

std::size_t line_of(const std::string& text, const std::string& what) {
  return place_of(text, what)["line"].get<std::size_t>();
}

// Gives the ranges the shape of the server's answer, a list of locations, in the order they came
// in. Tests that erase or index an entry count on that order.
json located(const std::string& uri, const std::vector<json>& ranges) {
  json out = json::array();
  for (const json& r : ranges) out.push_back({{"uri", uri}, {"range", r}});
  return out;
}

// The order of an answer is not part of what is tested, so both sides are sorted by their
// serialized text. Duplicates stay, so a place reported twice still fails the comparison.
json sorted(json a) {
  std::sort(a.begin(), a.end(), [](const json& x, const json& y) { return x.dump() < y.dump(); });
  return a;
}

json joined(json a, const json& b) {
  for (const json& x : b) a.push_back(x);
  return a;
}

// Each edit of a file applied to its text (the edits do not overlap).
std::string applied(std::string text, json edits) {
  // Steps over one line feed for each line, then adds the column as a count of bytes. That fits
  // text where every character before the place is one byte and one column.
  auto offset = [&](const json& p) {
    std::size_t at = 0;
    for (int line = p["line"].get<int>(); line > 0; --line) at = text.find('\n', at) + 1;
    return at + p["character"].get<std::size_t>();
  };
  // Last edit first: a replacement of another length moves only the text behind it, so the offsets
  // of the edits still to come stay right. LinkOk to LinkGood, for example, moves all that follows
  // by two.
  std::sort(edits.begin(), edits.end(), [&](const json& a, const json& b) {
    return offset(a["range"]["start"]) > offset(b["range"]["start"]);
  });
  for (const json& e : edits) {
    std::size_t begin = offset(e["range"]["start"]), end = offset(e["range"]["end"]);
    text.replace(begin, end - begin, e["newText"].get<std::string>());
  }
  return text;
}

// Every word of text standing alone on a line that is no comment renamed.
std::string renamed_by_hand(const std::string& text, const std::string& from, const std::string& to) {
  // Finds the places by text search alone, without the server, so that the edits of a rename can
  // be compared with a result reached another way.
  std::string out = text;
  std::vector<json> ranges = ranges_of(text, from);
  json edits = json::array();
  for (const json& r : ranges) edits.push_back({{"range", r}, {"newText", to}});
  return applied(out, edits);
}

// A session with PUMP.TME open and analysed, ready for questions. main is the text the server was
// given, which may differ from the bundled one, so expected places must be computed from main.
struct Opened : ExampleSession {
  std::string main;
  explicit Opened(std::string text) : main(std::move(text)) {
    open("PUMP.TME", main);
    analyse();
  }
  Opened() : Opened(bundled("PUMP.TME")) {}
  // Static and reading the file itself, because the default constructor calls it for its argument,
  // before the ExampleSession base exists.
  static std::string bundled(const std::string& name) {
    return lsp_test::read_bytes(lsp_test::fs::path(KALDO_SOURCE_DIR) / "examples" / name);
  }

  // The place is looked up in main for PUMP.TME and in the session's own text for another file.
  // skip moves only the column, so it must stay within the line.
  json at(const std::string& what, int skip = 0, const std::string& file = "PUMP.TME") const {
    std::string text = file == "PUMP.TME" ? main : ExampleSession::text(file);
    json p = place_of(text, what);
    p["character"] = p["character"].get<int>() + skip;
    return {{"textDocument", {{"uri", uri(file)}}}, {"position", p}};
  }
  json references(const std::string& what, int skip, bool declaration) {
    json params = at(what, skip);
    params["context"] = {{"includeDeclaration", declaration}};
    return ask(20, "textDocument/references", params)["result"];
  }
  // Returns the whole response, unlike references, because the callers must tell a result from an
  // error.
  json rename(const std::string& what, int skip, const std::string& to) {
    json params = at(what, skip);
    params["newName"] = to;
    return ask(21, "textDocument/rename", params);
  }
};

TEST(References, ANameDeclaredInTheIncludedFileWithAndWithoutItsDeclaration) {
  Opened s;
  std::string defs = s.text("PUMPDEFS.TMC");
  json uses = located(s.uri("PUMP.TME"), ranges_of(s.main, "LinkOk"));
  json declaration = located(s.uri("PUMPDEFS.TMC"), ranges_of(defs, "LinkOk"));
  // Guards the comparison below: with no range found here, the expected lists with and without the
  // declaration would be the same.
  ASSERT_EQ(declaration.size(), 1u);
  EXPECT_EQ(sorted(s.references("LinkOk Then GOTO Fault", 0, false)), sorted(uses));
  // Asked two characters into the name this time, and at its first character above: both must find
  // the same name.
  EXPECT_EQ(sorted(s.references("LinkOk Then GOTO Fault", 2, true)), sorted(joined(uses, declaration)));
}

TEST(References, ALabelUsedBeforeItsDeclaration) {
  Opened s;
  // "Fault" alone: LinkFault is another name.
  json all = located(s.uri("PUMP.TME"), ranges_of(s.main, "Fault"));
  ASSERT_EQ(all.size(), 3u);  // two GOTOs, then #->Fault
  EXPECT_EQ(sorted(s.references("GOTO Fault", 5, true)), sorted(all));
  // ranges_of goes from top to bottom and the declaration stands last, so dropping the last entry
  // leaves the two GOTOs.
  all.erase(all.end() - 1);
  EXPECT_EQ(sorted(s.references("GOTO Fault", 5, false)), sorted(all));
}

TEST(References, AProcedureOwnVariableShadowsTheMainOne) {
  // Gives Main a Limit of its own and one use of it, so two variables of one name exist. The line
  // of #PROC Deliver then parts them: two places before it are Main's, and the five from there to
  // #PROC PrintReceipt are Deliver's.
  std::string text = with(Opened::bundled("PUMP.TME"), "CardData\n#END", "CardData Limit\n#END");
  text = with(text, "Tries = _0\n", "Tries = _0\nLimit = Tries\n");
  Opened s(text);
  std::size_t deliver = line_of(s.main, "#PROC Deliver"), end = line_of(s.main, "#PROC PrintReceipt");
  json inside = located(s.uri("PUMP.TME"), ranges_of(s.main, "Limit", deliver, end));
  ASSERT_EQ(inside.size(), 5u);
  EXPECT_EQ(sorted(s.references("Limit = Amount", 0, true)), sorted(inside));
  json in_main = located(s.uri("PUMP.TME"), ranges_of(s.main, "Limit", 0, deliver));
  ASSERT_EQ(in_main.size(), 2u);
  EXPECT_EQ(sorted(s.references("Limit = Tries", 0, true)), sorted(in_main));
}

TEST(References, AQualifiedUseAndTheScopeNameItGives) {
  Opened s;
  std::size_t deliver = line_of(s.main, "#PROC Deliver"), end = line_of(s.main, "#PROC PrintReceipt");
  json delivered = located(s.uri("PUMP.TME"), ranges_of(s.main, "Delivered", deliver, end));
  json qualified = s.references("Delivered / Centilitres", 0, true);
  json expected = joined(delivered, json::array({{{"uri", s.uri("PUMP.TME")},
                                                  {"range", lsp_test::range_of(s.main, "Delivered / ")}}}));
  // The text searched, "Delivered / ", picks out the qualified use but is 12 characters long.
  // Taking 3 off the end leaves the 9 of the name.
  expected.back()["range"]["end"]["character"] = expected.back()["range"]["end"]["character"].get<int>() - 3;
  EXPECT_EQ(sorted(qualified), sorted(expected));
  // The procedure: its #PROC, each call, and the scope name of the qualified use.
  json procedure = located(s.uri("PUMP.TME"), ranges_of(s.main, "Deliver"));
  // Delivered does not count among these, since the letter after "Deliver" makes it another word.
  ASSERT_EQ(procedure.size(), 4u);
  EXPECT_EQ(sorted(s.references("Deliver Delivered", 0, true)), sorted(procedure));
}

TEST(References, ProcedureOfTheIncludedFileFromEachCall) {
  Opened s;
  json expected = joined(located(s.uri("PUMP.TME"), ranges_of(s.main, "ShowLines")),
                         located(s.uri("DISPLAY.TMC"), ranges_of(s.text("DISPLAY.TMC"), "ShowLines")));
  ASSERT_EQ(expected.size(), 2 * 13 + 1u);  // 13 calls of two names each, one #PROC
  // In a call written ShowLines ShowLines, 19 is 9 + 1 + 9, the place just behind the second name.
  // A cursor there must still find it.
  EXPECT_EQ(sorted(s.references("ShowLines", 19, true)), sorted(expected));
}

TEST(Hover, AQualifiedNameIsTheProcedureOwn) {
  Opened s;
  // Variables from A0 in declaration order: 11 in Main, Times in DISPLAY.TMC,
  // Sep and Digits in ReadCard, then Deliver's Delivered.
  json r = s.ask(22, "textDocument/hover", s.at("Delivered / Centilitres"))["result"];
  ASSERT_TRUE(r.is_object());
  // 11 + 1 + 2 = 14 variables come before Delivered. Ten go to a letter, A0 to A9, so the one
  // after 14 others is B4. A variable declared earlier in the example shifts this name, here and
  // in the outline test.
  EXPECT_TRUE(starts(r["contents"]["value"], "Delivered: variable in Deliver \u2192 B4\n")) << r.dump();
  json d = s.ask(23, "textDocument/definition", s.at("Delivered / Centilitres"))["result"];
  EXPECT_EQ(d, json({{"uri", s.uri("PUMP.TME")}, {"range", ranges_of(s.main, "Delivered")[1]}}));  // its #DECLVAR
  // The call names the procedure in its own scope.
  json call = s.ask(24, "textDocument/hover", s.at("Deliver Deliver", 8))["result"];
  ASSERT_TRUE(call.is_object());
  EXPECT_TRUE(starts(call["contents"]["value"], "Deliver: procedure in Deliver \u2192 line ")) << call.dump();
}

TEST(DocumentHighlight, TheOccurrencesInThisFileOnly) {
  Opened s;
  std::vector<json> ranges = ranges_of(s.main, "Result");
  json expected = json::array();
  // In the protocol's numbers, 3 is a write and 1 plain text: the first occurrence in the file is
  // expected as the write.
  for (std::size_t i = 0; i < ranges.size(); ++i) expected.push_back({{"range", ranges[i]}, {"kind", i == 0 ? 3 : 1}});
  EXPECT_EQ(sorted(s.ask(25, "textDocument/documentHighlight", s.at("Result <> LinkOk"))["result"]), sorted(expected));
  json none = s.ask(26, "textDocument/documentHighlight", s.at("' PUMP.TME", 2))["result"];
  // A place without a name gives an empty list, not null.
  EXPECT_EQ(none, json::array());
}

TEST(Rename, EveryOccurrenceAcrossTheFiles) {
  Opened s;
  json r = s.rename("ShowLines", 19, "ShowText");
  ASSERT_TRUE(r.contains("result")) << r.dump();
  json changes = r["result"]["changes"];
  // One entry for each file with an occurrence, here the one with the calls and the one with the
  // #PROC.
  ASSERT_EQ(changes.size(), 2u);
  // Compares the texts after the edits, not the edits, so their order does not matter, while a
  // missing, extra or misplaced one shows.
  EXPECT_EQ(applied(s.main, changes[s.uri("PUMP.TME")]), renamed_by_hand(s.main, "ShowLines", "ShowText"));
  std::string display = s.text("DISPLAY.TMC");
  EXPECT_EQ(applied(display, changes[s.uri("DISPLAY.TMC")]), renamed_by_hand(display, "ShowLines", "ShowText"));
  // prepareRename gives the name's range and text.
  json p = s.ask(27, "textDocument/prepareRename", s.at("Deliver Delivered", 8))["result"];
  EXPECT_EQ(p, json({{"range", ranges_of(s.main, "Delivered")[0]}, {"placeholder", "Delivered"}}));
}

TEST(Rename, TheRenamedProgramTranslatesCleanly) {
  Opened s;
  json r = s.rename("LinkOk", 0, "LinkGood");
  ASSERT_TRUE(r.contains("result")) << r.dump();
  json changes = r["result"]["changes"];
  std::string main = applied(s.main, changes[s.uri("PUMP.TME")]);
  std::string defs = applied(s.text("PUMPDEFS.TMC"), changes[s.uri("PUMPDEFS.TMC")]);
  EXPECT_EQ(main.find("LinkOk Then"), std::string::npos);
  // Both files must have their new text before the analysis. With only one of them changed, the
  // use and the declaration would have different names.
  s.open("PUMPDEFS.TMC", defs);
  // A change without a range replaces the whole document, so the edited text can be sent as it is.
  s.send(lsp_test::note("textDocument/didChange",
                        {{"textDocument", {{"uri", s.uri("PUMP.TME")}, {"version", 2}}},
                         {"contentChanges", json::array({{{"text", main}}})}}));
  std::map<std::string, json> published = s.analyse();
  // Tells a file for which nothing was published from one published with an empty list. Only the
  // second shows that it was analysed and has no errors.
  ASSERT_TRUE(published.count(s.uri("PUMP.TME")));
  EXPECT_EQ(published[s.uri("PUMP.TME")]["diagnostics"], json::array());
}

// One rename that must fail: asked skip characters into what, with because as a part of the
// message expected. The message is searched for it, so the wording around it may change.
struct Refusal {
  const char* what;
  int skip;
  const char* new_name;  // null: refused by prepareRename already
  const char* because;
};

TEST(Rename, RefusedWithAnErrorResponse) {
  // One character over the limit of 29. The table below keeps a pointer into this string, so it
  // must live as long as the table.
  const std::string long_name(30, 'N');
  const Refusal cases[] = {
      {"GOSUB #procedure ResetPumps", 0, nullptr, "keyword"},
      {"#PROC ResetPumps", 1, nullptr, "directive name"},
      {"#INCLUDE \"PUMPDEFS", 1, nullptr, "directive name"},
      {"' PUMP.TME", 2, nullptr, "no declared name"},
      {"Amount, Litres", 0, "Litres", "already declared in Main"},
      {"Amount, Litres", 0, "1Amount", "is no name"},
      {"Amount, Litres", 0, "Am-ount", "is no name"},
      {"Amount, Litres", 0, "", "is no name"},
      {"Amount, Litres", 0, long_name.c_str(), "longer than the 29 characters"},
      {"Amount, Litres", 0, "print", "is a keyword"},
      {"Amount, Litres", 0, "PROC", "is a directive name"},
      // Deliver's own name, and Main's Amount that Deliver uses.
      {"Limit = Amount", 0, "NozzlePos", "already declared in Deliver"},
      {"Limit = Amount", 0, "Amount", "already declared in Main"},
      // CardNo is used in ReadCard, where Sep is ReadCard's own.
      {"CardNo, Tries", 0, "Sep", "already declared in ReadCard"},
      // Two procedures of one name would be one scope.
      {"Flash Flash", 0, "ShowLines", "already declared in ShowLines"},
  };
  Opened s;
  for (const Refusal& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " -> " + (c.new_name ? c.new_name : "(prepare)"));
    json r = c.new_name ? s.rename(c.what, c.skip, c.new_name)
                        : s.ask(28, "textDocument/prepareRename", s.at(c.what, c.skip));
    ASSERT_TRUE(r.contains("error")) << r.dump();
    // The protocol's code for a request that was valid but failed, the same for all the refusals.
    // Only the message tells them apart.
    EXPECT_EQ(r["error"]["code"], -32803);
    EXPECT_NE(r["error"]["message"].get<std::string>().find(c.because), std::string::npos) << r.dump();
    // A client may send rename without prepareRename, so these places must be refused there too.
    // Fine is a valid new name, which leaves the place as the reason.
    if (!c.new_name) {
      EXPECT_TRUE(s.rename(c.what, c.skip, "Fine").contains("error"));
    }
  }
  // Allowed: a name of 29 characters, and ReadCard's Sep for a Main name ReadCard never uses.
  EXPECT_TRUE(s.rename("Amount, Litres", 0, std::string(29, 'N')).contains("result"));
  EXPECT_TRUE(s.rename("Tries, Result", 0, "Sep").contains("result"));
}

// Keeps the order of the children, so the comparisons below check the order as well as the names.
json child_names(const json& symbol) {
  json out = json::array();
  for (const json& c : symbol["children"]) out.push_back(c["name"]);
  return out;
}

TEST(DocumentSymbol, ProceduresWithTheirNamesAndTheGeneratedNames) {
  Opened s;
  json symbols = s.ask(29, "textDocument/documentSymbol", {{"textDocument", {{"uri", s.uri("PUMP.TME")}}}})["result"];
  ASSERT_TRUE(symbols.is_array());
  // Looks at the top level only and gives null for a name not there. That is how the checks below
  // show that a name is nested in a procedure or belongs to another file.
  auto find = [&](const std::string& name) {
    for (const json& x : symbols)
      if (x["name"] == name) return x;
    return json();
  };
  json amount = find("Amount");
  // The kinds are the protocol's numbers: 13 a variable, 14 a constant, 20 a key, used here for a
  // label, and 12 a function, used for a procedure.
  EXPECT_EQ(amount["kind"], 13);
  EXPECT_EQ(amount["detail"], "A0");
  EXPECT_EQ(find("Pump")["detail"], "C");
  EXPECT_EQ(find("Welcome")["kind"], 14);
  EXPECT_EQ(find("Welcome")["detail"], "\"     BENVENUTI\"");
  EXPECT_EQ(find("MainLoop")["kind"], 20);
  EXPECT_TRUE(find("LinkOk").is_null());     // declared in PUMPDEFS.TMC
  EXPECT_TRUE(find("ShowLines").is_null());  // declared in DISPLAY.TMC
  EXPECT_TRUE(find("Delivered").is_null());  // inside Deliver
  json deliver = find("Deliver");
  EXPECT_EQ(deliver["kind"], 12);
  EXPECT_EQ(child_names(deliver),
            json::array({"Delivered", "Limit", "NozzlePos", "WaitNozzle", "Follow", "Stopped"}));
  EXPECT_EQ(deliver["children"][0]["detail"], "B4");
  EXPECT_EQ(deliver["range"]["start"], json({{"line", line_of(s.main, "#PROC Deliver")}, {"character", 0}}));
  // Counted back from the #PAGE line, so a line added between it and the #ENDPROC in the example
  // breaks this check.
  EXPECT_EQ(deliver["range"]["end"]["line"], line_of(s.main, "#PAGE\n") - 2);  // its #ENDPROC
  // The selection covers the name and not the whole procedure: "#PROC " takes columns 0 to 5, so
  // Deliver starts at 6.
  EXPECT_EQ(deliver["selectionRange"]["start"]["character"], 6);
  EXPECT_EQ(child_names(find("AskForAmount")), json::array({"Again", "TooLittle"}));
  // The included file's own outline.
  s.open("DISPLAY.TMC", s.text("DISPLAY.TMC"));
  s.analyse();
  json display =
      s.ask(30, "textDocument/documentSymbol", {{"textDocument", {{"uri", s.uri("DISPLAY.TMC")}}}})["result"];
  // Times is no third entry at the top: as a procedure's own variable it is found only among the
  // children of the second.
  ASSERT_EQ(display.size(), 2u);
  EXPECT_EQ(display[0]["name"], "ShowLines");
  EXPECT_EQ(child_names(display[1]), json::array({"Times"}));
}

}  // namespace
}  // namespace references_test
