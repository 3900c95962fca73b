" Syntax of a topicvet help source: .ENTRY and .END commands, bad commands,
" ~visible~target~ links, escaped tildes and TABs.
if exists('b:current_syntax')
  finish
endif

" Any line that begins with a full stop and is no command is a bad one.
syn match topicvetBadCommand /^\..*/
syn match topicvetEnd /^\.END$/
syn match topicvetEntry /^\.ENTRY/ nextgroup=topicvetEntrySkip
syn match topicvetEntrySkip /./ contained nextgroup=topicvetEntryName
syn match topicvetEntryName /.*/ contained

" A tilde that opens a whole link, then its visible text, the tilde between,
" the target and the closing tilde. A backslash right before a tilde that
" would open a link makes it a literal tilde.
syn match topicvetEscape /\\\~/
syn match topicvetLinkOpen /\~\ze[^~]*\~[^~]*\~/
      \ nextgroup=topicvetLinkVisible,topicvetLinkMiddle
syn match topicvetLinkVisible /[^~]\+/ contained nextgroup=topicvetLinkMiddle
syn match topicvetLinkMiddle /\~/ contained
      \ nextgroup=topicvetLinkTarget,topicvetLinkClose
syn match topicvetLinkTarget /[^~]\+/ contained nextgroup=topicvetLinkClose
syn match topicvetLinkClose /\~/ contained
syn match topicvetTab /\t/

hi def link topicvetBadCommand Error
hi def link topicvetEnd Statement
hi def link topicvetEntry Statement
hi def link topicvetEntryName Title
hi def link topicvetEscape SpecialChar
hi def link topicvetLinkOpen Delimiter
hi def link topicvetLinkMiddle Delimiter
hi def link topicvetLinkClose Delimiter
hi def link topicvetLinkVisible Underlined
hi def link topicvetLinkTarget Identifier
hi def link topicvetTab Error

let b:current_syntax = 'topicvet'
