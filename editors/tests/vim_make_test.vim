" Run by vim_make.sh on the faulty source: :make with the kaldo compiler
" plugin, then every valid quickfix entry as FILE:LINE:COLUMN: TEXT into
" quickfix.txt.
filetype on
compiler kaldo
silent make!
let s:lines = []
for s:entry in getqflist()
  if s:entry.valid
    call add(s:lines, printf('%s:%d:%d: %s', bufname(s:entry.bufnr), s:entry.lnum, s:entry.col, s:entry.text))
  endif
endfor
call writefile(s:lines, 'quickfix.txt')
qall!
