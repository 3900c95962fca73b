" Vim compiler file for topicvet-ci's text report, which gives a message
" that belongs to no line as FILE: message (a missing .END, a name cut to
" 15 bytes, the summary's heading) where topicvet gives the text alone.
" Put this file in ~/.vim/compiler/ and say :compiler topicvet-ci, then
" :make checks the current file and :cnext jumps from problem to problem,
" a message without a line at its file.

if exists('current_compiler')
  finish
endif
let current_compiler = 'topicvet-ci'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

" As the topicvet compiler's, less the CR, which topicvet-ci's lines lack:
" the warning kinds found by a look-ahead past the first "(LINE): ", every
" other located message an error; then a line's FILE: message, tried only
" after the located forms, so that it never takes a located line.
CompilerSet makeprg=topicvet-ci\ %:S
CompilerSet errorformat=%W%\\%%(%\\%%(%\\%%((%\\d%\\+):\ %\\)%\\@!%.%\\)%\\+(%\\d%\\+):\ %\\%%(Warning%\\\|WARNING:%\\\|text\ out\ side%\\)%\\)%\\@=%f(%l):\ %m
CompilerSet errorformat+=%E%f(%l):\ %m,%E%f:\ %m,%-G%.%#
