" Vim compiler file
" Compiler: kaldo, the TREMIC pre-processor
" :make translates the current file with kaldo and fills the quickfix list
" from its FILE:LINE:COLUMN: error: lines and the note: lines that name a
" likely cause; kaldo's other output is left out.
" Standard input is /dev/null, so the key prompt after errors does not wait.

if exists("current_compiler")
  finish
endif
let current_compiler = "kaldo"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

CompilerSet makeprg=kaldo\ --diagnostics=gnu\ %:r:S\ $*\ </dev/null
CompilerSet errorformat=
      \%f:%l:%c:\ %trror:\ %m,
      \%f:%l:%c:\ %tote:\ %m,
      \kaldo:\ %trror:\ %m,
      \%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
