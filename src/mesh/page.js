// The page's 3D view: every block in place, orbit/zoom/pan, picking, search,
// vertex numbers and, on a comparison page, the moves from old to new. The
// data come from the JSON island #vorn-data; nothing is loaded from elsewhere.
(function () {
  'use strict';
  var timing = { start: performance.now() };
  var data = JSON.parse(document.getElementById('vorn-data').textContent);
  var isDiff = data.kind === 'diff';
  var palette = ['#4e79a7', '#f28e2b', '#59a14f', '#e15759', '#76b7b2', '#edc948',
                 '#b07aa1', '#ff9da7', '#9c755f', '#8c8c8c', '#86bcb6', '#d37295'];
  var kMoved = [0.85, 0.1, 0.1], kOld = [0.55, 0.55, 0.6];

  function bytesOf(text) {
    var bin = atob(text || ''), u = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) u[i] = bin.charCodeAt(i);
    return u.buffer;
  }
  function rgb(hex) {
    return [parseInt(hex.substr(1, 2), 16) / 255, parseInt(hex.substr(3, 2), 16) / 255,
            parseInt(hex.substr(5, 2), 16) / 255];
  }
  function byId(id) { return document.getElementById(id); }

  // ---- the blocks ----
  var blocks = data.blocks.map(function (d, i) {
    var coordinates = function (text) {
      var raw = bytesOf(text);
      return d.c === 2 ? Int32Array.from(new Int16Array(raw)) : new Int32Array(raw);
    };
    var v = coordinates(d.v);
    var wide = d.w === 4;
    var b = {
      j: d.j, n: v.length / 3, v: v, name: d.name || '', path: d.path || '',
      tri: d.t ? (wide ? new Uint32Array(bytesOf(d.t)) : new Uint16Array(bytesOf(d.t))) : new Uint16Array(0),
      edges: d.e ? (wide ? new Uint32Array(bytesOf(d.e)) : new Uint16Array(bytesOf(d.e))) : new Uint16Array(0),
      old: d.o ? coordinates(d.o) : null,
      status: d.status || '', color: rgb(palette[d.j % palette.length]), visible: true, moved: [],
      hex: palette[d.j % palette.length]
    };
    if (b.old && b.old.length === v.length) {
      for (var k = 0; k < b.n; k++) {
        if (v[3 * k] !== b.old[3 * k] || v[3 * k + 1] !== b.old[3 * k + 1] || v[3 * k + 2] !== b.old[3 * k + 2])
          b.moved.push(k);
      }
    }
    return b;
  });
  timing.decoded = performance.now();
  var byNumber = {};
  blocks.forEach(function (b) { byNumber[b.j] = b; });

  // The scene's box: the camera looks at its middle.
  var lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
  blocks.forEach(function (b) {
    var arrays = b.old ? [b.v, b.old] : [b.v];
    arrays.forEach(function (a) {
      for (var i = 0; i < a.length; i++) {
        var c = i % 3;
        if (a[i] < lo[c]) lo[c] = a[i];
        if (a[i] > hi[c]) hi[c] = a[i];
      }
    });
  });
  if (lo[0] > hi[0]) { lo = [-1, -1, -1]; hi = [1, 1, 1]; }
  var mid = [(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2];
  var radius = Math.max(1, Math.hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]) / 2);

  // ---- the camera: an orbit around a target, y up ----
  var fov = 32 * Math.PI / 180;
  var cam = {};
  function resetCamera() {
    cam.yaw = 0.65; cam.pitch = 0.42;
    cam.dist = radius / Math.sin(fov / 2) * 1.05;
    cam.target = mid.slice();
  }
  resetCamera();

  function eye() {
    var cp = Math.cos(cam.pitch);
    return [cam.target[0] + cam.dist * cp * Math.sin(cam.yaw), cam.target[1] + cam.dist * Math.sin(cam.pitch),
            cam.target[2] + cam.dist * cp * Math.cos(cam.yaw)];
  }
  function sub(a, b) { return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]; }
  function cross(a, b) { return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]; }
  function norm(a) { var l = Math.hypot(a[0], a[1], a[2]) || 1; return [a[0] / l, a[1] / l, a[2] / l]; }
  function dot(a, b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
  // The camera's axes in the world: right, up, back (towards the eye).
  function axes() {
    var e = eye(), back = norm(sub(e, cam.target));
    var right = norm(cross([0, 1, 0], back));
    return { eye: e, right: right, up: cross(back, right), back: back };
  }
  // Column-major view-projection matrix for a canvas of aspect w/h.
  function matrix(aspect) {
    var a = axes(), e = a.eye;
    var view = [a.right[0], a.up[0], a.back[0], 0, a.right[1], a.up[1], a.back[1], 0,
                a.right[2], a.up[2], a.back[2], 0, -dot(a.right, e), -dot(a.up, e), -dot(a.back, e), 1];
    var near = Math.max(cam.dist - radius * 3, cam.dist * 0.01), far = cam.dist + radius * 3;
    var f = 1 / Math.tan(fov / 2);
    var proj = [f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + near) / (near - far), -1,
                0, 0, 2 * far * near / (near - far), 0];
    var m = new Float32Array(16);
    for (var c = 0; c < 4; c++)
      for (var r = 0; r < 4; r++) {
        var s = 0;
        for (var k = 0; k < 4; k++) s += proj[k * 4 + r] * view[c * 4 + k];
        m[c * 4 + r] = s;
      }
    return m;
  }

  // ---- the page's parts ----
  var canvas = byId('view3d'), overlay = byId('labels'), info = byId('info');
  // Dots for every vertex hide the faces of a dense model: on demand there.
  var vertexCount = 0;
  blocks.forEach(function (b) { vertexCount += b.n; });
  var state = { highlighted: null, wire: false, numbers: false, points: vertexCount <= 20000, frames: 0, hover: null };

  // ---- WebGL ----
  var gl = null, glKind = null;
  try {
    // Smoothed edges cost a software renderer dearly: only for small scenes.
    var size = 0;
    blocks.forEach(function (b) { size += b.tri.length + b.edges.length; });
    var opts = { antialias: size < 200000, preserveDrawingBuffer: true };
    gl = canvas.getContext('webgl2', opts);
    glKind = gl ? 'webgl2' : null;
    if (!gl) { gl = canvas.getContext('webgl', opts); glKind = gl ? 'webgl' : null; }
  } catch (e) { gl = null; glKind = null; }

  var progLit = null, progFlat = null;
  function compile(vs, fs) {
    function shader(type, text) {
      var s = gl.createShader(type);
      gl.shaderSource(s, text);
      gl.compileShader(s);
      if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s));
      return s;
    }
    var p = gl.createProgram();
    gl.attachShader(p, shader(gl.VERTEX_SHADER, vs));
    gl.attachShader(p, shader(gl.FRAGMENT_SHADER, fs));
    gl.linkProgram(p);
    if (!gl.getProgramParameter(p, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(p));
    p.loc = function (name) { return gl.getAttribLocation(p, name); };
    p.uni = function (name) { return gl.getUniformLocation(p, name); };
    return p;
  }
  function buffer(array) {
    var b = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, b);
    gl.bufferData(gl.ARRAY_BUFFER, array, gl.STATIC_DRAW);
    return b;
  }
  function elements(array) {
    var b = gl.createBuffer();
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, b);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, array, gl.STATIC_DRAW);
    return b;
  }
  // WebGL 1 without derivatives in shaders: each corner of a face carries the
  // face's normal, so the faces are drawn from a list of their own corners.
  function faceBuffer(b) {
    var t = b.tri, v = b.v, out = new Float32Array(t.length * 6);
    for (var i = 0; i < t.length; i += 3) {
      var a = 3 * t[i], c = 3 * t[i + 1], d = 3 * t[i + 2];
      var ux = v[c] - v[a], uy = v[c + 1] - v[a + 1], uz = v[c + 2] - v[a + 2];
      var wx = v[d] - v[a], wy = v[d + 1] - v[a + 1], wz = v[d + 2] - v[a + 2];
      var nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
      var l = Math.hypot(nx, ny, nz) || 1;
      for (var q = 0; q < 3; q++) {
        var p = q === 0 ? a : q === 1 ? c : d, o = (i + q) * 6;
        out[o] = v[p]; out[o + 1] = v[p + 1]; out[o + 2] = v[p + 2];
        out[o + 3] = nx / l; out[o + 4] = ny / l; out[o + 5] = nz / l;
      }
    }
    return out;
  }
  // Positions with a colour each, for the arrows of a comparison.
  function flatBuffer(points, colorOf) {
    var out = new Float32Array(points.length * 6);
    points.forEach(function (p, i) {
      var c = colorOf(i);
      out.set([p[0], p[1], p[2], c[0], c[1], c[2]], i * 6);
    });
    return out;
  }
  function darker(c, f) { return [c[0] * f, c[1] * f, c[2] * f]; }

  // Faces are shaded flat and lit from both sides. With WebGL 2 (or the
  // derivatives extension) the face's normal comes from the screen-space
  // derivatives of the position, so faces draw from the shared vertices by
  // index; otherwise every corner carries its face's normal.
  var derivatives = false, wideIndex = true;
  function setUpGl() {
    var lightPart = 'float l = abs(dot(normalize(nrm), light)); ';
    if (glKind === 'webgl2') {
      derivatives = true;
      progLit = compile(
        '#version 300 es\nin vec3 p; uniform mat4 m; out vec3 wp;' +
        'void main(){ wp = p; gl_Position = m * vec4(p, 1.0); }',
        '#version 300 es\nprecision highp float; in vec3 wp; uniform vec3 col; uniform vec3 light; out vec4 o;' +
        'void main(){ vec3 nrm = cross(dFdx(wp), dFdy(wp)); ' + lightPart + 'o = vec4(col * (0.5 + 0.6 * l), 1.0); }');
    } else {
      wideIndex = !!gl.getExtension('OES_element_index_uint');
      if (gl.getExtension('OES_standard_derivatives') &&
          gl.getShaderPrecisionFormat(gl.FRAGMENT_SHADER, gl.HIGH_FLOAT).precision > 0) {
        derivatives = true;
        progLit = compile(
          'attribute vec3 p; uniform mat4 m; varying vec3 wp; void main(){ wp = p; gl_Position = m * vec4(p, 1.0); }',
          '#extension GL_OES_standard_derivatives : enable\nprecision highp float; varying vec3 wp; ' +
          'uniform vec3 col; uniform vec3 light; void main(){ vec3 nrm = cross(dFdx(wp), dFdy(wp)); ' + lightPart +
          'gl_FragColor = vec4(col * (0.5 + 0.6 * l), 1.0); }');
      } else {
        progLit = compile(
          'attribute vec3 p; attribute vec3 n; uniform mat4 m; varying vec3 nrm;' +
          'void main(){ nrm = n; gl_Position = m * vec4(p, 1.0); }',
          'precision mediump float; varying vec3 nrm; uniform vec3 col; uniform vec3 light;' +
          'void main(){ ' + lightPart + 'gl_FragColor = vec4(col * (0.5 + 0.6 * l), 1.0); }');
      }
    }
    progFlat = compile(
      'attribute vec3 p; attribute vec3 c; uniform mat4 m; uniform float size; varying vec3 vc;' +
      'void main(){ vc = c; gl_Position = m * vec4(p, 1.0); gl_PointSize = size; }',
      'precision mediump float; varying vec3 vc; uniform float round;' +
      'void main(){ if (round > 0.5) { vec2 d = gl_PointCoord - vec2(0.5); if (dot(d, d) > 0.25) discard; }' +
      ' gl_FragColor = vec4(vc, 1.0); }');
    blocks.forEach(function (b) {
      var v = b.v;
      var at = function (k, a) { a = a || v; return [a[3 * k], a[3 * k + 1], a[3 * k + 2]]; };
      var wide = b.tri instanceof Uint32Array;
      b.gPos = b.n ? buffer(Float32Array.from(v)) : null;
      b.indexType = wide ? gl.UNSIGNED_INT : gl.UNSIGNED_SHORT;
      var usable = !wide || wideIndex;
      if (b.tri.length && derivatives && usable) b.gTri = elements(b.tri);
      else if (b.tri.length) b.gFaces = buffer(faceBuffer(b));
      b.gEdges = b.edges.length && usable ? elements(b.edges) : null;
      b.edgeColor = darker(b.color, 0.45);
      b.dotColor = darker(b.color, 0.6);
      // On a comparison, blocks where nothing moved fade; one whose every
      // vertex moved is red all over.
      b.faceColor = !isDiff || b.status === 'moved' ? b.color : b.status === 'all' ? [0.9, 0.3, 0.25]
        : b.color.map(function (c) { return 0.55 + 0.4 * c; });
      if (b.moved.length) {
        var arrows = [], cols = [];
        b.moved.forEach(function (k) {
          var o = at(k, b.old), p = at(k);
          arrows.push(o, p);
          cols.push(kOld, kMoved);
          // The head: two short strokes back from the new end, across the move.
          var d = sub(p, o), len = Math.hypot(d[0], d[1], d[2]);
          var u = norm(d), side = norm(cross(u, Math.abs(u[1]) < 0.9 ? [0, 1, 0] : [1, 0, 0]));
          var h = Math.min(len * 0.3, radius * 0.05);
          [1, -1].forEach(function (s) {
            arrows.push(p, [p[0] - u[0] * h + side[0] * h * 0.5 * s, p[1] - u[1] * h + side[1] * h * 0.5 * s,
                            p[2] - u[2] * h + side[2] * h * 0.5 * s]);
            cols.push(kMoved, kMoved);
          });
        });
        b.gArrows = buffer(flatBuffer(arrows, function (i) { return cols[i]; }));
        b.gArrowCount = arrows.length;
        b.gOld = buffer(flatBuffer(b.moved.map(function (k) { return at(k, b.old); }), function () { return kOld; }));
        b.gNew = buffer(flatBuffer(b.moved.map(function (k) { return at(k); }), function () { return kMoved; }));
      }
    });
    state.hiBuf = gl.createBuffer();
  }

  // Lines and points: from a buffer of positions with a colour each (stride
  // 24), or from a block's positions in one colour.
  function drawFlat(buf, count, mode, m, size, round, color, index, indexType) {
    gl.useProgram(progFlat);
    gl.uniformMatrix4fv(progFlat.uni('m'), false, m);
    gl.uniform1f(progFlat.uni('size'), size);
    gl.uniform1f(progFlat.uni('round'), round ? 1 : 0);
    gl.bindBuffer(gl.ARRAY_BUFFER, buf);
    var p = progFlat.loc('p'), c = progFlat.loc('c');
    gl.enableVertexAttribArray(p);
    if (color) {
      gl.vertexAttribPointer(p, 3, gl.FLOAT, false, 12, 0);
      gl.disableVertexAttribArray(c);
      gl.vertexAttrib3f(c, color[0], color[1], color[2]);
    } else {
      gl.enableVertexAttribArray(c);
      gl.vertexAttribPointer(p, 3, gl.FLOAT, false, 24, 0);
      gl.vertexAttribPointer(c, 3, gl.FLOAT, false, 24, 12);
    }
    if (index) {
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, index);
      gl.drawElements(mode, count, indexType, 0);
    } else {
      gl.drawArrays(mode, 0, count);
    }
    gl.disableVertexAttribArray(p);
    gl.disableVertexAttribArray(c);
  }

  function drawFaces(b, m, light) {
    gl.useProgram(progLit);
    gl.uniformMatrix4fv(progLit.uni('m'), false, m);
    gl.uniform3fv(progLit.uni('col'), b.faceColor);
    gl.uniform3fv(progLit.uni('light'), light);
    var p = progLit.loc('p');
    gl.enableVertexAttribArray(p);
    if (b.gTri) {
      gl.bindBuffer(gl.ARRAY_BUFFER, b.gPos);
      gl.vertexAttribPointer(p, 3, gl.FLOAT, false, 12, 0);
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, b.gTri);
      gl.drawElements(gl.TRIANGLES, b.tri.length, b.indexType, 0);
    } else {
      var n = progLit.loc('n');
      gl.bindBuffer(gl.ARRAY_BUFFER, b.gFaces);
      gl.enableVertexAttribArray(n);
      gl.vertexAttribPointer(p, 3, gl.FLOAT, false, 24, 0);
      gl.vertexAttribPointer(n, 3, gl.FLOAT, false, 24, 12);
      gl.drawArrays(gl.TRIANGLES, 0, b.tri.length);
      gl.disableVertexAttribArray(n);
    }
    gl.disableVertexAttribArray(p);
  }

  var background = [0.97, 0.97, 0.955];
  function draw() {
    state.frames++;
    var dpr = window.devicePixelRatio || 1;
    var w = Math.max(1, Math.round(canvas.clientWidth * dpr)), h = Math.max(1, Math.round(canvas.clientHeight * dpr));
    if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
    if (gl) {
      var m = matrix(w / h), a = axes();
      gl.viewport(0, 0, w, h);
      gl.clearColor(background[0], background[1], background[2], 1);
      gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
      gl.enable(gl.DEPTH_TEST);
      gl.enable(gl.POLYGON_OFFSET_FILL);
      gl.polygonOffset(1, 1);
      // The light comes from over the viewer's shoulder.
      var light = norm([a.back[0] + a.up[0] * 0.5 + a.right[0] * 0.3, a.back[1] + a.up[1] * 0.5 + a.right[1] * 0.3,
                        a.back[2] + a.up[2] * 0.5 + a.right[2] * 0.3]);
      blocks.forEach(function (b) {
        if (!b.visible || !b.gPos) return;
        if (b.tri.length && !state.wire) drawFaces(b, m, light);
        // Dense blocks show their edges in the wireframe only.
        if (b.gEdges && (state.wire || b.n <= 20000))
          drawFlat(b.gPos, b.edges.length, gl.LINES, m, 1, false, b.edgeColor, b.gEdges, b.indexType);
        if (state.points) drawFlat(b.gPos, b.n, gl.POINTS, m, b.n > 5000 ? 2 : 5, b.n <= 5000, b.dotColor);
        if (b.gArrows) {
          // The moves show through the faces.
          gl.disable(gl.DEPTH_TEST);
          drawFlat(b.gArrows, b.gArrowCount, gl.LINES, m, 1, false);
          drawFlat(b.gOld, b.moved.length, gl.POINTS, m, 4, true);
          drawFlat(b.gNew, b.moved.length, gl.POINTS, m, 7, true);
          gl.enable(gl.DEPTH_TEST);
        }
      });
      var hl = state.highlighted;
      if (hl) {
        var hb = byNumber[hl.block], q = [hb.v[3 * hl.vertex], hb.v[3 * hl.vertex + 1], hb.v[3 * hl.vertex + 2]];
        gl.disable(gl.DEPTH_TEST);
        gl.bindBuffer(gl.ARRAY_BUFFER, state.hiBuf);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(q.concat([0, 0, 0])), gl.DYNAMIC_DRAW);
        drawFlat(state.hiBuf, 1, gl.POINTS, m, 16, true);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(q.concat([1, 0.85, 0.1])), gl.DYNAMIC_DRAW);
        drawFlat(state.hiBuf, 1, gl.POINTS, m, 10, true);
      }
    }
    drawLabels();
  }
  var pending = false;
  function render() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(function () { pending = false; draw(); });
  }

  // ---- projection and picking on the CPU: no read-back, any vertex count ----
  function projector() {
    var r = canvas.getBoundingClientRect();
    var m = matrix(Math.max(1, canvas.width) / Math.max(1, canvas.height));
    return function (x, y, z) {
      var cw = m[3] * x + m[7] * y + m[11] * z + m[15];
      if (cw <= 0) return null;
      var cx = (m[0] * x + m[4] * y + m[8] * z + m[12]) / cw, cy = (m[1] * x + m[5] * y + m[9] * z + m[13]) / cw;
      return [r.left + (cx + 1) / 2 * r.width, r.top + (1 - cy) / 2 * r.height, cw];
    };
  }
  function project(j, k) {
    var b = byNumber[j];
    if (!b || k < 0 || k >= b.n) return null;
    var p = projector()(b.v[3 * k], b.v[3 * k + 1], b.v[3 * k + 2]);
    return p ? { x: p[0], y: p[1] } : null;
  }
  // The vertex nearest to a point of the window within `reach` pixels; of
  // several on one spot the one nearest the eye.
  function pick(x, y, reach) {
    var proj = projector(), best = null;
    blocks.forEach(function (b) {
      if (!b.visible) return;
      for (var k = 0; k < b.n; k++) {
        var p = proj(b.v[3 * k], b.v[3 * k + 1], b.v[3 * k + 2]);
        if (!p) continue;
        var d = (p[0] - x) * (p[0] - x) + (p[1] - y) * (p[1] - y);
        if (d > reach * reach) continue;
        var key = Math.round(Math.sqrt(d)) * 1e9 + p[2];
        if (!best || key < best.key) best = { key: key, block: b.j, vertex: k };
      }
    });
    return best;
  }
  // Vertices within `reach` of a point, nearest first, at most `most`.
  function near(x, y, reach, most) {
    var proj = projector(), found = [];
    blocks.forEach(function (b) {
      if (!b.visible) return;
      for (var k = 0; k < b.n; k++) {
        var p = proj(b.v[3 * k], b.v[3 * k + 1], b.v[3 * k + 2]);
        if (!p) continue;
        var d = Math.hypot(p[0] - x, p[1] - y);
        if (d <= reach) found.push({ d: d, b: b, k: k, x: p[0], y: p[1] });
      }
    });
    found.sort(function (a, c) { return a.d - c.d; });
    return found.slice(0, most);
  }

  // ---- vertex numbers: vertices on one spot share a label, "1,2" ----
  function drawLabels() {
    overlay.textContent = '';
    var list = [];
    if (state.numbers) {
      var total = 0;
      blocks.forEach(function (b) { if (b.visible) total += b.n; });
      if (total <= 1500) {
        var proj = projector();
        blocks.forEach(function (b) {
          if (!b.visible) return;
          for (var k = 0; k < b.n; k++) {
            var p = proj(b.v[3 * k], b.v[3 * k + 1], b.v[3 * k + 2]);
            if (p) list.push({ b: b, k: k, x: p[0], y: p[1] });
          }
        });
      }
    } else if (state.hover) {
      list = near(state.hover[0], state.hover[1], 60, 24);
    }
    var r = canvas.getBoundingClientRect(), spots = {};
    list.forEach(function (e) {
      var key = e.b.j + ':' + Math.round(e.x / 3) + ':' + Math.round(e.y / 3);
      (spots[key] = spots[key] || []).push(e);
    });
    Object.keys(spots).forEach(function (key) {
      var group = spots[key], e = group[0];
      if (e.x < r.left || e.x > r.right || e.y < r.top || e.y > r.bottom) return;
      var span = document.createElement('span');
      span.textContent = group.map(function (g) { return g.k; }).join(',');
      span.style.left = (e.x - r.left + 5) + 'px';
      span.style.top = (e.y - r.top - 16) + 'px';
      span.style.color = e.b.hex;
      overlay.appendChild(span);
    });
  }

  // ---- the vertex shown: block, VEX file, line, coordinates ----
  function coords(a, k) { return a[3 * k] + ',' + a[3 * k + 1] + ',' + a[3 * k + 2]; }
  function select(j, k, bring) {
    var b = byNumber[j];
    if (!b || k < 0 || k >= b.n) return false;
    state.highlighted = { block: j, vertex: k };
    if (!b.visible) { b.visible = true; var box = byId('show-' + j); if (box) box.checked = true; }
    if (bring) cam.target = [b.v[3 * k], b.v[3 * k + 1], b.v[3 * k + 2]];
    info.textContent = '';
    var line = document.createElement('div');
    var what = 'block ' + j + ', vertex ' + k;
    if (b.name) what += ' \u00b7 ' + b.path + ' line ' + (k + 1);
    what += ' \u00b7 ' + coords(b.v, k);
    if (b.old && b.old.length === b.v.length && coords(b.old, k) !== coords(b.v, k)) {
      var d = Math.hypot(b.v[3 * k] - b.old[3 * k], b.v[3 * k + 1] - b.old[3 * k + 1], b.v[3 * k + 2] - b.old[3 * k + 2]);
      what += ' (was ' + coords(b.old, k) + ', moved ' + (Math.round(d * 10) / 10) + ')';
    }
    line.id = 'info-text';
    line.textContent = what;
    info.appendChild(line);
    var copy = document.createElement('button');
    copy.id = 'copy-line';
    copy.textContent = 'Copy the VEX line';
    copy.addEventListener('click', function () { copyText(coords(b.v, k)); });
    info.appendChild(copy);
    render();
    return true;
  }
  function copyText(text) {
    var done = function () { byId('status').textContent = 'copied ' + text; };
    var fallback = function () {
      var t = document.createElement('textarea');
      t.value = text;
      document.body.appendChild(t);
      t.select();
      try { document.execCommand('copy'); done(); } catch (e) { byId('status').textContent = 'copy: select ' + text; }
      document.body.removeChild(t);
    };
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(text).then(done, fallback);
    else fallback();
  }

  // "block 2 vertex 17", "2 17", "2:17", or a VEX file name and a line.
  function search(text) {
    var status = byId('status'), m;
    text = String(text).trim();
    var j = null, k = null;
    if ((m = /^(?:block\s*)?(\d+)\s*(?:[,:\/ ]\s*|\s*vertex\s*)(?:vertex\s*)?(\d+)$/i.exec(text))) {
      j = +m[1]; k = +m[2];
    } else if ((m = /^(.*?\.TXT)(?:\s*:\s*|\s+line\s*|\s+)(\d+)$/i.exec(text))) {
      // The name may hold blanks; a directory before it is passed over.
      var name = m[1].replace(/^.*[\/\\]/, '');
      blocks.forEach(function (b) { if (b.name.toLowerCase() === name.toLowerCase()) j = b.j; });
      if (j === null) { status.textContent = 'no block has the VEX file ' + name; return false; }
      k = +m[2] - 1;
      if (k < 0) { status.textContent = 'lines are counted from 1'; return false; }
    } else {
      status.textContent = 'type "block 1 vertex 5" or a VEX file name and a line';
      return false;
    }
    var b = byNumber[j];
    if (!b) { status.textContent = 'no block ' + j; return false; }
    if (k >= b.n) {
      status.textContent = 'block ' + j + ' has ' + b.n + (b.n === 1 ? ' vertex' : ' vertices') +
        (b.n ? ': 0 to ' + (b.n - 1) : '');
      return false;
    }
    status.textContent = '';
    return select(j, k, true);
  }

  // ---- mouse, wheel and touch ----
  var pointers = {}, drag = null;
  function pointerList() { return Object.keys(pointers).map(function (id) { return pointers[id]; }); }
  function pan(dx, dy) {
    var a = axes(), s = 2 * cam.dist * Math.tan(fov / 2) / Math.max(1, canvas.clientHeight);
    for (var i = 0; i < 3; i++) cam.target[i] += (-dx * a.right[i] + dy * a.up[i]) * s;
  }
  function zoom(f) { cam.dist = Math.min(Math.max(cam.dist * f, radius * 0.01), radius * 50); }
  canvas.addEventListener('pointerdown', function (e) {
    canvas.setPointerCapture(e.pointerId);
    pointers[e.pointerId] = { x: e.clientX, y: e.clientY };
    var list = pointerList();
    drag = { x: e.clientX, y: e.clientY, moved: 0, panning: e.button === 2 || e.button === 1 || e.shiftKey,
             pinch: list.length === 2 ? Math.hypot(list[0].x - list[1].x, list[0].y - list[1].y) : 0 };
    e.preventDefault();
  });
  canvas.addEventListener('pointermove', function (e) {
    if (!drag || !pointers[e.pointerId]) {
      state.hover = [e.clientX, e.clientY];
      if (!state.numbers) render();
      return;
    }
    var last = pointers[e.pointerId], dx = e.clientX - last.x, dy = e.clientY - last.y;
    pointers[e.pointerId] = { x: e.clientX, y: e.clientY };
    drag.moved += Math.abs(dx) + Math.abs(dy);
    var list = pointerList();
    if (list.length >= 2) {
      var d = Math.hypot(list[0].x - list[1].x, list[0].y - list[1].y);
      if (drag.pinch > 0 && d > 0) zoom(drag.pinch / d);
      drag.pinch = d;
      pan(dx / 2, dy / 2);
    } else if (drag.panning) {
      pan(dx, dy);
    } else {
      cam.yaw -= dx * 0.008;
      cam.pitch = Math.min(Math.max(cam.pitch + dy * 0.008, -1.55), 1.55);
    }
    state.hover = null;
    render();
  });
  function release(e) {
    if (!pointers[e.pointerId]) return;
    delete pointers[e.pointerId];
    if (drag && drag.moved < 4 && e.type === 'pointerup') {
      var hit = pick(e.clientX, e.clientY, 12);
      if (hit) select(hit.block, hit.vertex, false);
    }
    if (!pointerList().length) drag = null;
  }
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('pointerleave', function () { state.hover = null; render(); });
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  canvas.addEventListener('wheel', function (e) {
    zoom(Math.exp(e.deltaY * 0.0015));
    render();
    e.preventDefault();
  }, { passive: false });
  window.addEventListener('resize', render);

  // ---- the controls ----
  var legend = byId('legend');
  blocks.forEach(function (b) {
    var label = document.createElement('label');
    label.className = 'entry' + (b.status === 'all' ? ' all' : '');
    var box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = true;
    box.id = 'show-' + b.j;
    box.addEventListener('change', function () { b.visible = box.checked; render(); });
    var swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = b.hex;
    label.appendChild(box);
    label.appendChild(swatch);
    var text = 'block ' + b.j + ' (' + b.n + ')';
    if (isDiff && b.old && b.old.length === b.v.length) text += ': ' + b.moved.length + ' moved';
    if (isDiff && b.status === 'all') text += ', every vertex';
    if (isDiff && b.status === 'new') text += ': only in the new file';
    if (isDiff && b.status === 'gone') text += ': only in the old file';
    if (isDiff && b.status === 'count') text += ': count changed';
    label.appendChild(document.createTextNode(text));
    legend.appendChild(label);
  });
  function toggle(id, key) {
    var box = byId(id);
    if (!box) return;
    box.checked = state[key];
    box.addEventListener('change', function () { state[key] = box.checked; render(); });
  }
  toggle('wire', 'wire');
  toggle('numbers', 'numbers');
  toggle('points', 'points');
  byId('reset').addEventListener('click', function () { resetCamera(); render(); });
  byId('find').addEventListener('submit', function (e) { e.preventDefault(); search(byId('query').value); });

  timing.controls = performance.now();
  if (gl) {
    try { setUpGl(); } catch (e) { gl = null; glKind = null; }
  }
  timing.gl = performance.now();
  if (!gl) {
    canvas.style.display = 'none';
    byId('nogl').style.display = 'block';
  }
  draw();
  if (gl) gl.finish();
  timing.drawn = performance.now();

  // The page's state, for tests and for the curious.
  window.vornPage = {
    gl: glKind,
    blocks: blocks.length,
    get highlighted() { return state.highlighted; },
    get camera() { return { yaw: cam.yaw, pitch: cam.pitch, distance: cam.dist, target: cam.target.slice() }; },
    get frames() { return state.frames; },
    info: function () { var t = byId('info-text'); return t ? t.textContent : ''; },
    project: project,
    pick: function (x, y) { return pick(x, y, 12); },
    search: search,
    select: function (j, k) { return select(j, k, true); },
    clear: function () { state.highlighted = null; info.textContent = ''; render(); },
    moved: function (j) { var b = byNumber[j]; return b ? b.moved.slice() : null; },
    redraw: draw,
    // Pixels of the 3D view that differ from the background, read from the canvas.
    litPixels: function () {
      if (!gl) return 0;
      draw();
      var w = canvas.width, h = canvas.height, px = new Uint8Array(w * h * 4), lit = 0;
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
      var bg = background.map(function (c) { return Math.round(c * 255); });
      for (var i = 0; i < px.length; i += 4)
        if (Math.abs(px[i] - bg[0]) + Math.abs(px[i + 1] - bg[1]) + Math.abs(px[i + 2] - bg[2]) > 24) lit++;
      return lit;
    },
    // Frames a second while the view turns for `ms` milliseconds.
    spin: function (ms) {
      return new Promise(function (done) {
        var start = performance.now(), frames = 0;
        function step(now) {
          cam.yaw += 0.02;
          draw();
          if (gl) gl.finish();
          frames++;
          if (now - start < ms) requestAnimationFrame(step);
          else done(frames * 1000 / (performance.now() - start));
        }
        requestAnimationFrame(step);
      });
    },
    timing: timing,  // when each stage of the start ended, in ms from the start of the page's loading
    readyAt: performance.now(),  // milliseconds from the start of the page's loading
    ready: true
  };
})();
