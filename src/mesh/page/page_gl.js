// WebGL: the shaders, the blocks' buffers and the frame. Faces are shaded
// flat and lit from both sides, their back a darker shade (a face's front is
// the side its corners go round clockwise, as the model files wind them); edges, dots, the floor grid and the ghosts of
// moved blocks are lines and points in one colour each.
/* global pageData, pageCamera, pageDiff */
/* exported pageGl */
const pageGl = (() => {
const { blocks, box, isDiff, kBackground, mix, pointOf, rgbOf, state } = pageData;
const { add, axes, canvas, canvasRect, cross, matrix, norm, sub } = pageCamera;
// Of the files after this one, called when their time comes:
const drawOutlines = (...args) => pageDiff.drawOutlines(...args);
const setUpOutlines = (...args) => pageDiff.setUpOutlines(...args);

let gl = null, glKind = null;
let progLit = null, progFlat = null, progScreen = null, derivatives = false, wideIndex = true;

function openGl() {
  try {
    // Smoothed edges cost a software renderer dearly: only for small scenes.
    const size = blocks.reduce((n, b) => n + b.tri.length + b.edges.length, 0);
    const opts = { antialias: size < 200000, preserveDrawingBuffer: true };
    gl = canvas.getContext('webgl2', opts);
    glKind = gl ? 'webgl2' : null;
    if (!gl) { gl = canvas.getContext('webgl', opts); glKind = gl ? 'webgl' : null; }
  } catch (e) {
    gl = null;
    glKind = null;
  }
}

function compile(vs, fs) {
  const shader = (type, text) => {
    const s = gl.createShader(type);
    gl.shaderSource(s, text);
    gl.compileShader(s);
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s));
    return s;
  };
  const p = gl.createProgram();
  gl.attachShader(p, shader(gl.VERTEX_SHADER, vs));
  gl.attachShader(p, shader(gl.FRAGMENT_SHADER, fs));
  gl.linkProgram(p);
  if (!gl.getProgramParameter(p, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(p));
  const attributes = {}, uniforms = {};
  p.loc = (name) => (name in attributes ? attributes[name] : (attributes[name] = gl.getAttribLocation(p, name)));
  p.uni = (name) => (name in uniforms ? uniforms[name] : (uniforms[name] = gl.getUniformLocation(p, name)));
  return p;
}
// A buffer of vertex data (gl.ARRAY_BUFFER) or of indices (gl.ELEMENT_ARRAY_BUFFER).
function upload(target, array) {
  const b = gl.createBuffer();
  gl.bindBuffer(target, b);
  gl.bufferData(target, array, gl.STATIC_DRAW);
  return b;
}
// WebGL 1 without derivatives in shaders: each corner of a face carries the
// face's normal, so the faces are drawn from a list of their own corners.
function faceBuffer(b) {
  const t = b.tri, v = b.v, out = new Float32Array(t.length * 6);
  for (let i = 0; i < t.length; i += 3) {
    const a = 3 * t[i], c = 3 * t[i + 1], d = 3 * t[i + 2];
    const n = norm(cross(sub(pointOf(v, t[i + 1]), pointOf(v, t[i])), sub(pointOf(v, t[i + 2]), pointOf(v, t[i]))));
    [a, c, d].forEach((p, q) => out.set([v[p], v[p + 1], v[p + 2], n[0], n[1], n[2]], (i + q) * 6));
  }
  return out;
}

// The edges of a block's triangles that only one triangle has: the outline
// of its faces.
function outlineOf(b) {
  const count = new Map(), t = b.tri;
  for (let i = 0; i < t.length; i += 3) {
    for (const [p, q] of [[t[i], t[i + 1]], [t[i + 1], t[i + 2]], [t[i], t[i + 2]]]) {
      const key = Math.min(p, q) * 65536 * 16 + Math.max(p, q);
      count.set(key, (count.get(key) || 0) + 1);
    }
  }
  const out = [];
  for (const [key, n] of count) if (n === 1) out.push(Math.floor(key / (65536 * 16)), key % (65536 * 16));
  return b.tri instanceof Uint32Array ? Uint32Array.from(out) : Uint16Array.from(out);
}

// With WebGL 2 (or the derivatives extension) the face's normal comes from
// the screen-space derivatives of the position, so faces draw from the shared
// vertices by index; otherwise every corner carries its face's normal.
function compilePrograms() {
  const lit = 'float l = abs(dot(normalize(nrm), light)); float side = gl_FrontFacing ? 1.0 : back; ';
  if (glKind === 'webgl2') {
    derivatives = true;
    progLit = compile(
      '#version 300 es\nin vec3 p; uniform mat4 m; out vec3 wp; void main(){ wp = p; gl_Position = m * vec4(p, 1.0); }',
      '#version 300 es\nprecision highp float; in vec3 wp; uniform vec3 col; uniform vec3 light; uniform float back; out vec4 o;' +
      'void main(){ vec3 nrm = cross(dFdx(wp), dFdy(wp)); ' + lit + 'o = vec4(col * (0.5 + 0.6 * l) * side, 1.0); }');
  } else {
    wideIndex = !!gl.getExtension('OES_element_index_uint');
    if (gl.getExtension('OES_standard_derivatives') &&
        gl.getShaderPrecisionFormat(gl.FRAGMENT_SHADER, gl.HIGH_FLOAT).precision > 0) {
      derivatives = true;
      progLit = compile(
        'attribute vec3 p; uniform mat4 m; varying vec3 wp; void main(){ wp = p; gl_Position = m * vec4(p, 1.0); }',
        '#extension GL_OES_standard_derivatives : enable\nprecision highp float; varying vec3 wp; ' +
        'uniform vec3 col; uniform vec3 light; uniform float back; void main(){ vec3 nrm = cross(dFdx(wp), dFdy(wp)); ' + lit +
        'gl_FragColor = vec4(col * (0.5 + 0.6 * l) * side, 1.0); }');
    } else {
      progLit = compile(
        'attribute vec3 p; attribute vec3 n; uniform mat4 m; varying vec3 nrm;' +
        'void main(){ nrm = n; gl_Position = m * vec4(p, 1.0); }',
        'precision mediump float; varying vec3 nrm; uniform vec3 col; uniform vec3 light; uniform float back;' +
        'void main(){ ' + lit + 'gl_FragColor = vec4(col * (0.5 + 0.6 * l) * side, 1.0); }');
    }
  }
  progScreen = compile(
    'attribute vec2 p; uniform vec2 box; uniform float size; void main(){ ' +
    'gl_Position = vec4(p.x / box.x * 2.0 - 1.0, 1.0 - p.y / box.y * 2.0, 0.0, 1.0); gl_PointSize = size; }',
    'precision mediump float; uniform vec3 col; uniform float round;' +
    'void main(){ if (round > 0.5) { vec2 d = gl_PointCoord - vec2(0.5); if (dot(d, d) > 0.25) discard; }' +
    ' gl_FragColor = vec4(col, 1.0); }');
  progFlat = compile(
    'attribute vec3 p; uniform mat4 m; uniform float size; void main(){ gl_Position = m * vec4(p, 1.0); ' +
    'gl_PointSize = size; }',
    'precision mediump float; uniform vec3 col; uniform float round;' +
    'void main(){ if (round > 0.5) { vec2 d = gl_PointCoord - vec2(0.5); if (dot(d, d) > 0.25) discard; }' +
    ' gl_FragColor = vec4(col, 1.0); }');
}

// A dense block's faces as the view draws them while it moves: the vertices
// gathered into cells, about kCoarseCells across the block, each cell one
// vertex at the middle of its own; triangles that lose a corner go.
const kDenseTriangles = 50000, kCoarseCells = 40;
function coarseOf(b) {
  const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < b.v.length; i++) { lo[i % 3] = Math.min(lo[i % 3], b.v[i]); hi[i % 3] = Math.max(hi[i % 3], b.v[i]); }
  const size = Math.max(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 1) / kCoarseCells;
  const cellOf = new Map(), sums = [], index = new Uint32Array(b.n), v = b.v;
  for (let k = 0; k < b.n; k++) {
    const key = (Math.floor((v[3 * k] - lo[0]) / size) * 64 + Math.floor((v[3 * k + 1] - lo[1]) / size)) * 64 +
      Math.floor((v[3 * k + 2] - lo[2]) / size);
    let at = cellOf.get(key);
    if (at === undefined) { at = sums.length / 4; cellOf.set(key, at); sums.push(0, 0, 0, 0); }
    index[k] = at;
    sums[4 * at] += v[3 * k];
    sums[4 * at + 1] += v[3 * k + 1];
    sums[4 * at + 2] += v[3 * k + 2];
    sums[4 * at + 3]++;
  }
  const n = sums.length / 4, out = new Float32Array(n * 3);
  for (let at = 0; at < n; at++) for (let i = 0; i < 3; i++) out[3 * at + i] = sums[4 * at + i] / sums[4 * at + 3];
  const tri = [], seen = new Set();
  for (let t = 0; t < b.tri.length; t += 3) {
    let p = index[b.tri[t]], q = index[b.tri[t + 1]], r = index[b.tri[t + 2]];
    if (p === q || q === r || p === r) continue;
    // The smallest corner first, the winding kept.
    while (p > q || p > r) [p, q, r] = [q, r, p];
    const key = (p * 65536 + q) * 65536 + r;
    if (seen.has(key)) continue;
    seen.add(key);
    tri.push(p, q, r);
  }
  return { v: out, tri: n > 65535 ? Uint32Array.from(tri) : Uint16Array.from(tri), n };
}

