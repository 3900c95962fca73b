// The pages' own script, shared by every page of a site made a page an
// entry: the list of the entries, the search box, and the keys that step
// through the entries. Without scripts the index serves instead.
(function () {
  'use strict';
  var here = decodeURIComponent(location.pathname.split('/').pop()) ||
    'index.html';

  function typing(target) {
    if (!target || !target.tagName) return false;
    var tag = target.tagName.toLowerCase();
    return tag === 'input' || tag === 'textarea' || tag === 'select' ||
      target.isContentEditable;
  }

  function element(tag, attributes, text) {
    var e = document.createElement(tag);
    for (var name in attributes) e.setAttribute(name, attributes[name]);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // ASCII letters match without regard to case; other letters as written.
  function lower(text) {
    return text.replace(/[A-Z]/g, function (c) { return c.toLowerCase(); });
  }

  // The words of a text, as the index holds them.
  function words(text) {
    return lower(text).match(/[0-9a-z\u0080-\uffff]+/g) || [];
  }

  // -- the list of the entries: beside the text on a wide screen, behind a
  // button on a narrow one.
  var bar = document.querySelector('nav');
  if (typeof topicvetContents !== 'undefined' && bar) {
    var list = element('ol');
    topicvetContents.forEach(function (entry) {
      var a = element('a', { href: entry[0] }, entry[1]);
      if (entry[0] === here) a.setAttribute('aria-current', 'page');
      var item = element('li');
      item.appendChild(a);
      list.appendChild(item);
    });
    var aside = element('aside', { id: 'contents', 'class': 'contents',
                                   'aria-label': 'Contents' });
    aside.appendChild(element('h2', {}, 'Contents'));
    aside.appendChild(list);
    var toggle = element('button', { type: 'button', 'class': 'contents-button',
                                     'aria-controls': 'contents',
                                     'aria-expanded': 'false' }, 'Contents');
    toggle.addEventListener('click', function () {
      var open = document.body.classList.toggle('contents-open');
      toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
    });
    bar.appendChild(toggle);
    document.body.appendChild(aside);
    document.body.classList.add('with-contents');
    var current = aside.querySelector('[aria-current]');
    if (current && current.scrollIntoView) {
      current.scrollIntoView({ block: 'nearest' });
    }
  }

  // -- the search: its index is read at the first use.
  var box = element('input', { type: 'search', id: 'search-box',
                               placeholder: 'Search (/)',
                               'aria-label': 'Search the help',
                               autocomplete: 'off' });
  var results = element('ol', { id: 'search-results', role: 'listbox' });
  var form = element('form', { 'class': 'search', role: 'search' });
  form.appendChild(box);
  form.appendChild(results);
  if (bar) bar.appendChild(form);
  var index = null, loading = false, chosen = -1, decoded = {};

  function load(then) {
    if (index) return then();
    if (loading) return;
    loading = true;
    var script = element('script', { src: 'search.js' });
    script.onload = function () {
      index = topicvetSearch;
      then();
    };
    // A read that fails is tried again at the next use.
    script.onerror = function () {
      loading = false;
      script.remove();
    };
    document.head.appendChild(script);
  }

  // The entries word `w` of the index is in.
  function pagesOf(w) {
    if (!decoded[w]) {
      var at = 0;
      decoded[w] = index.pages[w].map(function (step) { return at += step; });
    }
    return decoded[w];
  }

  // The entries whose words begin with every word of `query`: those whose
  // titles hold them all first, each part in file order.
  function find(query) {
    var wanted = words(query);
    if (!wanted.length) return [];
    var found = null;
    wanted.forEach(function (q) {
      var hits = {};
      for (var w = 0; w < index.words.length; ++w) {
        if (index.words[w].lastIndexOf(q, 0) === 0) {
          pagesOf(w).forEach(function (p) { hits[p] = true; });
        }
      }
      found = found === null ? hits : Object.keys(found).reduce(
        function (both, p) { if (hits[p]) both[p] = true; return both; }, {});
    });
    var pages = Object.keys(found).map(Number).sort(function (a, b) {
      return a - b;
    });
    function named(p) {
      var title = words(topicvetContents[p][1]);
      return wanted.every(function (q) {
        return title.some(function (t) { return t.lastIndexOf(q, 0) === 0; });
      });
    }
    return pages.filter(named).concat(pages.filter(function (p) {
      return !named(p);
    }));
  }

  function choose(k) {
    var items = results.querySelectorAll('li');
    if (!items.length) return;
    chosen = (k + items.length) % items.length;
    items.forEach(function (item, i) {
      item.setAttribute('aria-selected', i === chosen ? 'true' : 'false');
    });
    items[chosen].scrollIntoView({ block: 'nearest' });
  }

  function show() {
    var query = box.value;
    results.textContent = '';
    chosen = -1;
    if (!index || !words(query).length) return;
    var pages = find(query);
    pages.slice(0, 50).forEach(function (p) {
      var item = element('li', { role: 'option' });
      var a = element('a', { href: topicvetContents[p][0] + '?q=' +
                                   encodeURIComponent(query) });
      a.appendChild(element('strong', {}, topicvetContents[p][1]));
      a.appendChild(element('span', {}, index.lines[p]));
      item.appendChild(a);
      results.appendChild(item);
    });
    if (!pages.length) results.appendChild(element('li', {}, 'Nothing found'));
  }

  box.addEventListener('focus', function () { load(show); });
  box.addEventListener('input', function () { load(show); });
  box.addEventListener('keydown', function (e) {
    if (e.key === 'ArrowDown') {
      choose(chosen + 1);
    } else if (e.key === 'ArrowUp') {
      choose(chosen - 1);
    } else if (e.key === 'Enter') {
      var link = results.querySelectorAll('li a')[Math.max(chosen, 0)];
      if (link) window.location.href = link.href;
    } else if (e.key === 'Escape') {
      box.value = '';
      results.textContent = '';
      box.blur();
    } else {
      return;
    }
    e.preventDefault();
  });
  form.addEventListener('submit', function (e) { e.preventDefault(); });

  // -- the words a search led here with, marked in the text.
  var asked = new URLSearchParams(location.search).get('q');
  var text = document.querySelector('pre.text');
  if (asked && text) {
    var wanted = words(asked);
    var walker = document.createTreeWalker(text, NodeFilter.SHOW_TEXT);
    var nodes = [];
    while (walker.nextNode()) nodes.push(walker.currentNode);
    nodes.forEach(function (node) {
      var source = node.nodeValue, pieces = [], at = 0, m;
      var word = /[0-9A-Za-z\u0080-\uffff]+/g;
      while ((m = word.exec(source)) !== null) {
        var w = lower(m[0]);
        if (!wanted.some(function (q) { return w.lastIndexOf(q, 0) === 0; })) {
          continue;
        }
        pieces.push(document.createTextNode(source.slice(at, m.index)));
        pieces.push(element('mark', {}, m[0]));
        at = m.index + m[0].length;
      }
      if (!pieces.length) return;
      pieces.push(document.createTextNode(source.slice(at)));
      var parent = node.parentNode;
      pieces.forEach(function (p) { parent.insertBefore(p, node); });
      parent.removeChild(node);
    });
    var first = text.querySelector('mark');
    if (first && first.scrollIntoView) first.scrollIntoView({ block: 'center' });
  }

  // -- the keys: / or s to search, p and n to step, when no field has them.
  document.addEventListener('keydown', function (e) {
    if (e.ctrlKey || e.metaKey || e.altKey || typing(e.target)) return;
    if (e.key === '/' || e.key === 's') {
      e.preventDefault();
      box.focus();
      return;
    }
    var rel = e.key === 'n' ? 'next' : e.key === 'p' ? 'prev' : '';
    if (!rel) return;
    var link = document.querySelector('nav.steps a[rel="' + rel + '"]');
    if (link) {
      e.preventDefault();
      window.location.href = link.href;
    }
  });
})();
