// The marks over the 3D view, drawn on a 2D canvas above it, and the
// comparison's tables. A moved vertex is a red dot with an outline at its new
// place and a grey one with a white ring at its old place, joined by an
// arrow; a block that moved as a whole is one arrow from its old middle to
// its new one, beside the ghost of its old place; a reordered block has no
// arrows. The marks show through the faces.
const marks = byId('marks'), kMarksAtMost = 5000;
const kMarkColor = { moved: '#d62020', old: '#5a5a66', arrow: '#b01818', ring: '#ffffff', edge: '#3a0000' };
let arrowsDrawn = 0;

function middleOf(a) {
  const m = [0, 0, 0], n = a.length / 3;
  for (let i = 0; i < a.length; i++) m[i % 3] += a[i] / n;
  return m;
}

function dot2d(ctx, x, y, r, fill, ring) {
  ctx.beginPath();
  ctx.arc(x, y, r, 0, 2 * Math.PI);
  ctx.fillStyle = fill;
  ctx.fill();
  ctx.lineWidth = 2;
  ctx.strokeStyle = ring;
  ctx.stroke();
}
function arrow2d(ctx, a, b, width) {
  const dx = b[0] - a[0], dy = b[1] - a[1], len = Math.hypot(dx, dy);
  if (len < 1) return;
  const ux = dx / len, uy = dy / len, h = Math.min(14 + width * 2, len * 0.5);
  ctx.strokeStyle = kMarkColor.arrow;
  ctx.fillStyle = kMarkColor.arrow;
  ctx.lineWidth = width;
  ctx.beginPath();
  ctx.moveTo(a[0], a[1]);
  ctx.lineTo(b[0] - ux * h * 0.8, b[1] - uy * h * 0.8);
  ctx.stroke();
  ctx.beginPath();
  ctx.moveTo(b[0], b[1]);
  ctx.lineTo(b[0] - ux * h - uy * h * 0.45, b[1] - uy * h + ux * h * 0.45);
  ctx.lineTo(b[0] - ux * h + uy * h * 0.45, b[1] - uy * h - ux * h * 0.45);
  ctx.closePath();
  ctx.fill();
}

// The marks of every visible block and of the selected vertex.
function drawMarks() {
  const dpr = window.devicePixelRatio || 1, w = Math.round(marks.clientWidth * dpr), h = Math.round(marks.clientHeight * dpr);
  if (marks.width !== w || marks.height !== h) { marks.width = w; marks.height = h; }
  const ctx = marks.getContext('2d');
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, w, h);
  const p = projector(), r = p.rect, at = (q) => { const s = p(q[0], q[1], q[2]); return s && [s[0] - r.left, s[1] - r.top]; };
  arrowsDrawn = 0;
  for (const b of blocks) {
    if (!b.visible || !b.moved.length || b.status === 'reordered') continue;
    if (b.by) {
      const from = at(middleOf(b.old)), to = at(middleOf(b.v));
      if (from && to) { arrow2d(ctx, from, to, 4); arrowsDrawn++; }
      continue;
    }
    const list = b.moved.slice(0, kMarksAtMost);
    const ends = list.map((k) => [at(pointOf(b.old, k)), at(pointOf(b.v, k))]).filter((e) => e[0] && e[1]);
    for (const [o, n] of ends) { arrow2d(ctx, o, n, 2); arrowsDrawn++; }
    for (const [o] of ends) dot2d(ctx, o[0], o[1], 4.5, kMarkColor.old, kMarkColor.ring);
    for (const [, n] of ends) dot2d(ctx, n[0], n[1], 6, kMarkColor.moved, kMarkColor.edge);
  }
  const hl = state.highlighted;
  if (hl) {
    const q = at(pointOf(byNumber[hl.block].v, hl.vertex));
    if (q) {
      dot2d(ctx, q[0], q[1], 9, 'rgba(255,210,0,0.35)', '#000');
      dot2d(ctx, q[0], q[1], 4, '#ffd200', '#000');
    }
  }
}

// The comparison's tables: a moved vertex's row selects it and flies there;
// the move column sorts by the length of the move.
function setUpTables() {
  const rows = document.querySelectorAll('#moves tr.move');
  rows.forEach((tr) => {
    tr.tabIndex = 0;
    const go = () => { select(+tr.dataset.block, +tr.dataset.vertex, true); };
    tr.addEventListener('click', go);
    tr.addEventListener('keydown', (e) => { if (e.key === 'Enter') go(); });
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
  document.querySelectorAll('#summaries li, #blocks tr[id^=row-]').forEach((el) => {
    el.addEventListener('click', () => { frameBlock(+(el.dataset.block || el.id.slice(4))); render(); });
  });
}
function markRow() {
  document.querySelectorAll('#moves tr.current').forEach((tr) => tr.classList.remove('current'));
  const hl = state.highlighted;
  if (!hl) return;
  const tr = document.querySelector('#moves tr[data-block="' + hl.block + '"][data-vertex="' + hl.vertex + '"]');
  if (tr) tr.classList.add('current');
}
