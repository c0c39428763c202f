// The pages of vorn-mesh in a real browser, on Node's test runner.
//
//   VORN_PAGES=DIR VORN_BIN=BIN node --test --test-reporter=tap pages.test.js
//
// (--test-name-pattern=PATTERN runs only the checks whose names match it.)
// DIR holds, as .ci/browser.sh leaves it: for each of house, blocks and grid
// NAME.sh, its work directory tmp_NAME.sh and the page NAME.sh.html; the
// comparison pages AFTER.diff.html of the pairs listed in moves.txt, each
// "BEFORE AFTER" followed by the "j k" of every vertex that differs.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { launch, open } = require('./browser');

const dir = path.resolve(process.env.VORN_PAGES || '.');
const kViews = ['house', 'blocks', 'grid'];
// A VEX file's name, read whole: base, count, block, vertices, start.
const kVexName = new RegExp('^(?:' + fs.readFileSync(path.join(__dirname, '..', 'support', 'vex_name.txt'), 'utf8').trim() + ')$');

// The blocks of a work directory, read here without the page: VEX name and lines.
function workBlocks(name) {
  const work = path.join(dir, 'tmp_' + name + '.sh');
  const blocks = {};
  for (const file of fs.readdirSync(work)) {
    const m = kVexName.exec(file);
    if (!m) continue;
    const n = +m[4];
    const lines = fs.readFileSync(path.join(work, file), 'utf8').split('\n').map((l) => l.replace(/\r$/, ''));
    blocks[+m[3]] = { name: file, path: 'tmp_' + name + '.sh/' + file, lines: lines.slice(0, n), n };
  }
  return blocks;
}

function comparisons() {
  const out = [];
  for (const part of fs.readFileSync(path.join(dir, 'moves.txt'), 'utf8').split('\n\n')) {
    const lines = part.split('\n').filter((l) => l.trim());
    if (!lines.length) continue;
    const [before, after] = lines[0].split(' ');
    const moved = {};
    for (const l of lines.slice(1)) {
      const [j, k] = l.split(' ').map(Number);
      (moved[j] = moved[j] || []).push(k);
    }
    out.push({ before, after, moved });
  }
  return out;
}

