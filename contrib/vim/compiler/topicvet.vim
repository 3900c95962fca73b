" Vim compiler file for topicvet, the checker of linked-topic help sources.
" Put this file in ~/.vim/compiler/ and say :compiler topicvet, then :make
" checks the current file and :cnext jumps from problem to problem.

if exists('current_compiler')
  finish
endif
let current_compiler = 'topicvet'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

" topicvet ends every line with CR LF: the %\r drops the CR from each message.
" Lines without a FILE(LINE): location (the summary, unlocated messages) are
" left out of the list.
CompilerSet makeprg=topicvet\ %:S
CompilerSet errorformat=%f(%l):\ %m%\\r,%-G%.%#
