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
" The warning kinds (Warning..., WARNING:, text out side...) are marked as
" warnings: a look-ahead from the line's start finds the first "(LINE): ",
" as the location is, and checks the words after it, which stay in the
" message; every other located message is an error. Lines without a
" FILE(LINE): location (the summary, unlocated messages) are left out.
CompilerSet makeprg=topicvet\ %:S
CompilerSet errorformat=%W%\\%%(%\\%%(%\\%%((%\\d%\\+):\ %\\)%\\@!%.%\\)%\\+(%\\d%\\+):\ %\\%%(Warning%\\\|WARNING:%\\\|text\ out\ side%\\)%\\)%\\@=%f(%l):\ %m%\\r
CompilerSet errorformat+=%E%f(%l):\ %m%\\r,%-G%.%#
