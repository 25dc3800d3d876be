" Checks run by vim_syntax.sh in a copy of the example: every line of
" result.txt names a place, the group vim gives it and the group expected.
filetype on
syntax on

let s:results = []
let s:failed = 0

function! s:Report(ok, text) abort
  call add(s:results, (a:ok ? 'ok    ' : 'FAIL  ') . a:text)
  if !a:ok
    let s:failed = 1
  endif
endfunction

" The file type of each name, in any letter case.
for s:name in ['PUMP.TME', 'PUMPDEFS.TMC', 'display.tmc', 'Pump.Tme']
  execute 'edit ' . s:name
  call s:Report(&filetype ==# 'tremic', s:name . ': filetype ' . &filetype)
endfor

" [file, text to find, offset of the place from the start of the find, group]
let s:places = [
      \ ['PUMP.TME', "^' PUMP.TME", 0, 'tremicComment'],
      \ ['PUMP.TME', '^#DECLCONST', 0, 'tremicDirective'],
      \ ['PUMP.TME', '^#DECLCONST', 5, 'tremicDirective'],
      \ ['PUMP.TME', '"     BENVENUTI"', 0, 'tremicString'],
      \ ['PUMP.TME', '"SCEGLIERE POMPA 1-2"', 17, 'tremicString'],
      \ ['PUMP.TME', 'MaxAmount = _150', 12, 'tremicCompileConst'],
      \ ['PUMP.TME', 'WAIT _ShortPause', 7, 'tremicCompileConst'],
      \ ['PUMP.TME', '^GOSUB #procedure ResetPumps', 0, 'tremicKeyword'],
      \ ['PUMP.TME', '^GOSUB #procedure ResetPumps', 6, 'tremicDirective'],
      \ ['PUMP.TME', '^GOSUB #procedure ResetPumps', 17, 'tremicProcName'],
      \ ['PUMP.TME', '^If Result <> LinkOk', 0, 'tremicKeyword'],
      \ ['PUMP.TME', '^If Result <> LinkOk', 3, ''],
      \ ['PUMP.TME', 'Tries = Tries + 1', 16, 'tremicNumber'],
      \ ['PUMP.TME', '^#->MainLoop', 0, 'tremicDirective'],
      \ ['PUMP.TME', '^#->MainLoop', 3, 'tremicLabel'],
      \ ['PUMP.TME', '^#INCLUDE "PUMPDEFS.TMC"', 0, 'tremicDirective'],
      \ ['PUMP.TME', '^#INCLUDE "PUMPDEFS.TMC"', 10, 'tremicIncludeFile'],
      \ ['PUMP.TME', '^#PROC ResetPumps', 6, 'tremicProcName'],
      \ ['PUMPDEFS.TMC', '^ErrPort = _1 - _0', 10, 'tremicCompileConst'],
      \ ['PUMPDEFS.TMC', '^#ENDINCLUDE', 0, 'tremicDirective'],
      \ ['display.tmc', '^UPLINE LEFT', 7, 'tremicKeyword'],
      \ ['display.tmc', '^FOR Times = 1 TO 3', 12, 'tremicNumber'],
      \ ['display.tmc', '^FOR Times = 1 TO 3', 14, 'tremicKeyword'],
      \ ]

for [s:file, s:text, s:offset, s:group] in s:places
  " Editing the current file again would reload it and leave synID() stale.
  if expand('%') !=# s:file
    execute 'edit ' . s:file
  endif
  call cursor(1, 1)
  let [s:line, s:col] = searchpos(s:text, 'cW')
  if s:line == 0
    call s:Report(0, s:file . ': ' . s:text . ' not found')
    continue
  endif
  let s:col += s:offset
  let s:got = synIDattr(synID(s:line, s:col, 1), 'name')
  let s:char = getline(s:line)[s:col - 1]
  call s:Report(s:got ==# s:group, printf('%s:%d:%d %s -> %s (expected %s)',
        \ s:file, s:line, s:col, string(s:char), s:got ==# '' ? '(none)' : s:got,
        \ s:group ==# '' ? '(none)' : s:group))
endfor

call writefile(s:results, 'result.txt')
if s:failed
  cquit 1
endif
qall!
