(function () {
  // The graph page's drawing: zoom with the wheel or + and -, move by
  // dragging or with the arrow keys, 0 for the whole graph again. A drag
  // that moved does not follow the link it began on.
  var svg = document.querySelector('.graph svg');
  if (!svg || !svg.viewBox || !svg.viewBox.baseVal) return;
  var box = svg.viewBox.baseVal;
  var whole = [box.x, box.y, box.width, box.height];
  svg.setAttribute('tabindex', '0');
  function at(clientX, clientY) {
    var p = svg.createSVGPoint();
    p.x = clientX;
    p.y = clientY;
    return p.matrixTransform(svg.getScreenCTM().inverse());
  }
  function zoom(factor, x, y) {
    var w = box.width * factor, h = box.height * factor;
    // Never past the whole graph, nor closer than a fiftieth of it.
    if (w > whole[2] * 1.5 || w < whole[2] / 50) return;
    box.x = x - (x - box.x) * factor;
    box.y = y - (y - box.y) * factor;
    box.width = w;
    box.height = h;
  }
  function centre() {
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }
  svg.addEventListener('wheel', function (e) {
    e.preventDefault();
    var p = at(e.clientX, e.clientY);
    zoom(e.deltaY < 0 ? 0.8 : 1.25, p.x, p.y);
  }, { passive: false });
  var drag = null, moved = false;
  svg.addEventListener('pointerdown', function (e) {
    drag = { x: e.clientX, y: e.clientY, bx: box.x, by: box.y,
             scale: svg.getScreenCTM().a };
    moved = false;
  });
  window.addEventListener('pointermove', function (e) {
    if (!drag) return;
    var dx = e.clientX - drag.x, dy = e.clientY - drag.y;
    if (Math.abs(dx) + Math.abs(dy) > 3) moved = true;
    if (!moved) return;
    box.x = drag.bx - dx / drag.scale;
    box.y = drag.by - dy / drag.scale;
  });
  window.addEventListener('pointerup', function () { drag = null; });
  svg.addEventListener('click', function (e) {
    if (moved) {
      e.preventDefault();
      moved = false;
    }
  }, true);
  svg.addEventListener('keydown', function (e) {
    var c = centre(), step = box.width / 10;
    switch (e.key) {
      case '+': case '=': zoom(0.8, c.x, c.y); break;
      case '-': zoom(1.25, c.x, c.y); break;
      case '0':
        box.x = whole[0]; box.y = whole[1];
        box.width = whole[2]; box.height = whole[3];
        break;
      case 'ArrowLeft': box.x -= step; break;
      case 'ArrowRight': box.x += step; break;
      case 'ArrowUp': box.y -= step; break;
      case 'ArrowDown': box.y += step; break;
      default: return;
    }
    e.preventDefault();
  });
})();
