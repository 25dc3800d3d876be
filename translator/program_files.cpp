/*
 * Builds tokenized records in t.obj_buf and writes them to one of two program files. The genco
 * functions append at obj_point and count in obj_cc, finish_record closes the record and sets
 * obj_point back to 1, and put_line then writes it by the length in byte 0. The trailers are built
 * in the same buffer, so tail and tail2 overwrite the record held there.
 */
#include "program_files.h"

#include <charconv>

#include <cstdio>
#include <cstring>
#include <string>

#include "fixed_text.h"
#include "listing.h"
#include "run_time.h"
#include "state.h"

namespace {

// 0x01 and ten 0xFF bytes fill positions 0 to 10; the 26 bytes of text from 11 on end at 36, just
// before the second fill.
constexpr std::size_t kTimeTextAt = 11;  // 24 characters, LF, NUL
constexpr std::size_t kTrailerFillAt = 37;
constexpr int kTrailerCopies = 3;

void fill(Translator& t, uint8_t byte, int count) {
  for (int i = 0; i < count; ++i) genco_c(t, byte);
}

void write_trailer(Translator& t, OutStream* out) {
  t.obj_point = 0;
  genco_c(t, 0x01);
  fill(t, 0xFF, 10);
  std::string text = run_time_text(t) + "\n";
  std::memcpy(t.obj_buf + kTimeTextAt, text.c_str(), text.size() + 1);
  t.obj_point = kTrailerFillAt;
  fill(t, 0xFF, 50);
  if (!out) return;
  for (int i = 0; i < kTrailerCopies; ++i) out->write(t.obj_buf, kObjBufSize);
}

}  // namespace

void genco_c(Translator& t, uint8_t byte) {
  if (t.obj_point >= kRecordDataEnd) {
    t.obj_overflow = true;
    return;
  }
  t.obj_buf[t.obj_point++] = byte;
  ++t.obj_cc;
}

void genco_text(Translator& t, std::string_view bytes) {
  // At obj_point 120 there is room for 6 bytes, 120 to 125; a longer text is cut there.
  std::size_t room = t.obj_point < kRecordDataEnd ? kRecordDataEnd - t.obj_point : 0;
  std::size_t n = bytes.size();
  if (n > room) {
    n = room;
    t.obj_overflow = true;
  }
  char* to = reinterpret_cast<char*>(t.obj_buf + t.obj_point);
  if (n <= kShortCopy)
    copy_short(to, bytes.data(), n);
  else
    std::memcpy(to, bytes.data(), n);
  t.obj_point += n;
  t.obj_cc = static_cast<int16_t>(t.obj_cc + static_cast<int16_t>(n));
}

void genco_i(Translator& t, uint16_t word) {
  genco_c(t, static_cast<uint8_t>(word & 0xFF));
  genco_c(t, static_cast<uint8_t>(word >> 8));
}

void genco_a(Translator& t, int16_t word) {
  char digits[8];
  const char* end = std::to_chars(digits, digits + sizeof digits, word).ptr;
  for (const char* p = digits; p < end; ++p) genco_c(t, static_cast<uint8_t>(*p));
}

// Every byte between the quotes, a NUL included.
void genco_s(Translator& t, std::string_view string) {
  if (string.size() < 2) return;
  std::string_view text = string.substr(1);
  // With no closing quote, find gives npos and the whole rest is taken.
  genco_text(t, text.substr(0, text.find('"')));
}

void finish_record(Translator& t) {
  // The CR and the NUL always have room: genco_c stops at position 126.
  if (t.obj_point > kRecordDataEnd) t.obj_point = kRecordDataEnd;
  t.obj_buf[t.obj_point++] = '\r';
  t.obj_buf[t.obj_point] = '\0';
  t.obj_cc = static_cast<int16_t>(t.obj_point);
  // Three data bytes at 1 to 3 put the CR at 4 and give length 5, which leaves out the NUL.
  t.obj_buf[0] = static_cast<uint8_t>(t.obj_cc & 0xFF);
  t.obj_point = 1;
}

void put_line(Translator& t) {
  OutStream* out = t.xpage_flg == 1 ? t.obj_fp2.get() : t.obj_fp.get();
  std::size_t length = t.obj_buf[0];
  if (length > static_cast<std::size_t>(kMaxRecord)) length = kMaxRecord;
  if (out) out->write(t.obj_buf, length);
  // Advances even when there is no stream, and wraps past 65535.
  t.file_loc = static_cast<uint16_t>(t.file_loc + length);
  if (t.list == 1 && t.lst_fp) write_listing_line(t);
}

void tail(Translator& t) { write_trailer(t, t.obj_fp.get()); }

void tail2(Translator& t) { write_trailer(t, t.obj_fp2.get()); }
