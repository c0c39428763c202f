// The controls: the legend, the toggles, the search, the vertex shown under
// the view, the axis gizmo, keys, mouse, wheel and touch.
const info = byId('info'), stage = byId('stage'), gizmo = byId('gizmo');

// ---- the vertex shown: block, VEX file, line, coordinates ----
function select(j, k, bring) {
  const b = byNumber[j];
  if (!b || k < 0 || k >= b.n) return false;
  state.highlighted = { block: j, vertex: k };
  if (!b.visible) { b.visible = true; shownVersion++; const show = byId('show-' + j); if (show) show.checked = true; }
  if (bring) frameSelection();
  info.textContent = '';
  const line = document.createElement('div');
  const at = pointOf(b.v, k).join(',');
  let what = 'block ' + j + ', vertex ' + k;
  if (b.path) what += ' \u00b7 ' + b.path + ' line ' + (k + 1);
  what += ' \u00b7 ' + at;
  if (b.old && b.old.length === b.v.length && !samePoint(b.v, b.old, k)) {
    const d = Math.hypot(...sub(pointOf(b.v, k), pointOf(b.old, k)));
    what += ' (was ' + pointOf(b.old, k).join(',') + ', moved ' + (Math.round(d * 10) / 10) + ')';
  }
  line.id = 'info-text';
  line.textContent = what;
  info.appendChild(line);
  const copy = document.createElement('button');
  copy.id = 'copy-line';
  copy.type = 'button';
  copy.textContent = 'Copy the VEX line';
  copy.addEventListener('click', () => copyText(at));
  info.appendChild(copy);
  if (isDiff) markRow();
  render();
  return true;
}
function clearSelection() {
  state.highlighted = null;
  info.textContent = '';
  if (isDiff) markRow();
  render();
}
function copyText(text) {
  const status = byId('status');
  const done = () => { status.textContent = 'copied ' + text; };
  const fallback = () => {
    const t = document.createElement('textarea');
    t.value = text;
    document.body.appendChild(t);
    t.select();
    try { document.execCommand('copy'); done(); } catch (e) { status.textContent = 'copy: select ' + text; }
    document.body.removeChild(t);
  };
  if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(text).then(done, fallback);
  else fallback();
}

// ---- framing ----
function blockBox(b) {
  const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
  for (const a of b.old ? [b.v, b.old] : [b.v]) {
    for (let i = 0; i < a.length; i++) { lo[i % 3] = Math.min(lo[i % 3], a[i]); hi[i % 3] = Math.max(hi[i % 3], a[i]); }
  }
  return { lo, hi };
}
function frameBlock(j) {
  const b = byNumber[j];
  if (!b || !b.n) return false;
  const bb = blockBox(b);
  frameBox(bb.lo, bb.hi);
  return true;
}
// The selected vertex in the middle, with its neighbourhood in view: at
// most a good part of its block, never farther than the view already is.
function frameSelection() {
  const hl = state.highlighted;
  if (!hl) return false;
  const b = byNumber[hl.block], bb = blockBox(b), dist = cam.dist;
  const size = Math.hypot(...sub(bb.hi, bb.lo)) / 2;
  frameSphere(pointOf(b.v, hl.vertex), Math.max(size * 0.6, radius * 0.04));
  cam.dist = Math.min(cam.dist, dist);
  return true;
}