// Waits until the view stands still (the labels and the tooltip wait for
// that) and the page has drawn a frame after what was done.
async function frame(page) {
  await page.waitForFunction(() => vornPage.still);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// The canvas as PNG bytes.
async function shot(page) { return page.locator('#view3d').screenshot(); }

// Zooms in on the middle of the view until neighbouring vertices lie apart.
async function zoomIn(page, notches) {
  const box = await page.locator('#view3d').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (let i = 0; i < notches; i++) await page.mouse.wheel(0, -120);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
}

// One browser for every check; a check that needs another launches its own.
let browser;
before(async () => { browser = await launch(); });
after(() => browser.close());
function check(name, fn) { test(name, () => fn(browser)); }

for (const name of kViews) {
  const file = path.join(dir, name + '.sh.html');
  check(`${name}: loads without errors and draws the model`, async (browser) => {
    const { page, errors, context } = await open(browser, file);
    assert.ok(await page.evaluate(() => vornPage.gl), 'no WebGL');
    const lit = await page.evaluate(() => vornPage.litPixels());
    assert.ok(lit > 2000, `the 3D view is nearly blank: ${lit} pixels drawn`);
    assert.deepEqual(errors, []);
    await context.close();
  });
  check(`${name}: a drag turns the model`, async (browser) => {
    const { page, errors, context } = await open(browser, file);
    const before = await shot(page);
    const yaw = await page.evaluate(() => vornPage.camera.yaw);
    const box = await page.locator('#view3d').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 150, box.y + box.height / 2 + 40, { steps: 8 });
    await page.mouse.up();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
    assert.notEqual(await page.evaluate(() => vornPage.camera.yaw), yaw);
    assert.ok(!before.equals(await shot(page)), 'the picture did not change');
    assert.deepEqual(errors, []);
    await context.close();
  });
  check(`${name}: search and click find every kind of vertex`, async (browser) => {
    const blocks = workBlocks(name);
    const { page, errors, context } = await open(browser, file);
    const wanted = [];
    for (const j of Object.keys(blocks).map(Number)) {
      const b = blocks[j];
      if (!b.n) continue;
      for (const k of new Set([0, b.n - 1, Math.floor(b.n / 2)])) wanted.push([j, k]);
    }
    await zoomIn(page, name === 'grid' ? 16 : 4);
    // A vertex behind a face is picked in see-through only.
    await page.check('#xray');
    for (const [j, k] of wanted.slice(0, 40)) {
      const b = blocks[j];
      // By block and vertex, by VEX file and line, by its path and line.
      for (const query of [`block ${j} vertex ${k}`, `${b.name} line ${k + 1}`, `${b.path}:${k + 1}`]) {
        await page.evaluate(() => vornPage.clear());
        await page.fill('#query', query);
        await page.press('#query', 'Enter');
        assert.deepEqual(await page.evaluate(() => vornPage.highlighted), { block: j, vertex: k }, query);
      }
      // The search brought it to the middle: a click there shows its line and coordinates.
      await page.evaluate(() => vornPage.clear());
      const at = await page.evaluate(([j, k]) => vornPage.project(j, k), [j, k]);
      assert.ok(at, `block ${j} vertex ${k} is behind the eye`);
      await page.mouse.click(at.x, at.y);
      const picked = await page.evaluate(() => vornPage.highlighted);
      const info = await page.evaluate(() => vornPage.info());
      assert.deepEqual(picked, { block: j, vertex: k }, `click at block ${j} vertex ${k}: ${info}`);
      assert.ok(info.includes(`${b.path} line ${k + 1}`), info);
      assert.ok(info.includes(b.lines[k]), `${info} lacks ${b.lines[k]}`);
      await page.click('#copy-line');
      await page.waitForFunction(() => /copied/.test(document.getElementById('status').textContent));
      assert.equal(await page.textContent('#status'), `copied ${b.path}:${k + 1} ${b.lines[k]}`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });
}

check('legend, wireframe and reset', async (browser) => {
  const { page, errors, context } = await open(browser, path.join(dir, 'house.sh.html'));
  const all = await page.evaluate(() => vornPage.litPixels());
  await page.uncheck('#show-1');
  const walls = await page.evaluate(() => vornPage.litPixels());
  assert.ok(walls < all && walls > 1000, `hiding the roof: ${all} -> ${walls}`);
  assert.equal(await page.evaluate(() => vornPage.pick(0, 0)), null);
  await page.check('#wire');
  assert.ok((await page.evaluate(() => vornPage.litPixels())) < walls / 2, 'wireframe still shaded');
  const start = await page.evaluate(() => vornPage.camera);
  await page.mouse.move(400, 400);
  await page.mouse.down();
  await page.mouse.move(600, 300, { steps: 4 });
  await page.mouse.up();
  await page.click('#reset');
  assert.deepEqual(await page.evaluate(() => vornPage.camera), start);
  // Upright at the start: the roof's apex (block 1 vertex 4) above the floor.
  const apex = await page.evaluate(() => vornPage.project(1, 4));
  const floor = await page.evaluate(() => vornPage.project(0, 0));
  assert.ok(apex.y < floor.y - 100, `apex at ${apex.y}, floor at ${floor.y}`);
  // Numbers near the pointer, as block:vertex: the apex's label shows when the pointer is near it.
  await page.check('#show-1');
  await page.mouse.move(apex.x + 3, apex.y + 3);
  await page.waitForFunction(() => document.querySelectorAll('#labels span').length > 0);
  const labels = await page.evaluate(() => vornPage.labels());
  assert.ok(labels.includes('1:4'), `labels near the apex: ${labels}`);
  // Every number: the hidden vertices only in see-through, and the view says so.
  await page.uncheck('#wire');
  await zoomIn(page, 2);
  await page.mouse.move(5, 5);
  await page.check('#numbers');
  await frame(page);
  // A label names the vertices on its spot by block: "0:6 1:2".
  const numbered = async () => (await page.evaluate(() => vornPage.labels())).join(' ').split(' ')
    .reduce((n, part) => n + part.split(':')[1].split(',').length, 0);
  const shown = await numbered();
  assert.ok(shown > 4 && shown < 13, `numbers without see-through: ${shown}`);
  assert.match(await page.evaluate(() => vornPage.notes()), new RegExp(`numbers: ${shown} of 13 shown.*hidden vertices`));
  await page.check('#xray');
  await frame(page);
  const seen = await numbered();
  assert.ok(seen > shown, `numbers in see-through: ${seen}, without: ${shown}`);
  assert.match(await page.evaluate(() => vornPage.notes()), seen === 13 ? /^(?!.*numbers:)/ : /thinned where they would overlap/);
  assert.doesNotMatch(await page.evaluate(() => vornPage.notes()), /hidden vertices not numbered/);
  // The floor grid says its spacing.
  await page.check('#floor');
  await frame(page);
  assert.match(await page.evaluate(() => vornPage.notes()), /floor grid: lines \d+ units apart, at y = 0/);
  await page.fill('#query', 'block 9 vertex 0');
  await page.press('#query', 'Enter');
  assert.equal(await page.textContent('#status'), 'no block 9');
  assert.deepEqual(errors, []);
  await context.close();
});

check('touch: one finger turns, two fingers pinch to zoom, a long press measures', async (browser) => {
  const { page, errors, context } = await open(browser, path.join(dir, 'blocks.sh.html'),
                                               { width: 800, height: 900, hasTouch: true });
  const cdp = await context.newCDPSession(page);
  const box = await page.locator('#view3d').boundingBox();
  const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  const touch = async (type, points) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });
  const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  const start = await page.evaluate(() => vornPage.camera);
  await touch('touchStart', [[cx, cy]]);
  for (let i = 1; i <= 5; i++) await touch('touchMove', [[cx + 20 * i, cy]]);
  await touch('touchEnd', []);
  await frame();
  const turned = await page.evaluate(() => vornPage.camera);
  assert.ok(Math.abs(turned.yaw - start.yaw) > 0.3, `yaw ${start.yaw} -> ${turned.yaw}`);
  await touch('touchStart', [[cx - 40, cy], [cx + 40, cy]]);
  for (let i = 1; i <= 5; i++) await touch('touchMove', [[cx - 40 - 20 * i, cy], [cx + 40 + 20 * i, cy]]);
  await touch('touchEnd', []);
  await frame();
  const zoomed = await page.evaluate(() => vornPage.camera);
  assert.ok(zoomed.distance < turned.distance * 0.6, `distance ${turned.distance} -> ${zoomed.distance}`);
  // A long press on a second vertex measures to it.
  await page.check('#xray');
  await page.evaluate(() => vornPage.select(7, 0));
  await page.keyboard.press('Home');
  await frame();
  const corner = await page.evaluate(() => vornPage.project(0, 6));
  await touch('touchStart', [[corner.x, corner.y]]);
  await page.waitForTimeout(900);
  await touch('touchEnd', []);
  assert.deepEqual(await page.evaluate(() => [vornPage.highlighted, vornPage.second]),
                   [{ block: 7, vertex: 0 }, { block: 0, vertex: 6 }]);
  assert.deepEqual(errors, []);
  await context.close();
});

