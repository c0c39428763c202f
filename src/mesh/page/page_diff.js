// The marks over the 3D view, drawn in screen space after the model. A moved
// vertex is a red dot with a dark outline at its new place and a grey one with
// a white ring at its old place, joined by an arrow; a block that moved as a
// whole is one arrow from its old middle to its new one, beside the ghost of
// its old place; a reordered block has no arrows. The marks show through the
// faces.
/* global pageData, pageCamera, pageGl, pageControls, pageStart */
/* exported pageDiff */
const pageDiff = (() => {
const { blocks, byId, byNumber, pointOf, radius, rgbOf, state } = pageData;
const { projector } = pageCamera;
const { drawFlat, drawScreen, upload } = pageGl;
// Of the files after this one, called when their time comes:
const bringViewIntoSight = (...args) => pageControls.bringViewIntoSight(...args);
const frameBlock = (...args) => pageControls.frameBlock(...args);
const render = (...args) => pageStart.render(...args);
const select = (...args) => pageControls.select(...args);
const vertexRef = (...args) => pageControls.vertexRef(...args);

const kMarksAtMost = 5000;
const kMarkColor = { moved: '#d62020', old: '#5a5a66', arrow: '#b01818', ring: '#ffffff', edge: '#3a0000' };
let arrowsDrawn = 0, marksSize = 1;

function middleOf(a) {
  const m = [0, 0, 0], n = a.length / 3;
  for (let i = 0; i < a.length; i++) m[i % 3] += a[i] / n;
  return m;
}

// An arrow from a to b (window pixels) as triangles: a shaft `width` wide and
// a head, pushed onto `out` as x, y pairs.
function arrowTriangles(out, a, b, width, head) {
  const dx = b[0] - a[0], dy = b[1] - a[1], len = Math.hypot(dx, dy);
  if (len < 1) return;
  const ux = dx / len, uy = dy / len, h = Math.min(head || 14 + width * 2, len * 0.5), nx = -uy * width / 2, ny = ux * width / 2;
  const ex = b[0] - ux * h * 0.8, ey = b[1] - uy * h * 0.8;
  out.push(a[0] + nx, a[1] + ny, a[0] - nx, a[1] - ny, ex + nx, ey + ny, a[0] - nx, a[1] - ny, ex - nx, ey - ny, ex + nx, ey + ny);
  const bx = b[0] - ux * h, by = b[1] - uy * h;
  out.push(b[0], b[1], bx - uy * h * 0.45, by + ux * h * 0.45, bx + uy * h * 0.45, by - ux * h * 0.45);
}

// The size of the marks of `count` moves in a view of `area` pixels, as a
// share of their full size (15 pixels across), so that they cover an eighth
// of the view at most; a third at the least.
function markScale(area, count) {
  return Math.min(1, Math.max(1 / 3, Math.sqrt(0.125 * area / Math.max(1, count)) / 15));
}

// A straight line from a to b, `width` pixels wide, as two triangles.
function lineTriangles(out, a, b, width) {
  const dx = b[0] - a[0], dy = b[1] - a[1], len = Math.hypot(dx, dy);
  if (len < 1) return;
  const nx = -dy / len * width / 2, ny = dx / len * width / 2;
  out.push(a[0] + nx, a[1] + ny, a[0] - nx, a[1] - ny, b[0] + nx, b[1] + ny, a[0] - nx, a[1] - ny, b[0] - nx, b[1] - ny,
           b[0] + nx, b[1] + ny);
}

// The marks of every visible block (unless they are hidden), of the selected
// vertex and of the one measured to. The marks of single vertices shrink as
// they crowd.
function drawMarks() {
  const p = projector(), at = (q) => p(q[0], q[1], q[2]), r = p.rect;
  const arrows = [], olds = [], news = [], pairs = [];
  arrowsDrawn = 0;
  for (const b of blocks) {
    if (!state.marks || !b.visible || !b.moved.length || b.status === 'reordered') continue;
    if (b.by) {
      const from = at(middleOf(b.old)), to = at(middleOf(b.v));
      if (from && to) { arrowTriangles(arrows, from, to, 4); arrowsDrawn++; }
      continue;
    }
    for (const k of b.moved.slice(0, kMarksAtMost)) {
      const o = at(pointOf(b.old, k)), n = at(pointOf(b.v, k));
      if (o && n) pairs.push([o, n]);
    }
  }
  const inView = pairs.filter(([, n]) => n[0] >= r.left && n[0] <= r.right && n[1] >= r.top && n[1] <= r.bottom).length;
  const size = markScale(r.width * r.height, inView);
  marksSize = size;
  for (const [o, n] of pairs) {
    arrowTriangles(arrows, o, n, Math.max(1, 2 * size), 18 * size);
    arrowsDrawn++;
    olds.push(o[0], o[1]);
    news.push(n[0], n[1]);
  }
  const selected = [], second = [], segment = [], outline = [];
  const hl = state.highlighted, to = state.second;
  if (hl) {
    const q = at(pointOf(byNumber[hl.block].v, hl.vertex));
    if (q) selected.push(q[0], q[1]);
    const r = to ? at(pointOf(byNumber[to.block].v, to.vertex)) : null;
    if (r) second.push(r[0], r[1]);
    if (q && r) { lineTriangles(outline, q, r, 5); lineTriangles(segment, q, r, 2.5); }
  }
  if (!arrows.length && !selected.length) return;
  const { gl } = pageGl;
  gl.disable(gl.DEPTH_TEST);
  drawScreen(arrows, gl.TRIANGLES, 1, kMarkColor.arrow);
  drawScreen(olds, gl.POINTS, 12 * size, kMarkColor.ring);
  drawScreen(olds, gl.POINTS, 8 * size, kMarkColor.old);
  drawScreen(news, gl.POINTS, 15 * size, kMarkColor.edge);
  drawScreen(news, gl.POINTS, 10 * size, kMarkColor.moved);
  drawScreen(outline, gl.TRIANGLES, 1, '#000000');
  drawScreen(segment, gl.TRIANGLES, 1, '#ffd200');
  drawScreen(second, gl.POINTS, 18, '#000000');
  drawScreen(second, gl.POINTS, 13, '#00c8ff');
  drawScreen(selected, gl.POINTS, 22, '#000000');
  drawScreen(selected, gl.POINTS, 18, '#ffd200');
  drawScreen(selected, gl.POINTS, 8, '#000000');
  gl.enable(gl.DEPTH_TEST);
}

// A block in one file only (an edit made or unmade its header) is outlined:
// the edges of a box a little larger than its vertices, in orange, drawn
// over the faces, so that a block of one vertex shows too.
const kOutlineColor = '#ff7f00';
let outlinesDrawn = 0;
function setUpOutlines() {
  const { gl } = pageGl;
  const pad = radius * 0.03;
  for (const b of blocks) {
    if ((b.status !== 'new' && b.status !== 'gone') || !b.n) continue;
    const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
    for (let i = 0; i < b.v.length; i++) {
      lo[i % 3] = Math.min(lo[i % 3], b.v[i] - pad);
      hi[i % 3] = Math.max(hi[i % 3], b.v[i] + pad);
    }
    const corner = (k) => [k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]];
    const lines = [];
    for (let k = 0; k < 8; k++)
      for (const bit of [1, 2, 4]) if (!(k & bit)) lines.push(...corner(k), ...corner(k | bit));
    b.gOutline = upload(gl.ARRAY_BUFFER, Float32Array.from(lines));
  }
}
function drawOutlines(m) {
  const { gl } = pageGl;
  outlinesDrawn = 0;
  gl.disable(gl.DEPTH_TEST);
  for (const b of blocks) {
    if (!b.visible || !b.gOutline) continue;
    drawFlat(b.gOutline, 24, gl.LINES, m, 1, false, rgbOf(kOutlineColor));
    outlinesDrawn++;
  }
  gl.enable(gl.DEPTH_TEST);
}

// The comparison's tables: a moved vertex's row selects it and flies there;
// the move column sorts by the length of the move.
function setUpTables() {
  // The VEX file:line of a row is a link to the vertex.
  const rows = document.querySelectorAll('#moves tr.move');
  rows.forEach((tr) => {
    const j = +tr.dataset.block, k = +tr.dataset.vertex, b = byNumber[j], cell = tr.cells[1];
    if (b && cell) {
      const link = document.createElement('a');
      link.href = '#' + encodeURI(vertexRef({ block: j, vertex: k })).replace(/#/g, '%23');
      link.append(...cell.childNodes);
      cell.appendChild(link);
    }
    tr.addEventListener('click', (e) => {
      e.preventDefault();
      if (select(j, k, true)) bringViewIntoSight();
    });
  });
  const sorter = byId('sort-moves');
  if (sorter) {
    let order = 0;  // 0: file order, 1: largest first, 2: smallest first
    sorter.addEventListener('click', () => {
      order = (order + 1) % 3;
      const body = document.querySelector('#moves tbody'), list = [...body.rows];
      const line = (tr) => +tr.dataset.block * 1e6 + +tr.dataset.vertex;
      list.sort((a, c) => (order === 0 ? line(a) - line(c)
        : (order === 1 ? c.dataset.tenths - a.dataset.tenths : a.dataset.tenths - c.dataset.tenths) || line(a) - line(c)));
      list.forEach((tr) => body.appendChild(tr));
      sorter.dataset.order = ['file', 'largest', 'smallest'][order];
      sorter.title = ['in file order', 'largest move first', 'smallest move first'][order];
    });
  }
  showSwaps();
  document.querySelectorAll('#summaries li, #blocks tr[id^=row-]').forEach((el) => {
    const go = () => { frameBlock(+(el.dataset.block || el.id.slice(4))); render(); bringViewIntoSight(); };
    el.tabIndex = 0;
    el.setAttribute('role', 'button');
    el.addEventListener('click', go);
    el.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); go(); } });
  });
}
// The lines a reordering swapped: each new line with the old line whose
// position it now holds ("1 \u2190 2": line 1 holds what line 2 held).
function swapsOf(b) {
  const olds = new Map();
  for (let k = 0; k < b.n; k++) {
    const key = pointOf(b.old, k).join();
    if (!olds.has(key)) olds.set(key, []);
    olds.get(key).push(k);
  }
  const pairs = [];
  for (const k of b.moved) {
    const from = olds.get(pointOf(b.v, k).join());
    // Of several old lines at one position, the first that is not the line itself.
    const j = from ? from.find((x) => x !== k) : undefined;
    if (j !== undefined) pairs.push((k + 1) + ' \u2190 ' + (j + 1));
  }
  return pairs;
}
function showSwaps() {
  document.querySelectorAll('#summaries li').forEach((li) => {
    const b = byNumber[+li.dataset.block];
    if (!b || b.status !== 'reordered' || !b.old) return;
    const pairs = swapsOf(b), div = document.createElement('div');
    div.className = 'swaps';
    div.textContent = 'new line \u2190 old line: ' + pairs.slice(0, 40).join(', ') +
      (pairs.length > 40 ? ', and ' + (pairs.length - 40) + ' more' : '');
    li.appendChild(div);
  });
}
function markRow() {
  document.querySelectorAll('#moves tr.current').forEach((tr) => tr.classList.remove('current'));
  const hl = state.highlighted;
  if (!hl) return;
  const tr = document.querySelector('#moves tr[data-block="' + hl.block + '"][data-vertex="' + hl.vertex + '"]');
  if (tr) tr.classList.add('current');
}

return { get arrowsDrawn() { return arrowsDrawn; }, drawMarks, drawOutlines, kMarkColor, markRow,
         get marksSize() { return marksSize; }, get outlinesDrawn() { return outlinesDrawn; }, setUpOutlines,
         setUpTables };
})();
