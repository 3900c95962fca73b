// The pages' own script, shared by every page of a site made a page an
// entry: p and n step to the entry before and after, when no field has
// the keys.
(function () {
  'use strict';
  function typing(target) {
    if (!target || !target.tagName) return false;
    var tag = target.tagName.toLowerCase();
    return tag === 'input' || tag === 'textarea' || tag === 'select' ||
      target.isContentEditable;
  }
  document.addEventListener('keydown', function (e) {
    if (e.ctrlKey || e.metaKey || e.altKey || typing(e.target)) return;
    var rel = e.key === 'n' ? 'next' : e.key === 'p' ? 'prev' : '';
    if (!rel) return;
    var link = document.querySelector('nav.steps a[rel="' + rel + '"]');
    if (link) {
      e.preventDefault();
      window.location.href = link.href;
    }
  });
})();
