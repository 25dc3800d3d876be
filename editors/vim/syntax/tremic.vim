" Vim syntax file
" Language: TREMIC structured source (.TME) and included files (.TMC)
" The keywords come from syntax/tremic_keywords.vim, made from the keyword
" table by tremic-keywords; the first one on 'runtimepath' is used, so a
" copy in ~/.vim/syntax made from a table of your own takes over.

if exists("b:current_syntax")
  finish
endif

" Identifiers are letters and digits; the underscore starts a compile-time value.
syn iskeyword a-z,A-Z,48-57

syn case ignore
runtime syntax/tremic_keywords.vim
syn case match

" Plain numbers, hexadecimal after &H, compile-time values after '_'.
syn match tremicNumber "\<\d\+\(\.\d*\)\=\>"
syn match tremicNumber "\.\d\+\>"
syn match tremicNumber "&H\x\+"
syn match tremicCompileConst "_\d\+"
syn match tremicCompileConst "_\a[[:alnum:]]*"

" A line that starts with '&' continues the line before it.
syn match tremicContinuation "^&"

" Strings have no escapes; one without its closing quote ends at the line end.
syn region tremicString start=+"+ end=+"+ end=+$+ oneline

" Directives: '#' and a name, matched in its exact letter case.
syn match tremicDirective "#\s*\(DECLVAR\|DECLCONST\|DECLFAST\|CODE\|PAGE\|IF\|ENDIF\|ENDPROC\|ENDINCLUDE\|END\)\>"
syn match tremicDirective "#\s*\(PROC\|procedure\)\>" nextgroup=tremicProcName skipwhite
syn match tremicDirective "#\s*INCLUDE\>" nextgroup=tremicIncludeFile skipwhite
syn match tremicDirective "#\s*->" nextgroup=tremicLabel skipwhite
syn match tremicProcName "\a[[:alnum:]]*" contained
syn match tremicLabel "\a[[:alnum:]]*" contained
syn region tremicIncludeFile start=+"+ end=+"+ end=+$+ oneline contained

" An apostrophe outside a string comments out the rest of the line.
syn match tremicComment "'.*$" contains=@Spell

hi def link tremicKeyword      Keyword
hi def link tremicDirective    PreProc
hi def link tremicProcName     Function
hi def link tremicLabel        Label
hi def link tremicIncludeFile  String
hi def link tremicString       String
hi def link tremicNumber       Number
hi def link tremicCompileConst Constant
hi def link tremicContinuation Special
hi def link tremicComment      Comment

let b:current_syntax = "tremic"
