// The pictures of the pages in doc/: node shots.js PAGES_DIR OUT_DIR
// (PAGES_DIR as .ci/browser.sh leaves it): the sample's page with a vertex
// hovered and a measure from the roof's apex to a corner of the floor (opened
// at its address), the comparison of the twelve blocks, and the preview of a
// hand edit.
'use strict';
const path = require('node:path');
const { launch, open } = require('./browser');

const frame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

(async () => {
  const [dir, out] = process.argv.slice(2).map((p) => path.resolve(p));
  const browser = await launch();
  const pictures = [
    { page: 'house.sh.html', file: 'mesh-page.png', address: '#1:4+0:2', hover: [1, 4], size: { width: 1100, height: 820 } },
    { page: 'blocks-scrambled.sh.diff.html', file: 'mesh-diff.png', hover: [10, 0], size: { width: 1100, height: 820 }, whole: true },
    { page: 'preview/house.sh.diff.html', file: 'mesh-preview.png', hover: [1, 4], size: { width: 1100, height: 820 }, whole: true },
  ];
  for (const p of pictures) {
    const { page, context } = await open(browser, path.join(dir, p.page) + (p.address || ''), p.size);
    if (p.address) await page.keyboard.press('Home');
    if (p.hover) {
      const at = await page.evaluate(([j, k]) => vornPage.project(j, k), p.hover);
      await page.mouse.move(at.x, at.y);
    }
    await frame(page);
    await page.screenshot({ path: path.join(out, p.file), fullPage: !!p.whole });
    await context.close();
    console.log('wrote ' + path.join(out, p.file));
  }
  await browser.close();
})();