// The share of the 3D view's pixels that the back-face toggle changes
// (smoothed edges, where a back face shares a pixel with a front one, aside).
const backShare = (page) => page.evaluate(() => {
  const c = document.getElementById('view3d'), gl = c.getContext('webgl2') || c.getContext('webgl');
  const read = () => {
    vornPage.redraw();
    const px = new Uint8Array(c.width * c.height * 4);
    gl.readPixels(0, 0, c.width, c.height, gl.RGBA, gl.UNSIGNED_BYTE, px);
    return px;
  };
  const a = read();
  document.getElementById('backs').click();
  const b = read();
  document.getElementById('backs').click();
  let n = 0;
  for (let i = 0; i < a.length; i += 4) if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 30) n++;
  return n / (c.width * c.height);
});

check('back faces are darker, with a toggle: the sample has a face wound the other way', async (browser) => {
  // Seen from outside, every face of the cube of the twelve blocks goes round
  // clockwise: alone (its legend's "only") the toggle changes nothing.
  const outside = await open(browser, path.join(dir, 'blocks.sh.html'));
  await outside.page.click('#legend .only');
  assert.deepEqual(await outside.page.$$eval('#legend input[id^=show-]', (xs) => xs.filter((x) => x.checked).map((x) => x.id)), ['show-0']);
  const cube = await backShare(outside.page);
  assert.ok(cube < 0.002, `the cube: ${cube} of the view changed`);
  await outside.context.close();
  // One face of each block of the sample is wound the other way: from some side it shows its back.
  const { page, errors, context } = await open(browser, path.join(dir, 'house.sh.html'));
  let most = 0;
  for (const view of ['front', 'back', 'side', 'left', 'top', 'bottom']) {
    await page.evaluate((v) => vornPage.view(v), view);
    most = Math.max(most, await backShare(page));
  }
  assert.ok(most > 0.02, `at most ${most} of the view changed`);
  assert.deepEqual(errors, []);
  await context.close();
});

check('the marks of many moves shrink as they crowd', async (browser) => {
  const few = await open(browser, path.join(dir, 'house-edited.sh.diff.html'));
  await few.page.evaluate(() => vornPage.redraw());
  assert.equal(await few.page.evaluate(() => vornPage.markSize), 1);
  await few.context.close();
  // 937 moves across the grid: smaller marks.
  const many = await open(browser, path.join(dir, 'grid-crowded.sh.diff.html'));
  await many.page.evaluate(() => vornPage.redraw());
  const size = await many.page.evaluate(() => vornPage.markSize);
  assert.ok(size > 1 / 3 && size < 0.8, `marks at ${size}`);
  await many.context.close();
});

check('a million vertices: a hover frame and a wheel step stay short', async (browser) => {
  const { page, errors, context } = await open(browser, path.join(dir, 'million.sh.html'));
  assert.equal(await page.evaluate(() => vornPage.blocks), 16);
  await frame(page);
  // The goal is 16 ms a frame; the margin is for a loaded machine.
  const hover = await page.evaluate(() => vornPage.frameTimes('hover', 30));
  const wheel = await page.evaluate(() => vornPage.frameTimes('wheel', 16));
  console.log(`     hover ${hover.median.toFixed(1)} ms (worst ${hover.worst.toFixed(1)}), ` +
              `wheel ${wheel.median.toFixed(1)} ms (worst ${wheel.worst.toFixed(1)})`);
  assert.ok(hover.median < 48, `hover frame ${hover.median} ms`);
  assert.ok(wheel.median < 48, `wheel step ${wheel.median} ms`);
  // Still a vertex right under the pointer once the view stands still (the
  // sheets lie one behind the other, so not always the one aimed at).
  await frame(page);
  const at = await page.evaluate(() => vornPage.project(0, 32767));
  await page.mouse.move(at.x, at.y);
  await frame(page);
  const [, j, k] = /^block (\d+) \u00b7 vertex (\d+)\n/.exec(await page.evaluate(() => vornPage.tooltip()));
  const hit = await page.evaluate(([j, k]) => vornPage.project(j, k), [+j, +k]);
  assert.ok(Math.hypot(hit.x - at.x, hit.y - at.y) < 0.6, `block ${j} vertex ${k} at ${JSON.stringify(hit)}, pointer at ${JSON.stringify(at)}`);
  assert.deepEqual(errors, []);
  await context.close();
});

check('measure: a shift-click adds a second vertex, its distance, offset and both lines', async (browser) => {
  const blocks = workBlocks('house');
  const { page, errors, context } = await open(browser, path.join(dir, 'house.sh.html'));
  await page.check('#xray');
  await page.evaluate(() => vornPage.select(1, 4));
  await page.keyboard.press('Home');
  await frame(page);
  const at = await page.evaluate(() => vornPage.project(0, 2));
  await page.keyboard.down('Shift');
  await page.mouse.click(at.x, at.y);
  await page.keyboard.up('Shift');
  assert.deepEqual(await page.evaluate(() => [vornPage.highlighted, vornPage.second]),
                   [{ block: 1, vertex: 4 }, { block: 0, vertex: 2 }]);
  const a = blocks[1].lines[4].split(',').map(Number), c = blocks[0].lines[2].split(',').map(Number);
  const off = c.map((x, i) => x - a[i]), distance = Math.hypot(...off).toFixed(1);
  const signed = off.map((x) => (x > 0 ? '+' + x : String(x))).join(',');
  const text = await page.textContent('#info');
  for (const want of [`${blocks[1].path} line 5`, `${blocks[0].path} line 3`, `distance ${distance} `, `offset (${signed})`])
    assert.ok(text.includes(want), `${text} lacks ${want}`);
  await page.click('#copy-line');
  await page.waitForFunction(() => /copied/.test(document.getElementById('status').textContent));
  assert.equal(await page.textContent('#status'),
               `copied ${blocks[1].path}:5 ${blocks[1].lines[4]}\n${blocks[0].path}:3 ${blocks[0].lines[2]}\n` +
               `distance ${distance} \u00b7 offset (${signed})`);
  // The segment is drawn: the pixels half way between the two differ with and without it.
  const mid = await page.evaluate(() => { const p = vornPage.project(1, 4), q = vornPage.project(0, 2); return [(p.x + q.x) / 2, (p.y + q.y) / 2]; });
  const clip = { x: mid[0] - 6, y: mid[1] - 6, width: 12, height: 12 };
  await frame(page);
  const withLine = await page.screenshot({ clip });
  await page.evaluate(() => vornPage.select(1, 4));
  await frame(page);
  assert.ok(!withLine.equals(await page.screenshot({ clip })), `no segment near ${mid}`);
  assert.deepEqual(errors, []);
  await context.close();
});

