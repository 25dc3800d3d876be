#include "gnu_diagnostics.h"

#include <algorithm>
#include <string_view>

#include "error_messages.h"
#include "platform/files.h"
#include "run_files.h"
#include "state.h"

namespace {

// Index of the newline that ends the text of line (or its size).
std::size_t line_end(const Translator& t) {
  std::string_view text = t.line.view();
  std::size_t newline = text.find('\n');
  return newline == std::string_view::npos ? text.size() : newline;
}

// The index in line the heading points at: the token it shows when that
// was read from this line, else the cursor, at most the line's end.
std::size_t pointed_index(const Translator& t) {
  if (t.token_start != Translator::kNoIndex) return std::min(t.token_start, line_end(t));
  return std::min(t.source, line_end(t));
}

// The file of the current line as found from the folder kaldo started in:
// the included file while one is being read; the source otherwise, also
// while an #INCLUDE line names a file that cannot be opened (file_included
// already holds that name then).
std::string source_file_name(const Translator& t) {
  bool in_included = t.includer && t.inp_fp;
  return dos_resolve(run_path(t, in_included ? t.file_included.view() : t.file_in.view()));
}

}  // namespace

std::optional<SourcePlace> error_place(const Translator& t, int16_t er_cod) {
  if (!has_source_place(er_cod) || t.pass < 1 || t.line_first_physical == 0) return std::nullopt;
  SourcePlace place{source_file_name(t), t.line_first_physical, 0};
  std::size_t index = pointed_index(t);
  if (t.join_at != Translator::kNoIndex && index >= t.join_at) {
    // On the continuation line, whose first column holds the dropped '&'.
    place.line += 1;
    place.column = index - t.join_at + 2;
  } else {
    place.column = index + 1;
  }
  return place;
}

bool take_diagnostics_option(Translator& t, std::vector<const char*>& args, const char* env) {
  constexpr std::string_view kOption = "--diagnostics";
  std::optional<std::string_view> from_option;
  std::vector<const char*> kept;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (i > 0 && a.substr(0, kOption.size()) == kOption &&
        (a.size() == kOption.size() || a[kOption.size()] == '=')) {
      from_option = a.substr(std::min(a.size(), kOption.size() + 1));
      continue;
    }
    kept.push_back(args[i]);
  }
  std::string format(from_option ? *from_option : std::string_view(env ? env : ""));
  if (from_option && format.empty()) {
    t.con.warn("kaldo: --diagnostics needs a format: --diagnostics=gnu");
    return false;
  }
  if (!format.empty() && format != "gnu") {
    t.con.warn("kaldo: unknown diagnostics format '" + format + "'" +
               (from_option ? "" : " in KALDO_DIAGNOSTICS") + "; the known one is gnu");
    return false;
  }
  t.gnu_diagnostics = format == "gnu";
  args = std::move(kept);
  return true;
}

std::string gnu_diagnostic(const Translator& t, int16_t er_cod, std::string_view detail) {
  std::string text = error_message(er_cod);
  if (!detail.empty()) text.append(": ").append(detail);
  text += " [" + std::to_string(er_cod) + "]";
  std::optional<SourcePlace> place = error_place(t, er_cod);
  if (!place) return "kaldo: error: " + text;
  return place->file + ":" + std::to_string(place->line) + ":" + std::to_string(place->column) +
         ": error: " + text;
}