// The buffers a block's faces are drawn from: positions and triangles by
// index, or each corner with its face's normal.
function faceBuffers(target, shape) {
  const wide = shape.tri instanceof Uint32Array, usable = !wide || wideIndex;
  target.gPos = shape.n ? upload(gl.ARRAY_BUFFER, Float32Array.from(shape.v)) : null;
  target.indexType = wide ? gl.UNSIGNED_INT : gl.UNSIGNED_SHORT;
  target.triCount = shape.tri.length;
  if (shape.tri.length && derivatives && usable) target.gTri = upload(gl.ELEMENT_ARRAY_BUFFER, shape.tri);
  else if (shape.tri.length) target.gFaces = upload(gl.ARRAY_BUFFER, faceBuffer(shape));
  return usable;
}

function setUpGl() {
  compilePrograms();
  for (const b of blocks) {
    const usable = faceBuffers(b, b);
    b.gEdges = b.edges.length && usable ? upload(gl.ELEMENT_ARRAY_BUFFER, b.edges) : null;
    // A block moved as a whole leaves a ghost at its old place: its edges,
    // or for a dense block the outline of its faces.
    if (b.by && b.old) {
      b.gOld = upload(gl.ARRAY_BUFFER, Float32Array.from(b.old));
      b.ghostEdges = b.n <= 20000 || !b.tri.length ? b.edges : outlineOf(b);
      b.gGhost = b.ghostEdges.length && usable ? upload(gl.ELEMENT_ARRAY_BUFFER, b.ghostEdges) : null;
    }
  }
  if (isDiff) setUpOutlines();
  floorGrid.buffer = gl.createBuffer();
}