check('permalinks: the address names the selection and the camera; opening it selects, Back undoes', async (browser) => {
  const blocks = workBlocks('blocks'), file = path.join(dir, 'blocks.sh.html');
  let { page, errors, context } = await open(browser, file);
  await page.fill('#query', 'block 7 vertex 0');
  await page.press('#query', 'Enter');
  await page.fill('#query', 'block 3 vertex 2');
  await page.press('#query', 'Enter');
  await frame(page);
  const hash = await page.evaluate(() => location.hash);
  assert.ok(hash.startsWith(`#${blocks[3].name}:3;view=`), hash);
  const camera = await page.evaluate(() => vornPage.camera);
  await page.goBack();
  await frame(page);
  assert.deepEqual(await page.evaluate(() => vornPage.highlighted), { block: 7, vertex: 0 });
  assert.deepEqual(errors, []);
  await context.close();
  // A page opened at that address: the same vertex selected, the same camera.
  ({ page, errors, context } = await open(browser, file + hash));
  assert.deepEqual(await page.evaluate(() => vornPage.highlighted), { block: 3, vertex: 2 });
  const again = await page.evaluate(() => vornPage.camera);
  for (const key of ['yaw', 'pitch', 'distance']) assert.ok(Math.abs(again[key] - camera[key]) < 1e-5, `${key}: ${again[key]} ${camera[key]}`);
  assert.deepEqual(errors, []);
  await context.close();
  // By block and vertex: selected and framed in the middle.
  ({ page, errors, context } = await open(browser, file + '#11:5'));
  assert.deepEqual(await page.evaluate(() => vornPage.highlighted), { block: 11, vertex: 5 });
  const box = await page.locator('#view3d').boundingBox(), at = await page.evaluate(() => vornPage.project(11, 5));
  assert.ok(Math.abs(at.x - (box.x + box.width / 2)) < 2 && Math.abs(at.y - (box.y + box.height / 2)) < 2, JSON.stringify(at));
  assert.deepEqual(errors, []);
  await context.close();
});

check('true views: 1 looks from the front orthographically, 5 goes back; a panel dot selects', async (browser) => {
  const { page, errors, context } = await open(browser, path.join(dir, 'blocks.sh.html'));
  // Vertices 0 and 3 of the cube share x = -100 and differ in z.
  const xs = async () => page.evaluate(() => [vornPage.project(0, 0).x, vornPage.project(0, 3).x]);
  await page.keyboard.press('1');
  await frame(page);
  let [a, c] = await xs();
  assert.ok(Math.abs(a - c) < 0.01, `front view: x ${a} and ${c}`);
  assert.equal(await page.evaluate(() => vornPage.camera.ortho), true);
  await page.keyboard.press('5');
  await frame(page);
  [a, c] = await xs();
  assert.ok(Math.abs(a - c) > 1, `perspective: x ${a} and ${c}`);
  // The apex of block 1 in its front view, a dot no other covers.
  // Scrolled to the bottom of the window: the view sticks at the top.
  const dot = page.locator('#block-1 figure:nth-child(1) circle.v:nth-of-type(5)');
  await dot.evaluate((el) => el.scrollIntoView({ block: 'end' }));
  const box = await dot.boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  assert.deepEqual(await page.evaluate(() => vornPage.highlighted), { block: 1, vertex: 4 });
  const stage = await page.evaluate(() => { const r = document.getElementById('stage').getBoundingClientRect(); return [r.top, r.bottom, innerHeight]; });
  assert.ok(stage[0] >= -1 && stage[1] <= stage[2] + 1, `the view is out of sight: ${stage}`);
  assert.deepEqual(errors, []);
  await context.close();
});

check('keys in the focused view: arrows turn, Shift and arrows pan, + and - zoom', async (browser) => {
  const { page, errors, context } = await open(browser, path.join(dir, 'house.sh.html'));
  const start = await page.evaluate(() => vornPage.camera);
  // Outside the view the arrows scroll the page and leave the camera alone.
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.evaluate(() => vornPage.camera.yaw), start.yaw);
  await page.focus('#view3d');
  const before = await shot(page);
  await page.keyboard.press('ArrowLeft');
  await frame(page);
  const turned = await page.evaluate(() => vornPage.camera);
  assert.ok(Math.abs(turned.yaw - start.yaw) > 0.05, `yaw ${start.yaw} -> ${turned.yaw}`);
  assert.ok(!before.equals(await shot(page)), 'the picture did not change');
  await page.keyboard.press('ArrowUp');
  assert.notEqual(await page.evaluate(() => vornPage.camera.pitch), turned.pitch);
  await page.keyboard.press('Shift+ArrowRight');
  assert.notDeepEqual(await page.evaluate(() => vornPage.camera.target), turned.target);
  await page.keyboard.press('+');
  assert.ok((await page.evaluate(() => vornPage.camera.distance)) < turned.distance * 0.9);
  await page.keyboard.press('-');
  await page.keyboard.press('-');
  assert.ok((await page.evaluate(() => vornPage.camera.distance)) > turned.distance * 1.1);
  // The gizmo's ends are buttons a key reaches.
  await page.focus('#gizmo [data-view=top]');
  await page.keyboard.press('Enter');
  assert.ok(Math.abs((await page.evaluate(() => vornPage.camera.pitch)) - Math.PI / 2) < 1e-9);
  assert.deepEqual(errors, []);
  await context.close();
});

