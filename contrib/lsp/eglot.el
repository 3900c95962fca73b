;;; Emacs with eglot: topicvet-ls for a mode of topicvet help sources.
;;; Tested with Debian's elpa-eglot, as the project's eglot test loads it.
;;
;; Put this in your init file, with topicvet-ls on your PATH. Then open a
;; help source and say M-x eglot, or let eglot start by itself with
;;   (add-hook 'topicvet-mode-hook #'eglot-ensure)
;; Emacs reads a file with CR LF as DOS and hands eglot the text without
;; its CRs; topicvet-ls sees from the file on disk that it has CR LF, checks
;; the buffer as that file, and its edits keep the file's line ends.
(define-derived-mode topicvet-mode text-mode "topicvet"
  "Mode for topicvet help sources.")
(add-to-list 'auto-mode-alist '("\\.\\(hlp\\|src\\)\\'" . topicvet-mode))
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(topicvet-mode "topicvet-ls")))

;; M-x topicvet-preview opens the page of the entry at point in a browser
;; (browse-url's): topicvet-ls starts topicvet-html --serve for the file
;; once, and the page reloads on every save.
(defun topicvet-preview ()
  "Show the entry at point as its readers will see it, in a browser."
  (interactive)
  (let ((result (jsonrpc-request
                 (eglot--current-server-or-lose) :workspace/executeCommand
                 `(:command "topicvet.previewTopic"
                   :arguments [,(eglot--path-to-uri (buffer-file-name))
                               ,(eglot--pos-to-lsp-position)]))))
    (browse-url (plist-get result :uri))))

;; M-x topicvet-fix-all makes every fix of the buffer that has one right
;; answer (the server's fix-all code action, the fixes that
;; topicvet-ci --fix makes by default). M-x eglot-code-actions offers the
;; quick fixes at point, fix-all among them.
(defun topicvet-fix-all ()
  "Make the fixes of the buffer that have one right answer."
  (interactive)
  (eglot-code-actions (point-min) (point-max) "source.fixAll" t))