// The 3D view's WebGL, its programs, the blocks' buffers and the floor grid:
// without WebGL, or when making any of them fails, the view has none (null).
function openView() {
  openGl();
  if (!gl) return null;
  try { setUpGl(); buildFloor(); } catch (e) { gl = null; glKind = null; }
  return gl;
}

// The coarse faces of the dense blocks, made after the first frame.
function setUpCoarse() {
  if (!gl) return;
  for (const b of blocks) {
    if (b.tri.length / 3 <= kDenseTriangles || b.coarse) continue;
    const coarse = {};
    faceBuffers(coarse, coarseOf(b));
    b.coarse = coarse;
  }
}

// Whether a block changed on a comparison (on a page of one file, every one).
function blockChanged(b) {
  return !isDiff || b.moved.length > 0 || ['new', 'gone', 'count'].includes(b.status);
}
// The colours a block is drawn in, for the background in use. On a
// comparison, blocks where nothing changed fade into the background.
function paintBlocks() {
  const bg = state.dark ? kBackground.dark : kBackground.light;
  for (const b of blocks) {
    const changed = blockChanged(b);
    // On the dark background the darkest colours are lifted.
    const lum = 0.2126 * b.color[0] + 0.7152 * b.color[1] + 0.0722 * b.color[2];
    const own = state.dark && lum < 0.3 ? mix(b.color, [1, 1, 1], 0.35) : b.color;
    b.faceColor = changed ? own : mix(own, bg, 0.6);
    b.edgeColor = mix(b.faceColor, state.dark ? [1, 1, 1] : [0, 0, 0], state.dark ? 0.45 : 0.55);
    b.dotColor = mix(b.faceColor, state.dark ? [1, 1, 1] : [0, 0, 0], 0.4);
    b.ghostColor = mix(b.color, bg, 0.35);
  }
}

