// The page's start, last of the files: the legend, the tables and the
// controls, then the 3D view; the frame; and the page's state for tests,
// window.vornPage.
/* global pageData, pageCamera, pageGl, pageLabels, pageDiff, pageControls */
/* exported pageStart */
const pageStart = (() => {
const { blocks, byId, byNumber, isDiff, kBackground, state, timing } = pageData;
const { binsNow, cam, canvas, hidden, holdRect, pick, project, releaseRect, resetCamera, screenNow, snapTo } = pageCamera;
const { drawScene, openView, paintBlocks, setUpCoarse } = pageGl;
const { drawLabels, notes, overlay, tip } = pageLabels;
const { drawMarks, setUpTables } = pageDiff;
const { applyAddress, buildGizmo, buildLegend, clearSelection, drawGizmo, gizmo, measureOf, rememberView, search,
        select, setUpPointer, setUpToggles } = pageControls;

// File names break after their "_", never at a hyphen: each piece between
// them is kept whole.
function breakNames() {
  for (const el of document.querySelectorAll('section.block p.facts code, #moves td:nth-child(2), #blocks td')) {
    const text = el.textContent;
    if (!/_/.test(text) || el.children.length) continue;
    el.textContent = '';
    text.split(/(?<=_)/).forEach((piece, i) => {
      if (i) el.appendChild(document.createElement('wbr'));
      const span = document.createElement('span');
      span.className = 'seg';
      span.textContent = piece;
      el.appendChild(span);
    });
  }
}

// The start and the frame. The legend, the tables and the text are in place
// and painted before WebGL starts; the 3D view follows in the next frame.
//
// While the view moves, a frame that comes late draws the 3D view at a lower
// resolution, down to a third, so that turning a dense model stays smooth;
// once the view is still it is drawn sharp again.
const kScales = [1, 0.7, 0.5, 0.35];
const motion = { level: 0, last: 0, late: 0, settle: 0 };
function moving() {
  if (!state.moving) { motion.last = 0; motion.late = 16; }
  state.moving = true;
  clearTimeout(motion.settle);
  motion.settle = setTimeout(() => {
    state.moving = false;
    render();
    rememberView();
    setTimeout(prepareScreen, 0);
  }, 250);
}
// The grid of a still view and its faces in cells, made ready for the first
// hover.
function prepareScreen() {
  if (state.moving || !started) return;
  const s = screenNow();
  if (!state.wire && !state.xray) binsNow(s);
}
// A frame: the 3D picture when the view or what it shows changed, and the
// labels, the tooltip and the gizmo over it. A frame for the pointer alone
// leaves the picture as it is.
let sceneDue = true;
function draw() {
  state.frames++;
  const rect = holdRect();
  const now = performance.now();
  if (sceneDue && state.moving && motion.last) {
    // The time between frames, smoothed; a step down or up only when it holds.
    motion.late = 0.75 * motion.late + 0.25 * (now - motion.last);
    if (motion.late > 34 && motion.level < kScales.length - 1) { motion.level++; motion.late = 30; }
    else if (motion.late < 14 && motion.level > 0) { motion.level--; motion.late = 30; }
  }
  if (sceneDue) motion.last = now;
  const scale = state.moving ? kScales[motion.level] : 1;
  const dpr = (window.devicePixelRatio || 1) * scale;
  const w = Math.max(1, Math.round(rect.width * dpr)), h = Math.max(1, Math.round(rect.height * dpr));
  if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; sceneDue = true; }
  if (pageGl.gl && sceneDue) {
    drawScene(w, h);
    drawMarks();
  }
  sceneDue = false;
  drawGizmo();
  drawLabels();
  releaseRect();
}
// Waits until the 3D view has drawn what it was asked to.
function finish() { if (pageGl.gl) pageGl.gl.finish(); }
let pending = false;
// Asks for a frame; `pointerOnly` when only the hover changed.
function render(pointerOnly) {
  if (!pointerOnly) sceneDue = true;
  if (pending || !started) return;
  pending = true;
  requestAnimationFrame(() => { pending = false; draw(); });
}

let started = false;
// The views of each block below wait for the 3D view: their rasters would
// keep a software renderer busy when WebGL starts.
document.body.classList.add('waiting');
paintBlocks();
// The blocks' sections come after the script: their names once they are in.
breakNames();
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', breakNames);
buildLegend();
buildGizmo();
setUpToggles();
if (isDiff) setUpTables();
timing.controls = performance.now();

function startView() {
  try {
    startGl();
  } finally {
    requestAnimationFrame(() => document.body.classList.remove('waiting'));
  }
}
function startGl() {
  const gl = openView();
  timing.gl = performance.now();
  if (!gl) {
    canvas.style.display = 'none';
    gizmo.style.display = 'none';
    byId('nogl').style.display = 'block';
  }
  setUpPointer();
  resetCamera();
  // An address that names a vertex selects and frames it.
  if (location.hash) applyAddress();
  started = true;
  draw();
  finish();
  timing.drawn = performance.now();
  api.readyAt = timing.drawn;
  api.ready = true;
  setTimeout(setUpCoarse, 0);
  setTimeout(prepareScreen, 0);
}

// The page's state, for tests and for the curious.
const api = {
  get gl() { return pageGl.glKind; },
  blocks: blocks.length,
  get highlighted() { return state.highlighted; },
  get second() { return state.second; },
  measure: measureOf,
  get camera() { return { yaw: cam.yaw, pitch: cam.pitch, distance: cam.dist, target: cam.target.slice(), ortho: cam.ortho }; },
  get frames() { return state.frames; },
  // The view stands still: the labels and the tooltip are up to date.
  get still() { return !state.moving && !state.dragging && !pending; },
  get arrows() { return pageDiff.arrowsDrawn; },
  get markSize() { return pageDiff.marksSize; },
  get outlines() { return pageDiff.outlinesDrawn; },
  info: () => { const t = byId('info-text'); return t ? t.textContent : ''; },
  tooltip: () => (tip.hidden ? '' : [...tip.children].map((d) => d.textContent).join('\n')),
  labels: () => [...overlay.children].map((s) => s.textContent),
  notes: () => notes.textContent,
  project,
  pick: (x, y) => pick(x, y, 12),
  hidden: (j, k) => { const b = byNumber[j]; return b ? hidden(blocks.indexOf(b), k) : null; },
  search,
  select: (j, k) => select(j, k, true),
  clear: clearSelection,
  view: (name) => { const ok = snapTo(name); draw(); return ok; },
  moved: (j) => { const b = byNumber[j]; return b ? b.moved.slice() : null; },
  redraw: () => { sceneDue = true; draw(); },
  // Pixels of the 3D view that differ from the background, read from the canvas.
  litPixels: () => {
    const { gl } = pageGl;
    if (!gl) return 0;
    state.moving = false;
    sceneDue = true;
    draw();
    const w = canvas.width, h = canvas.height, px = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
    const bg = (state.dark ? kBackground.dark : kBackground.light).map((c) => Math.round(c * 255));
    let lit = 0;
    for (let i = 0; i < px.length; i += 4)
      if (Math.abs(px[i] - bg[0]) + Math.abs(px[i + 1] - bg[1]) + Math.abs(px[i + 2] - bg[2]) > 24) lit++;
    return lit;
  },
  // Frames a second while the view turns for `ms` milliseconds.
  spin: (ms) => new Promise((done) => {
    const start = performance.now();
    let frames = 0;
    const step = (now) => {
      cam.yaw += 0.02;
      moving();
      sceneDue = true;
      draw();
      finish();
      frames++;
      if (now - start < ms) requestAnimationFrame(step);
      else done(frames * 1000 / (performance.now() - start));
    };
    requestAnimationFrame(step);
  }),
  // The time a hover or a wheel step costs: its event's handler and the frame
  // it asks for, in ms, as { median, worst } of `count` events across the
  // middle of the view. Between wheel steps the view does not come to rest.
  frameTimes: (kind, count) => new Promise((done) => {
    const r = canvas.getBoundingClientRect(), times = [];
    const step = (i) => {
      if (i >= count) {
        times.sort((a, b) => a - b);
        done({ median: times[Math.floor(times.length / 2)], worst: times[times.length - 1] });
        return;
      }
      const x = r.left + r.width * (0.3 + 0.4 * i / count), y = r.top + r.height * (0.45 + 0.1 * Math.sin(i));
      const t0 = performance.now();
      canvas.dispatchEvent(kind === 'wheel'
        ? new WheelEvent('wheel', { clientX: r.left + r.width * 0.55, clientY: r.top + r.height / 2,
                                    deltaY: i < count / 2 ? -100 : 100, bubbles: true, cancelable: true })
        : new PointerEvent('pointermove', { clientX: x, clientY: y, bubbles: true }));
      const handled = performance.now() - t0;
      requestAnimationFrame((start) => {
        finish();
        times.push(handled + performance.now() - start);
        step(i + 1);
      });
    };
    step(0);
  }),
  timing,  // ms from the start of the page's loading
  readyAt: 0,
  ready: false
};
window.vornPage = api;
// The 3D view once the page's text is painted: starting WebGL takes a
// software renderer a large part of a second and keeps the browser from
// showing the painted text meanwhile. Where the browser does not report its
// paints, after two frames; in any case after a second and a half.
(() => {
  let begun = false;
  const begin = () => { if (!begun) { begun = true; setTimeout(startView, 0); } };
  const paints = window.PerformanceObserver && (PerformanceObserver.supportedEntryTypes || []).includes('paint');
  if (paints) {
    new PerformanceObserver((list) => { if (list.getEntries().length) begin(); }).observe({ type: 'paint', buffered: true });
  } else {
    const frames = () => requestAnimationFrame(() => requestAnimationFrame(begin));
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', frames);
    else frames();
  }
  setTimeout(begin, 1500);
})();

return { moving, render };
})();
