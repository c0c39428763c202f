// The camera and the projection: an orbit round a target, y up, and the one
// projection of world points to the window that picking, labels, the marks
// and the hidden-vertex test share. Picking runs on the CPU: no read-back,
// any vertex count.
/* global pageData */
/* exported pageCamera */
const pageCamera = (() => {
const { blocks, box, byId, byNumber, mid, pointOf, radius, state } = pageData;

const canvas = byId('view3d');
const fov = 32 * Math.PI / 180;
// In an orthographic view (`ortho`) the distance sets the scale alone: the
// canvas is as high as a perspective view's at the target's depth.
const cam = { yaw: 0.65, pitch: 0.42, dist: 1, target: mid.slice(), ortho: false, view: null };
const kViews = {
  front: [0, 0], back: [Math.PI, 0], side: [Math.PI / 2, 0], left: [-Math.PI / 2, 0],
  top: [0, Math.PI / 2], bottom: [0, -Math.PI / 2]
};

function sub(a, b) { return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]; }
function add(a, b, f) { return [a[0] + b[0] * f, a[1] + b[1] * f, a[2] + b[2] * f]; }
function cross(a, b) { return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]; }
function norm(a) { const l = Math.hypot(a[0], a[1], a[2]) || 1; return [a[0] / l, a[1] / l, a[2] / l]; }
function dot(a, b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The camera's axes in the world: right, up and back (towards the eye). Right
// stays level, so the view straight down is as well defined as any other.
function axes() {
  const cp = Math.cos(cam.pitch);
  const back = [cp * Math.sin(cam.yaw), Math.sin(cam.pitch), cp * Math.cos(cam.yaw)];
  const right = [Math.cos(cam.yaw), 0, -Math.sin(cam.yaw)];
  return { eye: add(cam.target, back, eyeDistance()), right, up: cross(back, right), back };
}
// How far the eye stands from the target: an orthographic view stands it
// outside the scene whatever the scale.
function eyeDistance() {
  return cam.ortho ? Math.hypot(...sub(cam.target, mid)) + radius * 2 : cam.dist;
}
// The canvas's box in the window. A frame reads it once, before it writes
// anything into the page, so that no label or mark makes the browser lay the
// page out again in the middle of a frame.
let drawRect = null;
function canvasRect() { return drawRect || canvas.getBoundingClientRect(); }
// The box read once at the start of a frame, and let go at its end.
function holdRect() { drawRect = canvas.getBoundingClientRect(); return drawRect; }
function releaseRect() { drawRect = null; }
function aspect() { const r = canvasRect(); return Math.max(1, r.width) / Math.max(1, r.height); }

// Column-major view-projection matrix for a canvas of aspect w/h.
function matrix(ratio) {
  const a = axes(), e = a.eye;
  const view = [a.right[0], a.up[0], a.back[0], 0, a.right[1], a.up[1], a.back[1], 0,
                a.right[2], a.up[2], a.back[2], 0, -dot(a.right, e), -dot(a.up, e), -dot(a.back, e), 1];
  const d = eyeDistance(), far = d + radius * 3, near = Math.max(d - radius * 3, far * 0.0005);
  const f = 1 / Math.tan(fov / 2);
  const proj = cam.ortho
    ? [f / (ratio * cam.dist), 0, 0, 0, 0, f / cam.dist, 0, 0, 0, 0, 2 / (near - far), 0, 0, 0, (far + near) / (near - far), 1]
    : [f / ratio, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + near) / (near - far), -1, 0, 0, 2 * far * near / (near - far), 0];
  const m = new Float32Array(16);
  for (let c = 0; c < 4; c++) {
    for (let r = 0; r < 4; r++) {
      let s = 0;
      for (let k = 0; k < 4; k++) s += proj[k * 4 + r] * view[c * 4 + k];
      m[c * 4 + r] = s;
    }
  }
  return m;
}