// The accessible name of each control, as a screen reader finds it.
function names(page) {
  return page.$$eval('button, input, canvas, a[href], [role=button], [tabindex="0"]', (els) => els
    .filter((el) => el.getClientRects().length)
    .map((el) => {
      const label = el.getAttribute('aria-label') || (el.labels && el.labels[0] ? el.labels[0].textContent : '') ||
        el.textContent || el.getAttribute('title') || '';
      return { what: el.outerHTML.slice(0, 80), name: label.trim(), focusable: el.tabIndex >= 0 };
    }));
}

check('every control has a name and takes focus; status and info are live regions', async (browser) => {
  for (const name of ['house.sh.html', 'blocks-scrambled.sh.diff.html']) {
    const { page, errors, context } = await open(browser, path.join(dir, name));
    const controls = await names(page);
    assert.ok(controls.length > 10, `${name}: ${controls.length} controls`);
    for (const c of controls) {
      assert.match(c.name, /[a-z]{2}/i, `${name}: no name for ${c.what}`);
      assert.ok(c.focusable, `${name}: ${c.what} takes no focus`);
    }
    assert.equal(await page.getAttribute('#status', 'aria-live'), 'polite');
    assert.equal(await page.getAttribute('#info', 'aria-live'), 'polite');
    assert.equal(await page.getAttribute('#view3d', 'tabindex'), '0');
    assert.deepEqual(errors, []);
    await context.close();
  }
});

// The lowest contrast of any text on the page against what it stands on
// (WCAG's ratio), and where.
async function lowestContrast(page) {
  return page.evaluate(() => {
    const rgb = (css) => (css.match(/[\d.]+/g) || ['0', '0', '0', '0']).map(Number);
    const lum = ([r, g, b]) => [r, g, b].map((c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; })
      .reduce((s, c, i) => s + c * [0.2126, 0.7152, 0.0722][i], 0);
    const under = (el) => {
      for (let e = el; e; e = e.parentElement) {
        const c = rgb(getComputedStyle(e).backgroundColor);
        if (c.length < 4 || c[3] > 0.5) return c;
      }
      return [255, 255, 255];
    };
    let low = { ratio: 99 };
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      const el = t.parentElement;
      if (!t.textContent.trim() || !el.getClientRects().length || el.closest('script, style, #gizmo, noscript, [hidden]')) continue;
      const style = getComputedStyle(el);
      if (style.visibility === 'hidden' || style.display === 'none') continue;
      const svg = el instanceof SVGElement;
      const fg = rgb(svg ? style.fill : style.color);
      const bg = under(svg ? el.closest('svg') : el);
      const [a, b] = [lum(fg), lum(bg)].sort((x, y) => y - x);
      const ratio = (a + 0.05) / (b + 0.05);
      if (ratio < low.ratio) low = { ratio, text: t.textContent.trim().slice(0, 40), fg: fg.join(), bg: bg.join() };
    }
    return low;
  });
}

check('dark as the system is, light otherwise; every text 4.5:1 against its background in both', async (browser) => {
  for (const scheme of ['light', 'dark']) {
    for (const name of ['house.sh.html', 'blocks-scrambled.sh.diff.html', 'preview/house.sh.diff.html', 'preview-header/house.sh.diff.html']) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, colorScheme: scheme });
      const page = await context.newPage();
      await page.goto('file://' + path.join(dir, name));
      await page.waitForFunction(() => window.vornPage && vornPage.ready);
      await page.evaluate(() => vornPage.search('block 0 vertex 0'));
      await page.evaluate(() => vornPage.search('block 99 vertex 0'));
      await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
      assert.equal(await page.evaluate(() => document.body.classList.contains('dark')), scheme === 'dark', `${name} ${scheme}`);
      assert.equal(await page.isChecked('#dark'), scheme === 'dark');
      const low = await lowestContrast(page);
      console.log(`     ${scheme} ${name}: lowest contrast ${low.ratio.toFixed(2)}:1 (${low.text})`);
      assert.ok(low.ratio >= 4.5, `${name} in ${scheme}: ${JSON.stringify(low)}`);
      await context.close();
    }
  }
});

check('a phone, 390 px wide: no sideways scroll', async (browser) => {
  for (const name of ['house.sh.html', 'blocks.sh.html', 'blocks-scrambled.sh.diff.html', 'grid-edited.sh.diff.html']) {
    const { page, errors, context } = await open(browser, path.join(dir, name), { width: 390, height: 844, hasTouch: true });
    const wide = await page.evaluate(() => [document.documentElement.scrollWidth, innerWidth]);
    assert.ok(wide[0] <= wide[1], `${name}: ${wide[0]} px wide in ${wide[1]}`);
    assert.deepEqual(errors, []);
    await context.close();
  }
});

