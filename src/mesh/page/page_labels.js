// Labels and the tooltip: dark text on a light pill (light on dark in dark
// mode), the block's colour only as a stripe beside it. A label reads
// block:vertex; labels that would overlap are left out, and the view says
// how many it shows.
/* global pageData, pageCamera, pageGl */
/* exported pageLabels */
const pageLabels = (() => {
const { blocks, box, byId, byNumber, hexOf, pointOf, samePoint, state } = pageData;
const { cam, canvasRect, hidden, near, project, screenNow } = pageCamera;
const { floorGrid } = pageGl;

const overlay = byId('labels'), tip = byId('tip'), notes = byId('notes');
const kLabelsAtMost = 400, kHiddenTestsAtMost = 20000;
const labelNote = { text: '' };

// The labels in the view: [text, block, x, y, class] each, written into the
// page only when they differ from the ones shown.
let shownLabels = '';
function showLabels(list) {
  const key = JSON.stringify(list.map((p) => [p[0], p[1].j, Math.round(p[2]), Math.round(p[3]), p[4]]));
  if (key === shownLabels) return;
  shownLabels = key;
  overlay.textContent = '';
  for (const [text, b, x, y, cls] of list) {
    const span = document.createElement('span');
    span.className = cls || 'label';
    span.textContent = text;
    span.style.left = x + 'px';
    span.style.top = y + 'px';
    span.style.borderLeftColor = hexOf(b.color);
    overlay.appendChild(span);
  }
}

// A label's box in the window as it will stand: right of and above its point.
function labelBox(x, y, text) { return [x + 6, y - 18, x + 14 + 7 * text.length, y - 2]; }

// Places labels for the candidates in their order where they overlap no label
// placed before. Vertices on one spot share one label, by block: "0:6 1:2,3".
// Says how many vertices got a label and why the others did not, and gives
// the labels.
function placeLabels(candidates, r) {
  const cells = new Map(), spots = new Map(), kW = 48, kH = 20;
  const overlaps = (q) => {
    for (let cx = Math.floor(q[0] / kW) - 1; cx <= Math.floor(q[2] / kW) + 1; cx++) {
      for (let cy = Math.floor(q[1] / kH) - 1; cy <= Math.floor(q[3] / kH) + 1; cy++) {
        for (const o of cells.get(cx + ':' + cy) || []) if (q[0] < o[2] && o[0] < q[2] && q[1] < o[3] && o[1] < q[3]) return true;
      }
    }
    return false;
  };
  let placed = 0, tests = 0, hiddenOnes = 0, thinned = 0, shown = 0;
  for (const c of candidates) {
    const spot = Math.round(c.x / 3) + ':' + Math.round(c.y / 3);
    const known = spots.get(spot);
    if (c.checked === undefined) {
      if (tests >= kHiddenTestsAtMost) { thinned++; continue; }
      tests++;
      if (hidden(c.bi, c.k)) { hiddenOnes++; continue; }
    }
    if (!known && placed >= kLabelsAtMost) { thinned++; continue; }
    const q = labelBox(c.x - r.left, c.y - r.top, c.b.j + ':' + c.k);
    if (!known && overlaps(q)) { thinned++; continue; }
    shown++;
    if (known) {
      if (!known.byBlock.has(c.b)) known.byBlock.set(c.b, []);
      known.byBlock.get(c.b).push(c.k);
      continue;
    }
    spots.set(spot, { at: c, byBlock: new Map([[c.b, [c.k]]]) });
    const key = Math.floor(q[0] / kW) + ':' + Math.floor(q[1] / kH);
    if (!cells.has(key)) cells.set(key, []);
    cells.get(key).push(q);
    placed++;
  }
  const pills = [];
  for (const { at, byBlock } of spots.values()) {
    const text = [...byBlock].map(([b, ks]) => b.j + ':' + ks.sort((x, y) => x - y).join(',')).join(' ');
    pills.push([text, at.b, at.x - r.left + 6, at.y - r.top - 18]);
  }
  return { shown, hiddenOnes, thinned, pills };
}

// The numbers of a still view, made once for it: the vertices nearest the
// eye first, as they are the ones no face hides. Past the most that are
// tested for being hidden, every vertex is a thinned one.
function numberLabels(s, r) {
  const g = s.grid, n = g.total;
  let far = 0;
  for (let i = 0; i < n; i++) far = Math.max(far, s.per[g.inBlock[i]].w[g.vertex[i]]);
  // The depth and the place in the grid in one number, sorted as numbers.
  const span = 2 ** Math.ceil(Math.log2(n + 1)), steps = Math.floor(2 ** 52 / span);
  const keys = new Float64Array(n);
  for (let i = 0; i < n; i++) keys[i] = Math.floor(s.per[g.inBlock[i]].w[g.vertex[i]] / (far || 1) * (steps - 1)) * span + i;
  keys.sort();
  const list = [];
  for (let t = 0; t < Math.min(n, kHiddenTestsAtMost); t++) {
    const i = keys[t] % span, bi = g.inBlock[i], k = g.vertex[i], q = s.per[bi];
    list.push({ b: blocks[bi], bi, k, x: q.x[k], y: q.y[k], w: q.w[k] });
  }
  const got = placeLabels(list, r);
  got.thinned += n - list.length;
  const total = blocks.reduce((c, b) => c + (b.visible ? b.n : 0), 0);
  let note = '';
  if (got.shown < total) {
    const parts = ['numbers: ' + got.shown + ' of ' + total + ' shown'];
    if (got.thinned) parts.push('thinned where they would overlap (at most ' + kLabelsAtMost + '), zoom in for more');
    if (got.hiddenOnes) parts.push('hidden vertices not numbered: see-through numbers them');
    if (n + got.hiddenOnes < total && !got.thinned) parts.push('the rest are outside the view');
    note = parts.join('; ');
  }
  return { pills: got.pills, note };
}

// The labels and the tooltip wait while the view moves: they need the grid
// of a still view.
function drawLabels() {
  labelNote.text = '';
  const r = canvasRect(), list = [];
  const resting = !state.dragging && !state.moving;
  // The vertices near the pointer: its labels, and the nearest one's tooltip.
  const around = resting && state.hover ? near(state.hover[0], state.hover[1], 60, 40) : [];
  if (resting && state.numbers) {
    const s = screenNow();
    if (!s.numbers) s.numbers = numberLabels(s, r);
    list.push(...s.numbers.pills);
    labelNote.text = s.numbers.note;
  } else if (around.length) {
    const got = placeLabels(around.map((c) => Object.assign({ checked: true }, c)), r);
    list.push(...got.pills);
    if (got.thinned) labelNote.text = 'numbers near the pointer: ' + got.shown + ' shown, thinned where they would overlap; zoom in for more';
  }
  const hl = state.highlighted;
  if (hl && !state.dragging) {
    const b = byNumber[hl.block], p = project(hl.block, hl.vertex);
    if (p && p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) {
      list.push(['block ' + hl.block + ' vertex ' + hl.vertex + (b.name ? ' \u00b7 line ' + (hl.vertex + 1) : ''), b,
                 p.x - r.left + 12, p.y - r.top + 8, 'label selected']);
    }
  }
  showLabels(list);
  showTip(around[0] && around[0].d <= 24 ? around[0] : null);
  showNotes();
}

// The vertex's own words: block, vertex, VEX file and line, coordinates, and
// on a comparison where it was.
function vertexText(b, k) {
  const lines = ['block ' + b.j + ' \u00b7 vertex ' + k];
  if (b.name) lines.push(b.name + ' line ' + (k + 1));
  let at = pointOf(b.v, k).join(',');
  if (b.old && b.old.length === b.v.length && !samePoint(b.v, b.old, k)) at += ' (was ' + pointOf(b.old, k).join(',') + ')';
  lines.push(at);
  return lines;
}

// The tooltip for the visible vertex nearest the pointer, if one is near.
function showTip(hit) {
  if (!hit) {
    if (!tip.hidden) {
      tip.hidden = true;
      tip.textContent = '';
    }
    return;
  }
  const r = canvasRect();
  tip.textContent = '';
  vertexText(hit.b, hit.k).forEach((line) => {
    const div = document.createElement('div');
    div.textContent = line;
    tip.appendChild(div);
  });
  tip.style.borderLeftColor = hexOf(hit.b.color);
  tip.hidden = false;
  const x = Math.min(hit.x - r.left + 16, r.width - tip.offsetWidth - 4);
  const y = hit.y - r.top + 16 + tip.offsetHeight > r.height ? hit.y - r.top - tip.offsetHeight - 12 : hit.y - r.top + 16;
  tip.style.left = Math.max(4, x) + 'px';
  tip.style.top = Math.max(4, y) + 'px';
}

function showNotes() {
  const parts = [];
  if (state.floor && floorGrid.spacing) parts.push('floor grid: lines ' + floorGrid.spacing + ' units apart, at y = ' + box.lo[1]);
  if (labelNote.text) parts.push(labelNote.text);
  if (state.xray) parts.push('see-through: hidden vertices can be picked');
  if (cam.ortho) parts.push((cam.view ? cam.view + ' view, ' : '') + 'orthographic (5: perspective)');
  const text = parts.join(' \u00b7 ');
  if (notes.textContent !== text) notes.textContent = text;
}

return { drawLabels, notes, overlay, tip };
})();
