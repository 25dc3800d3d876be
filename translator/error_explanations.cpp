/*
 * Looks up a fixed English explanation by error number and lays it out as plain text for the
 * terminal. A caller first passes a number to error_explanation, tests the result for null, and
 * hands the entry it points to on to explanation_text. That function takes the Italian wording
 * from error_message by the entry's own number, so the two tables must agree on what each number
 * means. Long texts go through append_wrapped, while headings and examples are copied as they
 * stand. The table is constant and nothing else is kept between calls.
 */
#include "error_explanations.h"

#include <string_view>

#include "error_messages.h"

namespace {

// explanation_text recognizes an entry without a message by comparing its cause with this pointer,
// not by comparing characters. A row of that kind must therefore hold kUnused itself; the same
// words typed again as a literal need not have the same address, and the row could then be printed
// as if it had a message.
constexpr const char* kUnused = "kaldo never raises this number; it has no message.";
// A mending is printed for every entry, so rows with nothing to advise need a real text here; a
// null pointer could not be joined to the "To mend: " prefix.
constexpr const char* kNothing = "Nothing to mend.";

// Fills a whole row for a number that is never raised, in the field order of ErrorExplanation.
// These rows keep the places of their numbers: the table is read by position, so dropping the row
// of 4 would make a look-up of 7 return the row of 8. The null examples make explanation_text stop
// before its example section.
#define UNUSED(n) {n, "no message (never raised)", kUnused, kNothing, {nullptr, nullptr}}

// Indexed by error number; entry 0 stands for no number.
const ErrorExplanation kExplanations[kLastErrorNumber + 1] = {
    {0, "", "", "", {nullptr, nullptr}},
    {1, "too many arguments - ignored",
     "More than two arguments follow kaldo: the source name and one switch are all it takes. "
     "The arguments after the second are ignored; the run goes on and ends with exit code 1.",
     "Give the source name and at most one of /l and /s (/s includes /l).",
     {"kaldo PUMP /l /s", "kaldo PUMP /s"}},
    {2, "source file not found",
     "NAME.TME cannot be opened: it does not exist in the folder named, or it is no regular "
     "file. Standard error tells why. The run ends.",
     "Check the name and the folder; kaldo adds .TME itself and finds the name in any letter "
     "case.",
     {"kaldo src/PUMPS        (no src/PUMPS.TME)", "kaldo src/PUMP         (reads src/PUMP.TME)"}},
    {3, "cannot create output file",
     "NAME.TMA, NAME.TMX, NAME.SYM or NAME.TXT cannot be created in the source's folder: the "
     "folder is read-only, or a folder of that name is in the way. Standard error names the "
     "file and tells why.",
     "Make the folder writable, or translate a copy of the source in a folder of your own.",
     {"kaldo /usr/share/kaldo/example/PUMP", "cp /usr/share/kaldo/example/* . && kaldo PUMP"}},
    UNUSED(4),
    UNUSED(5),
    UNUSED(6),
    {7, "in the keyword file",
     "The keyword file KALDO.OVL was not found, or a line of it is faulty: a keyword longer "
     "than 29 characters, a byte count other than 1 or 2, a code field that holds no number "
     "(or more than 9 characters), more than 199 keywords; or the file loads no keyword at "
     "all. Standard error names the places looked at or the file. Without keywords every "
     "keyword of the source is error 11.",
     "Put KALDO.OVL beside the source or name it with KALDO_OVL, and mend the line at fault "
     "(kaldo.ovl(5) gives the format).",
     {"PRINT     1  x128", "PRINT     1  128"}},
    UNUSED(8),
    UNUSED(9),
    {10, "identifier expected",
     "kaldo never raises error 10: a name position that holds no name is error 39, which "
     "shows the same text.",
     kNothing, {nullptr, nullptr}},
    {11, "undeclared identifier",
     "A name is neither a keyword of KALDO.OVL nor a symbol declared in a scope the look-up "
     "reaches; names are case-sensitive, keywords are not. A procedure's name belongs to its "
     "own scope. In a compile-time expression, also a constant whose value holds no number. "
     "Nothing is emitted for the name; the line goes on.",
     "Correct the spelling, declare the name (#DECLVAR, #DECLFAST, #DECLCONST), or reach a "
     "procedure's names with #procedure.",
     {"PRINT Totl              ' Totl was never declared", "PRINT Total             ' declared in #DECLVAR"}},
    {12, "internal error",
     "A token that the line compiler cannot encode. Most often a word spelled exactly like a "
     "directive name (IF, END, CODE, PAGE, ... in capitals, procedure in lower case) outside a "
     "directive: it is a directive word, not the keyword, and only its first letter goes into "
     "the record.",
     "Write the keyword in another letter case, as KALDO.OVL allows: If, End. The note after "
     "the error names the spelling.",
     {"IF X < 10 THEN GOTO Top ' IF is a directive name", "If X < 10 THEN GOTO Top ' the keyword"}},
    {13, "no more TREMIC symbols available",
     "All 260 variable names A0 ... Z9 are taken: more than 260 names are declared in "
     "#DECLVAR blocks, over all scopes.",
     "Declare fewer variables (reuse them across procedures), or use fast variables or "
     "constants for some.",
     {"Name261                 ' the 261st variable", "#DECLCONST with Name261 = _0 instead"}},
    {14, "unknown directive",
     "A line begins with # and no directive name follows: the names are case-sensitive "
     "(procedure in lower case, all others in capitals), and a compile-time number after # "
     "counts as unknown here. The rest of the line is ignored.",
     "Correct the directive name.",
     {"#Declvar", "#DECLVAR"}},
    {15, "symbol defined more than once",
     "A name is declared again in the same scope (a constant, label or procedure also when "
     "the first one is in Main). The newer entry is made and hides the older one.",
     "Rename one of the two, or drop the second declaration.",
     {"Count, Total, Count", "Count, Total"}},
    {16, "END expected",
     "A #DECLVAR, #DECLFAST or #DECLCONST block is ended by a directive other than #END; that "
     "directive is not carried out.",
     "Close every declaration block with #END on a line of its own before the next directive.",
     {"#CODE                   ' still in the #DECLVAR block", "#END                    ' then #CODE"}},
    {17, "string constant not closed by a double quote",
     "A string constant runs to the end of its line without its closing double quote. Each "
     "pass that reads the string reports it: once on a program line, twice on an #IF line; "
     "in a #DECLCONST block error 19 follows, since no string constant was read.",
     "Close the string on the same line; a continuation line (&) joins two lines into one.",
     {"PRINT \"TOTALE", "PRINT \"TOTALE\""}},
    {18, "= expected",
     "In a #DECLCONST block a name is followed by neither = nor $. The block ends there; its "
     "remaining lines are read as program lines.",
     "Write Name = expression, Name = \"text\" or Name$ \"text\".",
     {"Max _10", "Max = _10"}},
    {19, "string constant expected",
     "After $ (or after = and a double quote) in a #DECLCONST block no whole string constant "
     "follows; an unclosed one gives error 17 with it. The constant is made with an empty "
     "text.",
     "Put the string constant right after the $, in double quotes.",
     {"Title$ TOTALE", "Title$ \"TOTALE\""}},
    {20, "constant too long (max 40 characters)",
     "A declared string or text constant holds more than 40 characters, its two quotes "
     "counted. It is cut to 40.",
     "Shorten the text, or split it into two constants.",
     {"Note$ \"A TEXT OF FORTY CHARACTERS AND SOME MORE\"", "Note$ \"A TEXT OF FORTY CHARACTERS\""}},
    {21, "no more fast-variable names available",
     "All 26 fast-variable names A ... Z are taken: more than 26 names are declared in "
     "#DECLFAST blocks.",
     "Declare some of them as ordinary variables in #DECLVAR.",
     {"#DECLFAST with a 27th name", "#DECLVAR with that name"}},
    {22, "number too large for a compile-time constant",
     "A compile-time number (_ followed by digits) is above 65536. It counts as 0. Pass 1 and "
     "pass 2 may both report it.",
     "Keep compile-time numbers within 0 ... 65535 (above 32767 they act as negative "
     "numbers).",
     {"Limit = _70000", "Limit = _65535"}},
    {23, "constant expected",
     "An _ is followed by neither a digit nor a letter; a name in a compile-time expression "
     "is no numeric constant (error 11 follows when no number can be read from it); or _Name "
     "names a text constant that begins with no number.",
     "Write _ right before the digits or the constant's name, with no blank between.",
     {"GOTO _ Top              ' a blank after the _", "GOTO _Top"}},
    {24, "kind not allowed",
     "_Name where Name is a variable, a fast variable or a string constant: only numeric "
     "constants, labels and procedures have a compile-time value. 0x5F and the last value are "
     "still emitted.",
     "Use the name without _, or name a constant, label or procedure.",
     {"GOTO _Count             ' Count is a variable", "GOTO _Top               ' Top is a label"}},
    {25, "ENDIF expected",
     "While pass 1 skips a false #IF block it meets #END: the block has no #ENDIF. The #END is "
     "used up by it.",
     "Close every #IF with #ENDIF before the #END.",
     {"#IF _0 ... #END", "#IF _0 ... #ENDIF ... #END"}},
    {26, "#IF inside an #IF/#ENDIF block",
     "While pass 1 skips a false #IF block it meets another #IF: skipped blocks do not nest. "
     "Skipping ends there.",
     "Close the first block before the second, or combine the two conditions in one.",
     {"#IF _0 ... #IF Debug ... #ENDIF #ENDIF", "#IF _0 ... #ENDIF  #IF Debug ... #ENDIF"}},
    {27, "nested #INCLUDE",
     "An included file includes another: one level of inclusion only. The run ends.",
     "Include both files from the main source, one after the other.",
     {"#INCLUDE \"MORE.TMC\"      ' in DEFS.TMC", "#INCLUDE \"MORE.TMC\"      ' in the main file"}},
    {28, "file to include not found",
     "The file named by #INCLUDE cannot be opened in the source's folder (standard error tells "
     "why). The run ends.",
     "Check the name; it is found in any letter case, from the source's folder.",
     {"#INCLUDE \"PUMPDEF.TMC\"", "#INCLUDE \"PUMPDEFS.TMC\""}},
    {29, "#ENDINCLUDE without #INCLUDE",
     "#ENDINCLUDE stands in the main file, where no inclusion is open. The run ends.",
     "Put #ENDINCLUDE as the last line of the included file, not after the #INCLUDE line.",
     {"#ENDINCLUDE             ' in PUMP.TME", "#ENDINCLUDE             ' last line of PUMPDEFS.TMC"}},
    {30, "bad file name",
     "#INCLUDE is not followed by a string constant, or the name in it has more than 12 "
     "characters (an 8.3 name). The run ends.",
     "Write the name between double quotes, at most 8 characters, a dot and 3.",
     {"#INCLUDE PUMPDEFS.TMC", "#INCLUDE \"PUMPDEFS.TMC\""}},
    {31, "bad expression",
     "A compile-time expression (#IF, #DECLCONST Name =) holds a character that is no "
     "operator (+ - * / & | !) and no operand, or divides by zero; the character is passed "
     "over. A two-character operator (<> <= >= &H), a directive word or _Name there ends the "
     "run at once with exit code 1 and no prompt.",
     "Use only _numbers, numeric constants, string constants holding a number, and the seven "
     "operators; there are no parentheses and no precedence.",
     {"#IF (Debug)", "#IF Debug"}},
    {32, "use '_' before compile-time numbers",
     "A plain number stands in a compile-time expression. Each digit is reported and not "
     "used, so 10 gives this error twice.",
     "Write compile-time numbers with a leading _.",
     {"Max = 10", "Max = _10"}},
    {33, "line number past 32767",
     "A program line is numbered past 32767, outside the range of the program format; page 2 "
     "starts at 18000. Reported once.",
     "Move lines to page 1 (before #PAGE) or shorten the program.",
     {"1500 program lines after #PAGE", "#PAGE later in the source"}},
    {34, "source line too long (max 510 characters) - cut",
     "A source line, or a line joined with its continuation line, holds more than 510 "
     "characters. The rest is dropped.",
     "Split the statement into two lines.",
     {"PRINT A; B; ... (600 characters)", "PRINT A; ... and PRINT B; ... on two lines"}},
    {35, "string constant too long (max 117 characters) - cut",
     "A string constant holds more than 117 characters between its quotes. It is cut.",
     "Split it into two strings.",
     {"PRINT \"... 130 characters ...\"", "PRINT \"... 65 ...\"; \"... 65 ...\""}},
    {36, "number too long (max 31 digits) - cut",
     "A compile-time number has more than 31 digits. The digits after the 31st are dropped.",
     "Write the number without leading zeros.",
     {"X = _00000000000000000000000000000001", "X = _1"}},
    {37, "tokenized line too long - cut",
     "The record of a line would exceed 127 bytes. The rest of the line is dropped.",
     "Split the line into two.",
     {"PRINT A; B; C; ... (many names)", "the same on two lines"}},
    {38, "symbol table full (max 399 symbols)",
     "A 400th symbol is declared. The run ends.",
     "Declare fewer symbols: share variables, drop unused constants.",
     {"the 400th declaration", "399 declarations at most"}},
    {39, "identifier expected",
     "A name position holds no name: a comma at the end of a line or two commas in a row in a "
     "declaration block, a string or a number there, #->, #PROC or #procedure without a name.",
     "Write the name, or drop the extra comma.",
     {"Count, , Total", "Count, Total"}},
    {40, "output file write error",
     "A write to an output or its close failed: a full disk, the file size limit (ulimit -f), "
     "a file system error. The file name and the reason follow the message; the run ends "
     "with exit code 1.",
     "Make room on the disk or raise the limit, and translate again.",
     {"ulimit -f 1; kaldo PUMP", "kaldo PUMP"}},
};

#undef UNUSED

// Appends text wrapped at width columns, each line after indent.
void append_wrapped(std::string& out, std::string_view text, std::size_t width) {
  // Counts the characters on the current output line. It starts at 0 whatever out already holds,
  // so the caller must have ended the previous line; otherwise the first line could grow past
  // width.
  std::size_t column = 0;
  // Each round takes one word off the front of text, so the loop ends when nothing is left. An
  // empty text skips it and yields just the closing newline.
  while (!text.empty()) {
    std::size_t end = text.find(' ');
    // When no blank is left, end is npos and substr gives the whole rest as the last word. Two
    // blanks in a row give an empty word here: inside a line it still adds its separating blank,
    // so the gap is kept, while at the start of a line it adds nothing.
    std::string_view word = text.substr(0, end);
    // The last word needs its own case: npos + 1 wraps round to 0, so substr would return the same
    // text again and the loop would never end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The 1 stands for the blank before the word. With width 76 and column 70, a word of 5
    // characters gives 76 and stays, while one of 6 gives 77 and moves to the next line. The test
    // of column keeps a word longer than width from leaving an empty line before it: it is put
    // whole on a line of its own and runs over the width, since words are not split.
    if (column > 0 && column + 1 + word.size() > width) {
      out += '\n';
      column = 0;
    } else if (column > 0) {
      // The blank is written only between two words of the same line, so neither a wrapped line
      // nor the first one begins with it, and it is counted to match the 1 in the test above.
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  // Ends the last line, which the loop leaves open. A caller that wants an empty line after the
  // paragraph adds one more newline itself.
  out += '\n';
}

}  // namespace

// The entry belongs to the constant table and stays valid for the whole run; the caller must not
// free it.
const ErrorExplanation* error_explanation(int er_cod) {
  // The test comes before the indexing, so negative numbers never reach the table. Entry 0 exists
  // only to make index and number equal, and 0 gives null just as 41 does.
  if (er_cod < 1 || er_cod > kLastErrorNumber) return nullptr;
  return &kExplanations[er_cod];
}

// Builds the text from top to bottom: heading, cause, mending, then the example if there is one.
// For number 4 the result is "kaldo error 4: no message", an empty line, the sentence of kUnused,
// an empty line and "To mend: Nothing to mend.", with no example after it.
std::string explanation_text(const ErrorExplanation& e) {
  constexpr std::size_t kWidth = 76;
  // Only the first example is tested, so a row must give both lines or neither; a null second line
  // would be joined to a string further down. Number 10 has no example either, yet its cause is a
  // text of its own, so this flag cannot replace the test of cause below.
  bool unused = e.example[0] == nullptr;
  std::string text = "kaldo error " + std::to_string(e.number) + ": ";
  if (e.cause == kUnused) {
    text += "no message\n\n";
  } else {
    // The message and its English meaning are not wrapped, so a long pair may pass the 76 columns.
    // Number 10 takes this branch too, because the message table holds a text for it.
    text += std::string("\"") + error_message(e.number) + "\"\n(" + e.meaning + ")\n\n";
  }
  append_wrapped(text, e.cause, kWidth);
  text += '\n';
  // The prefix is joined before wrapping so that its 9 characters count towards the first line.
  // The joined string is a temporary that lives until the call returns, which is long enough for
  // the view taken of it.
  append_wrapped(text, std::string("To mend: ") + e.mending, kWidth);
  if (unused) return text;
  text += "\nExample, the fault and its mending:\n";
  // Example lines are source or command lines, so they are copied unwrapped: a break would change
  // what they show, and the runs of blanks before their remarks stay aligned.
  for (const char* line : e.example) text += std::string("    ") + line + "\n";
  return text;
}
