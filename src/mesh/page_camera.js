// The camera and the projection: an orbit round a target, y up, and the one
// projection of world points to the window that picking, labels, the marks
// and the hidden-vertex test share. Picking runs on the CPU: no read-back,
// any vertex count.
const canvas = byId('view3d');
const fov = 32 * Math.PI / 180;
const cam = { yaw: 0.65, pitch: 0.42, dist: 1, target: mid.slice() };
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
  return { eye: add(cam.target, back, cam.dist), right, up: cross(back, right), back };
}
// The canvas's box in the window. A frame reads it once, before it writes
// anything into the page, so that no label or mark makes the browser lay the
// page out again in the middle of a frame.
let drawRect = null;
function canvasRect() { return drawRect || canvas.getBoundingClientRect(); }
function aspect() { const r = canvasRect(); return Math.max(1, r.width) / Math.max(1, r.height); }

// Column-major view-projection matrix for a canvas of aspect w/h.
function matrix(ratio) {
  const a = axes(), e = a.eye;
  const view = [a.right[0], a.up[0], a.back[0], 0, a.right[1], a.up[1], a.back[1], 0,
                a.right[2], a.up[2], a.back[2], 0, -dot(a.right, e), -dot(a.up, e), -dot(a.back, e), 1];
  const far = cam.dist + radius * 3, near = Math.max(cam.dist - radius * 3, far * 0.0005);
  const f = 1 / Math.tan(fov / 2);
  const proj = [f / ratio, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + near) / (near - far), -1,
                0, 0, 2 * far * near / (near - far), 0];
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
function projector() {
  const rect = canvasRect(), m = matrix(aspect());
  const project = (x, y, z) => {
    const w = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (w <= 0) return null;
    const cx = (m[0] * x + m[4] * y + m[8] * z + m[12]) / w, cy = (m[1] * x + m[5] * y + m[9] * z + m[13]) / w;
    return [rect.left + (cx + 1) / 2 * rect.width, rect.top + (1 - cy) / 2 * rect.height, w];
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
    const z = dot(r, a.back);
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
  cam.yaw = 0.65;
  cam.pitch = 0.42;
  frameBox(box.lo, box.hi);
}
// A sphere round `point` of radius r filling the view.
function frameSphere(point, r) {
  cam.target = point.slice();
  cam.dist = Math.max(r, radius * 0.005) / Math.sin(fov / 2) * 1.1;
}
function snapTo(view) {
  const v = kViews[view];
  if (!v) return false;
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
  const hit = pick(x, y, 16);
  if (hit) return pointOf(byNumber[hit.block].v, hit.vertex);
  const a = axes(), r = canvasRect(), t = Math.tan(fov / 2);
  const nx = ((x - r.left) / r.width * 2 - 1) * t * aspect(), ny = (1 - (y - r.top) / r.height * 2) * t;
  return add(add(cam.target, a.right, nx * cam.dist), a.up, ny * cam.dist);
}

// ---- the screen: every visible vertex projected once per view ----
let screen = null;
function viewKey() {
  const r = canvasRect();
  return [cam.yaw, cam.pitch, cam.dist, cam.target.join(), r.left, r.top, r.width, r.height, state.wire,
          blocks.map((b) => (b.visible ? 1 : 0)).join('')].join('|');
}
function screenNow() {
  const key = viewKey();
  if (screen && screen.key === key) return screen;
  const p = projector();
  const per = blocks.map((b) => {
    const x = new Float32Array(b.n), y = new Float32Array(b.n), w = new Float32Array(b.n);
    if (b.visible) {
      for (let k = 0; k < b.n; k++) {
        const s = p(b.v[3 * k], b.v[3 * k + 1], b.v[3 * k + 2]);
        if (s) { x[k] = s[0]; y[k] = s[1]; w[k] = s[2]; }
      }
    }
    return { x, y, w };
  });
  screen = { key, rect: p.rect, per, bins: null };
  return screen;
}
// Every visible vertex inside the canvas, as fn(block, k, x, y, depth).
function eachOnScreen(fn) {
  const s = screenNow(), r = s.rect;
  blocks.forEach((b, i) => {
    if (!b.visible) return;
    const q = s.per[i];
    for (let k = 0; k < b.n; k++) {
      const x = q.x[k], y = q.y[k];
      if (q.w[k] > 0 && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) fn(b, k, x, y, q.w[k]);
    }
  });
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
    // Depth runs straight across the screen as its reciprocal.
    const depth = 1 / (l0 / p.w[a] + l1 / p.w[b] + l2 / p.w[c]);
    if (depth < w - eps) return true;
  }
  return false;
}

// Vertices within `reach` pixels of a window point, nearest first, at most
// `most`, hidden ones left out unless see-through is on; of several on one
// spot the one nearest the eye first.
function near(x, y, reach, most) {
  const found = [];
  eachOnScreen((b, k, sx, sy, w) => {
    const d = Math.hypot(sx - x, sy - y);
    if (d <= reach) found.push({ d, b, k, x: sx, y: sy, w });
  });
  found.sort((a, c) => Math.round(a.d) - Math.round(c.d) || a.w - c.w);
  const out = [];
  for (const f of found) {
    if (out.length >= most) break;
    if (!hidden(blocks.indexOf(f.b), f.k)) out.push(f);
  }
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
