// The page's data, decoded from the JSON island #vorn-data (nothing is loaded
// from elsewhere): the blocks with their colours, and the scene's box.
/* exported pageData */
const pageData = (() => {
const timing = { start: performance.now() };  // when each stage of the start ended, in ms
const data = JSON.parse(document.getElementById('vorn-data').textContent);
const isDiff = data.kind === 'diff';
const byId = (id) => document.getElementById(id);

// 24 colours of which no two look alike on the light or the dark background;
// block 24 and on take them again, lighter or darker each round.
const kPalette = ['#4363d8', '#f58231', '#3cb44b', '#e6194b', '#911eb4', '#42d4f4', '#808000', '#f032e6',
                  '#469990', '#9a6324', '#bfef45', '#000075', '#fabed4', '#800000', '#ffe119', '#dcbeff',
                  '#a9a9a9', '#aaffc3', '#ffd8b1', '#1b5e20', '#b8860b', '#8e4585', '#5f9ea0', '#ff8c69'];
const kBackground = { light: [0.97, 0.97, 0.955], dark: [0.12, 0.13, 0.15] };

function rgbOf(hex) {
  return [1, 3, 5].map((i) => parseInt(hex.substr(i, 2), 16) / 255);
}
function hexOf(c) {
  return '#' + c.map((v) => Math.round(Math.min(1, Math.max(0, v)) * 255).toString(16).padStart(2, '0')).join('');
}
function mix(a, b, f) { return [0, 1, 2].map((i) => a[i] * (1 - f) + b[i] * f); }
function blockColor(j) {
  const base = rgbOf(kPalette[j % kPalette.length]);
  const round = Math.floor(j / kPalette.length);
  if (!round) return base;
  const f = Math.min(0.6, 0.3 * Math.ceil(round / 2));
  return round % 2 ? mix(base, [1, 1, 1], f) : mix(base, [0, 0, 0], f);
}

function bytesOf(text) {
  const bin = atob(text || ''), u = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) u[i] = bin.charCodeAt(i);
  return u.buffer;
}
function indicesOf(text, wide) {
  if (!text) return new Uint16Array(0);
  return wide ? new Uint32Array(bytesOf(text)) : new Uint16Array(bytesOf(text));
}
function coordinatesOf(text, narrow) {
  const raw = bytesOf(text);
  return narrow ? Int32Array.from(new Int16Array(raw)) : new Int32Array(raw);
}
function pointOf(a, k) { return [a[3 * k], a[3 * k + 1], a[3 * k + 2]]; }
function samePoint(a, b, k) { return a[3 * k] === b[3 * k] && a[3 * k + 1] === b[3 * k + 1] && a[3 * k + 2] === b[3 * k + 2]; }

const blocks = data.blocks.map((d) => {
  const v = coordinatesOf(d.v, d.c === 2);
  const b = {
    j: d.j, n: v.length / 3, v, name: d.name || '', path: d.path || '', alias: d.alias || '',
    tri: indicesOf(d.t, d.w === 4), edges: indicesOf(d.e, d.w === 4),
    old: d.o ? coordinatesOf(d.o, d.c === 2) : null, by: d.by || null,
    status: d.status || '', color: blockColor(d.j), visible: true, moved: []
  };
  if (b.old && b.old.length === v.length) {
    for (let k = 0; k < b.n; k++) if (!samePoint(v, b.old, k)) b.moved.push(k);
  }
  return b;
});
const byNumber = {};
blocks.forEach((b) => { byNumber[b.j] = b; });
const vertexCount = blocks.reduce((n, b) => n + b.n, 0);
timing.decoded = performance.now();

// The scene's box, old places included: the camera looks at its middle.
const box = (() => {
  const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
  for (const b of blocks) {
    for (const a of b.old ? [b.v, b.old] : [b.v]) {
      for (let i = 0; i < a.length; i++) {
        const c = i % 3;
        if (a[i] < lo[c]) lo[c] = a[i];
        if (a[i] > hi[c]) hi[c] = a[i];
      }
    }
  }
  if (lo[0] > hi[0]) return { lo: [-1, -1, -1], hi: [1, 1, 1] };
  return { lo, hi };
})();
const mid = [0, 1, 2].map((i) => (box.lo[i] + box.hi[i]) / 2);
const radius = Math.max(1, Math.hypot(box.hi[0] - box.lo[0], box.hi[1] - box.lo[1], box.hi[2] - box.lo[2]) / 2);

// What the view shows; the controls change it and ask for a frame.
const state = {
  highlighted: null, second: null, backs: true, marks: true, changed: false, wire: false, xray: false, numbers: false, floor: false, dark: false,
  points: vertexCount <= 20000, frames: 0, hover: null, dragging: false, moving: false
};

return { blocks, box, byId, byNumber, data, hexOf, isDiff, kBackground, mid, mix, pointOf, radius, rgbOf, samePoint,
         state, timing };
})();