// The projection of world points to window pixels: [x, y, depth] or null
// behind the eye. `rect` is the canvas's box in the window.
// The depth is the distance from the eye along the view, in either
// projection.
function projector() {
  const rect = canvasRect(), m = matrix(aspect()), a = axes(), e = dot(a.back, a.eye), o = cam.ortho;
  const project = (x, y, z) => {
    const depth = e - a.back[0] * x - a.back[1] * y - a.back[2] * z;
    if (depth <= 0) return null;
    const w = o ? 1 : depth;
    const cx = (m[0] * x + m[4] * y + m[8] * z + m[12]) / w, cy = (m[1] * x + m[5] * y + m[9] * z + m[13]) / w;
    return [rect.left + (cx + 1) / 2 * rect.width, rect.top + (1 - cy) / 2 * rect.height, depth];
  };
  project.rect = rect;
  return project;
}

// The distance at which the box lo..hi fits the canvas with a margin, seen
// from the camera's direction and centred on `target`: from the box's corners
// as projected, not from its bounding sphere.
function fitDistance(lo, hi, target) {
  const a = axes(), t = Math.tan(fov / 2) * 0.9, tx = t * aspect();
  let d = 0;
  for (let i = 0; i < 8; i++) {
    const r = sub([i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]], target);
    const z = cam.ortho ? 0 : dot(r, a.back);
    d = Math.max(d, z + Math.abs(dot(r, a.right)) / tx, z + Math.abs(dot(r, a.up)) / t);
  }
  return Math.max(d, radius * 0.02);
}
// Looks at the box lo..hi from the camera's direction, filling the canvas:
// the target moves to the middle of the box's projected extent.
function frameBox(lo, hi) {
  cam.target = [0, 1, 2].map((i) => (lo[i] + hi[i]) / 2);
  cam.dist = fitDistance(lo, hi, cam.target);
  for (let round = 0; round < 2; round++) {
    const p = projector(), r = p.rect;
    let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
    for (let i = 0; i < 8; i++) {
      const s = p(i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]);
      if (!s) return;
      x0 = Math.min(x0, s[0]); x1 = Math.max(x1, s[0]); y0 = Math.min(y0, s[1]); y1 = Math.max(y1, s[1]);
    }
    panBy(r.left + r.width / 2 - (x0 + x1) / 2, r.top + r.height / 2 - (y0 + y1) / 2);
    cam.dist = fitDistance(lo, hi, cam.target);
  }
}
function resetCamera() {
  cam.ortho = false;
  cam.view = null;
  cam.yaw = 0.65;
  cam.pitch = 0.42;
  frameBox(box.lo, box.hi);
}
// A sphere round `point` of radius r filling the view.
function frameSphere(point, r) {
  cam.target = point.slice();
  cam.dist = Math.max(r, radius * 0.005) / Math.sin(fov / 2) * 1.1;
}
// Looks from one side, orthographic as the views of each block below.
function snapTo(view) {
  const v = kViews[view];
  if (!v) return false;
  cam.ortho = true;
  cam.view = view;
  cam.yaw = v[0];
  cam.pitch = v[1];
  frameBox(box.lo, box.hi);
  return true;
}
// Moves the target so the scene follows the pointer by dx, dy pixels.
function panBy(dx, dy) {
  const a = axes(), s = 2 * cam.dist * Math.tan(fov / 2) / Math.max(1, canvasRect().height);
  for (let i = 0; i < 3; i++) cam.target[i] += (-dx * a.right[i] + dy * a.up[i]) * s;
}
// Zooms by f towards the world point `anchor`, which stays where it is on the
// screen: eye and target move along their lines to it.
function zoomTowards(f, anchor) {
  f = Math.min(Math.max(f, radius * 0.002 / cam.dist), radius * 50 / cam.dist);
  if (anchor) cam.target = add(anchor, sub(cam.target, anchor), f);
  cam.dist *= f;
}
// The world point under the window point x, y: the nearest visible vertex
// near it, or else the point at the target's depth.
function pointUnder(x, y) {
  // While the view moves the grid of the last still view is out of date.
  const hit = !state.moving || screenFresh() ? pick(x, y, 16) : null;
  if (hit) return pointOf(byNumber[hit.block].v, hit.vertex);
  const a = axes(), r = canvasRect(), t = Math.tan(fov / 2);
  const nx = ((x - r.left) / r.width * 2 - 1) * t * aspect(), ny = (1 - (y - r.top) / r.height * 2) * t;
  return add(add(cam.target, a.right, nx * cam.dist), a.up, ny * cam.dist);
}

