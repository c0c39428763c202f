// The pages of vorn-mesh in a real browser.
//
//   node pages.test.js DIR
//
// DIR holds, as .ci/browser.sh leaves it: for each of house, blocks and grid
// NAME.sh, its work directory tmp_NAME.sh and the page NAME.sh.html; the
// comparison pages AFTER.diff.html of the pairs listed in moves.txt, each
// "BEFORE AFTER" followed by the "j k" of every vertex that differs.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, open } = require('./browser');

const dir = path.resolve(process.argv[2] || '.');
const kViews = ['house', 'blocks', 'grid'];

// The blocks of a work directory, read here without the page: VEX name and lines.
function workBlocks(name) {
  const work = path.join(dir, 'tmp_' + name + '.sh');
  const blocks = {};
  for (const file of fs.readdirSync(work)) {
    const m = /^VEX_.*_(\d+)_(\d+)_(\d+)_(\d+)_\.TXT$/.exec(file);
    if (!m) continue;
    const n = +m[3];
    const lines = fs.readFileSync(path.join(work, file), 'utf8').split('\n').map((l) => l.replace(/\r$/, ''));
    blocks[+m[2]] = { name: file, path: 'tmp_' + name + '.sh/' + file, lines: lines.slice(0, n), n };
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

// The canvas as PNG bytes.
async function shot(page) { return page.locator('#view3d').screenshot(); }

// Zooms in on the middle of the view until neighbouring vertices lie apart.
async function zoomIn(page, notches) {
  const box = await page.locator('#view3d').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (let i = 0; i < notches; i++) await page.mouse.wheel(0, -120);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
}

const checks = [];
function check(name, fn) { checks.push({ name, fn }); }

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
      assert.equal(await page.textContent('#status'), 'copied ' + b.lines[k]);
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
  // Numbers near the pointer: the apex's label shows when the pointer is near it.
  await page.check('#show-1');
  await page.mouse.move(apex.x + 3, apex.y + 3);
  await page.waitForFunction(() => document.querySelectorAll('#labels span').length > 0);
  const labels = await page.$$eval('#labels span', (spans) => spans.map((s) => s.textContent));
  assert.ok(labels.includes('4'), `labels near the apex: ${labels}`);
  await page.check('#numbers');
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  assert.equal(await page.$$eval('#labels span', (spans) => spans.length), 13, 'all numbers');
  await page.fill('#query', 'block 9 vertex 0');
  await page.press('#query', 'Enter');
  assert.equal(await page.textContent('#status'), 'no block 9');
  assert.deepEqual(errors, []);
  await context.close();
});

check('touch: one finger turns, two fingers pinch to zoom', async (browser) => {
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
      // A block whose every vertex moved stands out in the table.
      const after = Number(await page.textContent(`#row-${j} td:nth-child(3)`));
      const every = want.length > 1 && want.length === after;
      assert.equal(await page.getAttribute(`#row-${j}`, 'class'), every ? 'all' : '', `row ${j}`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });
}

(async () => {
  const browser = await launch();
  let failed = 0;
  for (const { name, fn } of checks) {
    const t0 = Date.now();
    try {
      await fn(browser);
      console.log(`ok   ${name} (${Date.now() - t0} ms)`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${name}\n     ${String(e && e.stack || e).split('\n').join('\n     ')}`);
    }
  }
  await browser.close();
  console.log(`${checks.length - failed} of ${checks.length} browser checks passed`);
  process.exit(failed ? 1 : 0);
})();