// Lines and points of one colour, from an array buffer (with an index
// buffer, its elements).
function drawFlat(buf, count, mode, m, size, round, color, index, indexType) {
  gl.useProgram(progFlat);
  gl.uniformMatrix4fv(progFlat.uni('m'), false, m);
  gl.uniform1f(progFlat.uni('size'), size);
  gl.uniform1f(progFlat.uni('round'), round ? 1 : 0);
  gl.uniform3fv(progFlat.uni('col'), color);
  gl.bindBuffer(gl.ARRAY_BUFFER, buf);
  const p = progFlat.loc('p');
  gl.enableVertexAttribArray(p);
  gl.vertexAttribPointer(p, 3, gl.FLOAT, false, 12, 0);
  if (index) {
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, index);
    gl.drawElements(mode, count, indexType, 0);
  } else {
    gl.drawArrays(mode, 0, count);
  }
  gl.disableVertexAttribArray(p);
}

// Points (round, `size` pixels across) or triangles given in window pixels
// (x, y pairs) in one colour, over whatever is drawn.
let screenBuffer = null;
function drawScreen(xy, mode, size, hex) {
  if (!xy.length) return;
  const r = canvasRect(), scale = canvas.width / Math.max(1, r.width);
  const local = new Float32Array(xy.length);
  for (let i = 0; i < xy.length; i += 2) { local[i] = xy[i] - r.left; local[i + 1] = xy[i + 1] - r.top; }
  gl.useProgram(progScreen);
  gl.uniform2f(progScreen.uni('box'), r.width, r.height);
  gl.uniform1f(progScreen.uni('size'), size * scale);
  gl.uniform1f(progScreen.uni('round'), mode === gl.POINTS ? 1 : 0);
  gl.uniform3fv(progScreen.uni('col'), rgbOf(hex));
  if (!screenBuffer) screenBuffer = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, screenBuffer);
  gl.bufferData(gl.ARRAY_BUFFER, local, gl.DYNAMIC_DRAW);
  const p = progScreen.loc('p');
  gl.enableVertexAttribArray(p);
  gl.vertexAttribPointer(p, 2, gl.FLOAT, false, 8, 0);
  gl.drawArrays(mode, 0, local.length / 2);
  gl.disableVertexAttribArray(p);
}

function drawFaces(b, m, light, color) {
  gl.useProgram(progLit);
  gl.uniformMatrix4fv(progLit.uni('m'), false, m);
  gl.uniform3fv(progLit.uni('col'), color);
  gl.uniform3fv(progLit.uni('light'), light);
  gl.uniform1f(progLit.uni('back'), state.backs ? 0.45 : 1);
  const p = progLit.loc('p');
  gl.enableVertexAttribArray(p);
  if (b.gTri) {
    gl.bindBuffer(gl.ARRAY_BUFFER, b.gPos);
    gl.vertexAttribPointer(p, 3, gl.FLOAT, false, 12, 0);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, b.gTri);
    gl.drawElements(gl.TRIANGLES, b.triCount, b.indexType, 0);
  } else {
    const n = progLit.loc('n');
    gl.bindBuffer(gl.ARRAY_BUFFER, b.gFaces);
    gl.enableVertexAttribArray(n);
    gl.vertexAttribPointer(p, 3, gl.FLOAT, false, 24, 0);
    gl.vertexAttribPointer(n, 3, gl.FLOAT, false, 24, 12);
    gl.drawArrays(gl.TRIANGLES, 0, b.triCount);
    gl.disableVertexAttribArray(n);
  }
  gl.disableVertexAttribArray(p);
}