// ---- the screen: every visible vertex projected once per view ----
// The projection of every visible vertex and a grid of them in square cells
// of the window are made once for a view that stands still; hover, clicks,
// the wheel's anchor and the numbers read them, and no event scans the
// vertices. While the view moves they wait for it to stop.
let screen = null, shownVersion = 0;
// Says that which blocks are shown changed: the projection is made anew.
function shownChanged() { shownVersion++; }
function viewKey() {
  const r = canvasRect();
  return [cam.yaw, cam.pitch, cam.dist, cam.ortho, cam.target.join(), r.left, r.top, r.width, r.height, state.wire,
          state.xray, shownVersion].join('|');
}
// Whether the projection made last still holds for the view as it is.
function screenFresh() { return !!screen && screen.key === viewKey(); }
const kPickCell = 16;
function screenNow() {
  const key = viewKey();
  if (screen && screen.key === key) return screen;
  const rect = canvasRect(), m = matrix(aspect()), a = axes(), e = dot(a.back, a.eye), o = cam.ortho;
  const cols = Math.ceil(rect.width / kPickCell) + 1, rows = Math.ceil(rect.height / kPickCell) + 1;
  const start = new Uint32Array(cols * rows + 1);
  const per = blocks.map((b) => {
    const x = new Float32Array(b.n), y = new Float32Array(b.n), w = new Float32Array(b.n), cell = new Int32Array(b.n);
    cell.fill(-1);
    if (!b.visible) return { x, y, w, cell };
    const v = b.v, sx = rect.width / 2, sy = rect.height / 2;
    for (let k = 0; k < b.n; k++) {
      const px = v[3 * k], py = v[3 * k + 1], pz = v[3 * k + 2];
      const depth = e - a.back[0] * px - a.back[1] * py - a.back[2] * pz;
      if (depth <= 0) continue;
      const q = o ? 1 : depth;
      const wx = rect.left + ((m[0] * px + m[4] * py + m[8] * pz + m[12]) / q + 1) * sx;
      const wy = rect.top + (1 - (m[1] * px + m[5] * py + m[9] * pz + m[13]) / q) * sy;
      x[k] = wx; y[k] = wy; w[k] = depth;
      if (wx < rect.left || wx > rect.right || wy < rect.top || wy > rect.bottom) continue;
      const c = Math.floor((wy - rect.top) / kPickCell) * cols + Math.floor((wx - rect.left) / kPickCell);
      cell[k] = c;
      start[c + 1]++;
    }
    return { x, y, w, cell };
  });
  for (let i = 1; i < start.length; i++) start[i] += start[i - 1];
  const fill = start.slice(0, -1), total = start[start.length - 1];
  const inBlock = new Uint32Array(total), vertex = new Uint32Array(total);
  per.forEach((q, bi) => {
    for (let k = 0; k < q.cell.length; k++) {
      const c = q.cell[k];
      if (c < 0) continue;
      const at = fill[c]++;
      inBlock[at] = bi;
      vertex[at] = k;
    }
  });
  screen = { key, rect, per, bins: null, grid: { cols, rows, start, inBlock, vertex, total }, numbers: null };
  return screen;
}
// The drawn faces sorted into square cells of the window, for the test of
// whether a face hides a vertex.
const kCell = 24;
function binsNow(s) {
  if (s.bins) return s.bins;
  const r = s.rect, cols = Math.ceil(r.width / kCell) + 1, rows = Math.ceil(r.height / kCell) + 1;
  const count = new Uint32Array(cols * rows + 1), list = [];
  const eachCell = (bi, t, fn) => {
    const q = s.per[bi], tri = blocks[bi].tri;
    const a = tri[t], b = tri[t + 1], c = tri[t + 2];
    if (q.w[a] <= 0 || q.w[b] <= 0 || q.w[c] <= 0) return;
    const x0 = Math.max(0, Math.floor((Math.min(q.x[a], q.x[b], q.x[c]) - r.left) / kCell));
    const x1 = Math.min(cols - 1, Math.floor((Math.max(q.x[a], q.x[b], q.x[c]) - r.left) / kCell));
    const y0 = Math.max(0, Math.floor((Math.min(q.y[a], q.y[b], q.y[c]) - r.top) / kCell));
    const y1 = Math.min(rows - 1, Math.floor((Math.max(q.y[a], q.y[b], q.y[c]) - r.top) / kCell));
    for (let cy = y0; cy <= y1; cy++) for (let cx = x0; cx <= x1; cx++) fn(cy * cols + cx);
  };
  blocks.forEach((b, bi) => {
    if (!b.visible || state.wire) return;
    for (let t = 0; t < b.tri.length; t += 3) eachCell(bi, t, (cell) => { count[cell + 1]++; });
    list.push(bi);
  });
  for (let i = 1; i < count.length; i++) count[i] += count[i - 1];
  const fill = count.slice(), entries = new Uint32Array(count[count.length - 1] * 2);
  for (const bi of list) {
    for (let t = 0; t < blocks[bi].tri.length; t += 3) {
      eachCell(bi, t, (cell) => { const at = fill[cell]++; entries[2 * at] = bi; entries[2 * at + 1] = t; });
    }
  }
  s.bins = { cols, rows, start: count, entries };
  return s.bins;
}
// Whether a drawn face lies in front of vertex k of block bi (index in
// `blocks`) at its place on the screen. Faces of the vertex itself never hide it.
function hidden(bi, k) {
  if (state.xray || state.wire) return false;
  const s = screenNow(), q = s.per[bi], x = q.x[k], y = q.y[k], w = q.w[k];
  if (!(w > 0)) return true;
  const g = binsNow(s), r = s.rect;
  const cx = Math.floor((x - r.left) / kCell), cy = Math.floor((y - r.top) / kCell);
  if (cx < 0 || cy < 0 || cx >= g.cols || cy >= g.rows) return false;
  const cell = cy * g.cols + cx, eps = (cam.dist + radius) * 1e-3;
  for (let i = g.start[cell]; i < g.start[cell + 1]; i++) {
    const ob = g.entries[2 * i], t = g.entries[2 * i + 1], tri = blocks[ob].tri, p = s.per[ob];
    const a = tri[t], b = tri[t + 1], c = tri[t + 2];
    if (ob === bi && (a === k || b === k || c === k)) continue;
    const ax = p.x[a], ay = p.y[a], bx = p.x[b], by = p.y[b], qx = p.x[c], qy = p.y[c];
    const area = (bx - ax) * (qy - ay) - (qx - ax) * (by - ay);
    if (Math.abs(area) < 1e-6) continue;
    const l1 = ((x - ax) * (qy - ay) - (qx - ax) * (y - ay)) / area;
    const l2 = ((bx - ax) * (y - ay) - (x - ax) * (by - ay)) / area, l0 = 1 - l1 - l2;
    if (l0 < -1e-4 || l1 < -1e-4 || l2 < -1e-4) continue;
    // Depth runs straight across the screen as its reciprocal, or as itself
    // in an orthographic view.
    const depth = cam.ortho ? l0 * p.w[a] + l1 * p.w[b] + l2 * p.w[c] : 1 / (l0 / p.w[a] + l1 / p.w[b] + l2 / p.w[c]);
    if (depth < w - eps) return true;
  }
  return false;
}

