" Run by vim_make.sh on a faulty source: :make with the kaldo compiler
" plugin, then every valid quickfix entry as FILE:LINE:COLUMN: TYPE: TEXT
" into quickfix.txt (TYPE e for an error, n for a note).
filetype on
compiler kaldo
silent make!
let s:lines = []
for s:entry in getqflist()
  if s:entry.valid
    call add(s:lines, printf('%s:%d:%d: %s: %s', bufname(s:entry.bufnr), s:entry.lnum, s:entry.col, s:entry.type, s:entry.text))
  endif
endfor
call writefile(s:lines, 'quickfix.txt')
qall!
