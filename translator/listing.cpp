#include "listing.h"

#include "state.h"

// Listing lines and symbol reports: not yet built; nothing is written.
void genlist_c(Translator&, char) {}
void genlist_s(Translator&, const char*) {}
void genlist_i(Translator&, uint16_t) {}
void write_listing_line(Translator&) {}
void disp_tab2(Translator&, int) {}
void gensym(Translator&, int) {}