check('a row far down the moves selects its vertex with the view in sight; status text moves nothing', async (browser) => {
  const { page, errors, context } = await open(browser, path.join(dir, 'grid-edited.sh.diff.html'), { width: 1280, height: 700 });
  const row = page.locator('#moves tr.move').last();
  await row.scrollIntoViewIfNeeded();
  const [j, k] = [+(await row.getAttribute('data-block')), +(await row.getAttribute('data-vertex'))];
  await row.click();
  assert.deepEqual(await page.evaluate(() => vornPage.highlighted), { block: j, vertex: k });
  const r = await page.evaluate(() => { const b = document.getElementById('stage').getBoundingClientRect(); return [b.top, b.bottom, innerHeight]; });
  assert.ok(r[0] >= -1 && r[1] <= r[2] + 1, `the view at ${r}`);
  const top = await page.evaluate(() => document.getElementById('view3d').getBoundingClientRect().top);
  await page.fill('#query', 'block 99 vertex 0');
  await page.press('#query', 'Enter');
  assert.equal(await page.textContent('#status'), 'no block 99');
  assert.equal(await page.evaluate(() => document.getElementById('view3d').getBoundingClientRect().top), top);
  assert.deepEqual(errors, []);
  await context.close();
});

check('without WebGL the page says so, and finding a vertex still works', async () => {
  const bare = await launch(['--disable-webgl', '--disable-3d-apis']);
  try {
    const { page, errors } = await open(bare, path.join(dir, 'house.sh.html'));
    assert.equal(await page.evaluate(() => vornPage.gl), null);
    assert.ok(await page.isVisible('#nogl'));
    assert.ok(!(await page.isVisible('#view3d')));
    await page.fill('#query', 'block 1 vertex 4');
    await page.press('#query', 'Enter');
    assert.ok((await page.evaluate(() => vornPage.info())).includes('line 5 \u00b7 0,260,0'));
    assert.deepEqual(errors, []);
  } finally {
    await bare.close();
  }
});

for (const c of comparisons()) {
  check(`${c.before} -> ${c.after}: the comparison marks exactly what moved`, async (browser) => {
    const { page, errors, context } = await open(browser, path.join(dir, c.after + '.diff.html'));
    assert.ok((await page.evaluate(() => vornPage.litPixels())) > 500);
    const count = await page.evaluate(() => vornPage.blocks);
    for (let j = 0; j < count; j++) {
      const want = (c.moved[j] || []).slice().sort((a, b) => a - b);
      assert.deepEqual(await page.evaluate((j) => vornPage.moved(j), j), want, `block ${j}`);
      // Every block that changed stands out in the table.
      assert.equal(await page.getAttribute(`#row-${j}`, 'class'), want.length ? 'changed' : '', `row ${j}`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });
}

// A vertex of each fixture that the start view shows.
const kKnown = { house: [1, 4], blocks: [7, 0], grid: [0, 32767] };

// The vertex found, and the pointer on it.
async function pointAt(page, j, k) {
  await page.fill('#query', `block ${j} vertex ${k}`);
  await page.press('#query', 'Enter');
  await frame(page);
  const at = await page.evaluate(([j, k]) => vornPage.project(j, k), [j, k]);
  await page.mouse.move(at.x, at.y);
  await frame(page);
  return at;
}
function luminance(css) {
  const [r, g, b] = css.match(/\d+(\.\d+)?/g).map(Number);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

for (const name of kViews) {
  const file = path.join(dir, name + '.sh.html');
  const [j, k] = kKnown[name];
  check(`${name}: the tooltip names the vertex under the pointer, dark on light`, async (browser) => {
    const b = workBlocks(name)[j];
    const { page, errors, context } = await open(browser, file);
    await pointAt(page, j, k);
    assert.equal(await page.evaluate(() => vornPage.tooltip()),
                 `block ${j} \u00b7 vertex ${k}\n${b.name} line ${k + 1}\n${b.lines[k]}`);
    const look = await page.$eval('#tip', (t) => ({ color: getComputedStyle(t).color, back: getComputedStyle(t).backgroundColor }));
    assert.ok(luminance(look.color) < 80 && luminance(look.back) > 200, JSON.stringify(look));
    // The selected vertex is labelled in the view.
    assert.ok((await page.evaluate(() => vornPage.labels())).includes(`block ${j} vertex ${k} \u00b7 line ${k + 1}`));
    assert.deepEqual(errors, []);
    await context.close();
  });
  check(`${name}: the wheel zooms towards the pointer; F frames the selection, Home resets, Esc clears`, async (browser) => {
    const { page, errors, context } = await open(browser, file);
    const start = await page.evaluate(() => vornPage.camera);
    await page.mouse.move(5, 5);
    const corner = await page.locator('#view3d').boundingBox();
    // A point away from the middle: it stays under the pointer.
    const at = await page.evaluate(([j, k]) => vornPage.project(j, k), [j, k]);
    await page.mouse.move(at.x, at.y);
    for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -120);
    await frame(page);
    const now = await page.evaluate(([j, k]) => vornPage.project(j, k), [j, k]);
    assert.ok(Math.hypot(now.x - at.x, now.y - at.y) < 1.5, `${JSON.stringify(at)} -> ${JSON.stringify(now)}`);
    assert.ok((await page.evaluate(() => vornPage.camera.distance)) < start.distance * 0.8);
    // A click selects without moving the view; F brings it to the middle, closer.
    await page.check('#xray');
    await page.mouse.click(at.x, at.y);
    assert.deepEqual(await page.evaluate(() => vornPage.highlighted), { block: j, vertex: k });
    const before = await page.evaluate(() => vornPage.camera.distance);
    await page.mouse.move(corner.x + 3, corner.y + corner.height - 3);
    await page.keyboard.press('f');
    await frame(page);
    const framed = await page.evaluate(([j, k]) => vornPage.project(j, k), [j, k]);
    assert.ok(Math.abs(framed.x - (corner.x + corner.width / 2)) < 2 && Math.abs(framed.y - (corner.y + corner.height / 2)) < 2,
              `framed at ${JSON.stringify(framed)}`);
    assert.ok((await page.evaluate(() => vornPage.camera.distance)) <= before);
    await page.keyboard.press('Home');
    assert.deepEqual(await page.evaluate(() => vornPage.camera), start);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => vornPage.highlighted), null);
    // A click on empty space clears the selection too.
    await page.evaluate(([j, k]) => vornPage.select(j, k), [j, k]);
    await page.mouse.click(corner.x + 3, corner.y + 3);
    assert.equal(await page.evaluate(() => vornPage.highlighted), null);
    await page.keyboard.press('w');
    assert.ok(await page.isChecked('#wire'));
    assert.deepEqual(errors, []);
    await context.close();
  });
}