// "block 2 vertex 17", "2 17", "2:17", or a VEX file name (of either file of
// a comparison) and a line.
function search(text) {
  const status = byId('status');
  let m, j = null, k = null;
  text = String(text).trim();
  if ((m = /^(?:block\s*)?(\d+)\s*(?:[,:/ ]\s*|\s*vertex\s*)(?:vertex\s*)?(\d+)$/i.exec(text))) {
    j = +m[1];
    k = +m[2];
  } else if ((m = /^(.*?\.TXT)(?:\s*:\s*|\s+line\s*|\s+)(\d+)$/i.exec(text))) {
    // The name may hold blanks; a directory before it is passed over.
    const name = m[1].replace(/^.*[/\\]/, '').toLowerCase();
    for (const b of blocks) if (b.name.toLowerCase() === name || b.alias.toLowerCase() === name) j = b.j;
    if (j === null) { status.textContent = 'no block has the VEX file ' + m[1].replace(/^.*[/\\]/, ''); return false; }
    k = +m[2] - 1;
    if (k < 0) { status.textContent = 'lines are counted from 1'; return false; }
  } else {
    status.textContent = 'type "block 1 vertex 5" or a VEX file name and a line';
    return false;
  }
  const b = byNumber[j];
  if (!b) { status.textContent = 'no block ' + j; return false; }
  if (k >= b.n) {
    status.textContent = 'block ' + j + ' has ' + b.n + (b.n === 1 ? ' vertex' : ' vertices') +
      (b.n ? ': 0 to ' + (b.n - 1) : '');
    return false;
  }
  status.textContent = '';
  return select(j, k, true);
}

// ---- the legend: a box per block, its colour as the view draws it ----
function legendText(b) {
  let text = 'block ' + b.j + ' (' + b.n + ')';
  if (!isDiff) return text;
  const moved = b.moved.length;
  if (b.status === 'whole') text += ': moved as a whole by (' + b.by.map((c) => (c > 0 ? '+' + c : String(c))).join(',') + ')';
  else if (b.status === 'reordered') text += ': same positions, ' + moved + (moved === 1 ? ' line' : ' lines') + ' reordered';
  else if (b.status === 'all') text += ': every vertex moved';
  else if (b.status === 'new') text += ': only in the new file';
  else if (b.status === 'gone') text += ': only in the old file';
  else if (b.status === 'count') text += ': count changed';
  else if (b.old) text += ': ' + moved + ' moved';
  return text;
}
function buildLegend() {
  const legend = byId('legend');
  for (const b of blocks) {
    const label = document.createElement('label');
    label.className = 'entry' + (isDiff && b.status !== 'same' ? ' changed' : '');
    const show = document.createElement('input');
    show.type = 'checkbox';
    show.checked = true;
    show.id = 'show-' + b.j;
    show.addEventListener('change', () => { b.visible = show.checked; shownVersion++; render(); });
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.id = 'swatch-' + b.j;
    label.append(show, swatch, document.createTextNode(legendText(b)));
    legend.appendChild(label);
  }
  if (isDiff) {
    const key = document.createElement('span');
    key.className = 'key';
    const icon = (...parts) => {
      const svg = svgElement('svg', { viewBox: '0 0 40 16', width: 40, height: 16, 'aria-hidden': 'true' });
      svg.append(...parts);
      return svg;
    };
    key.append(
      icon(svgElement('circle', { cx: 8, cy: 8, r: 5, fill: kMarkColor.moved, stroke: kMarkColor.edge, 'stroke-width': 2 })),
      ' new place ',
      icon(svgElement('circle', { cx: 8, cy: 8, r: 4, fill: kMarkColor.old, stroke: kMarkColor.ring, 'stroke-width': 2 })),
      ' old place ',
      icon(svgElement('path', { d: 'M2 8H30', stroke: kMarkColor.arrow, 'stroke-width': 2 }),
           svgElement('path', { d: 'M38 8L28 3V13Z', fill: kMarkColor.arrow })),
      ' move \u00b7 unchanged blocks faded');
    legend.appendChild(key);
  }
  paintLegend();
}
function paintLegend() {
  for (const b of blocks) {
    const s = byId('swatch-' + b.j);
    if (s) s.style.background = hexOf(b.faceColor);
  }
}

