// The pages' figures: size, first paint, first 3D frame, time to the load
// event, frames a second while the 3D view turns, and the time of a hover
// frame and of a wheel step (vornPage.frameTimes). A benchmark, not a test:
// node bench.js PAGES_DIR (PAGES_DIR as .ci/browser.sh leaves it).
//
// All times are in ms from the start of the navigation. "text ready" is when
// the page's script has put the legend in place and set up the tables, its
// part before the first paint; "first paint" is the browser's first
// contentful paint: the page's text, legend and tables; "3D drawn" is when
// the first picture of the 3D view is finished; "loaded" is the
// end of the load event. The first row is an empty page, the floor that this
// browser and machine put under every first paint. The frame rate is measured
// after the page has settled for a second: a software renderer compiles its
// drawing routines during the first frames.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launch, open } = require('./browser');

(async () => {
  const dir = path.resolve(process.argv[2]);
  const empty = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-bench-')), 'empty.html');
  fs.writeFileSync(empty, '<!DOCTYPE html><title>empty</title><p>An empty page.</p>' +
                   '<script>window.vornPage = { ready: true, timing: {} };</script>');
  const pages = [empty, 'house.sh.html', 'blocks.sh.html', 'grid.sh.html', 'house-edited.sh.diff.html',
                 'blocks-scrambled.sh.diff.html', 'grid-edited.sh.diff.html', 'grid-lifted.sh.diff.html',
                 'preview/house.sh.diff.html', 'million.sh.html'].map((p) => path.resolve(dir, p));
  const browser = await launch();
  // A first page starts the browser's processes: it is not measured.
  await (await open(browser, pages[1])).context.close();
  console.log('| page | bytes | text ready ms | first paint ms | 3D drawn ms | loaded ms | frames/s orbiting | hover frame ms | wheel step ms |');
  console.log('|---|---:|---:|---:|---:|---:|---:|---:|---:|');
  for (const file of pages) {
    const runs = [];
    for (let i = 0; i < 5; i++) {
      const { page, context } = await open(browser, file);
      await page.waitForFunction(() => performance.getEntriesByType('navigation')[0].loadEventEnd > 0 &&
                                       performance.getEntriesByType('paint').length > 0);
      const t = await page.evaluate(() => ({
        paint: performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint').startTime,
        ready: vornPage.timing.controls, drawn: vornPage.timing.drawn, loaded: performance.getEntriesByType('navigation')[0].loadEventEnd
      }));
      if (file !== empty) {
        await page.waitForTimeout(1000);
        await page.evaluate(() => vornPage.spin(500));
        t.fps = await page.evaluate(() => vornPage.spin(3000));
        await page.waitForFunction(() => vornPage.still);
        t.hover = (await page.evaluate(() => vornPage.frameTimes('hover', 30))).median;
        t.wheel = (await page.evaluate(() => vornPage.frameTimes('wheel', 16))).median;
      }
      runs.push(t);
      await context.close();
    }
    const median = (key) => {
      const xs = runs.map((r) => r[key]).filter((x) => x !== undefined).sort((a, b) => a - b);
      return xs.length ? xs[Math.floor(xs.length / 2)] : undefined;
    };
    const f = (x, d) => (x === undefined ? '' : x.toFixed(d));
    const name = file === empty ? '(empty page)' : path.relative(dir, file);
    console.log(`| ${name} | ${fs.statSync(file).size} | ${f(median('ready'), 0)} | ${f(median('paint'), 0)} | ${f(median('drawn'), 0)} | ` +
                `${f(median('loaded'), 0)} | ${f(median('fps'), 1)} | ${f(median('hover'), 1)} | ${f(median('wheel'), 1)} |`);
  }
  await browser.close();
})();