check('blocks: the gizmo snaps to front, side and top, drawn as the panels below draw them', async (browser) => {
  const { page, errors, context } = await open(browser, path.join(dir, 'blocks.sh.html'));
  // Two corners of the cube that differ on every axis.
  const a = 0, c = 6;
  const panels = await page.$$eval('#block-0 figure', (figures) => figures.map((f) => {
    const dots = f.querySelectorAll('circle');
    return { caption: f.querySelector('figcaption').textContent, dots: [...dots].map((d) => [+d.getAttribute('cx'), +d.getAttribute('cy')]) };
  }));
  const views = ['front', 'side', 'top'];
  for (let i = 0; i < 3; i++) {
    assert.ok(panels[i].caption.startsWith(views[i]), panels[i].caption);
    await page.click(`#gizmo [data-view=${views[i]}]`);
    await frame(page);
    const pa = await page.evaluate((k) => vornPage.project(0, k), a), pc = await page.evaluate((k) => vornPage.project(0, k), c);
    const [qa, qc] = [panels[i].dots[a], panels[i].dots[c]];
    for (const [axis, s, t] of [['x', pc.x - pa.x, qc[0] - qa[0]], ['y', pc.y - pa.y, qc[1] - qa[1]]]) {
      assert.equal(Math.sign(Math.round(s)), Math.sign(t), `${views[i]}: ${axis} on the screen ${s}, in the panel ${t}`);
    }
  }
  const top = await page.evaluate(() => vornPage.camera);
  assert.ok(Math.abs(top.pitch - Math.PI / 2) < 1e-9, `pitch ${top.pitch}`);
  assert.deepEqual(errors, []);
  await context.close();
});

check('without JavaScript the page says what needs it and hides the dead controls', async (browser) => {
  for (const name of ['house.sh.html', 'house-edited.sh.diff.html']) {
    const context = await browser.newContext({ javaScriptEnabled: false });
    const page = await context.newPage();
    await page.goto('file://' + path.join(dir, name));
    assert.match(await page.textContent('p.noscript'), /need JavaScript/);
    assert.ok(await page.isVisible('p.noscript'));
    for (const dead of ['.bar', '#stage', '#legend', '#sort-moves']) {
      if (await page.$(dead)) assert.ok(!(await page.isVisible(dead)), `${name}: ${dead} shown`);
    }
    assert.ok(await page.isVisible(name.includes('diff') ? '#moves' : '#block-0 svg'));
    await context.close();
  }
});

// The rows of the moved vertices and the summaries of a comparison page.
async function changes(page) {
  const rows = await page.$$eval('#moves tr.move', (trs) => trs.map((tr) => ({
    j: +tr.dataset.block, k: +tr.dataset.vertex, tenths: +tr.dataset.tenths,
    file: tr.cells[1].textContent, change: tr.cells[2].textContent
  })));
  const summaries = await page.$$eval('#summaries li', (lis) => lis.map((li) => ({
    j: +li.dataset.block, text: li.firstChild.textContent, swaps: li.querySelector('.swaps') ? li.querySelector('.swaps').textContent : ''
  })));
  return { rows, summaries };
}

for (const c of comparisons()) {
  check(`${c.before} -> ${c.after}: one row per moved vertex, a click flies there`, async (browser) => {
    const old = workBlocks(c.before.replace(/\.sh$/, ''));
    const { page, errors, context } = await open(browser, path.join(dir, c.after + '.diff.html'));
    const { rows, summaries } = await changes(page);
    const summarised = new Set(summaries.map((s) => s.j));
    const want = [];
    for (const j of Object.keys(c.moved).map(Number).sort((a, b) => a - b))
      if (!summarised.has(j)) for (const k of c.moved[j].slice().sort((a, b) => a - b)) want.push([j, k]);
    assert.deepEqual(rows.map((r) => [r.j, r.k]), want);
    for (const r of rows) {
      assert.match(r.file, new RegExp(`^VEX_${c.after.replace(/\./g, '\\.')}_\\d+_${r.j}_\\d+_\\d+_\\.TXT:${r.k + 1}$`));
      const [from, to] = r.change.split(' \u2192 ');
      assert.equal(from, old[r.j].lines[r.k], `row ${r.j} ${r.k}`);
      assert.notEqual(to, from);
    }
    if (rows.length) {
      // Sorted by the length of the move, largest first.
      await page.click('#sort-moves');
      const sorted = (await changes(page)).rows.map((r) => r.tenths);
      assert.deepEqual(sorted, sorted.slice().sort((a, b) => b - a));
      const r = rows[rows.length - 1];
      await page.click(`#moves tr[data-block="${r.j}"][data-vertex="${r.k}"]`);
      assert.deepEqual(await page.evaluate(() => vornPage.highlighted), { block: r.j, vertex: r.k });
      const box = await page.locator('#view3d').boundingBox();
      const at = await page.evaluate(([j, k]) => vornPage.project(j, k), [r.j, r.k]);
      assert.ok(Math.abs(at.x - (box.x + box.width / 2)) < 2 && Math.abs(at.y - (box.y + box.height / 2)) < 2);
    }
    // One arrow per moved vertex, one per block moved as a whole, none for a reordering.
    let arrows = 0;
    for (const j of Object.keys(c.moved).map(Number)) {
      const s = summaries.find((x) => x.j === j);
      arrows += s ? (/as a whole/.test(s.text) ? 1 : 0) : c.moved[j].length;
    }
    await page.evaluate(() => vornPage.redraw());
    assert.equal(await page.evaluate(() => vornPage.arrows), arrows);
    assert.deepEqual(errors, []);
    await context.close();
  });
}