// ---- the axis gizmo: each end looks along its axis ----
const kAxes = [
  { name: 'x', dir: [1, 0, 0], color: '#d03030', plus: 'side', minus: 'left' },
  { name: 'y', dir: [0, 1, 0], color: '#2c9a2c', plus: 'top', minus: 'bottom' },
  { name: 'z', dir: [0, 0, 1], color: '#3060d0', plus: 'front', minus: 'back' }
];
const gizmoParts = [];
// An SVG element, in the name space of the gizmo's own <svg>.
function svgElement(tag, attrs) {
  const el = document.createElementNS(gizmo.namespaceURI, tag);
  for (const k in attrs) el.setAttribute(k, attrs[k]);
  return el;
}
function buildGizmo() {
  const make = svgElement;
  for (const a of kAxes) {
    const line = make('line', { x1: 0, y1: 0, stroke: a.color, 'stroke-width': 3 });
    const plus = make('g', { 'data-view': a.plus, class: 'end' });
    const title = make('title', {});
    title.textContent = a.plus + ' view: from +' + a.name;
    plus.append(make('circle', { r: 9, fill: a.color }), make('text', { 'text-anchor': 'middle', dy: '4' }), title);
    plus.querySelector('text').textContent = a.name.toUpperCase();
    const minus = make('g', { 'data-view': a.minus, class: 'end minus' });
    const title2 = make('title', {});
    title2.textContent = a.minus + ' view: from \u2212' + a.name;
    minus.append(make('circle', { r: 6, fill: 'none', stroke: a.color, 'stroke-width': 2 }), title2);
    gizmo.append(line, minus, plus);
    gizmoParts.push({ a, line, plus, minus });
  }
  gizmo.addEventListener('click', (e) => {
    const end = e.target.closest('[data-view]');
    if (end && snapTo(end.dataset.view)) render();
  });
}
function drawGizmo() {
  const ax = axes(), order = [];
  for (const g of gizmoParts) {
    const x = dot(g.a.dir, ax.right) * 34, y = -dot(g.a.dir, ax.up) * 34, z = dot(g.a.dir, ax.back);
    g.line.setAttribute('x2', x);
    g.line.setAttribute('y2', y);
    g.plus.setAttribute('transform', 'translate(' + x + ' ' + y + ')');
    g.minus.setAttribute('transform', 'translate(' + -x + ' ' + -y + ')');
    order.push([z, g.line, g.plus], [-z, g.minus]);
  }
  // The ends nearer the eye on top.
  order.sort((p, q) => p[0] - q[0]);
  const key = order.map((o) => gizmoParts.findIndex((g) => g.line === o[1] || g.minus === o[1]) + (o.length > 2 ? '+' : '-')).join();
  if (key !== gizmo.dataset.order) {
    gizmo.dataset.order = key;
    order.forEach((o) => o.slice(1).forEach((el) => gizmo.appendChild(el)));
  }
}

// ---- toggles and keys ----
function setToggle(key, on) {
  state[key] = on;
  const t = byId(key);
  if (t) t.checked = on;
  if (key === 'dark') {
    document.body.classList.toggle('dark', on);
    paintBlocks();
    paintLegend();
  }
  render();
}
function setUpToggles() {
  for (const key of ['wire', 'xray', 'numbers', 'points', 'floor', 'dark']) {
    const t = byId(key);
    if (!t) continue;
    t.checked = state[key];
    t.addEventListener('change', () => setToggle(key, t.checked));
  }
  byId('reset').addEventListener('click', () => { resetCamera(); render(); });
  byId('full').addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  });
  document.addEventListener('fullscreenchange', render);
  byId('find').addEventListener('submit', (e) => { e.preventDefault(); search(byId('query').value); });
  window.addEventListener('keydown', (e) => {
    // Keys typed into the search box are its own.
    if (e.target.closest && e.target.closest('input[type=text], textarea, select, [contenteditable]')) return;
    if (e.altKey || e.metaKey) return;
    const views = { 1: ['front', 'back'], 3: ['side', 'left'], 7: ['top', 'bottom'] };
    const digit = /^(?:Digit|Numpad)([137])$/.exec(e.code || '');
    let done = true;
    if (digit) snapTo(views[digit[1]][e.ctrlKey ? 1 : 0]);
    else if (e.ctrlKey) done = false;
    else if (e.key === 'f' || e.key === 'F') frameSelection() || frameBox(box.lo, box.hi);
    else if (e.key === 'Home') resetCamera();
    else if (e.key === 'Escape') clearSelection();
    else if (e.key === 'w' || e.key === 'W') setToggle('wire', !state.wire);
    else if (e.key === 'x' || e.key === 'X') setToggle('xray', !state.xray);
    else done = false;
    if (done) { e.preventDefault(); render(); }
  });
}

