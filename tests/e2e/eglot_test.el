;;; eglot_test.el --- topicvet-ls with Emacs's eglot, on a file with CR LF
;; Emacs reads the file as DOS and sends eglot's text without its CRs; the
;; server must place its diagnostics, find definitions and rename on the
;; buffer's lines, and the file saved must keep its CR LF.  Writes what it
;; saw to eglot_test.out.

(setq package-directory-list (list "/usr/share/emacs/site-lisp/elpa"))
(package-initialize)
(require 'eglot)
;; The recipe as a user loads it, with the server named by the test.
(load (expand-file-name "eglot.el" (getenv "RECIPES")))
(setf (alist-get 'topicvet-mode eglot-server-programs)
      (list (getenv "TOPICVET_LS")))

(defvar out nil)
(defun say (fmt &rest args) (push (apply #'format fmt args) out))

(defun wait-for (what pred)
  (let ((n 0))
    (while (and (< n 200) (not (funcall pred)))
      (accept-process-output nil 0.05)
      (setq n (1+ n)))
    (unless (funcall pred) (say "timed out waiting for %s" what))))

(defun diagnostics ()
  (sort (mapcar (lambda (d)
                  (format "%d %s" (line-number-at-pos (flymake-diagnostic-beg d))
                          (flymake-diagnostic-text d)))
                (flymake-diagnostics))
        #'string<))

(find-file "help.hlp")
(say "mode: %s, %s" major-mode buffer-file-coding-system)
;; As eglot-ensure starts it, after the command that opened the file.
(eglot-ensure)
(run-hooks 'post-command-hook)
(wait-for "the server" #'eglot-current-server)
(wait-for "diagnostics" (lambda () (flymake-diagnostics)))
(dolist (d (diagnostics)) (say "open: %s" d))

;; An edit: the bad link closed.
(goto-char (point-min))
(forward-line 3)
(end-of-line)
(insert "~Main~ link")
(eglot--signal-textDocument/didChange)
(wait-for "new diagnostics"
          (lambda () (not (seq-find (lambda (d) (string-match "Bad link" d))
                                    (diagnostics)))))
(say "edited: %d diagnostics left" (length (diagnostics)))

;; Definition, from the link's target on line 3.
(goto-char (point-min))
(forward-line 2)
(search-forward "Index")
(xref-find-definitions (xref-backend-identifier-at-point (xref-find-backend)))
(say "definition: line %d" (line-number-at-pos))

;; The recipe's preview, with a browser that notes the address.
(goto-char (point-min))
(forward-line 6)
(let ((browse-url-browser-function
       (lambda (url &rest _)
         (say "preview: %s"
              (replace-regexp-in-string "^http://127\\.0\\.0\\.1:[0-9]+/" ""
                                        url)))))
  (topicvet-preview))

;; A rename from the entry's name, applied to the buffer and saved.
(goto-char (point-min))
(search-forward ".ENTRY Index")
(eglot-rename "Contents")
(save-buffer)
(with-temp-buffer
  (set-buffer-multibyte nil)
  (insert-file-contents-literally "help.hlp")
  (say "saved: %s"
       (replace-regexp-in-string
        "\n" "\\\\n" (replace-regexp-in-string "\r" "\\\\r" (buffer-string)))))

;; The recipe's fix-all, on a TAB and a misspelt .END.
(goto-char (point-min))
(forward-line 1)
(delete-region (point) (line-end-position))
(insert "Te\txt.")
(goto-char (point-min))
(forward-line 4)
(delete-region (point) (line-end-position))
(insert ".end")
(eglot--signal-textDocument/didChange)
(wait-for "the faults' diagnostics"
          (lambda () (seq-find (lambda (d) (string-match "Tabs" d))
                               (diagnostics))))
(topicvet-fix-all)
(say "fixed: %s"
     (replace-regexp-in-string
      "\n" "\\\\n"
      (buffer-substring-no-properties
       (point-min) (progn (goto-char (point-min)) (forward-line 5) (point)))))

(with-temp-file "eglot_test.out"
  (dolist (line (reverse out)) (insert line "\n")))
(kill-emacs 0)
