(function () {
  var key = 'topicvet-scroll:' + location.pathname;
  var y = sessionStorage.getItem(key);
  if (y !== null) {
    sessionStorage.removeItem(key);
    window.scrollTo(0, Number(y));
  }
  var events = new EventSource('/events');
  events.onmessage = function () {
    sessionStorage.setItem(key, String(window.scrollY));
    location.reload();
  };
})();