// ---- mouse, wheel and touch ----
const pointers = {};
let drag = null;
function pointerList() { return Object.keys(pointers).map((id) => pointers[id]); }
function setUpPointer() {
  canvas.addEventListener('pointerdown', (e) => {
    canvas.setPointerCapture(e.pointerId);
    pointers[e.pointerId] = { x: e.clientX, y: e.clientY };
    const list = pointerList();
    drag = { moved: 0, panning: e.button === 2 || e.button === 1 || e.shiftKey,
             pinch: list.length === 2 ? Math.hypot(list[0].x - list[1].x, list[0].y - list[1].y) : 0 };
    e.preventDefault();
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!drag || !pointers[e.pointerId]) {
      state.hover = [e.clientX, e.clientY];
      render(true);
      return;
    }
    const last = pointers[e.pointerId], dx = e.clientX - last.x, dy = e.clientY - last.y;
    pointers[e.pointerId] = { x: e.clientX, y: e.clientY };
    drag.moved += Math.abs(dx) + Math.abs(dy);
    if (drag.moved < 4) return;
    state.dragging = true;
    moving();
    const list = pointerList();
    if (list.length >= 2) {
      const d = Math.hypot(list[0].x - list[1].x, list[0].y - list[1].y);
      if (drag.pinch > 0 && d > 0) zoomTowards(drag.pinch / d, pointUnder((list[0].x + list[1].x) / 2, (list[0].y + list[1].y) / 2));
      drag.pinch = d;
      panBy(dx / 2, dy / 2);
    } else if (drag.panning) {
      panBy(dx, dy);
    } else {
      cam.yaw -= dx * 0.008;
      cam.pitch = Math.min(Math.max(cam.pitch + dy * 0.008, -Math.PI / 2), Math.PI / 2);
    }
    state.hover = null;
    render();
  });
  const release = (e) => {
    if (!pointers[e.pointerId]) return;
    delete pointers[e.pointerId];
    if (drag && drag.moved < 4 && e.type === 'pointerup' && !pointerList().length) {
      // A click: the vertex under it, or on empty space no selection.
      const hit = pick(e.clientX, e.clientY, 12);
      if (hit) select(hit.block, hit.vertex, false);
      else clearSelection();
    }
    if (!pointerList().length) {
      drag = null;
      state.dragging = false;
      render();
    }
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('pointerleave', () => { state.hover = null; render(true); });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  canvas.addEventListener('dblclick', (e) => {
    // A vertex: selected and framed; near a block: that block; else everything.
    const hit = pick(e.clientX, e.clientY, 12);
    if (hit) {
      select(hit.block, hit.vertex, true);
      return;
    }
    const any = near(e.clientX, e.clientY, 80, 1)[0];
    if (!(any && frameBlock(any.b.j))) frameBox(box.lo, box.hi);
    render();
  });
  // The wheel zooms towards the point under the pointer, found once while the
  // view stands still: zooming keeps it under the pointer, so it holds for
  // every step until the pointer moves.
  let anchor = null;
  canvas.addEventListener('wheel', (e) => {
    if (!anchor || !state.moving || Math.hypot(e.clientX - anchor.x, e.clientY - anchor.y) > 2)
      anchor = { x: e.clientX, y: e.clientY, at: pointUnder(e.clientX, e.clientY) };
    zoomTowards(Math.exp(e.deltaY * 0.0015), anchor.at);
    moving();
    render();
    e.preventDefault();
  }, { passive: false });
  window.addEventListener('resize', render);
}
