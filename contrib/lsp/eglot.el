;;; Emacs with eglot: topicvet-ls for a mode of topicvet help sources.
;;; Untested here.
(define-derived-mode topicvet-mode text-mode "topicvet"
  "Mode for topicvet help sources.")
(add-to-list 'auto-mode-alist '("\\.hlp\\'" . topicvet-mode))
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(topicvet-mode "topicvet-ls")))