// The floor grid: lines on the lowest y of the scene, a round number of units
// apart, about ten across the scene.
const floorGrid = { buffer: null, count: 0, spacing: 0 };
function buildFloor() {
  const span = Math.max(box.hi[0] - box.lo[0], box.hi[2] - box.lo[2], 1);
  const raw = span / 10, power = Math.pow(10, Math.floor(Math.log10(raw)));
  const step = [1, 2, 5, 10].map((f) => f * power).find((s) => s >= raw);
  const x0 = Math.floor(box.lo[0] / step) * step, x1 = Math.ceil(box.hi[0] / step) * step;
  const z0 = Math.floor(box.lo[2] / step) * step, z1 = Math.ceil(box.hi[2] / step) * step, y = box.lo[1];
  const lines = [];
  for (let x = x0; x <= x1 + step / 2; x += step) lines.push(x, y, z0, x, y, z1);
  for (let z = z0; z <= z1 + step / 2; z += step) lines.push(x0, y, z, x1, y, z);
  gl.bindBuffer(gl.ARRAY_BUFFER, floorGrid.buffer);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(lines), gl.STATIC_DRAW);
  floorGrid.count = lines.length / 3;
  floorGrid.spacing = step;
}

// The 3D picture: faces, edges, dots, the floor grid and ghosts.
function drawScene(w, h) {
  const m = matrix(w / h), a = axes(), bg = state.dark ? kBackground.dark : kBackground.light;
  gl.viewport(0, 0, w, h);
  gl.clearColor(bg[0], bg[1], bg[2], 1);
  gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
  gl.enable(gl.DEPTH_TEST);
  gl.frontFace(gl.CW);
  gl.enable(gl.POLYGON_OFFSET_FILL);
  gl.polygonOffset(1, 1);
  // The light comes from over the viewer's shoulder.
  const light = norm(add(add(a.back, a.up, 0.5), a.right, 0.3));
  if (state.floor && floorGrid.count) {
    drawFlat(floorGrid.buffer, floorGrid.count, gl.LINES, m, 1, false, mix(bg, state.dark ? [1, 1, 1] : [0, 0, 0], 0.25));
  }
  for (const b of blocks) {
    if (!b.visible || !b.gPos) continue;
    if (b.tri.length && !state.wire) drawFaces(state.moving && b.coarse ? b.coarse : b, m, light, b.faceColor);
    // Dense blocks show their edges in the wireframe only.
    if (b.gEdges && (state.wire || b.n <= 20000))
      drawFlat(b.gPos, b.edges.length, gl.LINES, m, 1, false, b.edgeColor, b.gEdges, b.indexType);
    if (state.points) drawFlat(b.gPos, b.n, gl.POINTS, m, b.n > 5000 ? 2 : 5, b.n <= 5000, b.dotColor);
    if (b.gOld) {
      // The ghost of the old place: its edges, or its dots where there are none.
      if (b.gGhost) drawFlat(b.gOld, b.ghostEdges.length, gl.LINES, m, 1, false, b.ghostColor, b.gGhost, b.indexType);
      else drawFlat(b.gOld, b.n, gl.POINTS, m, 3, false, b.ghostColor);
    }
  }
  if (isDiff) drawOutlines(m);
}

return { blockChanged, drawFlat, drawScene, drawScreen, floorGrid, get gl() { return gl; },
         get glKind() { return glKind; }, openView, paintBlocks, setUpCoarse, upload };
})();
