;;; topicvet.el --- jump to topicvet's problems from M-x compile  -*- lexical-binding: t -*-

;; topicvet reports problems as FILE(LINE): message, a shape that
;; compilation-mode does not know by itself.  Load this file (or copy the
;; form below into your init file), then M-x compile RET topicvet help.src
;; RET, and M-g n / M-g p move from problem to problem.
;;
;; The file name is matched as the shortest text before "(LINE): ", so that a
;; message quoting a line of the help source cannot change it.  The warning
;; kinds (Warning..., WARNING:, text out side...) are shown as warnings, the
;; other messages as errors.

;;; Code:

(require 'compile)

(add-to-list 'compilation-error-regexp-alist-alist
             '(topicvet
               "^\\(.+?\\)(\\([0-9]+\\)): \\(\\(?:Warning\\|WARNING:\\|text out side\\)\\)?"
               1 2 nil (3 . nil)))
(add-to-list 'compilation-error-regexp-alist 'topicvet)

;; topicvet-ci's text report gives a message that belongs to no line as
;; FILE: message.  Those messages are matched by their words, at their
;; file; a file part holds no colon and does not end with ")", so that a
;; located line is never taken for one.
(add-to-list 'compilation-error-regexp-alist-alist
             '(topicvet-ci-file
               "^\\([^:\n]*[^):\n]\\): \\(?:Unexpected End Of File\\|\\*\\* Error: File contains\\|Error: topic has too long\\|Cannot open the file\\)"
               1 nil))
(add-to-list 'compilation-error-regexp-alist 'topicvet-ci-file)

(provide 'topicvet)
;;; topicvet.el ends here
