// The symbol report held against kaldo's rules and the program files:
// what the form of each row alone does not show. The checker and the
// source recovery both read the report through these checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "file_fault.h"
#include "sym_reader.h"

struct RowFault {
  std::size_t row;  // index into the rows checked
  FileFault fault;
};

struct ReportCheck {
  std::vector<RowFault> faults;  // in row order
  // Per row: a declaration that no source gives back as the report shows it
  // (a value text out of form, a line at no record).
  std::vector<bool> left_out;
  // Per row: the gap (in RecoveredProgram's numbering) that a label or a
  // procedure stands at; -1 for the other kinds and for a row left out.
  std::vector<int> gap;
};

// A constant's value text that a declaration gives back whole: in quotes,
// with no quote, newline or end-of-text byte between them, 40 characters
// at most. Rows of other kinds have nothing to give back.
bool value_in_form(const SymbolRow& row);

// Checks the rows in order:
//  - generated names: with every row of the report read (all_rows_read),
//    each variable and fast variable has the name kaldo gives it in its
//    turn (A0, A1, ... and A, B, ...); otherwise no two of a kind share one;
//  - constants' value texts are in form (value_in_form);
//  - each label and procedure line is one that gap_lines gives at or after
//    the gap of the one before: the line of a record, or the line after a
//    piece's last record, as kaldo declares them in the order of the lines.
ReportCheck check_report(const std::vector<SymbolRow>& rows, const std::vector<uint16_t>& gap_lines,
                         bool all_rows_read);