check('a block moved as a whole and a reordered block are summarised', async (browser) => {
  const cases = [
    ['grid-lifted.sh.diff.html', ['block 0: moved as a whole by (0,0,+256)'], 1],
    ['blocks-scrambled.sh.diff.html', ['block 0: same positions, 8 lines reordered', 'block 3: moved as a whole by (0,+60,0)'], 2],
  ];
  for (const [name, texts, arrows] of cases) {
    const { page, errors, context } = await open(browser, path.join(dir, name));
    assert.deepEqual((await changes(page)).summaries.map((s) => s.text), texts);
    for (const t of texts) assert.ok((await page.textContent('#legend')).includes(t.replace(/^block (\d+)/, 'block $1 (')) ||
                                     (await page.textContent('#legend')).includes(t.split(': ')[1]), `legend lacks ${t}`);
    assert.equal(await page.evaluate(() => vornPage.arrows), arrows);
    assert.deepEqual(errors, []);
    await context.close();
  }
  // The lines the reordering swapped: each cube vertex took its successor's place.
  const { page: scrambled, context: other } = await open(browser, path.join(dir, 'blocks-scrambled.sh.diff.html'));
  const cube = (await changes(scrambled)).summaries.find((s) => s.j === 0);
  assert.equal(cube.swaps, 'new line \u2190 old line: ' + [1, 2, 3, 4, 5, 6, 7, 8].map((l) => `${l} \u2190 ${l % 8 + 1}`).join(', '));
  // The marks hide; only the changed blocks show.
  await scrambled.uncheck('#marks');
  await scrambled.evaluate(() => vornPage.redraw());
  assert.equal(await scrambled.evaluate(() => vornPage.arrows), 0);
  await scrambled.check('#changed');
  assert.deepEqual(await scrambled.$$eval('#legend input[id^=show-]', (xs) => xs.filter((x) => x.checked).map((x) => +x.id.slice(5))), [0, 3, 7]);
  await other.close();
  // The VEX names of the old file find its vertices on the comparison.
  const { page, context } = await open(browser, path.join(dir, 'house-edited.sh.diff.html'));
  await page.fill('#query', `${workBlocks('house')[1].name} 5`);
  await page.press('#query', 'Enter');
  assert.deepEqual(await page.evaluate(() => vornPage.highlighted), { block: 1, vertex: 4 });
  await context.close();
});

check('the preview shows a hand edit before vorn b, and vorn b then changes exactly that', async (browser) => {
  const previewDir = path.join(dir, 'preview');
  const { page, errors, context } = await open(browser, path.join(previewDir, 'house.sh.diff.html'));
  const { rows } = await changes(page);
  assert.deepEqual(rows.map((r) => [r.j, r.k, r.file, r.change]),
                   [[1, 4, 'VEX_house.sh_2_1_5_215_.TXT:5', '0,260,0 \u2192 0,300,0']]);
  assert.deepEqual(errors, []);
  await context.close();
  const shape = path.join(previewDir, 'house.sh'), before = fs.readFileSync(shape);
  execFileSync(path.join(process.env.VORN_BIN, 'vorn'), ['b', 'house.sh'], { cwd: previewDir });
  const after = fs.readFileSync(shape), changed = [];
  for (let i = 0; i < before.length; i++) if (before[i] !== after[i]) changed.push(i);
  // Vertex 4 of the block whose first vertex is at 215: y, bytes 2 and 3 of its six.
  const at = 215 + 6 * 4;
  assert.equal(after.length, before.length);
  assert.ok(changed.length && changed.every((i) => i >= at + 2 && i < at + 4), `bytes changed: ${changed}`);
  assert.equal(after.readInt16LE(at + 2), 300);
});

check('the preview of an edit that makes a block header warns and outlines the new block', async (browser) => {
  const { page, errors, context } = await open(browser, path.join(dir, 'preview-header', 'house.sh.diff.html'));
  const warning = await page.textContent('#blocks-warning');
  assert.ok(warning.includes('VEX_house.sh_2_0_8_23_.TXT line 1: makes a block header at byte 24; ' +
                             'the next extraction will see a block of 1 vertex at 31'), warning);
  assert.ok(await page.isVisible('#blocks-warning'));
  // The legend names the sides as the console does.
  assert.ok((await page.textContent('#legend')).includes('only after vorn b'));
  // The warning comes before the 3D view.
  assert.ok(await page.evaluate(() => document.getElementById('blocks-warning').compareDocumentPosition(document.getElementById('view3d')) &
                                      Node.DOCUMENT_POSITION_FOLLOWING));
  if (await page.evaluate(() => vornPage.gl)) {
    await page.evaluate(() => vornPage.redraw());
    assert.equal(await page.evaluate(() => vornPage.outlines), 1);
  }
  assert.deepEqual(errors, []);
  await context.close();
  // The preview of a plain edit has no warning and no outline.
  const plain = await open(browser, path.join(dir, 'preview', 'house.sh.diff.html'));
  assert.equal(await plain.page.$('#blocks-warning'), null);
  if (await plain.page.evaluate(() => vornPage.gl)) assert.equal(await plain.page.evaluate(() => vornPage.outlines), 0);
  await plain.context.close();
});
