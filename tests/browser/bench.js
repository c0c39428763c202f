// The pages' figures: size, time to interactive and frames a second while the
// 3D view turns. A benchmark, not a test: node bench.js PAGES_DIR
// (PAGES_DIR as .ci/browser.sh leaves it).
//
// "3D drawn" is when the first picture of the 3D view is finished (the page's
// script runs before the views below are parsed); "loaded" is the end of the
// load event, when the whole page answers input. The frame rate is measured
// after the page has settled for a second: a software renderer compiles its
// drawing routines during the first frames.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { launch, open } = require('./browser');

(async () => {
  const dir = path.resolve(process.argv[2]);
  const pages = ['house.sh.html', 'blocks.sh.html', 'grid.sh.html', 'house-edited.sh.diff.html',
                 'blocks-scrambled.sh.diff.html', 'grid-edited.sh.diff.html'];
  const browser = await launch();
  console.log('page                               bytes  3D drawn ms  loaded ms  frames/s');
  for (const name of pages) {
    const runs = [];
    for (let i = 0; i < 3; i++) {
      const { page, context } = await open(browser, path.join(dir, name));
      await page.waitForFunction(() => performance.getEntriesByType('navigation')[0].loadEventEnd > 0);
      const drawn = await page.evaluate(() => vornPage.timing.drawn);
      const loaded = await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd);
      await page.waitForTimeout(1000);
      await page.evaluate(() => vornPage.spin(500));
      const fps = await page.evaluate(() => vornPage.spin(3000));
      runs.push({ drawn, loaded, fps });
      await context.close();
    }
    const median = (xs) => xs.sort((a, b) => a - b)[1];
    const size = fs.statSync(path.join(dir, name)).size;
    console.log(`${name.padEnd(31)} ${String(size).padStart(9)}  ${median(runs.map((r) => r.drawn)).toFixed(0).padStart(11)}` +
                `  ${median(runs.map((r) => r.loaded)).toFixed(0).padStart(9)}  ${median(runs.map((r) => r.fps)).toFixed(1).padStart(8)}`);
  }
  await browser.close();
})();
