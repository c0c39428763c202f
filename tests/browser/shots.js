// The documents' pictures of the pages: node shots.js PAGES_DIR OUT_DIR
// (PAGES_DIR as .ci/browser.sh leaves it).
'use strict';
const path = require('node:path');
const { launch, open } = require('./browser');

(async () => {
  const [dir, out] = process.argv.slice(2).map((p) => path.resolve(p));
  const browser = await launch();
  const pictures = [
    { page: 'house.sh.html', file: 'mesh-page.png', find: 'block 1 vertex 4' },
    { page: 'blocks-scrambled.sh.diff.html', file: 'mesh-diff.png' },
  ];
  for (const p of pictures) {
    const { page, context } = await open(browser, path.join(dir, p.page), { width: 1100, height: 820 });
    if (p.find) {
      await page.fill('#query', p.find);
      await page.press('#query', 'Enter');
      await page.click('#reset');
    }
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
    await page.screenshot({ path: path.join(out, p.file) });
    await context.close();
    console.log('wrote ' + path.join(out, p.file));
  }
  await browser.close();
})();
