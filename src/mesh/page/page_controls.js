// The controls: the legend, the toggles, the search, the vertex shown under
// the view, the axis gizmo, keys, mouse, wheel and touch.
/* global pageData, pageCamera, pageGl, pageDiff, pageStart */
/* exported pageControls */
const pageControls = (() => {
const { blocks, box, byId, byNumber, data, hexOf, isDiff, pointOf, radius, samePoint, state } = pageData;
const { axes, cam, canvas, dot, frameBox, frameSphere, near, panBy, pick, pointUnder, resetCamera, shownChanged,
        snapTo, sub, zoomTowards } = pageCamera;
const { blockChanged, paintBlocks } = pageGl;
const { kMarkColor, markRow } = pageDiff;
// Of the files after this one, called when their time comes:
const moving = (...args) => pageStart.moving(...args);
const render = (...args) => pageStart.render(...args);

const info = byId('info'), stage = byId('stage'), gizmo = byId('gizmo');

// ---- the vertex shown: block, VEX file, line, coordinates ----
// The selection, and a second vertex to measure to (shift-click, a long
// press). Each selection made by hand is an entry of the browser's history,
// so Back undoes it, and the address names it: a link to the vertex.
function vertexWords(b, k) {
  let what = 'block ' + b.j + ', vertex ' + k;
  if (b.path) what += ' \u00b7 ' + b.path + ' line ' + (k + 1);
  what += ' \u00b7 ' + pointOf(b.v, k).join(',');
  if (b.old && b.old.length === b.v.length && !samePoint(b.v, b.old, k)) {
    const d = Math.hypot(...sub(pointOf(b.v, k), pointOf(b.old, k)));
    what += ' (was ' + pointOf(b.old, k).join(',') + ', moved ' + (Math.round(d * 10) / 10) + ')';
  }
  return what;
}
// FILE:LINE x,y,z, as Copy puts it on the clipboard.
function vertexLine(b, k) {
  return (b.path ? b.path + ':' + (k + 1) : 'block ' + b.j + ' vertex ' + k) + ' ' + pointOf(b.v, k).join(',');
}
const signed = (c) => (c > 0 ? '+' + c : String(c));
// The distance (one decimal) and the offset from the selection to the second vertex.
function measureOf() {
  const a = state.highlighted, c = state.second;
  if (!a || !c) return null;
  const off = sub(pointOf(byNumber[c.block].v, c.vertex), pointOf(byNumber[a.block].v, a.vertex));
  return { distance: Math.round(Math.hypot(...off) * 10) / 10, offset: off };
}
// An HTML element with the given properties.
function htmlElement(tag, props) {
  return Object.assign(document.createElement(tag), props);
}
function showInfo() {
  info.textContent = '';
  const hl = state.highlighted;
  if (!hl) return;
  const b = byNumber[hl.block], lines = [vertexLine(b, hl.vertex)];
  const line = htmlElement('div', { id: 'info-text', textContent: vertexWords(b, hl.vertex) });
  info.appendChild(line);
  const m = measureOf();
  if (m) {
    const c = byNumber[state.second.block], k = state.second.vertex;
    const words = 'distance ' + m.distance.toFixed(1) + ' \u00b7 offset (' + m.offset.map(signed).join(',') + ')';
    const to = htmlElement('div', { id: 'measure-text', textContent: 'to ' + vertexWords(c, k) + ' \u00b7 ' + words });
    info.appendChild(to);
    lines.push(vertexLine(c, k), words);
  }
  const copy = htmlElement('button', { id: 'copy-line', type: 'button', textContent: 'Copy' });
  copy.setAttribute('aria-label', m ? 'copy both VEX lines and the distance' : 'copy the VEX file, line and coordinates');
  copy.addEventListener('click', () => copyText(lines.join('\n')));
  info.appendChild(copy);
}
function select(j, k, bring, how) {
  const b = byNumber[j];
  if (!b || k < 0 || k >= b.n) return false;
  if (how && how.second && state.highlighted) state.second = { block: j, vertex: k };
  else { state.highlighted = { block: j, vertex: k }; state.second = null; }
  if (!b.visible) { b.visible = true; shownChanged(); const show = byId('show-' + j); if (show) show.checked = true; }
  if (bring) frameSelection();
  showInfo();
  if (!how || how.history !== false) remember();
  if (isDiff) markRow();
  render();
  return true;
}
function clearSelection(how) {
  const had = !!state.highlighted;
  state.highlighted = null;
  state.second = null;
  showInfo();
  if (had && (!how || how.history !== false)) remember();
  if (isDiff) markRow();
  render();
}
// The view brought into the window, for a selection made below it.
function bringViewIntoSight() {
  const r = stage.getBoundingClientRect();
  if (r.top < 0 || r.bottom > window.innerHeight) stage.scrollIntoView({ block: 'start' });
}

// ---- the address: "#VEX_...TXT:5" or "#block:vertex", "+" the second
// vertex, then ";view=" the camera (yaw, pitch, distance, target, "o" when
// orthographic) ----
function vertexRef(p) {
  const b = byNumber[p.block];
  return b.name ? b.name + ':' + (p.vertex + 1) : p.block + ':' + p.vertex;
}
function addressNow() {
  const hl = state.highlighted;
  let h = hl ? vertexRef(hl) + (state.second ? '+' + vertexRef(state.second) : '') : '';
  const c = [cam.yaw, cam.pitch, cam.dist, ...cam.target].map((x) => +x.toPrecision(9));
  h += ';view=' + c.join(',') + (cam.ortho ? ',o' : '');
  return '#' + encodeURI(h).replace(/#/g, '%23');
}
function remember() {
  try { history.pushState(null, '', addressNow()); } catch (e) { /* an address the browser refuses */ }
}
function rememberView() {
  try { history.replaceState(null, '', addressNow()); } catch (e) { /* as above */ }
}
// A vertex named as the address names it: VEX file and line, or block:vertex.
function vertexOfRef(text) {
  let m = /^(.*\.TXT):(\d+)$/i.exec(text);
  if (m) {
    const name = m[1].toLowerCase();
    const b = blocks.find((x) => x.name.toLowerCase() === name || x.alias.toLowerCase() === name);
    return b && +m[2] >= 1 && +m[2] <= b.n ? { block: b.j, vertex: +m[2] - 1 } : null;
  }
  m = /^(\d+):(\d+)$/.exec(text);
  return m && byNumber[+m[1]] && +m[2] < byNumber[+m[1]].n ? { block: +m[1], vertex: +m[2] } : null;
}
function applyAddress() {
  let text = '';
  try { text = decodeURI(location.hash.slice(1)); } catch (e) { return false; }
  const [sel, view] = text.split(';view=');
  const [first, second] = (sel || '').split('+').map((t) => (t ? vertexOfRef(t) : null));
  const keep = { history: false };
  if (first) {
    select(first.block, first.vertex, true, keep);
    if (second) select(second.block, second.vertex, false, { history: false, second: true });
  } else {
    clearSelection(keep);
  }
  const c = (view || '').split(',');
  if (c.length >= 6 && c.slice(0, 6).every((x) => x !== '' && isFinite(+x)) && +c[2] > 0) {
    [cam.yaw, cam.pitch, cam.dist] = [+c[0], +c[1], +c[2]];
    cam.target = [+c[3], +c[4], +c[5]];
    cam.ortho = c[6] === 'o';
    cam.view = null;
  }
  render();
  return !!first;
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

// The vertex at x,y,z, or else the one nearest it.
function searchPoint(p) {
  let best = null, bestD = Infinity, same = 0;
  for (const b of blocks) {
    for (let k = 0; k < b.n; k++) {
      const d = Math.hypot(b.v[3 * k] - p[0], b.v[3 * k + 1] - p[1], b.v[3 * k + 2] - p[2]);
      if (d === 0) same++;
      if (d < bestD) { bestD = d; best = [b.j, k]; }
    }
  }
  const status = byId('status');
  if (!best) { status.textContent = 'the page has no vertices'; return false; }
  status.textContent = bestD === 0
    ? (same > 1 ? same + ' vertices at ' + p.join(',') + ': the first is shown' : '')
    : 'no vertex at ' + p.join(',') + '; the nearest, ' + (Math.round(bestD * 10) / 10) + ' away, is shown';
  return select(best[0], best[1], true);
}

// "block 2 vertex 17", "2 17", "2:17", a VEX file name (of either file of
// a comparison) and a line, or x,y,z.
function search(text) {
  const status = byId('status');
  let m, j = null, k = null, file = null;
  text = String(text).trim();
  if ((m = /^(-?\d+)\s*,\s*(-?\d+)\s*,\s*(-?\d+)$/.exec(text))) {
    return searchPoint([+m[1], +m[2], +m[3]]);
  } else if ((m = /^(?:block\s*)?(\d+)\s*(?:[,:/ ]\s*|\s*vertex\s*)(?:vertex\s*)?(\d+)$/i.exec(text))) {
    j = +m[1];
    k = +m[2];
  } else if ((m = /^(.*?\.TXT)(?:\s*:\s*|\s+line\s*|\s+)(\d+)$/i.exec(text))) {
    // The name may hold blanks; a directory before it is passed over.
    const name = m[1].replace(/^.*[/\\]/, '').toLowerCase();
    for (const b of blocks) if (b.name.toLowerCase() === name || b.alias.toLowerCase() === name) j = b.j;
    file = m[1].replace(/^.*[/\\]/, '');
    if (j === null) { status.textContent = 'no block has the VEX file ' + file; return false; }
    k = +m[2] - 1;
    if (k < 0) { status.textContent = 'lines are counted from 1'; return false; }
  } else {
    status.textContent = 'type "block 1 vertex 5", a VEX file name and a line, or x,y,z';
    return false;
  }
  const b = byNumber[j];
  if (!b) { status.textContent = 'no block ' + j; return false; }
  if (k >= b.n && file) {
    status.textContent = file + ' has ' + b.n + (b.n === 1 ? ' line' : ' lines') + (b.n ? ': 1 to ' + b.n : '');
    return false;
  }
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
  else if (b.status === 'new') text += ': only ' + (data.sides ? data.sides[1] : 'in the new file');
  else if (b.status === 'gone') text += ': only ' + (data.sides ? data.sides[0] : 'in the old file');
  else if (b.status === 'count') text += ': count changed';
  else if (b.old) text += ': ' + moved + ' moved';
  return text;
}
function buildLegend() {
  const legend = byId('legend'), box = byId('legend-box');
  // Many blocks, or a narrow window: the legend folds away, its heading stays.
  box.querySelector('summary').textContent = 'blocks (' + blocks.length + '): show, hide, only';
  if (blocks.length > 24 || (window.matchMedia && window.matchMedia('(max-width: 600px)').matches)) box.open = false;
  for (const b of blocks) {
    const label = htmlElement('label', { className: 'entry' + (isDiff && b.status !== 'same' ? ' changed' : '') });
    const show = htmlElement('input', { type: 'checkbox', checked: true, id: 'show-' + b.j });
    show.addEventListener('change', () => { b.visible = show.checked; shownChanged(); render(); });
    const swatch = htmlElement('span', { className: 'swatch', id: 'swatch-' + b.j });
    label.append(show, swatch, document.createTextNode(legendText(b)));
    const only = htmlElement('button', { type: 'button', className: 'only', textContent: 'only' });
    only.setAttribute('aria-label', 'show block ' + b.j + ' alone, or every block again');
    only.addEventListener('click', () => showOnly(b));
    const entry = document.createElement('span');
    entry.append(label, only);
    legend.appendChild(entry);
  }
  if (isDiff) {
    const key = htmlElement('span', { className: 'key' });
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
// Block b alone, or every block when it is shown alone already.
function showOnly(b) {
  const alone = b.visible && blocks.every((o) => o === b || !o.visible);
  for (const o of blocks) {
    o.visible = alone || o === b;
    const show = byId('show-' + o.j);
    if (show) show.checked = o.visible;
  }
  shownChanged();
  render();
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
  // An end of an axis: a button to the view it names, its label its tooltip.
  const end = (view, cls, label, ...parts) => {
    const g = make('g', { 'data-view': view, class: cls, role: 'button', tabindex: 0, 'aria-label': label });
    const title = make('title', {});
    title.textContent = label;
    g.append(...parts, title);
    return g;
  };
  for (const a of kAxes) {
    const line = make('line', { x1: 0, y1: 0, stroke: a.color, 'stroke-width': 3 });
    const plus = end(a.plus, 'end', a.plus + ' view: from +' + a.name, make('circle', { r: 9, fill: a.color }),
                     make('text', { 'text-anchor': 'middle', dy: '4' }));
    plus.querySelector('text').textContent = a.name.toUpperCase();
    const minus = end(a.minus, 'end minus', a.minus + ' view: from \u2212' + a.name,
                      make('circle', { r: 6, fill: 'none', stroke: a.color, 'stroke-width': 2 }));
    gizmo.append(line, minus, plus);
    gizmoParts.push({ a, line, plus, minus });
  }
  gizmo.addEventListener('click', (e) => {
    const end = e.target.closest('[data-view]');
    if (end && snapTo(end.dataset.view)) { render(); remember(); }
  });
  gizmo.addEventListener('keydown', (e) => {
    const end = e.target.closest && e.target.closest('[data-view]');
    if (!end || (e.key !== 'Enter' && e.key !== ' ')) return;
    e.preventDefault();
    e.stopPropagation();
    if (snapTo(end.dataset.view)) { render(); remember(); }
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
  if (key === 'changed') {
    // The blocks that changed alone, or every block again.
    for (const b of blocks) {
      b.visible = !on || blockChanged(b);
      const show = byId('show-' + b.j);
      if (show) show.checked = b.visible;
    }
    shownChanged();
  }
  if (key === 'dark') {
    document.body.classList.toggle('dark', on);
    paintBlocks();
    paintLegend();
  }
  render();
}
function setUpToggles() {
  // Dark as the system is, until the toggle says otherwise.
  const scheme = window.matchMedia ? window.matchMedia('(prefers-color-scheme: dark)') : null;
  if (scheme) {
    state.dark = scheme.matches;
    document.body.classList.toggle('dark', state.dark);
    paintBlocks();
    paintLegend();
    scheme.addEventListener('change', (e) => setToggle('dark', e.matches));
  }
  for (const key of ['wire', 'xray', 'numbers', 'points', 'floor', 'backs', 'dark', 'marks', 'changed']) {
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
  document.addEventListener('fullscreenchange', () => render());
  byId('find').addEventListener('submit', (e) => { e.preventDefault(); search(byId('query').value); });
  window.addEventListener('keydown', (e) => {
    // Keys typed into the search box are its own.
    if (e.target.closest && e.target.closest('input[type=text], textarea, select, [contenteditable]')) return;
    if (e.altKey || e.metaKey) return;
    const views = { 1: ['front', 'back'], 3: ['side', 'left'], 7: ['top', 'bottom'] };
    const digit = /^(?:Digit|Numpad)([1357])$/.exec(e.code || '');
    // Turning, panning and zooming by key belong to the focused view: the
    // same keys scroll the page elsewhere.
    const inView = document.activeElement === canvas;
    const arrow = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[e.key];
    let done = true;
    if (digit && digit[1] === '5') { cam.ortho = !cam.ortho; cam.view = null; }
    else if (digit) snapTo(views[digit[1]][e.ctrlKey ? 1 : 0]);
    else if (e.ctrlKey) done = false;
    else if (inView && arrow && e.shiftKey) { panBy(-arrow[0] * 40, -arrow[1] * 40); moving(); }
    else if (inView && arrow) {
      cam.yaw -= arrow[0] * Math.PI / 24;
      cam.pitch = Math.min(Math.max(cam.pitch - arrow[1] * Math.PI / 24, -Math.PI / 2), Math.PI / 2);
      cam.view = null;
      moving();
    }
    else if (inView && (e.key === '+' || e.key === '=' || e.code === 'NumpadAdd')) { zoomTowards(0.8, null); moving(); }
    else if (inView && (e.key === '-' || e.key === '_' || e.code === 'NumpadSubtract')) { zoomTowards(1.25, null); moving(); }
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
    // A long press of one finger measures to the vertex under it, as a
    // shift-click does.
    if (e.pointerType === 'touch' && list.length === 1) {
      const x = e.clientX, y = e.clientY, held = drag;
      held.press = setTimeout(() => {
        if (drag !== held || held.moved >= 4) return;
        const hit = pick(x, y, 16);
        if (hit) { held.pressed = true; select(hit.block, hit.vertex, false, { second: true }); }
      }, 550);
    }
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
      cam.view = null;
      cam.pitch = Math.min(Math.max(cam.pitch + dy * 0.008, -Math.PI / 2), Math.PI / 2);
    }
    state.hover = null;
    render();
  });
  const release = (e) => {
    if (!pointers[e.pointerId]) return;
    delete pointers[e.pointerId];
    if (drag) clearTimeout(drag.press);
    if (drag && !drag.pressed && drag.moved < 4 && e.type === 'pointerup' && !pointerList().length) {
      // A click: the vertex under it, or on empty space no selection; with
      // shift, the second vertex to measure to.
      const hit = pick(e.clientX, e.clientY, 12);
      if (hit) select(hit.block, hit.vertex, false, { second: e.shiftKey });
      else if (!e.shiftKey) clearSelection();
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
  window.addEventListener('resize', () => render());
  window.addEventListener('popstate', applyAddress);
  // A dot of a block's views below selects that vertex in the 3D view.
  document.addEventListener('click', (e) => {
    const dot = e.target.closest && e.target.closest('section.block circle.v');
    if (!dot) return;
    const section = dot.closest('section.block'), k = [...dot.parentNode.querySelectorAll('circle.v')].indexOf(dot);
    if (select(+section.dataset.block, k, true, { second: e.shiftKey })) bringViewIntoSight();
  });
}

return { applyAddress, bringViewIntoSight, buildGizmo, buildLegend, clearSelection, drawGizmo, frameBlock, gizmo,
         measureOf, rememberView, search, select, setUpPointer, setUpToggles, vertexRef };
})();