// Vertices within `reach` pixels of a window point, nearest first, at most
// `most`, hidden ones left out unless see-through is on; of several on one
// spot the one nearest the eye first. The cells are read in square rings
// round the pointer's, and the vertices sorted into rings of one pixel: once
// `most` are found among the rings that no unread cell can add to, the
// search ends, so a crowd costs no more than its nearest part. Past
// kHiddenTestsNear tests for being hidden it ends too.
const kHiddenTestsNear = 4000;
function near(x, y, reach, most) {
  const s = screenNow(), g = s.grid, r = s.rect, reach2 = reach * reach, rings = Math.floor(reach) + 2;
  const lists = [], out = [];
  const px = (x - r.left) / kPickCell, py = (y - r.top) / kPickCell, pcx = Math.floor(px), pcy = Math.floor(py);
  // How far the pointer is from the nearest side of its cell.
  const edge = Math.min(px - pcx, pcx + 1 - px, py - pcy, pcy + 1 - py) * kPickCell;
  const gather = (cx, cy) => {
    if (cx < 0 || cy < 0 || cx >= g.cols || cy >= g.rows) return;
    const c = cy * g.cols + cx;
    for (let i = g.start[c], end = g.start[c + 1]; i < end; i++) {
      const bi = g.inBlock[i], k = g.vertex[i], q = s.per[bi], dx = q.x[k] - x, dy = q.y[k] - y, d2 = dx * dx + dy * dy;
      if (d2 > reach2) continue;
      const ring = Math.round(Math.sqrt(d2));
      (lists[ring] || (lists[ring] = [])).push(bi, k);
    }
  };
  let done = 0, tests = 0;
  // The rings below `upTo` in order, each nearest the eye first.
  const settle = (upTo) => {
    for (; done < upTo; done++) {
      const l = lists[done];
      if (!l) continue;
      const these = [];
      for (let i = 0; i < l.length; i += 2) {
        const bi = l[i], k = l[i + 1], q = s.per[bi];
        these.push({ d: done, b: blocks[bi], bi, k, x: q.x[k], y: q.y[k], w: q.w[k] });
      }
      these.sort((a, c) => a.w - c.w);
      for (const c of these) {
        if (out.length >= most || tests >= kHiddenTestsNear) return true;
        tests++;
        if (!hidden(c.bi, c.k)) out.push(c);
      }
    }
    return out.length >= most || tests >= kHiddenTestsNear;
  };
  const last = Math.ceil(reach / kPickCell) + 1;
  for (let R = 0; R <= last; R++) {
    if (R === 0) gather(pcx, pcy);
    for (let cx = pcx - R; R && cx <= pcx + R; cx++) { gather(cx, pcy - R); gather(cx, pcy + R); }
    for (let cy = pcy - R + 1; R && cy <= pcy + R - 1; cy++) { gather(pcx - R, cy); gather(pcx + R, cy); }
    // Every vertex nearer than this is read: its rings are whole.
    if (settle(Math.min(rings, Math.max(0, Math.round(R * kPickCell + edge))))) return out;
  }
  settle(rings);
  return out;
}
function pick(x, y, reach) {
  const hit = near(x, y, reach, 1)[0];
  return hit ? { block: hit.b.j, vertex: hit.k } : null;
}
function project(j, k) {
  const b = byNumber[j];
  if (!b || k < 0 || k >= b.n) return null;
  const p = projector()(b.v[3 * k], b.v[3 * k + 1], b.v[3 * k + 2]);
  return p ? { x: p[0], y: p[1] } : null;
}

return { add, axes, binsNow, cam, canvas, canvasRect, cross, dot, frameBox, frameSphere, hidden, holdRect, matrix,
         near, norm, panBy, pick, pointUnder, project, projector, releaseRect, resetCamera, screenNow, shownChanged,
         snapTo, sub, zoomTowards };
})();
